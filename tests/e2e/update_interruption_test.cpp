// Updates interrupted at every phase, in every way a bench sees (the updater killed, the port
// gone, the device losing its power), then run again as a user would: the device must end with
// its own settings and the new firmware, and no settings file may be left waiting. Also two
// units of one model interrupted in turn, and a settings file that can't be written.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "update/update_sequence_settings.h"
#include "protocol/settings_file.h"
#include "tests/e2e/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

enum class Way { Killed, PortGone, PowerLost };

const char* WayName(Way w) {
  switch (w) {
    case Way::Killed: return "Killed";
    case Way::PortGone: return "PortGone";
    case Way::PowerLost: return "PowerLost";
  }
  return "";
}

// Where an interruption strikes: when the status line shows status, when the bar reaches
// progress, or at the tick-th progress callback of the bootloader.
struct Phase {
  const char* name;
  const char* status = nullptr;
  int progress = -1;
  int tick = 0;
};

const Phase kPhases[] = {
    {"Saving", "Saving settings for this Vapora MTQ..."},
    {"Boot", "Starting the firmware loader..."},
    {"InfoErase", "Erasing firmware memory..."},
    {"FlashErase", nullptr, -1, 10},  // erasing gives 13 ticks, the INFO memory's come first
    {"Upload", nullptr, -1, 40},
    {"Vectors", "Restarting the Vapora MTQ, please wait..."},
    {"Restart", nullptr, 92},
    {"Restore", "Restoring settings..."},
};

struct InterruptCase {
  std::string name;
  Phase phase;
  Way way;
};

// One table: every phase with every way. The killed updater runs every day; a port gone or a
// device without power waits out the layers' timeouts (10 to 30 s a case), so those run with
// the slow tests.
std::vector<InterruptCase> Matrix(bool slowWays) {
  std::vector<InterruptCase> cases;
  for (const Phase& p : kPhases) {
    for (Way w : {Way::Killed, Way::PortGone, Way::PowerLost}) {
      if ((w != Way::Killed) == slowWays) cases.push_back({std::string(p.name) + WayName(w), p, w});
    }
  }
  return cases;
}

// Makes every open descriptor of the port fail as an unplugged adapter's does. False when the
// port is not open at the moment.
bool PullPort(const std::string& port) {
  bool pulled = false;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string() != port) continue;
    int dead = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::dup2(dead, std::stoi(fd.path().filename().string()));
    ::close(dead);
    pulled = true;
  }
  return pulled;
}

// The user of the first run, who knows the device has settings: Cancel at the settings
// questions, OK elsewhere; and the interruption when the phase comes.
class InterruptingUI : public ScriptedUI {
 public:
  InterruptingUI(const Phase& phase, std::function<bool()> strike) : phase_(phase), strike_(std::move(strike)) {
    answers = {{"Settings Retrieve Error", false}, {"Settings Not Read", false}};
    keepGoing = [this] {
      ++ticks_;
      Check(phase_.tick > 0 && ticks_ >= phase_.tick);
      return true;
    };
  }
  void SetStatus(const std::string& text) override {
    ScriptedUI::SetStatus(text);
    Check(phase_.status != nullptr && text == phase_.status);
  }
  void SetProgress(int position) override {
    ScriptedUI::SetProgress(position);
    Check(phase_.progress >= 0 && position == phase_.progress);
  }
  bool struck = false;

 private:
  // Once due, the strike is tried at every callback until it lands (a port that is closed
  // at the moment can't be pulled).
  void Check(bool now) {
    due_ = due_ || now;
    if (due_ && !struck) struck = strike_();
  }
  Phase phase_;
  std::function<bool()> strike_;
  bool due_ = false;
  int ticks_ = 0;
};

class InterruptionTest : public UpdateTest, public ::testing::WithParamInterface<InterruptCase> {
 protected:
  // The user runs the update again, answering OK, until it succeeds (at most twice).
  void RunAgainUntilUpdated() {
    int32_t result = 0;
    for (int run = 0; run < 2 && result != 1; ++run) {
      UpdaterState again;
      ScriptedUI user;
      ASSERT_EQ(UpdaterStartup(again, dir.path()), 0);
      again.ui = &user;
      user.SetLog(again.log.get());
      user.answers = {{"Settings Retrieve Error", true}, {"Settings Not Read", true}};
      again.commPortName = again.portDisplayText = port;
      result = RunUpdate(again).result;
      for (const ScriptedUI::Shown& m : user.shown) {
        EXPECT_NE(m.title, "Settings Retrieve Error") << "run " << run << ": " << m.text;
      }
    }
    EXPECT_EQ(result, 1);
  }
};

TEST_P(InterruptionTest, DeviceEndsWithItsSettingsAndTheNewFirmware) {
  const InterruptCase& c = GetParam();
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  const Strings original = DeviceValues(port, {"get -sn", "get -config"});
  ASSERT_EQ(original, (Strings{kDefaultMtqSn, "4 1 0 300 2"}));

  if (c.way == Way::Killed) {
    // The updater is a process of its own that dies at the phase, leaving what it left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InterruptingUI dying(c.phase, []() -> bool { _exit(0); });
      app.ui = &dying;
      dying.SetLog(app.log.get());
      RunUpdate(app);
      _exit(3);  // the phase never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the update ended before the phase";
  } else {
    InterruptingUI first(c.phase, [&]() -> bool {
      if (c.way == Way::PortGone) return PullPort(port);
      sim->CutPower();
      return true;
    });
    app.ui = &first;
    first.SetLog(app.log.get());
    RunUpdate(app);
    ASSERT_TRUE(first.struck);
  }

  RunAgainUntilUpdated();
  EXPECT_EQ(DeviceValues(port, {"get -ver", "get -sn", "get -config"}),
            (Strings{"MTQ 3.61", original[0], original[1]}));
  EXPECT_EQ(PendingFiles(), Strings{});
}

std::string CaseName(const ::testing::TestParamInfo<InterruptCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Phases, InterruptionTest, ::testing::ValuesIn(Matrix(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(SlowPhases, InterruptionTest, ::testing::ValuesIn(Matrix(true)), CaseName);

// The restarted device stays silent through all three reconnections: the update fails after
// the device lost its settings. The next run finds it with factory settings, unable to say who
// it is, and restores the one waiting file.
TEST_F(InterruptionTest, ReconnectionFailingThreeTimesIsResumed) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"silent-sessions=3"};
  ASSERT_TRUE(StartDevice(options));

  EXPECT_LT(RunUpdate(app).result, 0);
  ASSERT_EQ(PendingFiles(), Strings{SettingsFile()});

  RunAgainUntilUpdated();
  EXPECT_EQ(DeviceValues(port, {"get -ver", "get -sn", "get -config"}),
            (Strings{"MTQ 3.61", kDefaultMtqSn, "4 1 0 300 2"}));
  EXPECT_EQ(PendingFiles(), Strings{});
}

// Two units of one model, each interrupted mid-upload: their files never mix. The first one
// resumed can't say who it is and two files wait: the update refuses, naming both, until the
// user names its file; the second then finds the one file left.
TEST_F(UpdateTest, TwoUnitsOfOneModelKeepTheirOwnSettings) {
  auto startUnit = [&](const char* sn) {
    SimOptions o = MakeTestOptions("MTQ", "3.50");
    o.serialNumber = sn;
    auto unit = StartSim(o);
    return unit;
  };
  auto unitA = startUnit("MTQA1");
  auto unitB = startUnit("MTQB2");
  ASSERT_TRUE(unitA && unitB);
  auto update = [&](const std::string& unitPort, const std::string& restoreFrom, bool cancelMidUpload) {
    UpdaterState s;
    ScriptedUI user;
    EXPECT_EQ(UpdaterStartup(s, dir.path()), 0);
    s.ui = &user;
    user.SetLog(s.log.get());
    s.commPortName = s.portDisplayText = unitPort;
    s.restoreFrom = restoreFrom;
    int ticks = 0;
    if (cancelMidUpload) user.keepGoing = [&] { return ++ticks < 40; };
    const int32_t r = RunUpdate(s).result;
    return std::make_pair(r, user.shown);
  };

  EXPECT_EQ(update(unitA->slavePath(), "", true).first, -40);
  EXPECT_EQ(update(unitB->slavePath(), "", true).first, -40);
  const std::string fileA = UnitSettingsFileName(dir.path(), "Vapora MTQ", "MTQA1");
  const std::string fileB = UnitSettingsFileName(dir.path(), "Vapora MTQ", "MTQB2");
  ASSERT_EQ(PendingFiles(), (Strings{fileA, fileB}));

  auto [refused, told] = update(unitA->slavePath(), "", false);
  EXPECT_EQ(refused, kUpdateChooseSettingsFile);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "Settings Files");
  EXPECT_NE(told[0].text.find("\"" + fileA + "\""), std::string::npos) << told[0].text;
  EXPECT_NE(told[0].text.find("\"" + fileB + "\""), std::string::npos) << told[0].text;

  EXPECT_EQ(update(unitA->slavePath(), fileA, false).first, 1);
  EXPECT_EQ(update(unitB->slavePath(), "", false).first, 1);
  EXPECT_EQ(DeviceValue(unitA->slavePath(), "get -sn"), "MTQA1");
  EXPECT_EQ(DeviceValue(unitB->slavePath(), "get -sn"), "MTQB2");
  EXPECT_EQ(PendingFiles(), Strings{});
}

// A settings file that can't be written stops the update before the device changes, with one
// message naming the file and the system's reason.
class StorageFaultTest : public UpdateTest {
 protected:
  void ExpectStoppedBeforeTheDevice(int err) {
    const UpdateOutcome out = RunUpdate(app);
    EXPECT_EQ(out.result, SettingsFileErrorCode(err));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "Settings File Error");
    EXPECT_EQ(ui.shown[0].text,
              "The Vapora MTQ Firmware Updater could not save the settings of your Vapora MTQ to "
              "the file\n\"" + SettingsFile() + "\":\n" + std::strerror(err) +
                  ".\n\nNothing on your Vapora MTQ has been changed. Make room on the disk, or "
                  "make the folder writable, then try again.");
    EXPECT_TRUE(ui.phases.empty() || ui.phases == std::vector<bool>{false});
    EXPECT_EQ(DeviceValues(port, {"get -ver", "get -sn"}), (Strings{"MTQ 3.50", kDefaultMtqSn}));
  }
};

TEST_F(StorageFaultTest, FolderInTheFilesPlace) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  fs::create_directory(SettingsFile());
  ExpectStoppedBeforeTheDevice(EISDIR);
}

TEST_F(StorageFaultTest, ReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; run as a user";
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  ExpectStoppedBeforeTheDevice(EACCES);
  ::chmod(dir.path().c_str(), 0700);
}

TEST_F(StorageFaultTest, FullDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tiny tmpfs needs root";
  const std::string folder = dir.File("tiny");
  fs::create_directory(folder);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{folder};
  app.dataFolder = folder;
  // The disk is full: a filler takes every block.
  {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(1024, 'x');
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  ExpectStoppedBeforeTheDevice(ENOSPC);
}

}  // namespace

namespace {

// "Wrong Device" overridden for a Kt30 with this MTQ image: the logger's settings were saved,
// and the restore writes them as a logger's, not as an instrument's empty set. The MTQ firmware
// refuses them, so the restore is no success and the file stays, under a dated name.
TEST_F(UpdateTest, WrongDeviceOverrideRestoresWhatWasSaved) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("KT30", "2.02")));
  ui.answers = {{"Wrong Device", true}, {"Settings Not Read", true}};

  const UpdateOutcome out = RunUpdate(app);

  ASSERT_EQ(out.result, 1);
  EXPECT_FALSE(Logged("SetInstInfo should be called with non-zero flags"));
  EXPECT_FALSE(Logged("QPRestoreInfo successfully restored device setting"));
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back().title, "Settings Error");
  ASSERT_FALSE(app.keptSettingsFile.empty());
  EXPECT_NE(ReadWholeFile(app.keptSettingsFile).find("type=\"Kt30\"\r\n"), std::string::npos);
}

}  // namespace

namespace {

// Settings the device has but would not give are named before anything is erased; Cancel
// leaves the device as it was. A new unit without a serial number has nothing to lose there.
struct UnreadCase {
  const char* name;
  const char* fault;
  bool asked;
};

class UnreadSettingsTest : public UpdateTest, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadSettingsTest, AreNamedBeforeTheDeviceChanges) {
  const UnreadCase& c = GetParam();
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {c.fault};
  ASSERT_TRUE(StartDevice(options));
  ui.answers = {{"Settings Not Read", false}};
  const int32_t result = RunUpdate(app).result;
  const bool asked = !ui.shown.empty() && ui.shown[0].title == "Settings Not Read";
  EXPECT_EQ(asked, c.asked);
  if (asked) {
    EXPECT_EQ(result, -40);
    EXPECT_NE(ui.shown[0].text.find(":\nsn\n"), std::string::npos) << ui.shown[0].text;
    EXPECT_EQ(DeviceValue(port, "get -ver"), "MTQ 3.50");
  } else {
    EXPECT_EQ(result, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadSettingsTest,
                         ::testing::Values(UnreadCase{"RefusedSerialNumber", "refuse-sn-get", true},
                                           UnreadCase{"NoSerialNumberYet", "no-sn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
