// The Windows window (quilbsl.exe) under wine on a virtual display, driven by real keyboard
// input through xdotool: an update of a simulated device on a COM port of the wine prefix,
// the quit guard, Help and About while the upload goes on, the port choice in the registry,
// and the web functions against a local server.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "protocol/quil_protocol.h"
#include "web/describe_windows.h"
#include "tests/support/sim_fixture.h"
#include "tests/wine/wine_desktop.h"
#include "tests/wine/wine_http_server.h"
#include "tests/wine/wine_prefix.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const char kMainTitle[] = "Vapora MTQ Firmware Updater";
const char kLogName[] = "Vapora MTQ Firmware Updater.errors.txt";
const char kRegistryKey[] = "HKCU\\Software\\Quillon Devices, Inc\\QuilBSL";

// Logs into the device as the updater does and asks for values, one answer per command.
Strings DeviceValues(const std::string& port, const Strings& commands) {
  Quil_protocol qp(nullptr);
  DeviceInfo info;
  int32_t r = QPConnect(qp, port.c_str(), 2, 3, &info);
  if (r < 0) return Strings(commands.size(), "<connect " + std::to_string(r) + ">");
  Strings values;
  for (const std::string& command : commands) {
    char value[129] = {};
    r = GetValueString(qp, command.c_str(), 2000, value, 128);
    values.push_back(r == 1 ? std::string(value) : "<error " + std::to_string(r) + ">");
  }
  QPLogout(qp, true);
  return values;
}

// One window test at a time in the window's prefix, starting from no stored choices and an
// empty data folder; the prefix's wine session ends with the test, so that the next one
// starts on its own display.
class WineWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_WINE_WINDOW();
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/xprop"}) {
      if (access(tool, X_OK) != 0)
        GTEST_SKIP() << tool << " is missing (Debian: xvfb, openbox, xdotool, x11-utils): the window is not tested";
    }
    lock_ = open((WineWindow().prefix + "/.quilbsl-window-lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    // A session begun without a display (as `reg` begins one) would keep the window off it.
    Wine({"reg", "delete", "HKCU\\Software\\Quillon Devices, Inc", "/f"});
    EndSession();
    std::error_code ec;
    for (const fs::path& folder : DataFolders()) fs::remove_all(folder, ec);
    desktop_ = std::make_unique<WineDesktop>();
    ASSERT_EQ(desktop_->error(), "");
  }

  void TearDown() override {
    if (window_) window_->Stop();
    window_.reset();
    if (lock_ >= 0) {
      EndSession();
      close(lock_);
    }
    desktop_.reset();
  }

  // The roaming application-data folders + \Quillon\QuilBSL of the prefix's users.
  static std::vector<fs::path> DataFolders() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& user : fs::directory_iterator(WineWindow().prefix + "/drive_c/users", ec))
      folders.push_back(user.path() / "AppData/Roaming/Quillon/QuilBSL");
    return folders;
  }
  static std::string Log() {
    for (const fs::path& folder : DataFolders()) {
      if (fs::exists(folder / kLogName)) return ReadWholeFile((folder / kLogName).string());
    }
    return "";
  }

  static CliResult Wine(const Strings& args) {
    Strings argv = {WineWindow().wine};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, WineEnv(WineWindow().prefix), {}, 60000);
  }
  static void EndSession() {
    const std::string server = fs::path(WineWindow().wine).parent_path() / "wineserver";
    RunProgram({server, "-k"}, WineEnv(WineWindow().prefix), {}, 20000);
    RunProgram({server, "-w"}, WineEnv(WineWindow().prefix), {}, 20000);
  }

  // A value of the registry as `reg query` shows it ("" when absent): text as it is, a number
  // in hexadecimal ("0xa").
  static std::string Registry(const std::string& key, const std::string& name) {
    const CliResult r = Wine({"reg", "query", key, "/v", name});
    for (const char* type : {"REG_SZ", "REG_DWORD"}) {
      const std::string marker = std::string("    ") + type + "    ";
      const size_t at = r.out.find(marker);
      if (at == std::string::npos) continue;
      const size_t start = at + marker.size();
      return r.out.substr(start, r.out.find_first_of("\r\n", start) - start);
    }
    return "";
  }
  // A value under the window's registry key.
  static std::string Stored(const std::string& name) { return Registry(kRegistryKey, name); }

  // Starts quilbsl.exe on the desktop; the id of its main window.
  std::string StartWindow(const std::string& serviceUrl) {
    Strings env = WineEnv(WineWindow().prefix);
    for (const std::string& e : desktop_->Env()) env.push_back(e);
    env.push_back("QUILBSL_SERVICE_URL=" + serviceUrl);
    window_ = std::make_unique<Background>(Strings{WineWindow().wine, WineWindow().exe}, env,
                                           "/dev/null");
    return desktop_->WaitForWindow(kMainTitle, 90000);
  }

  WineDesktop& desktop() { return *desktop_; }
  Background& window() { return *window_; }

 private:
  int lock_ = -1;
  std::unique_ptr<WineDesktop> desktop_;
  std::unique_ptr<Background> window_;
};

TEST_F(WineWindowTest, UpdatesTheDeviceOnAComPortWhileTheQuitGuardHelpAndAboutAreOpen) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.announce = false;
  options.faults = {"lose-answer=130"};  // holds the upload a second: time to ask for the guard
  auto sim = StartSim(options);
  ASSERT_TRUE(sim);
  // A number that the forced probe (COM1 to COM16) reaches.
  ComLink com(sim->slavePath(), WineWindow(), 5);
  ASSERT_FALSE(com.name().empty());
  WineHttpServer server;
  const std::string main = StartWindow(server.Url());
  ASSERT_NE(main, "");

  // Settings > Force Find All Comm Ports, then the port from the refreshed list.
  desktop().Keys(main, {"alt+s", "c"});
  desktop().Keys(main, {"alt+Down"});
  desktop().Type(com.name());
  desktop().Xdo({"key", "Return"});
  // Start (File > Update Firmware).
  desktop().Keys(main, {"ctrl+f"});

  // Quitting once the upload has begun brings up the guard, and the upload goes on under it.
  ASSERT_TRUE(WaitUntil(60000, [] { return Log().find("BSLSendAddress") != std::string::npos; }))
      << Log();
  desktop().Keys(main, {"ctrl+q"});
  const std::string guard = desktop().WaitForWindow("Don't Quit Now!", 20000);
  ASSERT_NE(guard, "") << Log();
  EXPECT_EQ(Log().find("BSLSendFirmware"), std::string::npos) << "the guard came after the upload";

  // The update goes on to its end under the guard, which goes with it; the window stays.
  ASSERT_TRUE(WaitUntil(90000, [] { return Log().find("Finished updating device") != std::string::npos; }))
      << Log();
  EXPECT_TRUE(desktop().WaitUntilGone("Don't Quit Now!", 20000));
  EXPECT_TRUE(desktop().HasWindow(kMainTitle));
  EXPECT_TRUE(window().Running());

  // Help (F1) and Help > About, each closed with its OK.
  desktop().Keys(main, {"F1"});
  const std::string help = desktop().WaitForWindow("Help", 20000);
  ASSERT_NE(help, "");
  desktop().Keys(help, {"Return"});
  EXPECT_TRUE(desktop().WaitUntilGone("Help", 20000));
  desktop().Keys(main, {"alt+h", "Down", "Down", "Down", "Return"});
  const std::string about = desktop().WaitForWindow("About Vapora MTQ Firmware Updater", 20000);
  ASSERT_NE(about, "");
  desktop().Keys(about, {"Return"});
  EXPECT_TRUE(desktop().WaitUntilGone("About Vapora MTQ Firmware Updater", 20000));

  // Closing needs no guard now; the choices land in the registry.
  desktop().Keys(main, {"ctrl+q"});
  ASSERT_TRUE(window().WaitForEnd(30000));
  EXPECT_EQ(window().exitCode(), 0);
  EXPECT_EQ(Stored("CommPort"), com.name());
  EXPECT_EQ(Stored("FindAllComms"), "true");

  EXPECT_EQ(DeviceValues(sim->slavePath(), {"get -ver", "post", "get -sn", "get -config"}),
            (Strings{"MTQ 3.61", "Code Good!", "MTQ104826", "4 1 0 300 2"}));
  // Nothing was told during the update (Help and About, read afterwards, are logged too).
  const std::string log = Log();
  EXPECT_EQ(log.substr(0, log.find("Finished updating device")).find("ErrorOK Told User:"),
            std::string::npos)
      << log;
}

// The value of a text field of a multipart/form-data body ("" when absent).
std::string FormField(const std::string& body, const std::string& name) {
  const size_t at = body.find("name=\"" + name + "\"\r\n");
  if (at == std::string::npos) return "";
  const size_t start = body.find("\r\n\r\n", at);
  if (start == std::string::npos) return "";
  return body.substr(start + 4, body.find("\r\n--", start + 4) - start - 4);
}

TEST_F(WineWindowTest, ChecksForNewerVersionsAndSendsFeedbackWithAFile) {
  WineHttpServer server;
  ASSERT_NE(server.Url(), "");
  server.Route("GET", "/versionfinder/Mtq-Firmware.txt",
               "3.62 http://www.example.com/files/MtqUpdater.exe\r\n");
  server.Route("GET", "/", "<html>service</html>");
  server.Route("POST", "/php-bin/app_feedback.php", "Feedback mailed. Script Completed");
  TempDir dir;
  const std::string notes = dir.File("bench notes.txt");
  std::ofstream(notes, std::ios::binary) << "Readings of 12 May drift by 0.4 %\r\n";
  const std::string main = StartWindow(server.Url());
  ASSERT_NE(main, "");

  // The check at start-up offers the newer build; No opens no browser.
  const std::string offer = desktop().WaitForWindow("New Version Available", 30000);
  ASSERT_NE(offer, "");
  desktop().Keys(offer, {"Escape"});
  EXPECT_TRUE(desktop().WaitUntilGone("New Version Available", 20000));
  // Help > Check for Newer Firmware Version, once the service has this build's own version.
  server.Route("GET", "/versionfinder/Mtq-Firmware.txt",
               "3.61 http://www.example.com/files/MtqUpdater.exe\r\n");
  desktop().Keys(main, {"alt+h", "Down", "Down", "Return"});
  const std::string latest = desktop().WaitForWindow("Version Finder", 30000);
  ASSERT_NE(latest, "");
  desktop().Keys(latest, {"Return"});
  EXPECT_TRUE(desktop().WaitUntilGone("Version Finder", 20000));

  // Help > Send Feedback to Quillon..., filled in from the keyboard, with a file chosen in the
  // system's file dialog.
  desktop().Keys(main, {"alt+h", "Down", "Return"});
  const std::string form = desktop().WaitForWindow("Send Feedback to Quillon", 30000);
  ASSERT_NE(form, "");
  desktop().Type("Ada Field");
  desktop().Xdo({"key", "Tab"});
  desktop().Type("Field Works");
  desktop().Xdo({"key", "Tab"});
  desktop().Type("ada@example.net");
  desktop().Xdo({"key", "--delay", "80", "Tab", "Tab", "Tab", "Tab"});
  desktop().Type("The logger lost its clock.");
  desktop().Xdo({"key", "--delay", "80", "Tab", "space"});
  const std::string chooser = desktop().WaitForWindow("Send File with Feedback", 30000);
  ASSERT_NE(chooser, "");
  std::string windowsName = WinPath(notes);
  std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
  desktop().Type(windowsName);
  desktop().Xdo({"key", "Return"});
  ASSERT_TRUE(desktop().WaitUntilGone("Send File with Feedback", 20000));
  desktop().Keys(form, {"Tab", "Tab", "space"});
  const std::string thanks = desktop().WaitForWindow("Feedback Successfully Sent", 30000);
  ASSERT_NE(thanks, "");
  desktop().Keys(thanks, {"Return"});

  const std::vector<WineRequest> requests = server.Requests();
  const WineRequest* post = nullptr;
  int checks = 0;
  for (const WineRequest& r : requests) {
    if (r.method == "POST") post = &r;
    checks += r.path == "/versionfinder/Mtq-Firmware.txt";
  }
  EXPECT_EQ(checks, 2);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->path, "/php-bin/app_feedback.php");
  EXPECT_EQ(FormField(post->body, "Name"), "Ada Field");
  EXPECT_EQ(FormField(post->body, "Email"), "ada@example.net");
  EXPECT_EQ(FormField(post->body, "Feedback"), "The logger lost its clock.");
  // The running Windows' description, from the version wine reports.
  const std::string version = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion";
  WindowsVersion windows;
  windows.platform = kPlatformWinNT;
  // Windows 10 and later keep their numbers apart; before, "CurrentVersion" holds "6.1".
  if (const std::string major = Registry(version, "CurrentMajorVersionNumber"); !major.empty()) {
    windows.major = std::stoul(major, nullptr, 16);
    windows.minor = std::stoul(Registry(version, "CurrentMinorVersionNumber"), nullptr, 16);
  } else {
    const std::string current = Registry(version, "CurrentVersion");
    ASSERT_NE(current.find('.'), std::string::npos) << current;
    windows.major = std::stoul(current.substr(0, current.find('.')));
    windows.minor = std::stoul(current.substr(current.find('.') + 1));
  }
  windows.build = std::stoul(Registry(version, "CurrentBuildNumber"));
  windows.servicePack = Registry(version, "CSDVersion");
  EXPECT_EQ(FormField(post->body, "Computer Information"), DescribeWindows(windows));
  // The chosen file, by its Windows name, with its content.
  const size_t file = post->body.find("; filename=\"");
  ASSERT_NE(file, std::string::npos) << post->body;
  const std::string head = post->body.substr(file, post->body.find("\r\n\r\n", file) - file);
  EXPECT_NE(head.find("bench notes.txt\""), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: text/plain"), std::string::npos) << head;
  EXPECT_NE(post->body.find("\r\n\r\nReadings of 12 May drift by 0.4 %\r\n\r\n--"), std::string::npos);

  // The sender is kept for the next time, in the registry.
  desktop().Keys(main, {"ctrl+q"});
  ASSERT_TRUE(window().WaitForEnd(30000));
  EXPECT_EQ(Registry("HKCU\\Software\\Quillon Devices, Inc\\FeedbackForm", "Name"), "Ada Field");
}

}  // namespace
