// quilbsl-cli.exe under wine does what quilbsl-cli does on Linux: each case runs both against
// simulated devices of their own and compares outcome, messages, status lines and log, the port
// names apart.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "serial/quil_serial.h"
#include "tests/support/sim_fixture.h"
#include "tests/wine/wine_http_server.h"
#include "tests/wine/wine_prefix.h"

namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

const char kLogName[] = "Vapora MTQ Firmware Updater.errors.txt";

json Summary(const CliResult& r) {
  json j = json::parse(r.LastLine(), nullptr, false);
  EXPECT_TRUE(j.is_object()) << "last line: " << r.LastLine() << "\nstderr: " << r.err;
  return j;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); !from.empty() && p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

// The log without time stamps, durations, the port's and the data folder's names: what must
// match line by line.
std::vector<std::string> LogLines(const std::string& path, const std::string& port,
                                  const std::string& folder) {
  std::vector<std::string> lines;
  std::string text = ReadWholeFile(path);
  const std::regex digits("[0-9]+");
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    std::string line = text.substr(start, end - start);
    start = end + 2;
    size_t dash = line.find(" - ");
    if (dash != std::string::npos) line = line.substr(dash + 3);
    line = Replace(Replace(line, folder, "<data>"), port, "<port>");
    lines.push_back(std::regex_replace(line, digits, "#"));
  }
  return lines;
}

struct Outcome {
  CliResult r;
  json summary;
  std::vector<std::string> log;
};

json WithoutPort(json j, const std::string& port) {
  return json::parse(Replace(j.dump(), port, "<port>"));
}

Outcome RunLinux(const SimOptions& options, const Args& extra) {
  auto sim = StartSim(options);
  TempDir data;
  const std::string port = sim->slavePath().substr(5);
  Args args = {"update", "--port", port, "--data-dir", data.path(), "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome run{RunCli(args), {}, {}};
  run.summary = WithoutPort(Summary(run.r), port);
  run.log = LogLines(data.File(kLogName), port, data.path());
  return run;
}

Outcome RunWindows(const SimOptions& options, const Args& extra) {
  auto sim = StartSim(options);
  ComLink com(sim->slavePath());
  EXPECT_FALSE(com.name().empty());
  TempDir data;
  Args args = {"update", "--port", com.name(), "--data-dir", WinPath(data.path()), "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome run{RunWineCli(args), {}, {}};
  run.summary = WithoutPort(Summary(run.r), com.name());
  run.log = LogLines(data.File(kLogName), com.name(), WinPath(data.path()));
  return run;
}

struct UpdateCase {
  const char* name;
  std::string bootloader;  // "" or "waiting": left in its bootloader by an interrupted update
  std::vector<std::string> faults;
  int32_t result;
};

class WineUpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(WineUpdateTest, SameAsOnLinux) {
  SKIP_WITHOUT_WINE();
  const UpdateCase& c = GetParam();
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.bootloader = c.bootloader;
  options.faults = c.faults;
  Outcome onLinux = RunLinux(options, {});
  Outcome onWindows = RunWindows(options, {});

  EXPECT_EQ(onWindows.summary["result"], c.result) << onWindows.r.err;
  EXPECT_EQ(onLinux.summary["result"], c.result) << onLinux.r.err;
  EXPECT_EQ(onWindows.r.exitCode, c.result == 1 ? 0 : 1);
  EXPECT_EQ(onWindows.summary["messages"], onLinux.summary["messages"]);
  // The success line names the seconds the update took, which may differ by one.
  json ws = onWindows.summary["status"], ls = onLinux.summary["status"];
  if (c.result == 1 && !ws.empty() && !ls.empty()) {
    ws.erase(ws.end() - 1);
    ls.erase(ls.end() - 1);
  }
  EXPECT_EQ(ws, ls);
  EXPECT_EQ(onWindows.log, onLinux.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineUpdateTest,
    ::testing::Values(UpdateCase{"Success", "", {}, 1},
                      UpdateCase{"ResumedFromTheBootloader", "waiting", {}, 1},
                      UpdateCase{"RefusedBlock", "", {"refuse-block=7:2"}, 1},
                      UpdateCase{"SilentDevice", "", {"silence"}, -20}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

TEST(WineCli, MissingPortIsNotAvailable) {
  SKIP_WITHOUT_WINE();
  TempDir data;
  CliResult r = RunWineCli({"update", "--port", "COM250", "--data-dir", WinPath(data.path()), "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -20);
  const std::string text = "Comm Port \"COM250\" isn't available.\nPlease choose a new Comm Port to use.";
  EXPECT_EQ(j["messages"], json::array({{{"title", "Connection Error"}, {"text", text}, {"answer", nullptr}}}));
  EXPECT_NE(ReadWholeFile(data.File(kLogName)).find(" - ErrorOK Told User:: " + text + "\r\n"),
            std::string::npos);
}

// Another program holds the port: on Linux, the way QuilBSL itself holds one. (Wine does not
// keep two of its own programs from opening one pseudo-terminal, as Windows' serial driver does.)
TEST(WineCli, PortInUse) {
  SKIP_WITHOUT_WINE();
  if (getuid() == 0) GTEST_SKIP() << "root ignores a terminal's exclusive mode: run as an ordinary user";
  auto sim = StartSim(MakeTestOptions("MTQ", "3.50"));
  ComLink com(sim->slavePath());
  // Another program holding the port in exclusive mode, as a terminal program on a real port.
  int holder = open(sim->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);
  TempDir data;
  CliResult r = RunWineCli({"update", "--port", com.name(), "--data-dir", WinPath(data.path()), "--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -20);
  ASSERT_EQ(j["messages"].size(), 1u) << j.dump();
  EXPECT_EQ(j["messages"][0]["text"],
            "Comm Port \"" + com.name() + "\" is already in use by another application.\n" +
                "Please choose a new Comm Port to use or quit the application using this port.");
  ioctl(holder, TIOCNXCL);
  close(holder);
}

// Wine hands SIGINT to the console's Ctrl+C handler: the first shows the quit guard, a second
// within 3 s cancels the upload, and the next run resumes it from the bootloader.
TEST(WineCli, SecondCtrlCCancelsAndTheNextRunResumes) {
  SKIP_WITHOUT_WINE();
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"lose-answer=130"};  // holds the upload a second: both signals land inside it
  auto sim = StartSim(options);
  ComLink com(sim->slavePath());
  TempDir data;
  const Args args = {"update", "--port", com.name(), "--data-dir", WinPath(data.path()), "--json"};
  CliHook interrupt{"Uploading new firmware code...", [](pid_t pid) { kill(pid, SIGINT); }};
  CliHook again{"Press Ctrl+C again within 3 seconds", [](pid_t pid) { kill(pid, SIGINT); }};
  CliResult r = RunWineCli(args, {interrupt, again});
  ASSERT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -40);
  ASSERT_EQ(j["messages"].size(), 1u) << j.dump();
  const std::string text = j["messages"][0]["text"];
  EXPECT_NE(text.find("run the update again to resume it."), std::string::npos) << text;
  EXPECT_NE(r.err.find("This process should NOT be interrupted."), std::string::npos) << r.err;

  CliResult resumed = RunWineCli(args);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  json k = Summary(resumed);
  EXPECT_EQ(k["result"], 1);
  EXPECT_EQ(k["messages"], json::array());
}

TEST(WineCli, PortsFindsTheLinkedPortWhenForced) {
  SKIP_WITHOUT_WINE();
  auto sim = StartSim(MakeTestOptions("MTQ", "3.50"));
  // The probe goes up to COM16: take a number there that the prefix does not use.
  const std::string link = Wine().prefix + "/dosdevices/com9";
  fs::remove(link);
  ASSERT_EQ(symlink(sim->slavePath().c_str(), link.c_str()), 0);
  CliResult r = RunWineCli({"ports", "--all", "--json"});
  fs::remove(link);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json list = json::parse(r.LastLine(), nullptr, false);
  ASSERT_TRUE(list.is_array()) << r.out;
  const json expected = {{"port", "COM9"}, {"text", "COM9 Communications Port"}, {"busy", false}};
  EXPECT_NE(std::find(list.begin(), list.end(), expected), list.end()) << list.dump();
}

// Without --data-dir the log goes to the user's application-data folder + \Quillon\QuilBSL.
TEST(WineCli, DefaultDataFolderIsInTheApplicationData) {
  SKIP_WITHOUT_WINE();
  CliResult r = RunWineCli({"update", "--port", "COM250"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  bool found = false;
  std::error_code ec;
  for (const auto& user : fs::directory_iterator(Wine().prefix + "/drive_c/users", ec)) {
    found |= fs::exists(user.path() / "AppData/Roaming/Quillon/QuilBSL" / kLogName, ec);
  }
  EXPECT_TRUE(found);
}

TEST(WineCli, UsageAndImageCommands) {
  SKIP_WITHOUT_WINE();
  const Args bad[] = {{"bogus"}, {"update", "--port", "COM5", "--answer", "maybe"}};
  for (const Args& args : bad) EXPECT_EQ(RunWineCli(args).exitCode, 2) << (args.empty() ? "" : args[0]);
  const std::string file = std::string(QUILBSL_SOURCE_DIR) + "/firmware/MTQ 3-61.txt";
  CliResult info = RunWineCli({"info", "--json", WinPath(file)});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  json j = json::parse(info.LastLine(), nullptr, false);
  EXPECT_EQ(j["model"], "MTQ 3.61");
  EXPECT_EQ(j["length"], 62406);
  TempDir dir;
  ASSERT_EQ(RunCli({"dump", dir.File("onLinux.txt")}).exitCode, 0);
  ASSERT_EQ(RunWineCli({"dump", WinPath(dir.File("onWindows.txt"))}).exitCode, 0);
  EXPECT_EQ(ReadWholeFile(dir.File("onWindows.txt")), ReadWholeFile(dir.File("onLinux.txt")));
}

// version-check speaks HTTP through Qt Network on Windows too: against a local service, newer,
// the same and an older version, a garbled reply and no service at all give what the Linux
// program gives, word for word.
TEST(WineCli, VersionCheckAsOnLinux) {
  SKIP_WITHOUT_WINE();
  const std::vector<std::string> replies = {
      "3.62 http://www.example.com/files/MtqUpdater.exe\r\n",
      "3.61 http://www.example.com/files/MtqUpdater.exe\r\n",
      "3.10 http://www.example.com/files/MtqUpdater.exe\r\n", "no version here\r\n", ""};
  for (const std::string& reply : replies) {
    WineHttpServer server;
    ASSERT_NE(server.Url(), "");
    if (!reply.empty()) server.Route("GET", "/versionfinder/Mtq-Firmware.txt", reply);
    // No route: the service is there but has no such file (404).
    const std::string env = "QUILBSL_SERVICE_URL=" + server.Url();
    CliResult onLinux = RunCli({"version-check", "--json"}, {env});
    std::vector<std::string> wineEnv = WineEnv(Wine().prefix);
    wineEnv.push_back(env);
    CliResult onWindows = RunProgram({Wine().wine, Wine().exe, "version-check", "--json"}, wineEnv);
    json linux = json::parse(onLinux.LastLine(), nullptr, false);
    json windows = json::parse(Replace(onWindows.LastLine(), "\r", ""), nullptr, false);
    ASSERT_TRUE(windows.is_object()) << onWindows.out << onWindows.err;
    EXPECT_EQ(windows, linux) << reply;
    EXPECT_EQ(onWindows.exitCode, onLinux.exitCode) << reply;
    EXPECT_EQ(server.Requests().size(), 2u) << reply;
  }
}

}  // namespace
