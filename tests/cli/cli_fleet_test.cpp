// quilbsl-cli updating several simulated devices at once: each device goes its own way (one's
// failure, question or cancel never changes another's), keeps its own settings, and the one
// log tells the devices apart line by line.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/e2e/update_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Args = std::vector<std::string>;

const char kLogName[] = "Vapora MTQ Firmware Updater.errors.txt";

json Summary(const CliResult& r) {
  json j = json::parse(r.LastLine(), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << "last line: " << r.LastLine() << "\nstderr: " << r.err;
  return j;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Simulated devices of one model, each with a serial number of its own, and a data folder.
class FleetTest : public ::testing::Test {
 protected:
  // One device per entry: its faults.
  void Start(const std::vector<std::vector<std::string>>& faults, const std::string& type = "MTQ",
             const std::string& version = "3.50") {
    for (size_t i = 0; i < faults.size(); ++i) {
      SimOptions o = MakeTestOptions(type, version);
      o.serialNumber = "UNIT" + std::to_string(i + 1);
      o.faults = faults[i];
      auto sim = StartSim(o);
      ASSERT_TRUE(sim);
      ports.push_back(sim->slavePath());
      sims.push_back(std::move(sim));
    }
  }
  CliResult Update(Args extra = {}, const std::vector<CliHook>& hooks = {}) {
    Args args = {"update"};
    for (const std::string& p : ports) args.insert(args.end(), {"--port", p});
    args.insert(args.end(), {"--data-dir", data.path(), "--json"});
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args, {}, hooks);
  }
  std::string Log() const { return ReadWholeFile(data.File(kLogName)); }

  TempDir data;
  std::vector<std::unique_ptr<PtyServer>> sims;
  Args ports;
};

// The summary's devices: their ports in the given order and their results.
void ExpectDevices(const json& j, const Args& ports, const std::vector<int32_t>& results) {
  ASSERT_TRUE(j["devices"].is_array()) << j.dump();
  ASSERT_EQ(j["devices"].size(), ports.size()) << j.dump();
  for (size_t i = 0; i < ports.size(); ++i) {
    const json& d = j["devices"][i];
    EXPECT_EQ(d["port"], ports[i]);
    EXPECT_EQ(d["result"], results[i]) << ports[i] << ": " << d.dump();
    EXPECT_TRUE(d["messages"].is_array() && d["status"].is_array());
    EXPECT_EQ(d["seconds"].is_number_unsigned(), results[i] == 1) << d.dump();
  }
}

// Every record of the log is one whole line that begins with its time stamp and names one of
// the ports as its source; returns the records per port.
std::map<std::string, std::vector<std::string>> LinesByPort(const std::string& log,
                                                            const Args& ports) {
  std::map<std::string, std::vector<std::string>> by;
  static const std::regex line(R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d\d:\d\d - \[([^\]]+)\]( [^:]+:?)?: .*$)");
  EXPECT_TRUE(log.ends_with("\r\n"));
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    const std::string record = log.substr(start, end - start);
    start = end + 2;
    std::smatch m;
    if (!std::regex_match(record, m, line) ||
        std::find(ports.begin(), ports.end(), m[1].str()) == ports.end()) {
      ADD_FAILURE() << "not a whole line naming a port: \"" << record << "\"";
      continue;
    }
    by[m[1].str()].push_back(record);
  }
  return by;
}

TEST_F(FleetTest, AllSucceedEachWithItsOwnSettingsAndLogLines) {
  Start({{}, {}, {}});
  CliResult r = Update();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j.size(), 2u);
  EXPECT_EQ(j["result"], 1);
  ExpectDevices(j, ports, {1, 1, 1});
  for (const json& d : j["devices"]) {
    EXPECT_EQ(d["messages"], json::array());
    EXPECT_EQ(d["status"].front(), "Connecting to Vapora MTQ...");
    EXPECT_EQ(d["status"].back(), "Successfully updated firmware in " +
                                      std::to_string(d["seconds"].get<unsigned>()) + " seconds.");
  }
  // Each unit got its own settings back, and no settings file is left.
  for (size_t i = 0; i < ports.size(); ++i)
    EXPECT_EQ(DeviceValue(ports[i], "get -sn"), "UNIT" + std::to_string(i + 1));
  for (const auto& f : fs::directory_iterator(data.path()))
    EXPECT_FALSE(f.path().string().ends_with(".settings.txt")) << f.path();

  // Without a terminal each status change is one line naming its port.
  for (const std::string& port : ports) {
    EXPECT_NE(r.err.find("\n" + port + ": Uploading new firmware code...\n"), std::string::npos);
  }
  EXPECT_NE(r.err.find("Updated 3 of 3 devices.\n"), std::string::npos) << r.err;

  const auto lines = LinesByPort(Log(), ports);
  for (const std::string& port : ports) {
    ASSERT_TRUE(lines.count(port)) << port;
    const auto& mine = lines.at(port);
    EXPECT_EQ(std::count_if(mine.begin(), mine.end(),
                            [](const std::string& l) {
                              return l.find("] QuilBSL Host: Finished updating device in ") !=
                                     std::string::npos;
                            }),
              1)
        << port;
    EXPECT_GT(mine.size(), 20u) << port;
  }
}

// Between two devices that succeed: one that falls silent after its restart (programmed, but
// it never answers again), one without a bootloader and one that never answers at all. The
// others finish; the summary's result is the first failing device's in the order given (the
// silent one's, which fails last), not the first to fail in time.
TEST_F(FleetTest, OneFailureNeverStopsTheOthers) {
  Start({{}, {"silent-sessions=50"}, {"no-bootloader"}, {"silence"}, {}});
  CliResult r = Update();
  ASSERT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -20);
  ExpectDevices(j, ports, {1, -20, -112, -20, 1});
  const json& late = j["devices"][1];
  ASSERT_EQ(late["messages"].size(), 1u) << late.dump();
  EXPECT_EQ(late["messages"][0]["title"], "Connection Error");
  EXPECT_NE(late["messages"][0]["text"].get<std::string>().find("encountered an error working with"),
            std::string::npos);
  EXPECT_EQ(j["devices"][2]["messages"][0]["title"], "Firmware Loader Error");
  EXPECT_EQ(j["devices"][3]["status"], json::array({"Connecting to Vapora MTQ..."}));
  EXPECT_EQ(DeviceValue(ports[4], "get -sn"), "UNIT5");
  EXPECT_EQ(DeviceValue(ports[2], "get -ver"), "MTQ 3.50");
  EXPECT_NE(r.err.find(ports[3] + ": [Connection Error]\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Updated 2 of 5 devices. Failed: " + ports[1] + " (error -20), " + ports[2] +
                       " (error -112), " + ports[3] + " (error -20)."),
            std::string::npos)
      << r.err;
}

// On a terminal, one line per device (port, bar, percentage, time left, status) redrawn in
// place; the last picture stays, with the outcome below it.
TEST_F(FleetTest, TerminalShowsALinePerDevice) {
  Start({{}, {"no-bootloader"}});
  const std::string shown = RunOnTerminal(
      {"update", "--port", ports[0], "--port", ports[1], "--data-dir", data.path()});
  const size_t width = std::max(ports[0].size(), ports[1].size());
  auto padded = [&](const std::string& p) { return p + std::string(width - p.size(), ' '); };
  // Back over the two lines, then both drawn again.
  EXPECT_NE(shown.find("\033[2A\r\033[J" + padded(ports[0]) + "  ["), std::string::npos) << shown;
  EXPECT_NE(shown.find(padded(ports[0]) + "  [##########] 100%  "), std::string::npos) << shown;
  EXPECT_NE(shown.find(padded(ports[1]) + "  [..........]   0%  --:-- left  FAILED: Firmware Loader Error"),
            std::string::npos)
      << shown;
  const std::string outcome = "Updated 1 of 2 devices. Failed: " + ports[1] + " (error -112).";
  ASSERT_NE(shown.find(outcome), std::string::npos) << shown;
  // Nothing redraws the lines after the outcome.
  EXPECT_EQ(shown.find("\033[", shown.find(outcome)), std::string::npos);
}

// Questions name their port and are answered by --answer (or cancelled without a terminal);
// the device that asks nothing goes through.
struct QuestionCase {
  const char* name;
  Args extra;
  const char* answered;
};

class FleetQuestionTest : public FleetTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(FleetQuestionTest, EachDeviceAnswersItsOwnQuestions) {
  const QuestionCase& c = GetParam();
  Start({{}, {}});
  SimOptions v8x = MakeTestOptions("V8X", "2.01");
  auto other = StartSim(v8x);
  ASSERT_TRUE(other);
  ports.insert(ports.begin() + 1, other->slavePath());

  CliResult r = Update(c.extra);
  ASSERT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -121);
  ExpectDevices(j, ports, {1, -121, 1});
  EXPECT_EQ(j["devices"][1]["messages"],
            json::array({{{"title", "Wrong Device"},
                          {"text", j["devices"][1]["messages"][0]["text"]},
                          {"answer", "cancel"}}}));
  EXPECT_NE(r.err.find(ports[1] + ": [Wrong Device]\n" + ports[1] + ": The Vapora MTQ Firmware "
                       "Updater expected to find a Vapora MTQ;\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(ports[1] + ": " + c.answered + "\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FleetQuestionTest,
    ::testing::Values(QuestionCase{"Cancel", {"--answer", "cancel"}, "Answered Cancel (--answer)."},
                      QuestionCase{"NoTerminal", {},
                                   "Answered Cancel (no terminal to ask on; see --answer)."}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// Both units lose power in the middle of programming and are left in their bootloaders, which
// can't say which unit they are. Run again together, neither guesses: both stay untouched in
// their bootloaders with the files listed; each resumed with its own file gets its own settings.
TEST_F(FleetTest, TwoUnitsInterruptedAndResumedKeepTheirOwnSettings) {
  Start({{"power-loss=10"}, {"power-loss=20"}});
  CliResult first = Update();
  ASSERT_EQ(first.exitCode, 1) << first.err;
  json j = Summary(first);
  for (const json& d : j["devices"]) EXPECT_LT(d["result"].get<int32_t>(), 0) << d.dump();

  CliResult again = Update();
  ASSERT_EQ(again.exitCode, 1) << again.err;
  json k = Summary(again);
  ExpectDevices(k, ports, {-41, -41});
  const std::vector<std::string> files = {data.File("Vapora MTQ UNIT1.settings.txt"),
                                          data.File("Vapora MTQ UNIT2.settings.txt")};
  for (const json& d : k["devices"]) {
    const std::string text = d["messages"].at(0)["text"];
    for (const std::string& f : files) EXPECT_NE(text.find(f), std::string::npos) << text;
  }

  for (size_t i = 0; i < 2; ++i) {
    CliResult resumed = RunCli({"update", "--port", ports[i], "--data-dir", data.path(),
                                "--restore-from", files[i], "--json"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  }
  EXPECT_EQ(DeviceValue(ports[0], "get -sn"), "UNIT1");
  EXPECT_EQ(DeviceValue(ports[1], "get -sn"), "UNIT2");
  for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// Two interrupts inside the bootloader phase cancel every device, each with the advice to run
// the update again; the guard's text is shown once per signal, not once per device.
TEST_F(FleetTest, SecondInterruptCancelsEveryDevice) {
  // A lost answer holds each upload a second, long enough for both signals to land inside.
  Start({{"lose-answer=130"}, {"lose-answer=130"}});
  CliResult r = Update({}, {{"Uploading new firmware code...", [](pid_t pid) {
                               kill(pid, SIGINT);
                               std::this_thread::sleep_for(std::chrono::milliseconds(200));
                               kill(pid, SIGINT);
                             }}});
  ASSERT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -40);
  ExpectDevices(j, ports, {-40, -40});
  EXPECT_EQ(Count(r.err, "is updating your Vapora MTQ!"), 1u) << r.err;
  // Whichever had not reached its bootloader yet is told that it was left untouched.
  for (const json& d : j["devices"]) {
    ASSERT_EQ(d["messages"].size(), 1u) << d.dump();
    const std::string text = d["messages"][0]["text"];
    EXPECT_TRUE(text.find("run the update again to resume it.") != std::string::npos ||
                text.find("Its firmware and settings are unchanged.") != std::string::npos)
        << text;
  }
}

// --all takes the maker's adapters (product id and product name both) and the running
// simulators, and nothing else; it opens no port to find out.
TEST(FleetAll, PicksTheMakersAdaptersAndTheSimulators) {
  TempDir root;
  auto usb = [&](const std::string& name, const std::string& product, const std::string& id) {
    const std::string dev = root.File("sys/devices/usb1/1-" + name);
    fs::create_directories(dev + "/1-1:1.0/" + name);
    std::ofstream(dev + "/idVendor") << "0403\n";
    std::ofstream(dev + "/idProduct") << id << "\n";
    std::ofstream(dev + "/product") << product << "\n";
    fs::create_directories(root.File("sys/class/tty/" + name));
    fs::create_directory_symlink(dev + "/1-1:1.0/" + name, root.File("sys/class/tty/" + name + "/device"));
  };
  // A port number no machine running the tests has.
  usb("ttyUSB97", "Quillon USB Serial Adapter", "6b2e");
  usb("ttyUSB98", "FT232R USB UART", "6001");
  usb("ttyUSB99", "Quillon USB Serial Adapter", "6001");
  fs::create_directories(root.File("sys/class/tty/ttyS0/device"));
  std::ofstream(root.File("sys/class/tty/ttyS0/type")) << "4\n";

  TempDir runtime;
  std::vector<std::unique_ptr<PtyServer>> sims;
  for (const char* name : {"Sim A", "Sim B"}) {
    SimOptions o = MakeTestOptions("MTQ", "3.50");
    o.serialNumber = name[4] == 'A' ? "UNITA" : "UNITB";
    o.announce = true;
    o.announceDir = runtime.path() + "/quilbsl/ports";
    o.friendlyName = name;
    sims.push_back(StartSim(o));
    ASSERT_TRUE(sims.back());
  }
  // A device that is not announced stays out.
  auto hidden = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(hidden);

  TempDir data;
  CliResult r = RunCli({"update", "--all", "--data-dir", data.path(), "--json"},
                       {"XDG_RUNTIME_DIR=" + runtime.path(), "QUILBSL_SYSFS_ROOT=" + root.File("sys")});
  ASSERT_EQ(r.exitCode, 1) << r.err;
  json j = Summary(r);
  EXPECT_EQ(j["result"], -20);
  ExpectDevices(j, {"ttyUSB97", sims[0]->announcePath(), sims[1]->announcePath()}, {-20, 1, 1});
  EXPECT_EQ(DeviceValue(hidden->slavePath(), "get -ver"), "MTQ 3.50");

  // Nothing to update: a failure, not a usage error.
  TempDir empty;
  fs::create_directories(empty.File("sys/class/tty"));
  CliResult none = RunCli({"update", "--all", "--data-dir", data.path(), "--json"},
                          {"XDG_RUNTIME_DIR=" + empty.path(), "QUILBSL_SYSFS_ROOT=" + empty.File("sys")});
  EXPECT_EQ(none.exitCode, 1) << none.err;
  EXPECT_EQ(Summary(none), json({{"result", -20}, {"devices", json::array()}}));
}

TEST(FleetUsage, RefusedBeforeAnyDeviceIsTouched) {
  TempDir dir;
  const Args cases[] = {
      {"update", "--port", "ttyUSB0", "--port", "ttyUSB1", "--new-sn", "123"},
      {"update", "--all", "--new-sn", "123"},
      {"update", "--port", "ttyUSB0", "--port", "/dev/ttyUSB0"},
      {"update", "--port", "ttyUSB0", "--all"},
      {"update", "--port", "ttyUSB0", "--port"},
  };
  for (const Args& args : cases) {
    CliResult r = RunCli(args, {"XDG_RUNTIME_DIR=" + dir.path()});
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.err;
    EXPECT_EQ(r.out.find('{'), std::string::npos) << shown;
  }
}

}  // namespace

namespace {

// A cancel that reaches a device before its bootloader phase (another device's Ctrl+C) stops it
// there: told so, nothing erased.
class CancelBeforeLoaderTest : public UpdateTest {};

TEST_F(CancelBeforeLoaderTest, LeavesTheDeviceUntouched) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  ui.keepGoing = [] { return false; };
  EXPECT_EQ(RunUpdate(app).result, -40);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "Update Cancelled");
  EXPECT_EQ(ui.shown[0].text,
            "The update of your Vapora MTQ was cancelled before the firmware loader started.\n"
            "Its firmware and settings are unchanged.");
  EXPECT_EQ(std::count(ui.statuses.begin(), ui.statuses.end(), "Starting the firmware loader..."), 0);
  EXPECT_EQ(DeviceValue(port, "get -ver"), "MTQ 3.50");
  EXPECT_EQ(DeviceValue(port, "get -sn"), "MTQ104826");
}

}  // namespace
