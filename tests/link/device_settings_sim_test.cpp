// DeviceSettings against simulated loggers: the whole record read, written back and read
// again; the old Kt3's "show"; a logger that falls silent in the middle.

#include <gtest/gtest.h>

#include <string>

#include "tests/link/link_sim_fixture.h"
#include "tests/support/local_clock.h"

namespace {

// Asks for every setting in the low 28 bits except the version, which the read reports in the
// returned mask anyway.
constexpr uint32_t kEverySetting = 0x0FFFFFFF & ~kMaskVersion;

class DeviceSettingsSim : public LinkOnSim {
 protected:
  // Starts the simulated logger and logs in over a serial connection built from baudIndex; both
  // steps must succeed before a test goes on.
  void Connect(const SimOptions& o, uint8_t baudIndex = 2) {
    ASSERT_TRUE(Start(o));
    SolixConnection c = Serial(baudIndex);
    ASSERT_EQ(ConnectDevice(link, &c), 1);
  }
};

// Field by field, so that a failure names the field.
void ExpectSameSettings(const LoggerSettings& a, const LoggerSettings& b) {
  EXPECT_EQ(TextOf(a.deviceName), TextOf(b.deviceName));
  EXPECT_EQ(TextOf(a.deviceId), TextOf(b.deviceId));
  EXPECT_EQ(TextOf(a.serialNumber), TextOf(b.serialNumber));
  EXPECT_EQ(TextOf(a.versionText), TextOf(b.versionText));
  EXPECT_EQ(a.versionNumber, b.versionNumber);
  EXPECT_EQ(a.loggerType, b.loggerType);
  EXPECT_EQ(a.capabilities, b.capabilities);
  EXPECT_EQ(a.trait, b.trait);
  EXPECT_EQ(TextOf(a.buildInfo), TextOf(b.buildInfo));
  EXPECT_EQ(a.wakeInterval, b.wakeInterval);
  EXPECT_EQ(a.ports, b.ports);
  EXPECT_EQ(a.depths, b.depths);
  EXPECT_EQ(a.samplingRate, b.samplingRate);
  EXPECT_EQ(TextOf(a.site), TextOf(b.site));
  // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the coordinates must come back
  // from the write essentially unchanged.
  EXPECT_DOUBLE_EQ(a.latitude, b.latitude);
  EXPECT_DOUBLE_EQ(a.longitude, b.longitude);
  EXPECT_EQ(a.timeZone, b.timeZone);
  EXPECT_EQ(a.adc30Slopes, b.adc30Slopes);
  EXPECT_EQ(a.adc30Offsets, b.adc30Offsets);
  EXPECT_EQ(a.adc15Slopes, b.adc15Slopes);
  EXPECT_EQ(a.adc15Offsets, b.adc15Offsets);
  EXPECT_EQ(a.dataParameter, b.dataParameter);
  EXPECT_EQ(a.reportMode, b.reportMode);
  EXPECT_EQ(a.radioMode, b.radioMode);
  EXPECT_EQ(a.rch, b.rch);
  EXPECT_EQ(a.rsch, b.rsch);
  EXPECT_EQ(TextOf(a.radioVersion), TextOf(b.radioVersion));
  EXPECT_EQ(TextOf(a.apn), TextOf(b.apn));
  EXPECT_EQ(TextOf(a.apnUser), TextOf(b.apnUser));
  EXPECT_EQ(TextOf(a.apnPassword), TextOf(b.apnPassword));
  EXPECT_EQ(TextOf(a.authKey), TextOf(b.authKey));
  EXPECT_EQ(TextOf(a.host), TextOf(b.host));
  EXPECT_EQ(a.ipPort, b.ipPort);
  // validMask is compared too, so a setting lost or gained on the way shows up here even when its
  // field matches.
  EXPECT_EQ(a.validMask, b.validMask);
}

TEST_F(DeviceSettingsSim, Kt30ReadWrittenBackAndReadAgain) {
  Connect(MakeTestOptions("KT30", "2.02"), 6);
  LoggerSettings first;
  uint32_t mask = kEverySetting;
  // mask goes in and out: it comes back as the settings actually read, here all of them plus the
  // version bit.
  ASSERT_EQ(DeviceSettings(link, &first, mask, 0), 1) << Log();
  EXPECT_EQ(mask, 0x0FFFFFFFu);  // every setting and the version
  EXPECT_EQ(first.validMask, 0x0FFFFFFFu);
  EXPECT_EQ(TextOf(first.deviceName), "K30-1187");
  EXPECT_EQ(TextOf(first.site), "North Field Station 2");
  EXPECT_EQ(first.trait & (kTraitValid | kTraitRadio | kTraitCellular),
            kTraitValid | kTraitRadio | kTraitCellular);
  EXPECT_EQ(TextOf(first.apnPassword), "fieldlog");
  EXPECT_EQ(first.rsch, 0x520);

  // Change every setting, write them all, and read them back from the device.
  LoggerSettings changed = first;
  SetText(changed.deviceName, "LAKE-7");
  SetText(changed.deviceId, "D2001");
  SetText(changed.serialNumber, "30A9999");
  SetText(changed.buildInfo, "B2024-0101-2");
  changed.wakeInterval = 300;
  changed.ports = {1, 2, 3, 4, 5};
  changed.depths = {5, 10, 20, 40, 255};
  changed.samplingRate = 20;
  SetText(changed.site, "Lake Shore");
  changed.latitude = -33.86785;
  changed.longitude = 151.20732;
  changed.timeZone = 40;
  changed.adc30Slopes = {120, 121, 122, 123, 124};
  changed.adc30Offsets = {90, 91, 92, 93, 94};
  changed.adc15Slopes = {60, 61, 62, 63, 64};
  changed.adc15Offsets = {40, 41, 42, 43, 44};
  changed.dataParameter = 5;
  changed.reportMode = 2;
  changed.radioMode = 3;
  changed.rch = 5;
  changed.rsch = 0x1234;
  SetText(changed.apn, "lte.example.org");
  SetText(changed.apnUser, "lake");
  SetText(changed.apnPassword, "pa55word");
  SetText(changed.authKey, "00112233445566778899AABBCCDDEEFF");
  SetText(changed.host, "data.example.org");
  changed.ipPort = 8080;

  uint32_t writeMask = changed.validMask;
  ASSERT_EQ(DeviceSettings(link, &changed, writeMask, 1), 1) << Log();
  // Everything written but the version (never written) and the radio version (read only).
  EXPECT_EQ(writeMask, changed.validMask & ~(kMaskVersion | kMaskRadioVersion));

  LoggerSettings again;
  uint32_t readMask = kEverySetting;
  ASSERT_EQ(DeviceSettings(link, &again, readMask, 0), 1);
  // Only the trait is taken from the fresh read, since the device keeps its own; every other field
  // must equal what was written.
  LoggerSettings expected = changed;
  expected.trait = again.trait;  // the trait is the hardware's and stays
  EXPECT_EQ(again.trait, first.trait);
  ExpectSameSettings(again, expected);

  // Neither the old nor the new password, nor the auth key, nor the last listed value may reach
  // the log, although they all crossed the link.
  const std::string log = Log();
  EXPECT_EQ(log.find("pa55word"), std::string::npos);
  EXPECT_EQ(log.find("fieldlog"), std::string::npos);
  EXPECT_EQ(log.find("00112233445566778899AABBCCDDEEFF"), std::string::npos);
  EXPECT_EQ(log.find("8F3A61C2D94B07E5A1C3F0B2D6E48A97"), std::string::npos);
}

// With an empty mask only the version from the login is reported, 202 for firmware "2.02", and the
// unchanged count of "QSWrite wrote" lines shows that no command was sent.
TEST_F(DeviceSettingsSim, IdentificationReadNeedsNoExchange) {
  Connect(MakeTestOptions("KT30", "2.02"));
  const size_t writes = Count("QSWrite wrote");
  LoggerSettings record;
  uint32_t mask = 0;
  EXPECT_EQ(DeviceSettings(link, &record, mask, 0), 1);
  EXPECT_EQ(mask, kMaskVersion);
  EXPECT_EQ(record.versionNumber, 202);
  EXPECT_EQ(record.validMask, kMaskVersion);
  EXPECT_EQ(Count("QSWrite wrote"), writes);
}

// Firmware 1.19 has no depths: the read gives -35, the mask keeps wake and adds the version but
// drops depth, the depths stay 255 each, and wakeInterval is still read as 900.
TEST_F(DeviceSettingsSim, Kt30Before200LacksTheDepths) {
  Connect(MakeTestOptions("KT30", "1.19"));
  LoggerSettings record;
  uint32_t mask = kMaskDepth | kMaskWake;
  EXPECT_EQ(DeviceSettings(link, &record, mask, 0), -35);
  EXPECT_EQ(mask, kMaskWake | kMaskVersion);
  EXPECT_EQ(record.depths, (std::array<uint8_t, 5>{255, 255, 255, 255, 255}));
  EXPECT_EQ(record.wakeInterval, 900);
}

// Firmware with newFirmware 0 is read through a single "show": one 5-byte write and one parsed
// line fill the name, version 165, wake and radio values, and the mask comes back as asked.
TEST_F(DeviceSettingsSim, OldKt3ReadInOneShow) {
  Connect(MakeTestOptions("KT3", "1.65"));
  EXPECT_EQ(link.settings.newFirmware, 0);
  LoggerSettings record;
  uint32_t mask = 0x215;
  ASSERT_EQ(DeviceSettings(link, &record, mask, 0), 1);
  EXPECT_EQ(mask, 0x215u);
  EXPECT_EQ(TextOf(record.deviceName), "KT3-0412");
  EXPECT_EQ(record.versionNumber, 165);
  EXPECT_EQ(record.wakeInterval, 600);
  EXPECT_EQ(record.radioMode, 1u);
  EXPECT_EQ(Count("ParseShowCommand found KT3-0412:1.65:1:600:"), 1u);
  EXPECT_EQ(Count("QSWrite wrote 5 bytes"), 1u);  // the one "show\r"
}

// Firmware 1.05 is refused with -13: the record keeps its site and the mask is unchanged.
TEST_F(DeviceSettingsSim, OldKt3TooOldIsNotServed) {
  Connect(MakeTestOptions("KT3", "1.05"));
  LoggerSettings record;
  SetText(record.site, "untouched");
  uint32_t mask = 0x215;
  EXPECT_EQ(DeviceSettings(link, &record, mask, 0), -13);
  EXPECT_EQ(mask, 0x215u);
  EXPECT_EQ(TextOf(record.site), "untouched");
  EXPECT_NE(Log().find("DeviceSettings: old DataKeep model 007 not supported"), std::string::npos);
}

TEST_F(DeviceSettingsSim, ReloginAfterTheLoggerFallsSilent) {
  SimOptions o = MakeTestOptions("KT30", "2.02");
  // The logger stops answering after some exchanges and the baud fault disturbs the link;
  // DeviceSettings must log in again and still finish the read.
  o.faults.push_back("silent-after=6");
  o.faults.push_back("baud-garbage");
  Connect(o, 6);
  SolixOptions opt;
  opt.serialTries = 1;  // each silence costs one timeout
  ASSERT_EQ(DeviceOptions(link, opt, 1), 1);
  LoggerSettings record;
  uint32_t mask = kMaskName | kMaskDeviceId | kMaskReport | kMaskDepth | kMaskLatitude |
                  kMaskLongitude | kMaskTimeZone | kMaskSite | kMaskSerialNumber | kMaskWake |
                  kMaskPadc | kMaskPorts;
  const uint32_t asked = mask;
  ASSERT_EQ(DeviceSettings(link, &record, mask, 0), 1) << Log();
  // Every asked setting arrives in spite of the silence, plus the version bit.
  EXPECT_EQ(mask, asked | kMaskVersion);
  EXPECT_EQ(TextOf(record.site), "North Field Station 2");
  EXPECT_EQ(record.ports, (std::array<uint8_t, 5>{3, 5, 5, 5, 0}));
  EXPECT_GE(Count("- ******: DeviceSettings re-connected to device"), 1u);
  EXPECT_EQ(link.port.baudRate, 115200u);  // raised again by the new login
}

// With one try per exchange and silence after the first, one re-login is tried before
// DeviceSettings gives up with -21, and the record's name stays empty.
TEST_F(DeviceSettingsSim, SilentAfterEveryReloginGivesUp) {
  SimOptions o = MakeTestOptions("KT30", "2.02");
  o.faults.push_back("silent-after=1");
  Connect(o);
  SolixOptions opt;
  opt.serialTries = 1;
  ASSERT_EQ(DeviceOptions(link, opt, 1), 1);
  LoggerSettings record;
  uint32_t mask = kMaskName | kMaskSite | kMaskWake;
  EXPECT_EQ(DeviceSettings(link, &record, mask, 0), -21);
  // Only the login's own exchange is heard each time: nothing but the version is done.
  EXPECT_EQ(mask, kMaskVersion);
  EXPECT_EQ(TextOf(record.deviceName), "");
  EXPECT_EQ(Count("DeviceSettings re-connected to device"), 1u);
}

// Asking for a radio value makes DeviceSettings read the trait first. With no radio it gives -35,
// sets the trait bit and clears the Rch bit, and HasRadio then returns 0.
TEST_F(DeviceSettingsSim, RadioValuesOfALoggerWithoutRadio) {
  Connect(MakeTestOptions("KT3B", "2.04"));
  LoggerSettings record;
  uint32_t mask = kMaskRch;
  EXPECT_EQ(DeviceSettings(link, &record, mask, 0), -35);
  // The trait was read first and says: no radio.
  EXPECT_EQ(mask & kMaskTrait, kMaskTrait);
  EXPECT_EQ(mask & kMaskRch, 0u);
  EXPECT_EQ(HasRadio(record), 0);
}

TEST_F(DeviceSettingsSim, NoRadioAndRadioVersion0000) {
  // Each fault runs on its own connection: the link is disconnected and the simulator released at
  // the end of each pass, so the next Connect starts clean. Both faults must give -35 and leave
  // the trait at kTraitValid alone.
  for (const char* fault : {"no-radio", "radio-version-0000"}) {
    SCOPED_TRACE(fault);
    SimOptions o = MakeTestOptions("KT3", "2.10");  // radio, no trait command
    o.faults.push_back(fault);
    Connect(o);
    LoggerSettings record;
    uint32_t mask = kMaskRadioValues;
    EXPECT_EQ(DeviceSettings(link, &record, mask, 0), -35);
    EXPECT_EQ(mask & kMaskRadioValues, 0u);
    EXPECT_EQ(record.trait, kTraitValid);  // no radio found
    EXPECT_GE(Count("MSRadioCommand couldn't find a radio ("), 1u);
    DisconnectDevice(link, false);
    server.reset();
  }
}

// DeviceTime with 1 sets the logger's clock and fills seconds, and with 0 reads the clock back;
// both values must lie within 3 s of the computer's local time. After a settings read, EraseData
// must succeed.
TEST_F(DeviceSettingsSim, ClockAndEraseAgainstTheSimulator) {
  Connect(MakeTestOptions("KT30", "2.02"));
  int64_t seconds = 0;
  ASSERT_EQ(DeviceTime(link, &seconds, 1), 1);
  // The logger keeps local wall-clock time: the computer's, zone and daylight saving included.
  EXPECT_NEAR(static_cast<double>(seconds),
              static_cast<double>(local_clock::LocalSecondsSince2000()), 3.0);
  int64_t read = 0;
  ASSERT_EQ(DeviceTime(link, &read, 0), 1);
  EXPECT_NEAR(static_cast<double>(read), static_cast<double>(local_clock::LocalSecondsSince2000()),
              3.0);

  LoggerSettings record;
  uint32_t mask = kMaskName;
  ASSERT_EQ(DeviceSettings(link, &record, mask, 0), 1);
  EXPECT_EQ(EraseData(link), 1);
}

// The old KT3 keeps its clock within 5 s between setting and reading. MSRadioCommand with 0 reads
// rch 2, rsch 0x520 and radio version "1046", and leaves every asked flag set.
TEST_F(DeviceSettingsSim, OldKt3ClockAndRadioThroughTerm) {
  Connect(MakeTestOptions("KT3", "1.65"));
  int64_t seconds = 0;
  ASSERT_EQ(DeviceTime(link, &seconds, 1), 1);
  int64_t read = 0;
  ASSERT_EQ(DeviceTime(link, &read, 0), 1);
  EXPECT_NEAR(static_cast<double>(read), static_cast<double>(seconds), 5.0);

  int32_t rch = 0, rsch = 0;
  FixedText<9> version{};
  uint32_t flags = kMaskRadioValues;
  EXPECT_EQ(MSRadioCommand(link, &rch, &rsch, &version, 0, &flags), 1) << Log();
  EXPECT_EQ(flags, kMaskRadioValues);
  EXPECT_EQ(rch, 2);
  EXPECT_EQ(rsch, 0x520);
  EXPECT_EQ(TextOf(version), "1046");
}

}  // namespace
