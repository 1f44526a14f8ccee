// The sequence's failure branches, each through a whole update against the simulated device:
// what the user is told, what the update returns, and that the window's lines are restored.
// Then the calibration notice after a good update, decided by the device type and its stored
// converter values.

#include <algorithm>
#include <cstdio>

#include "update/firmware_commands.h"
#include "update/update_texts.h"
#include "serial/timing.h"
#include "tests/e2e/firmware_files.h"
#include "tests/e2e/update_fixture.h"

namespace {

using Strings = std::vector<std::string>;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void ExpectRestoredAfterFailure(const ScriptedUI& ui, const std::string& name) {
  EXPECT_TRUE(ui.statusHidden);
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.back(), 0);
  EXPECT_EQ(ui.instructions.back(), "Connect " + name + " to computer comm port.");
  EXPECT_EQ(ui.beeps, 0);
}

class UpdateFailureTest : public UpdateTest {
 protected:
  // Loads a firmware file of the device's own type, so that no "Wrong Device" comes first.
  void OpenImage(const std::string& fileName, const std::string& model) {
    const std::string file = testfw::WriteFile(dir.File(fileName), testfw::TiText(model));
    ASSERT_EQ(OpenFirmwareFile(app, file), 1);
    ui.beeps = 0;  // the file's own beep
  }
};

TEST_F(UpdateFailureTest, ADeviceThatMayNotBeUpdatedIsToldSo) {
  // A Kt30 is updatable from firmware 1.03 on: the connection itself refuses 1.02.
  ASSERT_NO_FATAL_FAILURE(OpenImage("KT30 1-10.txt", "KT30 1.10"));
  ASSERT_TRUE(StartDevice(MakeTestOptions("KT30", "1.02")));

  EXPECT_EQ(RunUpdate(app).result, -20);

  const UpdateText told = ConnectFailureText(app, -120);
  ASSERT_EQ(ui.Titles(), Strings{told.title});
  EXPECT_EQ(ui.shown[0].text, told.text);
  EXPECT_EQ(told.text,
            "The Vapora MTQ Firmware Updater does not support your Kt30\nrunning version 102.");
  EXPECT_TRUE(Logged("QPConnect this firmware version is not supported"));
  EXPECT_TRUE(ui.phases.empty() || ui.phases == std::vector<bool>{false});
  ExpectRestoredAfterFailure(ui, "Kt30");
  EXPECT_FALSE(Logged("BSLConnect"));  // the device's firmware was never touched
}

// A bootloader operation that keeps failing: the operation's own title, the sequence stops in
// the bootloader phase and the window is restored.
struct LoaderCase {
  const char* name;
  const char* fault;
  const char* title;
  const char* lastStatus;
};

class LoaderFailureTest : public UpdateFailureTest,
                          public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderFailureTest, IsToldUnderItsOwnTitle) {
  const LoaderCase& c = GetParam();
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {c.fault};
  ASSERT_TRUE(StartDevice(options));

  const int32_t result = RunUpdate(app).result;

  EXPECT_LT(result, 0);
  ASSERT_EQ(ui.Titles(), Strings{c.title});
  EXPECT_EQ(ui.shown[0].text, OperationFailureText(app, result) + SettingsKeptText(SettingsFile()));
  EXPECT_EQ(ui.statuses.back(), c.lastStatus);
  EXPECT_EQ(ui.phases, (std::vector<bool>{true, false}));
  ExpectRestoredAfterFailure(ui, "Vapora MTQ");
  EXPECT_FALSE(Logged("Finished updating device"));
  // The settings stay in their file for the update that finishes the job.
  EXPECT_TRUE(Exists(SettingsFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LoaderFailureTest,
    ::testing::Values(
        LoaderCase{"InfoErase", "refuse-command=X", "INFO Memory Erase Error",
                   "Erasing firmware memory..."},
        LoaderCase{"Upload", "refuse-block=5:50", "Firmware Upload Error",
                   "Uploading new firmware code..."},
        LoaderCase{"Vectors", "refuse-command=V", "Firmware Upload Error",
                   "Restarting the Vapora MTQ, please wait..."}),
    [](const ::testing::TestParamInfo<LoaderCase>& info) { return info.param.name; });

// The restarted device never answers: three attempts, the pauses after the first, second and
// third failure 0, 1500 and 3000 ms, then "Connection Error".
TEST_F(UpdateFailureTest, ThreeFailedReconnectionsAreTold) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"silent-sessions=3"};
  ASSERT_TRUE(StartDevice(options));
  // A pump that notes every wait of a second or more with the failed connections before it.
  struct Wait {
    uint32_t ms;
    size_t failures;
  };
  std::vector<Wait> waits;
  SetMessagePump([&](uint32_t ms) {
    const bool afterLoader = !ui.phases.empty() && !ui.phases.back();
    if (afterLoader && ms >= 1000) {
      waits.push_back({ms, Count(Log(), "Quil_protocol: QPConnect couldn't connect.\r\n")});
    }
    const timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  });

  const int32_t result = RunUpdate(app).result;
  SetMessagePump(nullptr);

  EXPECT_LT(result, 0);
  ASSERT_EQ(ui.Titles(), Strings{"Connection Error"});
  // The flash was programmed: the message says where the unit's settings wait.
  EXPECT_EQ(ui.shown[0].text,
            OperationFailureText(app, result) + SettingsKeptText(SettingsFile()));
  EXPECT_TRUE(Exists(SettingsFile()));
  EXPECT_EQ(Count(Log(), "Quil_protocol: QPConnect couldn't connect.\r\n"), 3u);
  // The device's restart time, then nothing after the first failure, 1500 ms after the second
  // and 3000 ms after the third.
  Strings schedule;
  for (const Wait& w : waits) {
    schedule.push_back(std::to_string(w.ms) + " after " + std::to_string(w.failures));
  }
  EXPECT_EQ(schedule, (Strings{"2000 after 0", "1500 after 2", "3000 after 3"}));
  ExpectRestoredAfterFailure(ui, "Vapora MTQ");
}

// An image whose code does not match its own check: the device reports its code corrupt after
// programming, and the user is told.
TEST_F(UpdateFailureTest, CodeCorruptAfterProgrammingIsTold) {
  std::string image = testfw::TiText("MTQ 3.62");
  // The third line of the section holds code only: change its first byte.
  size_t line = 0;
  for (int i = 0; i < 3; ++i) line = image.find('\n', line) + 1;
  image[line] = image[line] == '0' ? '1' : '0';
  const std::string file = testfw::WriteFile(dir.File("MTQ 3-62.txt"), image);
  ASSERT_EQ(OpenFirmwareFile(app, file), 1);
  ui.beeps = 0;  // the file's own beep
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));

  const int32_t result = RunUpdate(app).result;

  EXPECT_LT(result, 0);
  UpdateText told = CorruptFirmwareText(app);
  told.text += SettingsKeptText(SettingsFile());
  ASSERT_EQ(ui.Titles(), Strings{told.title});
  EXPECT_EQ(ui.shown[0].text, told.text);
  EXPECT_EQ(ui.statuses.back(), "Checking new firmware...");
  ExpectRestoredAfterFailure(ui, "Vapora MTQ");
  EXPECT_TRUE(Logged("ErrorOK Told User:: " + told.text));
}

// The calibration notice: a type with a notice of its own always gets it; the Tempra Q2 only
// when its converter values are missing or the factory's placeholder 50.98; a type without a
// notice text never.
struct CalibrationCase {
  const char* name;
  const char* type;
  const char* version;
  const char* image;  // file name, model text
  const char* model;
  const char* adc;  // set on the device before the update; nullptr keeps its own
  Strings titles;
};

class CalibrationTest : public UpdateFailureTest,
                        public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(CalibrationTest, NoticeFollowsTypeAndConverterValues) {
  const CalibrationCase& c = GetParam();
  if (c.image != nullptr) {
    ASSERT_NO_FATAL_FAILURE(OpenImage(c.image, c.model));
  }
  ASSERT_TRUE(StartDevice(MakeTestOptions(c.type, c.version)));
  if (c.adc != nullptr) {
    Quil_protocol qp(nullptr);
    DeviceInfo info;
    ASSERT_GT(QPConnect(qp, port.c_str(), 2, 3, &info), 0);
    std::snprintf(qp.instrumentSettings.adc.data(), qp.instrumentSettings.adc.size(), "%s", c.adc);
    ASSERT_EQ(SetInstInfo(qp, kInstAdc), 1);
    QPLogout(qp, true);
  }

  const UpdateOutcome out = RunUpdate(app);

  ASSERT_EQ(out.result, 1) << (ui.shown.empty() ? "" : ui.shown.front().text);
  EXPECT_EQ(ui.Titles(), c.titles);
  if (!c.titles.empty()) {
    EXPECT_EQ(ui.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(ui.shown[0].text, CalibrationNoticeText(app.targetInfo.type).text);
  }
  EXPECT_EQ(ui.progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CalibrationTest,
    ::testing::Values(
        CalibrationCase{"TempraCalibrated", "TQ", "3.10", "TQ 3-20.txt", "TQ 3.20", nullptr, {}},
        CalibrationCase{"TempraPlaceholder", "TQ", "3.10", "TQ 3-20.txt", "TQ 3.20",
                        "50.98 4096", {"Tempra Q2 Calibration"}},
        CalibrationCase{"Rd60Always", "RD60", "2.00", "RD60 2-10.txt", "RD60 2.10", nullptr,
                        {"Please Calibrate Your RD-60"}},
        CalibrationCase{"MtqWithoutNotice", "MTQ", "3.50", nullptr, nullptr, nullptr, {}}),
    [](const ::testing::TestParamInfo<CalibrationCase>& info) { return info.param.name; });

}  // namespace
