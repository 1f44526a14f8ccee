// The settings file: round trips of each family, the type lines, the key rules, and a file that
// is replaced safely and readable by its owner only.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/quil_protocol.h"
#include "protocol/settings_file.h"
#include "protocol/settings_types.h"
#include "tests/support/sim_fixture.h"

namespace {

// Fixture shared by every test here: a fresh temporary folder with a protocol log in it, and two
// protocol records (writer and reader) that both log to that one log, so a file written by one can
// be read back by the other.
class SettingsFile : public ::testing::Test {
 protected:
  // Every test uses this single settings file name in the temporary folder.
  std::string Path() const { return dir.File("device.settings.txt"); }
  // Opened in binary mode so the "\r\n" line ends in the text reach the file byte for byte, as the
  // parser sees them in a file it wrote itself.
  void WriteText(const std::string& text) const {
    std::ofstream(Path(), std::ios::binary) << text;
  }
  // Each well-formed text fed to the readers below begins with this header, and a written file is
  // checked to start with it.
  std::string Header() const { return kSettingsFileHeader; }
  // Files in the folder besides the log.
  size_t OtherFiles() const {
    // The count leaves out the log, so after a save it is 1 when only the settings file is in the
    // folder and any extra is a leftover temporary file.
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename() != "protocol.log") ++n;
    }
    return n;
  }

  // The members are built in the order they are declared: the folder must exist before the log is
  // opened in it, and the log before the two records that hold its address.
  TempDir dir;
  QuilLog log{dir.File("protocol.log"), 40};
  Quil_protocol writer{&log};
  Quil_protocol reader{&log};
};

// Builds a KT30 logger record with a value in every field, so a round trip compares them all; lat
// and lon have five decimals so their written text can be matched exactly.
LoggerSettings Kt30WithEverything() {
  LoggerSettings s;
  s.loggerType = LT_KT30;
  SetText(s.typeName, "Kt30");
  SetText(s.versionText, "KT30 1.12");
  s.versionNumber = 112;
  s.newFirmware = 1;
  s.capabilities = 0x707FFF7;
  SetText(s.deviceId, "30A1187");
  SetText(s.deviceName, "K30-1187");
  SetText(s.serialNumber, "K30118700123456");
  s.trait = 0x4009;
  s.wakeInterval = 900;
  s.samplingRate = 10;
  s.ports = {3, 5, 5, 5, 0};
  s.depths = {10, 30, 60, 90, 255};
  s.adc15Slopes = {128, 129, 130, 131, 132};
  s.adc15Offsets = {12, 13, 14, 15, 16};
  s.adc30Slopes = {140, 141, 142, 143, 144};
  s.adc30Offsets = {1, 2, 3, 4, 5};
  s.radioMode = 2;
  s.rch = 7;
  s.rsch = 12;
  s.dataParameter = 3;
  SetText(s.site, "North plot, row 4");
  s.latitude = 46.7321;
  s.longitude = -117.1234;
  s.timeZone = -32;
  s.reportMode = 1;
  SetText(s.apn, "internet.example");
  SetText(s.apnUser, "quil");
  SetText(s.apnPassword, "s3cret");
  SetText(s.host, "data.example.net");
  SetText(s.authKey, "0123456789abcdef0123456789abcdef");
  s.ipPort = 8080;
  SetText(s.buildInfo, "B2024-05");
  s.validMask = 0xFFFFEFFF;
  return s;
}

// Writes the full KT30 record, checks the exact ADC and position lines in the text, then reads the
// file into a second record and expects the same settings back.
TEST_F(SettingsFile, Kt30WithAdcLinesReadsBackUnchanged) {
  writer.deviceType = DT_KT30;
  writer.loggerSettings = Kt30WithEverything();
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  std::string text = ReadWholeFile(Path());
  // rfind at position 0 only matches at the start, so this passes only when the file begins with
  // the header.
  EXPECT_EQ(text.rfind(Header(), 0), 0u);
  EXPECT_NE(text.find("\r\nADC15 slopes=\"128 129 130 131 132\"\r\nADC15 offsets=\"12 13 14 15 16\"\r\n"
                      "ADC30 slopes=\"140 141 142 143 144\"\r\nADC30 offsets=\"1 2 3 4 5\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nlat=\"+46.73210\"\r\nlon=\"-117.12340\"\r\n"), std::string::npos);

  // What a connect leaves in the record before the file is read.
  reader.deviceType = DT_KT30;
  // Before the read, the reader is given the type and version fields a connect would have filled,
  // because the whole-record comparison below needs them equal.
  reader.loggerSettings.loggerType = LT_KT30;
  reader.loggerSettings.typeName = writer.loggerSettings.typeName;
  reader.loggerSettings.versionText = writer.loggerSettings.versionText;
  reader.loggerSettings.versionNumber = 112;
  reader.loggerSettings.newFirmware = 1;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  // The read marks as held every bit of the written valid mask except the version bit and the top
  // four bits: 0xFFFFEFFF with those cleared.
  EXPECT_EQ(reader.heldMask, 0xFFFFEFFF & ~(kMaskVersion | 0xF0000000u));
  // The valid mask is copied across so that the record comparison on the next line tests every
  // other field.
  reader.loggerSettings.validMask = writer.loggerSettings.validMask;
  EXPECT_EQ(reader.loggerSettings, writer.loggerSettings);
}

// Under a locale whose decimal separator is a comma, the write must still emit "+46.73210" and the
// read must still parse it, or the coordinates would change across a round trip.
TEST_F(SettingsFile, NumbersStayCLocaleUnderACommaDecimalLocale) {
  // setlocale's returned string may be overwritten by the next call, so it is copied into a
  // std::string before the locale is switched.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // Skipped, not failed, on systems without that locale installed.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  writer.deviceType = DT_KT30;
  writer.loggerSettings = Kt30WithEverything();
  int32_t written = WriteInfoFile(writer, Path().c_str());
  reader.deviceType = DT_KT30;
  int32_t read = ReadInfoFile(reader, Path().c_str());
  // The previous locale comes back before any ASSERT, because a failing ASSERT returns from the
  // test at once and would leave the comma locale set for the tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(written, 1);
  ASSERT_EQ(read, 1);
  EXPECT_NE(ReadWholeFile(Path()).find("\r\nlat=\"+46.73210\"\r\nlon=\"-117.12340\"\r\n"),
            std::string::npos);
  EXPECT_EQ(reader.loggerSettings.latitude, 46.7321);
  EXPECT_EQ(reader.loggerSettings.longitude, -117.1234);
}

// With the ADC15, ADC30 and build bits cleared from the valid mask, none of those lines appear in
// the text, even though the record still holds ADC values.
TEST_F(SettingsFile, LoggerWithoutAdcOrBuildBitsWritesNoSuchLines) {
  writer.deviceType = DT_RL9;
  writer.loggerSettings = Kt30WithEverything();
  writer.loggerSettings.validMask &= ~(kMaskAdc15 | kMaskAdc30 | kMaskBuildInfo);
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  std::string text = ReadWholeFile(Path());
  EXPECT_EQ(text.find("ADC"), std::string::npos);
  EXPECT_EQ(text.find("QuilBuild"), std::string::npos);
}

// Each pair writes as one logger type and reads as another: KT30 and RL9 each way, KT30 to ZLG,
// and ZLG to itself. Every read must succeed and bring back the site text.
TEST_F(SettingsFile, Kt30AndRl9AcceptEachOthersFiles) {
  for (auto [from, to] : {std::pair{DT_KT30, DT_RL9}, std::pair{DT_RL9, DT_KT30},
                          std::pair{DT_KT30, DT_ZLG}, std::pair{DT_ZLG, DT_ZLG}}) {
    Quil_protocol w{&log};
    w.deviceType = from;
    w.loggerSettings = Kt30WithEverything();
    // The record's logger type and type name follow the writing device, so each file carries the
    // type line of the device that wrote it.
    w.loggerSettings.loggerType = from == DT_RL9 ? LT_RL9 : from == DT_ZLG ? LT_ZLG : LT_KT30;
    SetText(w.loggerSettings.typeName, LoggerTypeName(w.loggerSettings.loggerType));
    ASSERT_EQ(WriteInfoFile(w, Path().c_str()), 1);
    Quil_protocol r{&log};
    r.deviceType = to;
    EXPECT_EQ(ReadInfoFile(r, Path().c_str()), 1) << DeviceTypeCode(from) << " to " << DeviceTypeCode(to);
    EXPECT_STREQ(r.loggerSettings.site.data(), "North plot, row 4");
  }
}

// One refused case: the device type that writes the file, and the device type that then tries to
// read it.
struct ForeignCase {
  DeviceType file;
  DeviceType device;
};

class ForeignTypeLine : public SettingsFile, public ::testing::WithParamInterface<ForeignCase> {};

// A file written for one device type and read by an incompatible one is refused with -30, both by
// the plain read and by the restore, and the record is not marked as holding settings.
TEST_P(ForeignTypeLine, IsRefused) {
  writer.deviceType = GetParam().file;
  writer.loggerSettings = Kt30WithEverything();
  // The hub gets its own type name and the other cases keep the KT30 one, so the type line in each
  // file names the writing family.
  SetText(writer.loggerSettings.typeName, GetParam().file == DT_HV ? "HubVault" : "Kt30");
  // A serial number is set so that the instrument cases write a file with a field in it, not just
  // a header and a type line.
  SetText(writer.instrumentSettings.sn, "X1");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  reader.deviceType = GetParam().device;
  // -30 is the code for a foreign type line. ReadErrors below shows that a different mismatch can
  // give -13 instead.
  EXPECT_EQ(ReadInfoFile(reader, Path().c_str()), -30);
  // Nothing is restored from it, and nothing is sent: no device is connected at all.
  EXPECT_EQ(QPRestoreInfo(reader, Path().c_str(), nullptr), -30);
  EXPECT_FALSE(reader.settingsHeld);
}

INSTANTIATE_TEST_SUITE_P(Types, ForeignTypeLine,
                         ::testing::Values(ForeignCase{DT_MTQ, DT_PTM7}, ForeignCase{DT_V8X, DT_MTQ},
                                           ForeignCase{DT_KT30, DT_HV}, ForeignCase{DT_HV, DT_KT30},
                                           ForeignCase{DT_MTQ, DT_SOLIX_KA},
                                           ForeignCase{DT_SOLIX_KA, DT_MTQ},
                                           ForeignCase{DT_KT30, DT_MTQ}));

// A rsch line ORs bits into trait: starting from 0x20 the result is 0x4021, so the bits added are
// 0x4001; both the rsch and the trait bits become held even when the file has no trait line.
TEST_F(SettingsFile, RschLineSetsTheRadioBitsWithOrWithoutATraitLine) {
  reader.deviceType = DT_KT30;
  reader.loggerSettings.trait = 0x20;
  ASSERT_EQ(ReadLoggerInfo(reader, Header() + "type=\"Kt30\"\r\nrsch=\"12\"\r\n"), 1);
  EXPECT_EQ(reader.heldMask & (kMaskRsch | kMaskTrait), kMaskRsch | kMaskTrait);
  EXPECT_EQ(reader.loggerSettings.trait, 0x4021);
  EXPECT_EQ(reader.loggerSettings.rsch, 12);

  // With a trait line of 8 ahead of it, the rsch line gives 8 | 0x4001 = 0x4009: the trait line
  // replaces the earlier value and rsch adds to it.
  ASSERT_EQ(ReadLoggerInfo(reader, Header() + "type=\"Kt30\"\r\ntrait=\"8\"\r\nrsch=\"3\"\r\n"), 1);
  EXPECT_EQ(reader.heldMask & (kMaskRsch | kMaskTrait), kMaskRsch | kMaskTrait);
  EXPECT_EQ(reader.loggerSettings.trait, 0x4009);

  Quil_protocol hub{&log};
  hub.deviceType = DT_HV;
  hub.loggerSettings.trait = 0x20;
  // The hub takes the same rsch rule: 0x20 becomes 0x4001, so here the earlier trait value is not
  // kept, and the reader also sets the capabilities checked below.
  ASSERT_EQ(ReadLoggerInfo(hub, Header() + "type=\"HubVault\"\r\nrsch=\"3\"\r\n"), 1);
  EXPECT_EQ(hub.loggerSettings.trait, 0x4001);
  EXPECT_EQ(hub.loggerSettings.capabilities, 0x24583u);

  // An older ZLG file says in its trait line that no radio is fitted: its rsch line, written
  // for every logger, gives it no radio values.
  Quil_protocol zlg{&log};
  zlg.deviceType = DT_ZLG;
  ASSERT_EQ(ReadLoggerInfo(zlg, Header() + "type=\"ZLG2\"\r\ntrait=\"16384\"\r\nrch=\"0\"\r\n"
                                           "rsch=\"0\"\r\n"),
            1);
  // Neither rch nor rsch counts as held, and trait stays 0x4000 from its own line, without the
  // bits rsch adds.
  EXPECT_EQ(zlg.heldMask & (kMaskRch | kMaskRsch), 0u);
  EXPECT_EQ(zlg.loggerSettings.trait, 0x4000);
}

// A KT3B reads its ports from the old per-port keys or from the program's own ports line.
TEST_F(SettingsFile, Kt3bPortsComeFromThePortsLineOrFromPortNumberKeys) {
  // An old tool's file: five "Port number" keys; a missing one keeps its value.
  reader.deviceType = DT_KT3B;
  reader.loggerSettings.ports = {9, 9, 9, 9, 9};
  // Port numbers are 1 to 5 and map to entries 0 to 4: port 2's value 260 is stored as 4 (260 mod
  // 256 in a uint8_t), ports 3 and 4 have no key and keep 9, so the result is {3, 4, 9, 9, 4}.
  ASSERT_EQ(
      ReadLoggerInfo(
          reader, Header() + "type=\"Kt3b\"\r\nname=\"B1\"\r\n"
                             "Port number=\"1\" value=\"3\"\r\nPort number=\"2\" value=\"260\"\r\n"
                             "Port number=\"5\" value=\"4\"\r\n"),
      1);
  EXPECT_EQ(reader.loggerSettings.ports, (std::array<uint8_t, 5>{3, 4, 9, 9, 4}));
  EXPECT_EQ(reader.heldMask, kMaskName | kMaskPorts);
  EXPECT_EQ(reader.loggerSettings.capabilities, 0x474BEu);

  // The program's own file has a ports line: the ports come back from it.
  writer.deviceType = DT_KT3B;
  // Written with only the name and ports bits valid, the file has a ports line, which the read
  // prefers; the held mask shows nothing else was taken.
  writer.loggerSettings.ports = {1, 2, 3, 4, 5};
  writer.loggerSettings.validMask = kMaskName | kMaskPorts;
  SetText(writer.loggerSettings.typeName, "Kt3b");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  EXPECT_EQ(reader.loggerSettings.ports, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(reader.heldMask, kMaskName | kMaskPorts);
}

// A V8X file carries its user and equation records as numbered lines; all of them, and the
// instrument fields, must come back equal.
TEST_F(SettingsFile, V8xWithUserAndEqnRecordsReadsBackUnchanged) {
  writer.deviceType = DT_V8X;
  InstrumentSettings& s = writer.instrumentSettings;
  s.mask = kInstType | kInstSn | kInstConfig | kInstTadj | kInstHadjTau | kInstUvals |
           kInstUserRecords | kInstEqnRecords;
  SetText(s.sn, "V8X204170");
  SetText(s.config, "4821");
  SetText(s.tadj, "1.0020 -0.0350");
  SetText(s.uvals, "0.0 100.0 0.0 1.0");
  SetText(s.hadj, "0.9820 0.0150");
  s.tau = 12;
  for (const char* v : {"MgkxCTAJU2lsdCBMb2FtCTAuNDEyCTAuMDUxCTEuMzI=",
                        "NAkyCTAJQmVuY2ggU2FuZAkwLjM2MgkwLjAzMgkxLjYx"}) {
    InstRecord r;
    SetText(r.recordValue, v);
    writer.userRecords.records.push_back(r);
  }
  // The backtick in the second name must survive the write and the read unchanged.
  for (const char* v : {"Loam_Sand 0.000318 -0.0612 1.0 0.0", "Clay`_heavy 0.000291 -0.0530 1.0 0.0",
                        "Peat 0.000402 -0.0211 1.0 0.0"}) {
    InstRecord r;
    SetText(r.recordValue, v);
    writer.eqnRecords.records.push_back(r);
  }
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  std::string text = ReadWholeFile(Path());
  // The second user record is written as user01 (numbering starts at 00), and the equation lines
  // follow straight after the last user line.
  EXPECT_NE(text.find("\r\nuser01=\"NAkyCTAJQmVuY2ggU2FuZAkwLjM2MgkwLjAzMgkxLjYx\"\r\neqn00=\"Loam_Sand"),
            std::string::npos);

  reader.deviceType = DT_V8X;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  const InstrumentSettings& r = reader.instrumentSettings;
  EXPECT_EQ(r.mask, s.mask);
  EXPECT_EQ(r.type, DT_V8X);
  EXPECT_EQ(TextOf(r.config), "4821");
  EXPECT_EQ(TextOf(r.tadj), "1.0020 -0.0350");
  EXPECT_EQ(TextOf(r.uvals), "0.0 100.0 0.0 1.0");
  EXPECT_EQ(TextOf(r.hadj), "0.9820 0.0150");
  EXPECT_EQ(r.tau, 12);
  // The serial number comes back as the save read it.
  EXPECT_EQ(TextOf(r.sn), "V8X204170");
  EXPECT_EQ(reader.userRecords, writer.userRecords);
  EXPECT_EQ(reader.eqnRecords, writer.eqnRecords);
}

// An RV's calibration list is written as cal00, cal01 and so on, stopping at the first empty
// entry.
TEST_F(SettingsFile, RvWithItsCalibrationListReadsBackUnchanged) {
  writer.deviceType = DT_RV;
  InstrumentSettings& s = writer.instrumentSettings;
  s.type = DT_RV;
  s.mask = kInstType | 0xAC0013;
  SetText(s.name, "RV-LAB1");
  SetText(s.sn, "RV0073104");
  s.contr = 12;
  SetText(s.adc15, "1.00231 -0.00410");
  SetText(s.adc30, "0.99874 0.00127");
  SetText(s.rvUnits, "kPa C %RH mV");
  const char* cal[] = {"0 VP4 1.00210 -0.00330", "1 T 0.99980 0.01200", "2 RH 1.01250 -0.40000"};
  for (size_t i = 0; i < 3; ++i) SetText(s.cal[i], cal[i]);
  // cal[3] is empty, so the entry after it is never written, and the check below finds no cal03
  // line.
  SetText(s.cal[4], "after a gap: not written");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  std::string text = ReadWholeFile(Path());
  EXPECT_NE(text.find("cal02=\"2 RH 1.01250 -0.40000\"\r\n"), std::string::npos);
  EXPECT_EQ(text.find("cal03="), std::string::npos);

  reader.deviceType = DT_RV;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  // The expected record is the written one with the entry past the gap cleared, since the file
  // never held it.
  InstrumentSettings expected = s;
  expected.cal[4] = {};
  expected.type = DT_RV;
  expected.mask = kInstType | 0xAC0013;
  EXPECT_EQ(reader.instrumentSettings, expected);
}

// The digital sensor file is compared byte for byte: the exact key order, the fields written as
// empty or zero, and the check line added at the end.
TEST_F(SettingsFile, DigitalSensorReadsBackUnchanged) {
  writer.deviceType = DT_SOLIX_KA;
  QuilSDI12& w = *writer.sensor;
  w.sensorAddress = '3';
  SetText(w.sensorIdent, "QUILLON SX-KY 361001");
  SetText(w.calibration, "0.000 -2.500000e+01 2.000000e-02 0.000000e+00 22.5 0.0");
  SetText(w.serialNumber, "KY0051226");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  // addressInt holds the character code of the address, 51 for '3'.
  const std::string content =
      Header() +
      "type=\"Digital Sensor\"\r\nformat=\"2\"\r\nidentity=\"QUILLON SX-KY 361001\"\r\n"
      "address=\"3\"\r\naddressInt=\"51\"\r\n"
      "calibration=\"0.000 -2.500000e+01 2.000000e-02 0.000000e+00 22.5 0.0\"\r\n"
      "sn=\"KY0051226\"\r\ncalibration2=\"\"\r\nsensorType=\"0\"\r\nsensorVersion=\"0\"\r\n";
  // The file is the content followed by the check line that SettingsCheckLine computes over that
  // content.
  EXPECT_EQ(ReadWholeFile(Path()), content + SettingsCheckLine(content));
  reader.deviceType = DT_SOLIX_KA;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  EXPECT_EQ(reader.sensor->sensorAddress, '3');
  EXPECT_EQ(reader.sensor->calibration, w.calibration);
  EXPECT_EQ(reader.sensor->serialNumber, w.serialNumber);

  // Without addressInt the sensor keeps the address it has.
  ASSERT_EQ(ReadSensorInfo(reader, Header() + "type=\"Digital Sensor\"\r\naddress=\"7\"\r\n"), 1);
  EXPECT_EQ(reader.sensor->sensorAddress, '3');
}

// Every instrument type reads back the file it writes, and what it reads is what was written.
class InstrumentTypes : public SettingsFile, public ::testing::WithParamInterface<DeviceType> {};

// Each instrument type writes every field its save mask allows, and each field that the read
// reports as held must equal what was written.
TEST_P(InstrumentTypes, ReadTheirOwnFiles) {
  writer.deviceType = GetParam();
  InstrumentSettings& s = writer.instrumentSettings;
  // The mask comes from the type's own save mask, so each type writes only the fields it keeps,
  // and those differ from type to type.
  s.mask = SettingsTypeOf(GetParam()).saveMask;
  SetText(s.name, "N1");
  SetText(s.sn, "SN-42");
  s.lang = 2;
  s.contr = 45;
  s.units = 1;
  SetText(s.config, "4 1 0 300 2");
  SetText(s.fvals, "1.0 0.0");
  SetText(s.uvals, "1.1 0.1");
  SetText(s.adc, "12 4096");
  SetText(s.adccal, "1.00042 -0.00120");
  SetText(s.sample, "60 5 1");
  SetText(s.location, "North plot");
  SetText(s.chai, "A1-3");
  SetText(s.ext, "0.9987");
  SetText(s.cal[0], "1 0.99830 0.00210");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  reader.deviceType = GetParam();
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  const InstrumentSettings& r = reader.instrumentSettings;
  // At least one field besides the type must come back, so a read that took nothing from the file
  // fails here.
  EXPECT_NE(r.mask & ~kInstType, 0u);
  // Each check runs only when the read set that field's bit, because the fields a type keeps
  // differ from type to type.
  if (r.mask & kInstSn) {
    EXPECT_EQ(TextOf(r.sn), "SN-42");
  }
  if (r.mask & kInstContr) {
    EXPECT_EQ(r.contr, 45);
  }
  if (r.mask & kInstConfig) {
    EXPECT_EQ(TextOf(r.config), "4 1 0 300 2");
  }
  if (r.mask & kInstAdccal) {
    EXPECT_EQ(TextOf(r.adccal), "1.00042 -0.00120");
  }
  if (r.mask & kInstCal) {
    EXPECT_EQ(TextOf(r.cal[0]), "1 0.99830 0.00210");
  }
}

// Each case is named after its type's code, so a failure names the type.
INSTANTIATE_TEST_SUITE_P(All, InstrumentTypes,
                         ::testing::Values(DT_VMINI, DT_TQ, DT_RD60, DT_SG, DT_HSRB, DT_V7X, DT_KCB,
                                           DT_RV, DT_V8X, DT_QHM, DT_PTM7, DT_MTQ, DT_TRNK6),
                         [](const auto& info) {
                           std::string code = DeviceTypeCode(info.param);
                           return code;
                         });

// An SG also accepts the type line "GZ" and a TRNK6 accepts "TRNK". The TRNK6 case also shows that
// cal01 lands in cal[0] and cal02 in cal[1].
TEST_F(SettingsFile, OlderTypeLinesOfSgAndTrnk6AreAccepted) {
  reader.deviceType = DT_SG;
  EXPECT_EQ(ReadInstInfo(reader, Header() + "type=\"GZ\"\r\nsn=\"SG0041277\"\r\n"), 1);
  EXPECT_EQ(TextOf(reader.instrumentSettings.sn), "SG0041277");
  Quil_protocol trn{&log};
  trn.deviceType = DT_TRNK6;
  EXPECT_EQ(ReadInstInfo(trn, Header() + "type=\"TRNK\"\r\ncal01=\"1 0.9\"\r\ncal02=\"2 1.1\"\r\n"),
            1);
  EXPECT_EQ(TextOf(trn.instrumentSettings.cal[1]), "2 1.1");
  EXPECT_EQ(trn.instrumentSettings.mask, kInstType | kInstCal);
}

// A key counts only at the start of a line, so "sn=" inside a name, or a name beginning "sn", is
// never read as the serial number.
TEST_F(SettingsFile, KeysCountOnlyAtTheStartOfTheirLine) {
  writer.deviceType = DT_KCB;
  writer.instrumentSettings.mask = kInstName | kInstSn;
  // The name text holds "sn=" in the middle of its line; a search for the key anywhere in the line
  // would find it and misread the serial number.
  SetText(writer.instrumentSettings.name, "xsn=");
  SetText(writer.instrumentSettings.sn, "KCB022190");
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  reader.deviceType = DT_KCB;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  EXPECT_EQ(TextOf(reader.instrumentSettings.name), "xsn=");
  EXPECT_EQ(TextOf(reader.instrumentSettings.sn), "KCB022190");

  // A logger whose name holds the letters sn.
  Quil_protocol logger{&log};
  logger.deviceType = DT_HV;
  logger.loggerSettings.validMask = kMaskName | kMaskSerialNumber;
  SetText(logger.loggerSettings.typeName, "HubVault");
  // The logger name "snow" begins with the letters of the serial key, and must still come back as
  // the name.
  SetText(logger.loggerSettings.deviceName, "snow");
  SetText(logger.loggerSettings.serialNumber, "HV00042");
  ASSERT_EQ(WriteInfoFile(logger, Path().c_str()), 1);
  Quil_protocol back{&log};
  back.deviceType = DT_HV;
  ASSERT_EQ(ReadInfoFile(back, Path().c_str()), 1);
  EXPECT_EQ(TextOf(back.loggerSettings.deviceName), "snow");
  EXPECT_EQ(TextOf(back.loggerSettings.serialNumber), "HV00042");
}

// A file with no QuilBuild line still reads. A text field whose key is absent is cleared, so the
// "OLD" serial number becomes empty and only the type and config bits are set.
TEST_F(SettingsFile, InstrumentFileWithoutQuilBuildReadsAndMissingTextKeysEmptyTheirField) {
  reader.deviceType = DT_MTQ;
  SetText(reader.instrumentSettings.sn, "OLD");
  ASSERT_EQ(ReadInstInfo(reader, Header() + "type=\"MTQ\"\r\nconfig=\"4 1 0 300 2\"\r\n"), 1);
  EXPECT_EQ(reader.instrumentSettings.mask, kInstType | kInstConfig);
  EXPECT_EQ(TextOf(reader.instrumentSettings.sn), "");
}

// Codes returned on bad arguments and bad files: -10 for a null or empty path (on both read and
// write), -102 for a missing file, and -13 when a DT_GN device reads an MTQ file.
TEST_F(SettingsFile, ReadErrors) {
  reader.deviceType = DT_MTQ;
  EXPECT_EQ(ReadInfoFile(reader, nullptr), -10);
  EXPECT_EQ(ReadInfoFile(reader, ""), -10);
  EXPECT_EQ(ReadInfoFile(reader, dir.File("missing.txt").c_str()), -102);
  WriteText(Header() + "type=\"MTQ\"\r\n");
  reader.deviceType = DT_GN;
  EXPECT_EQ(ReadInfoFile(reader, Path().c_str()), -13);
  EXPECT_EQ(WriteInfoFile(reader, ""), -10);
}

TEST_F(SettingsFile, IsReadableAndWritableByItsOwnerOnly) {
  // The older file is first made readable by group and others (0644), so the 0600 found after the
  // save comes from the save and is not inherited from the file it replaces.
  WriteText("an older file\r\n");
  ::chmod(Path().c_str(), 0644);
  writer.deviceType = DT_KT30;
  writer.loggerSettings = Kt30WithEverything();
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  size_t files = OtherFiles();
  EXPECT_EQ(files, 1u);
}

// A write killed before its rename leaves its temporary file, which holds every setting in
// clear text: the next save removes it, and an older version's random-suffixed one too, but
// leaves a user's own file of a similar name alone.
TEST_F(SettingsFile, NextSaveRemovesStaleTemporaryFiles) {
  // Two leftovers a killed write could leave are planted: one with the fixed temporary suffix and
  // one with a random suffix. A third file, with the .backup suffix, belongs to the user and must
  // stay.
  std::ofstream(Path() + kSettingsTempSuffix) << "passwd=\"secret\"";
  std::ofstream(Path() + ".a8ZkQ2") << "passwd=\"secret\"";
  std::ofstream(Path() + ".backup") << "mine";
  writer.deviceType = DT_KT30;
  writer.loggerSettings = Kt30WithEverything();
  ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(Path() + kSettingsTempSuffix));
  EXPECT_FALSE(std::filesystem::exists(Path() + ".a8ZkQ2"));
  EXPECT_EQ(ReadWholeFile(Path() + ".backup"), "mine");
  // Two files besides the log remain: the settings file and the user's .backup.
  EXPECT_EQ(OtherFiles(), 2u);
}

// The write runs in a forked child whose file size limit is 64 bytes, so it fails part way. The
// old file must be left byte for byte and no temporary file may remain.
TEST_F(SettingsFile, FailedWriteLeavesTheOldFileInPlace) {
  const std::string good = Header() + "type=\"MTQ\"\r\nsn=\"GOOD\"\r\n";
  WriteText(good);
  writer.deviceType = DT_V8X;
  // A 120-character tadj makes the new file larger than the 64-byte limit set in the child.
  SetText(writer.instrumentSettings.tadj, std::string(120, '7'));
  // A child whose files may not grow beyond 64 bytes: its write fails half way.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without ignoring SIGXFSZ, a write past the limit would kill the child; ignored, the write
    // fails with EFBIG instead, and the save can return its error code.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 64, so the child cannot raise its own limit.
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    Quil_protocol qp{nullptr};
    qp.deviceType = DT_V8X;
    qp.instrumentSettings = writer.instrumentSettings;
    // _exit leaves the child without running the test framework's exit handlers. The exit status
    // is 0 only when the save returned the error code for EFBIG.
    _exit(WriteInfoFile(qp, Path().c_str()) == SettingsFileErrorCode(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // After the failed save the parent still finds the old text, and the folder holds only that file
  // besides the log.
  EXPECT_EQ(ReadWholeFile(Path()), good);
  size_t files = OtherFiles();
  EXPECT_EQ(files, 1u);
}

}  // namespace

namespace {

using SettingsFileCheck = SettingsFile;

// The check line carries the byte count and the common CRC-32 of everything before it, so any
// tool can verify a file.
TEST_F(SettingsFileCheck, CheckLineHoldsTheByteCountAndTheCrc32) {
  // 9 is the byte count of "123456789" and CBF43926 is the standard CRC-32 check value for it. An
  // empty text gives 0 and eight zeros.
  EXPECT_EQ(SettingsCheckLine("123456789"), "check=\"9 CBF43926\"\r\n");
  EXPECT_EQ(SettingsCheckLine(""), "check=\"0 00000000\"\r\n");
}

// Returns the same record, so a test can set it up and pass it to WriteInfoFile in one expression.
Quil_protocol& Mtq(Quil_protocol& qp) {
  qp.deviceType = DT_MTQ;
  qp.instrumentSettings.mask = kInstType | kInstSn | kInstConfig;
  SetText(qp.instrumentSettings.sn, "MTQ104826");
  SetText(qp.instrumentSettings.config, "4 1 0 300 2");
  return qp;
}

// What the file is, told without a device: its code and its serial number.
TEST_F(SettingsFileCheck, TellsWhatAFileIsWithoutADevice) {
  // Starting from "stale" shows that a failed check clears the serial number it reports.
  std::string sn = "stale";
  EXPECT_EQ(CheckInfoFile(dir.File("missing.txt").c_str(), DT_MTQ, &sn), -102);
  EXPECT_EQ(sn, "");
  ASSERT_EQ(WriteInfoFile(Mtq(writer), Path().c_str()), 1);
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ, &sn), 1);
  EXPECT_EQ(sn, "MTQ104826");
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_PTM7, &sn), -30);
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_GN), -30);
  WriteText("a note of the user's\r\n");
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ), -30);
  // Skipped when running as root, since root can read a file whatever its mode. Mode 0 makes both
  // the check and the read fail with -105, and 0600 is restored afterwards so the file can be read
  // again.
  if (geteuid() != 0) {
    ASSERT_EQ(WriteInfoFile(writer, Path().c_str()), 1);
    ::chmod(Path().c_str(), 0);
    EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ), -105);
    reader.deviceType = DT_MTQ;
    EXPECT_EQ(ReadInfoFile(reader, Path().c_str()), -105);
    ::chmod(Path().c_str(), 0600);
  }
}

// A file cut short, or with a value edited, loads nothing: the restore stops before the device
// is asked anything (none is connected here), and the record is as it was.
TEST_F(SettingsFileCheck, CutOrEditedFileLoadsNothing) {
  // Each damaged copy of a good MTQ file must be refused as incomplete by the check, the read and
  // the restore alike, leaving the fresh record unchanged.
  ASSERT_EQ(WriteInfoFile(Mtq(writer), Path().c_str()), 1);
  const std::string whole = ReadWholeFile(Path());
  // 7 is the length of contr=" so the offset points at the first character of the contr value.
  const size_t contr = whole.find("contr=\"") + 7;
  // Five damaged copies: cut inside the contr value, last byte missing, check line removed, first
  // contr character replaced by 9, and an extra line after the check line.
  for (const std::string& damaged :
       {whole.substr(0, contr), whole.substr(0, whole.size() - 1),
        whole.substr(0, whole.find("check=")),
        whole.substr(0, contr) + "9" + whole.substr(contr + 1), whole + "sn=\"OTHER\"\r\n"}) {
    WriteText(damaged);
    Quil_protocol fresh{&log};
    fresh.deviceType = DT_MTQ;
    SetText(fresh.instrumentSettings.sn, "UNCHANGED");
    // The damaged text goes into the failure message, so a failure shows which copy was accepted.
    EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ), kSettingsFileIncomplete) << damaged;
    EXPECT_EQ(ReadInfoFile(fresh, Path().c_str()), kSettingsFileIncomplete);
    EXPECT_EQ(QPRestoreInfo(fresh, Path().c_str(), nullptr), kSettingsFileIncomplete);
    EXPECT_FALSE(fresh.settingsHeld);
    EXPECT_EQ(TextOf(fresh.instrumentSettings.sn), "UNCHANGED");
    EXPECT_EQ(fresh.instrumentSettings.mask, 0u);
  }
}

// The flashed mark: added once, the file stays complete and reads the same; an older file is
// left as it is and counts as possibly flashed; a cut file is not touched.
TEST_F(SettingsFileCheck, FlashedMarkKeepsTheFileComplete) {
  // A new file reads as not flashed. Marking it twice gives the same bytes, so the mark is added
  // once, and the marked file still passes its check.
  ASSERT_EQ(WriteInfoFile(Mtq(writer), Path().c_str()), 1);
  bool flashed = true;
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ, nullptr, &flashed), 1);
  EXPECT_FALSE(flashed);

  // The mark is added to a file that passes its check, so the check, the read and the later
  // CheckInfoFile must all still accept it.
  EXPECT_EQ(MarkInfoFileFlashed(Path().c_str()), 1);
  const std::string marked = ReadWholeFile(Path());
  EXPECT_EQ(MarkInfoFileFlashed(Path().c_str()), 1);
  EXPECT_EQ(ReadWholeFile(Path()), marked);
  std::string sn;
  EXPECT_EQ(CheckInfoFile(Path().c_str(), DT_MTQ, &sn, &flashed), 1);
  EXPECT_TRUE(flashed);
  EXPECT_EQ(sn, "MTQ104826");
  reader.deviceType = DT_MTQ;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  EXPECT_EQ(TextOf(reader.instrumentSettings.config), "4 1 0 300 2");
  EXPECT_EQ(reader.instrumentSettings.mask, writer.instrumentSettings.mask);
  EXPECT_EQ(OtherFiles(), 1u);

  // A marked file with its check line cut off is refused with the incomplete code and its bytes
  // are not changed.
  const std::string cut = marked.substr(0, marked.find("check="));
  WriteText(cut);
  EXPECT_EQ(MarkInfoFileFlashed(Path().c_str()), kSettingsFileIncomplete);
  EXPECT_EQ(ReadWholeFile(Path()), cut);

  // An older file without a check line returns 0 and is left as it is; a missing path gives -102.
  const std::string older = Header() + "type=\"MTQ\"\r\nsn=\"MTQ7\"\r\n";
  WriteText(older);
  EXPECT_EQ(MarkInfoFileFlashed(Path().c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path()), older);
  EXPECT_EQ(MarkInfoFileFlashed(dir.File("missing").c_str()), -102);
}

// An older version's file has no check line. It counts when every line of its family is there
// and its last line is whole; cut anywhere in its lines it is refused.
TEST_F(SettingsFileCheck, OlderFileCountsOnlyWhenWhole) {
  // One older file without a check line: the device type that reads it, and its full text.
  struct Older {
    DeviceType type;
    std::string text;
  };
  // The instrument file has one line for each key, with sn set to MTQ7 and every other value "0".
  std::string instrument = Header() + "type=\"MTQ\"\r\n";
  for (const char* key :
       {"name",     "sn",   "lang",   "QuilBuild", "contr",   "config", "fvals", "uvals",
        "units",    "adc",  "adccal", "calprefs",  "RVUnits", "sample", "adc15", "adc30",
        "location", "chai", "extCal", "tadj",      "tau",     "hadj"}) {
    instrument += std::string(key) + (std::string(key) == "sn" ? "=\"MTQ7\"\r\n" : "=\"0\"\r\n");
  }
  // The logger file has one line for each logger key, all with the same value.
  std::string logger = Header() + "type=\"Kt30\"\r\n";
  for (const char* key :
       {"deviceid", "name", "sn",   "trait",  "wake", "padc",    "ports", "depth",
        "rmode",    "rch",  "rsch", "data",   "site", "lat",     "lon",   "timezone",
        "report",   "apn",  "user", "passwd", "host", "authkey", "ipport"}) {
    logger += std::string(key) + "=\"1 2 3 4 5\"\r\n";
  }
  // The sensor file has the older sensor keys, with addressInt 48, the character code of '0'.
  const std::string sensor = Header() +
                             "type=\"Digital Sensor\"\r\nidentity=\"X\"\r\naddress=\"0\"\r\n"
                             "addressInt=\"48\"\r\ncalibration=\"1 2\"\r\nsn=\"KY1\"\r\n";
  for (const Older& o :
       {Older{DT_MTQ, instrument}, Older{DT_KT30, logger}, Older{DT_SOLIX_KA, sensor}}) {
    EXPECT_EQ(CheckInfoText(o.text, o.type), 1) << o.text;
    // Every shorter prefix, from an empty text up to one byte short, must be refused, whether the
    // cut falls inside a line or just after one.
    for (size_t n = 0; n < o.text.size(); ++n) {
      // ASSERT stops at the first accepted cut, so one fault does not report hundreds of lengths;
      // the message gives the cut length and the text.
      ASSERT_EQ(CheckInfoText(std::string_view(o.text).substr(0, n), o.type),
                kSettingsFileIncomplete)
          << "cut after " << n << "\n"
          << o.text.substr(0, n);
    }
  }
  WriteText(instrument);
  reader.deviceType = DT_MTQ;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  EXPECT_EQ(TextOf(reader.instrumentSettings.sn), "MTQ7");
}

// Case by case, the values each type's older file holds come back (KT3B ports, a V8X's serial
// number, a VMINI's hadj and tau, an SG's fvals, an RD60 2.x's serial number and config, a QHM's
// p and pv), and the values a type lacks do not.
struct OlderValues {
  DeviceType type;
  std::vector<std::pair<std::string, std::string>> lines;
  uint32_t mask;  // mask of the instrument record read back
};

class OlderInstrumentFiles : public SettingsFile,
                             public ::testing::WithParamInterface<OlderValues> {};

// Builds an older instrument file with every instrument key. Each value comes from the case when
// the case names the key; otherwise it is "0" for the numeric keys and empty for the text keys.
TEST_P(OlderInstrumentFiles, GiveBackWhatTheyHold) {
  const OlderValues& c = GetParam();
  std::string text = Header() + "type=\"" + DeviceTypeCode(c.type) + "\"\r\n";
  for (const char* key :
       {"name",     "sn",   "lang",   "QuilBuild", "contr",   "config", "fvals", "uvals",
        "units",    "adc",  "adccal", "calprefs",  "RVUnits", "sample", "adc15", "adc30",
        "location", "chai", "extCal", "tadj",      "tau",     "hadj"}) {
    // Numeric keys default to "0" and text keys to empty, so the mask read back shows which lines
    // the type takes from these values.
    std::string value = std::string(key) == "lang" || std::string(key) == "contr" ||
                                std::string(key) == "units" || std::string(key) == "tau"
                            ? "0"
                            : "";
    // Where a case lists a key, its value replaces the default.
    for (const auto& [k, v] : c.lines) {
      if (k == key) value = v;
    }
    text += std::string(key) + "=\"" + value + "\"\r\n";
  }
  WriteText(text);
  reader.deviceType = c.type;
  ASSERT_EQ(ReadInfoFile(reader, Path().c_str()), 1);
  // The mask is printed in hex on failure, so it can be matched bit by bit against the expected
  // one.
  EXPECT_EQ(reader.instrumentSettings.mask, kInstType | c.mask)
      << std::hex << reader.instrumentSettings.mask;
}

// RD60 appears twice, so each case name starts with its index: test names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Types, OlderInstrumentFiles,
    ::testing::Values(
        OlderValues{DT_V8X, {{"sn", "V8X1"}, {"config", "4821"}}, kInstSn | kInstConfig},
        OlderValues{DT_VMINI,
                    {{"sn", "VM1"}, {"hadj", "0.9 0.1"}, {"tau", "12"}},
                    kInstSn | kInstLang | kInstContr | kInstHadjTau},
        OlderValues{DT_SG,
                    {{"sn", "SG1"}, {"fvals", "1 2"}},
                    kInstSn | kInstContr | kInstUnits | kInstFvals},
        OlderValues{DT_RD60,
                    {{"sn", "RD1"}, {"config", "7"}, {"contr", "40"}, {"location", "Field"}},
                    kInstSn | kInstContr | kInstConfig | kInstLocation},
        OlderValues{DT_RD60, {{"location", "Field"}}, kInstLocation},
        OlderValues{
            DT_QHM, {{"sn", "QH1"}, {"fvals", "1 2"}, {"uvals", "3 4"}}, kInstSn | kInstPPv}),
    [](const auto& info) { return std::to_string(info.index) + DeviceTypeCode(info.param.type); });

}  // namespace
