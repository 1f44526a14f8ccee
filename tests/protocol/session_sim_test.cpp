// Connecting, logging in and out, and the short device checks, against simulated devices.

#include <cstdlib>
#include <ctime>

#include "protocol/settings_file.h"
#include "serial/timing.h"
#include "sim/unit_values.h"
#include "tests/protocol/protocol_sim_fixture.h"
#include "tests/support/local_clock.h"

namespace {

using Session = ProtocolOnSim;

// One device to connect to: its type code, its firmware version and whether the log must show a
// login for it.
struct ConnectCase {
  const char* type;
  const char* version;
  bool login;
};

class Connecting : public ProtocolOnSim, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(Connecting, IdentifiesTheDeviceAndLogsInWhereItMust) {
  const ConnectCase& c = GetParam();
  ASSERT_GE(Connect(c.type, c.version), 0);
  EXPECT_EQ(identity.type, DeviceTypeFromCode(c.type));
  EXPECT_EQ(qp.deviceType, identity.type);
  EXPECT_STREQ(qp.identity.displayName, identity.displayName);
  EXPECT_EQ(qp.loggerSettings.newFirmware, 1);
  // The version text is the type code and the version joined by one space, for example "MTQ 3.50".
  EXPECT_EQ(TextOf(qp.loggerSettings.versionText), std::string(c.type) + " " + c.version);
  EXPECT_TRUE(Logged("QPConnect successfully connected to device"));
  // The login message must appear exactly when the case says so; KT30 1.12 and RV 1.20 connect
  // without it.
  EXPECT_EQ(Log().find("loged into the device") != std::string::npos, c.login);
  // Logged in or not needed: the device takes a command that needs the login.
  EXPECT_NE(Send(qp, "get -batt\r"), "");
}

INSTANTIATE_TEST_SUITE_P(Devices, Connecting,
                         ::testing::Values(ConnectCase{"MTQ", "3.50", true},
                                           ConnectCase{"V8X", "2.10", true},
                                           ConnectCase{"KT30", "1.12", false},
                                           ConnectCase{"RV", "1.20", false}),
                         [](const auto& info) { return std::string(info.param.type); });

// A null or empty port path and a null identity pointer are each refused with -10, as is a null
// percent pointer for the battery check.
TEST_F(Session, MissingArgumentsAreRefused) {
  EXPECT_EQ(QPConnect(qp, nullptr, 2, 3, &identity), -10);
  EXPECT_EQ(QPConnect(qp, "", 2, 3, &identity), -10);
  EXPECT_EQ(QPConnect(qp, "/dev/null", 2, 3, nullptr), -10);
  EXPECT_EQ(QPCheckBattery(qp, nullptr), -10);
}

TEST_F(Session, BootloaderThatListensLeavesTheIdentityAsItWas) {
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.bootloader = "waiting";
  server = StartSim(o);
  ASSERT_NE(server, nullptr);
  // A type other than the default is set first, so the later check shows that QPConnect left it
  // untouched.
  qp.deviceType = DT_V8X;
  int32_t r = QPConnect(qp, server->slavePath().c_str(), kBaudIndex9600, 3, &identity);
  // A listening bootloader yields -80 or -81, and the logged message must carry that same code.
  EXPECT_TRUE(r == -80 || r == -81) << r;
  EXPECT_EQ(qp.deviceType, DT_V8X);
  EXPECT_EQ(qp.identity.type, DT_UNKNOWN);
  EXPECT_TRUE(Logged("QPConnect found the QuilBSL listening (" + std::to_string(r) + ")"));
}

TEST_F(Session, UnsupportedFirmwareIsRefused) {
  // A Vapora Mini before 1.18 cannot be updated.
  EXPECT_EQ(Connect("VMINI", "1.10"), -120);
  EXPECT_TRUE(Logged("QPConnect this firmware version is not supported"));
}

TEST_F(Session, BatteryLevel) {
  ASSERT_GE(Connect("RV", "1.20", {"battery=7"}), 0);
  int32_t percent = 0;
  EXPECT_EQ(QPCheckBattery(qp, &percent), 1);
  EXPECT_EQ(percent, 7);
  // Only the text up to "(" is matched, so the logged duration does not matter.
  EXPECT_NE(Log().find("Quil_protocol: QPCheckBattery: 7% battery ("), std::string::npos);
}

TEST_F(Session, BatteryOfAnInstrumentThatDoesNotAnswerIsMinusOne) {
  ASSERT_GE(Connect("RV", "1.20"), 0);
  QPLogout(qp, false);  // the port is closed: nothing answers
  // Starting at 50 shows that a failed check writes -1 rather than leaving the old value.
  int32_t percent = 50;
  EXPECT_LT(QPCheckBattery(qp, &percent), 0);
  EXPECT_EQ(percent, -1);
}

struct PostCase {
  const char* fault;
  int32_t expected;
};

class CodeCheck : public ProtocolOnSim, public ::testing::WithParamInterface<PostCase> {};

TEST_P(CodeCheck, ReportsTheDevicesVerdict) {
  std::vector<std::string> faults;
  // An empty fault string means a healthy device; only a non-empty one is handed to the simulator.
  if (*GetParam().fault != '\0') faults.push_back(GetParam().fault);
  ASSERT_GE(Connect("MTQ", "3.50", faults), 0);
  // Both forms are read alike; the device notices the form its type does not use.
  ExpectViolations(*server, {"\"post\" for a MTQ, not \"post -init\""});
  // Both forms of the check must agree. A healthy device gives 1, corrupt code gives -1, and a
  // failing data memory still gives 1.
  EXPECT_EQ(QPCheckFirmware(qp, false), GetParam().expected);
  EXPECT_EQ(QPCheckFirmware(qp, true), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, CodeCheck,
                         ::testing::Values(PostCase{"", 1}, PostCase{"code-corrupt", -1},
                                           // The data memory's report comes before the verdict.
                                           PostCase{"dataflash-fail", 1}));

struct EraseCase {
  const char* type;
  const char* fault;
  int32_t expected;
};

class Erasing : public ProtocolOnSim, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(Erasing, ByDeviceType) {
  const EraseCase& c = GetParam();
  std::vector<std::string> faults;
  if (*c.fault != '\0') faults.push_back(c.fault);
  // KT30 gets version 1.12 and every other type 2.10. The rows expect 1 for a healthy V8X, -65 for
  // a failing data memory, and -13 for MTQ and PTM7.
  ASSERT_GE(Connect(c.type, c.type == std::string("KT30") ? "1.12" : "2.10", faults), 0);
  EXPECT_EQ(QPEraseData(qp), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, Erasing,
                         ::testing::Values(EraseCase{"V8X", "", 1},
                                           EraseCase{"V8X", "dataflash-fail", -65},
                                           EraseCase{"MTQ", "", -13}, EraseCase{"PTM7", "", -13}));

TEST_F(Session, EraseFailureIsLogged) {
  ASSERT_GE(Connect("RV", "1.20", {"dataflash-fail"}), 0);
  EXPECT_EQ(QPEraseData(qp), -65);
  EXPECT_NE(Log().find("Quil_protocol: QPEraseData failed due to a broken DataFlash ("),
            std::string::npos);
}

// The tests run in a zone whose offset is not whole hours (tests/CMakeLists.txt), so a clock
// set without the offset, or with a rounded one, shows.
TEST(TestZone, IsAHalfHourOffTheHour) {
  const char* tz = std::getenv("TZ");
  // The remainder must be exactly 1800. A +5:30 zone gives 19800 % 3600 = 1800, but in C++ a -9:30
  // zone gives -1800, so only offsets east of UTC pass.
  EXPECT_EQ(local_clock::LocalOffsetSeconds() % 3600, 1800)
      << "run the tests through ctest, which sets TZ; TZ=" << (tz ? tz : "(unset)");
}

TEST_F(Session, ClockOfAnInstrumentIsLocalSecondsSince2000) {
  ASSERT_GE(Connect("V8X", "2.10"), 0);
  // The device's seconds are read between two readings of the local clock, so a correct setting
  // lands in [before, after]. A clock set without the half-hour offset would fall outside it.
  int64_t before = local_clock::LocalSecondsSince2000();
  EXPECT_GT(QPSetTime(qp), 0);
  int32_t deviceSeconds = 0;
  ASSERT_EQ(GetValueLong(qp, "get -sec", 2000, &deviceSeconds), 1);
  int64_t after = local_clock::LocalSecondsSince2000();
  EXPECT_GE(deviceSeconds, before);
  EXPECT_LE(deviceSeconds, after);
  EXPECT_NE(Log().find("Quil_protocol: QPSetTime set the time to: "), std::string::npos);
}

TEST_F(Session, ClockOfADeviceWithoutOneIsNotSet) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  // The MTQ has no clock here, and QPSetTime must return -13.
  EXPECT_EQ(QPSetTime(qp), -13);
}

TEST_F(Session, LogoutEndsTheLoginAndReleasesThePort) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  EXPECT_EQ(QPLogout(qp, true), 1);
  // After logout the port handle must be back to kQSClosed.
  EXPECT_EQ(qp.link->port.portHandle, kQSClosed);
  // Connecting again logs in again.
  Quil_protocol other{&log};
  EXPECT_GE(Reconnect(other), 0);
  // A non-empty serial number from the fresh object shows that its own connection logged in.
  EXPECT_NE(Value(other, "get -sn"), "");
}

TEST_F(Session, SerialNumberIsAskedBeforeTheConfiguration) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  EXPECT_EQ(GetInstInfo(qp, 0x802), 1);
  EXPECT_EQ(qp.instrumentSettings.mask, 0x802u);
  EXPECT_EQ(qp.instrumentSettings.type, DT_MTQ);
  std::string text = Log();
  size_t sn = text.find("GetValueString found get -sn \"MTQ104826\"");
  size_t config = text.find("GetValueString found get -config \"4 1 0 300 2\"");
  ASSERT_NE(sn, std::string::npos);
  ASSERT_NE(config, std::string::npos);
  // Both answers must be in the log, and the serial number's line must come before the
  // configuration's.
  EXPECT_LT(sn, config);
}

TEST_F(Session, NewInstrumentWithoutSerialNumberStillGivesItsOtherValues) {
  ASSERT_GE(Connect("MTQ", "3.50", {"no-sn"}), 0);
  SetText(qp.instrumentSettings.sn, "KEPT");
  // With "no-sn" the call returns -35 and the mask keeps only 0x800. The sn text set beforehand is
  // neither cleared nor replaced.
  EXPECT_EQ(GetInstInfo(qp, 0x802), -35);
  EXPECT_EQ(qp.instrumentSettings.mask, 0x800u);
  EXPECT_EQ(TextOf(qp.instrumentSettings.sn), "KEPT");
  EXPECT_TRUE(Logged("GetInstInfo could not collect all settings"));
}

// An erased unit's empty last value counts as some settings missing, as an empty first one
// does, not as a failed read.
TEST_F(Session, AnEmptyLastValueIsSomeSettingsMissing) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  server->WithModel([](DeviceModel& m, SimLink&) { ASSERT_TRUE(KeepOnlySerialNumber(*m.Unit())); });
  // The value that came back empty goes into emptyValues (0x800), not into mask (0x2). The
  // combined call still gives -35, as when the first value is missing.
  EXPECT_EQ(GetInstInfo(qp, 0x802), -35);
  EXPECT_EQ(qp.instrumentSettings.mask, 0x2u);
  EXPECT_EQ(qp.emptyValues, 0x800u);
  // One value asked for: its own result.
  EXPECT_EQ(GetInstInfo(qp, 0x800), -31);
}

TEST_F(Session, FailingSampleReadIsNotCounted) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  // The extra bit 0x100000 is requested but does not enter the mask, and the call still returns 1.
  EXPECT_EQ(GetInstInfo(qp, 0x100002), 1);
  EXPECT_EQ(qp.instrumentSettings.mask, 0x2u);
}

TEST_F(Session, RejectedSerialNumberIsMinus12AndTheRestoreGoesOn) {
  ASSERT_GE(Connect("MTQ", "3.50", {"reject-sn"}), 0);
  SetText(qp.instrumentSettings.sn, "NEW1");
  SetText(qp.instrumentSettings.config, "1 2 3");
  // The refused serial number does not stop the configuration from being written: config reads "1
  // 2 3" while sn stays "MTQ104826", and the combined call gives -35.
  EXPECT_EQ(SetInstInfo(qp, 0x802), -35);
  EXPECT_EQ(Value(qp, "get -config"), "1 2 3");
  EXPECT_EQ(Value(qp, "get -sn"), "MTQ104826");
  EXPECT_TRUE(Logged("SetInstInfo could not restore all settings"));

  // -12 is the step's own result when it is the last one.
  EXPECT_EQ(SetInstInfo(qp, 0x2), -12);
}

TEST_F(Session, V8xUserValuesTravelAsPvuser) {
  ASSERT_GE(Connect("V8X", "2.10"), 0);
  // For V8X, bit 0x40 is read and written through "pvuser", which the log lines below confirm by
  // naming the command.
  EXPECT_EQ(GetInstInfo(qp, 0x40), 1);
  EXPECT_EQ(TextOf(qp.instrumentSettings.uvals), "0.0 100.0 0.0 1.0");
  SetText(qp.instrumentSettings.uvals, "1.0 2.0 3.0 4.0");
  EXPECT_EQ(SetInstInfo(qp, 0x40), 1);
  EXPECT_EQ(Value(qp, "get -pvuser"), "1.0 2.0 3.0 4.0");
  EXPECT_NE(Log().find("GetValueString found get -pvuser \"0.0 100.0 0.0 1.0\""), std::string::npos);
  EXPECT_NE(Log().find("SetInstInfo set uvals/pvuser to \"1.0 2.0 3.0 4.0\""), std::string::npos);
}

TEST_F(Session, ReplacingTheV8xSerialNumberKeepsItsConfigCheckNumber) {
  ASSERT_GE(Connect("V8X", "2.10"), 0);
  InstrumentSettings& s = qp.instrumentSettings;
  SetText(s.sn, "AB");
  SetText(s.config, "1000");
  s.mask = kInstSn | kInstConfig;
  // settingsHeld is set by hand, so the restore has these fields to write without a saved file.
  qp.settingsHeld = true;
  EXPECT_EQ(QPRestoreInfo(qp, SettingsPath().c_str(), "AC"), 1);
  // The expected config rises by one as the serial number's last character rises by one, from "AB"
  // to "AC", so "1000" becomes "1001".
  EXPECT_EQ(Value(qp, "get -config"), "1001");
  EXPECT_EQ(Value(qp, "get -sn"), "AC");
  EXPECT_TRUE(Logged("QPRestoreInfo successfully restored device setting"));
}

TEST_F(Session, ReplacementSerialNumberIsWrittenAlone) {
  ASSERT_GE(Connect("PTM7", "1.10"), 0);
  qp.instrumentSettings.mask = kInstSn;
  qp.settingsHeld = true;
  // The replacement has 18 characters and the device keeps the first 15. Only the sn bit is in the
  // mask, so the config stays at "0 1 1 600".
  EXPECT_EQ(QPRestoreInfo(qp, SettingsPath().c_str(), "PTM7NEW12345678901"), 1);
  EXPECT_EQ(Value(qp, "get -sn"), "PTM7NEW12345678");
  EXPECT_EQ(Value(qp, "get -config"), "0 1 1 600");
}

TEST_F(Session, RestoreWithoutHeldSettingsOrFileFails) {
  ASSERT_GE(Connect("MTQ", "3.50"), 0);
  // Nothing is held and no file exists at the path: -102, and settingsHeld stays false.
  EXPECT_EQ(QPRestoreInfo(qp, SettingsPath().c_str(), nullptr), -102);
  EXPECT_FALSE(qp.settingsHeld);
  EXPECT_NE(Log().find("QPRestoreInfo received error -102 trying to read device settings from "),
            std::string::npos);
}

}  // namespace
