/*
 * Checks the device table through its public calls: parsing identity texts into records, leaving
 * the record untouched when parsing fails, version ranges, matching independent of locale, flash
 * layouts and flags by type, and codes converting to types and back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "bsl/device_types.h"
#include "bsl/quil_bsl_host.h"

namespace {

// One identity text, the value ParseDeviceIdentity should return, and the type, version, updatable
// flag and display name the record should then hold.
struct IdentityCase {
  const char* text;
  int32_t result;
  DeviceType type;
  uint32_t version;
  bool updatable;
  const char* name;
};

TEST(DeviceIdentityTest, ParsesIdentityTexts) {
  // These cases show that codes match in any case and that the version is stored in hundredths:
  // "1.12" gives 112, and "3.6" gives 360. An unknown code returns -30 with DT_UNKNOWN, but the
  // version is still filled in. Updatable depends on the version for some types: for KT30, 1.02 is
  // not updatable and 1.03 is.
  const IdentityCase cases[] = {
      {"KT30 1.12", 1, DT_KT30, 112, true, "Kt30"},
      {"kt30 1.12", 1, DT_KT30, 112, true, "Kt30"},
      {"KT30 1.02", 1, DT_KT30, 102, false, "Kt30"},
      {"KT30 1.03", 1, DT_KT30, 103, true, "Kt30"},
      {"MTQ 3.6", 1, DT_MTQ, 360, true, "Vapora MTQ"},
      {"MTQ 3.50", 1, DT_MTQ, 350, true, "Vapora MTQ"},
      {"XYZ 1.00", -30, DT_UNKNOWN, 100, false, "UNKNOWN"},
      {"END 1.00", -30, DT_UNKNOWN, 100, false, "UNKNOWN"},
      {"UNKNOWN 1.00", -30, DT_UNKNOWN, 100, false, "UNKNOWN"},
      {"KT3 2.00", 1, DT_KT3, 200, false, "Kt3"},
      {"GN 9.99", 1, DT_GN, 999, false, "GridNode"},
      {"HV 1.04", 1, DT_HV, 104, false, "HubVault"},
      {"HV 1.05", 1, DT_HV, 105, true, "HubVault"},
      {"VMINI 1.17", 1, DT_VMINI, 117, false, "Vapora Mini"},
      {"RD60 1.50", 1, DT_RD60, 150, true, "Lumora RD-60"},
      {"V7X 3.50", 1, DT_V7X, 350, false, "Vapora Series 7"},
      {"V7X 3.51", 1, DT_V7X, 351, true, "Vapora Series 7"},
      {"SOLIX-KA 1.00", 1, DT_SOLIX_KA, 100, true, "Digital Sensor"},
      {"TRNK6 1.00", 1, DT_TRNK6, 100, true, "TRN Node"},
  };
  for (const IdentityCase& c : cases) {
    DeviceInfo info;
    EXPECT_EQ(ParseDeviceIdentity(c.text, &info), c.result) << c.text;
    EXPECT_EQ(info.type, c.type) << c.text;
    EXPECT_EQ(info.version, c.version) << c.text;
    EXPECT_EQ(info.updatable, c.updatable) << c.text;
    EXPECT_STREQ(info.displayName, c.name) << c.text;
  }
}

TEST(DeviceIdentityTest, UnparseableTextLeavesRecordAlone) {
  DeviceInfo info;
  FillDeviceInfo(DT_MTQ, 350, 0, &info);
  // A bad version returns -30, while a null or empty text or a null record returns -10. In each
  // case the record keeps the MTQ 350 it was given.
  EXPECT_EQ(ParseDeviceIdentity("KT30 .12", &info), -30);
  EXPECT_EQ(info.type, DT_MTQ);
  EXPECT_EQ(info.version, 350u);
  EXPECT_EQ(ParseDeviceIdentity("", &info), -10);
  EXPECT_EQ(ParseDeviceIdentity(nullptr, &info), -10);
  EXPECT_EQ(ParseDeviceIdentity("KT30 1.12", nullptr), -10);
  EXPECT_LT(ParseDeviceIdentity("KT30", &info), 0);
  // A code word longer than the parser's limit is cut, never overruns.
  std::string longCode(200, 'A');
  // A 200-character code is cut at the parser's limit, no longer matches any code, and so returns
  // -30.
  EXPECT_EQ(ParseDeviceIdentity((longCode + " 1.00").c_str(), &info), -30);
}

// Versions that are no version: the record stays as it was, and nothing overflows.
TEST(DeviceIdentityTest, OutOfRangeVersionsAreUnparseable) {
  // Each text fails because of a sign, a bad character or a value in hundredths too large for
  // uint32_t. For example, 42949673.00 is 4294967300, which is over 4294967295.
  const char* texts[] = {"KT30 -1.12",          "KT30 99999999.12",     "KT30 42949673.00",
                         "KT30 4294967296.00", "KT30 99999999999999999999.1", "KT30 -0.50",
                         "KT30 1.x2",          "KT30 +.12"};
  for (const char* text : texts) {
    DeviceInfo info;
    FillDeviceInfo(DT_MTQ, 350, 0, &info);
    EXPECT_EQ(ParseDeviceIdentity(text, &info), -30) << text;
    EXPECT_EQ(info.type, DT_MTQ) << text;
    EXPECT_EQ(info.version, 350u) << text;
  }
  DeviceInfo info;
  // 42949671.95 is 4294967195 hundredths, which is just within uint32_t.
  EXPECT_EQ(ParseDeviceIdentity("KT30 42949671.95", &info), 1);
  EXPECT_EQ(info.version, 4294967195u);
  // Leading and repeated spaces and a plus sign are accepted, and one decimal digit is scaled:
  // "1.1" gives 110.
  EXPECT_EQ(ParseDeviceIdentity("  KT30   +1.1", &info), 1);
  EXPECT_EQ(info.version, 110u);
}

// The user's locale must not change which codes match: a Turkish upper case of "i" is not "I".
TEST(DeviceIdentityTest, CodesCompareAsciiUnderTurkishLocale) {
  // The locale is restored before any expectation runs, so a failure doesn't leave the Turkish
  // locale in force for later tests.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) GTEST_SKIP() << "tr_TR.UTF-8 not installed";
  DeviceInfo info;
  const int32_t vmini = ParseDeviceIdentity("vmini 1.20", &info);
  const DeviceType vminiType = info.type;
  const int32_t rl9 = ParseDeviceIdentity("rl9 1.00", &info);
  const DeviceType fromCode = DeviceTypeFromCode("solix-ka");
  QuilBSLHost host(nullptr);
  // The image file name gives the type from its first word and the version from the next two
  // numbers: "vmini-1-20" gives 120.
  ApplyImageFileName(host, "/tmp/vmini-1-20.txt");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(vmini, 1);
  EXPECT_EQ(vminiType, DT_VMINI);
  EXPECT_EQ(rl9, 1);
  EXPECT_EQ(fromCode, DT_SOLIX_KA);
  EXPECT_EQ(host.imageType, DT_VMINI);
  EXPECT_EQ(host.imageVersion, 120);
}

struct LayoutCase {
  int type;
  uint32_t version;
  uint32_t flashStart, flashEnd, infoStart, infoSegments, infoSegmentSize, bootBaud;
  bool wide, window;
  uint32_t minVersion, maxVersion;
};

// A type with a version window has minVersion and maxVersion set; without one both are 0. Type 99
// has no row and gets the same layout as the MTQ row.
TEST(DeviceInfoTest, LayoutsAndVersionWindows) {
  const LayoutCase cases[] = {
      {DT_MTQ, 350, 0x1100, 0xF9FF, 0x1000, 2, 128, 9600, false, false, 0, 0},
      {DT_V8X, 202, 0x2100, 0x1FF00, 0x1000, 3, 64, 57600, true, true, 202, 999},
      // RV's plain row holds the standard layout; it gets the wide one.
      {DT_RV, 100, 0x2100, 0x1FF00, 0x1000, 3, 64, 57600, true, false, 0, 0},
      {DT_QHM, 100, 0x5C00, 0x3BFFF, 0x1800, 3, 128, 57600, true, false, 0, 0},
      {DT_TRNK6, 100, 0x2100, 0x1FF00, 0x1000, 3, 64, 57600, true, false, 0, 0},
      // The build's digital sensor (type 120, firmware 361): large layout, window 360..999.
      {DT_SOLIX_KA, 100, 0x8000, 0xF9FF, 0x1000, 3, 64, 9600, false, true, 360, 999},
      {99, 100, 0x1100, 0xF9FF, 0x1000, 2, 128, 9600, false, false, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    DeviceInfo info;
    FillDeviceInfo(c.type, c.version, 0, &info);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(info.flashStart, c.flashStart);
    EXPECT_EQ(info.flashEnd, c.flashEnd);
    EXPECT_EQ(info.infoStart, c.infoStart);
    EXPECT_EQ(info.infoSegments, c.infoSegments);
    EXPECT_EQ(info.infoSegmentSize, c.infoSegmentSize);
    EXPECT_EQ(info.bootBaud, c.bootBaud);
    EXPECT_EQ(info.wideAddresses, c.wide);
    EXPECT_EQ(info.hasVersionWindow, c.window);
    EXPECT_EQ(info.minVersion, c.minVersion);
    EXPECT_EQ(info.maxVersion, c.maxVersion);
  }
}

TEST(DeviceInfoTest, CapabilityFlagsOfSomeRows) {
  struct FlagCase {
    int type;
    bool settings, erase, battery, login, clock, postInit, calNotice, warnsDataLoss;
    uint32_t restartMs;
  } cases[] = {
      {DT_MTQ, true, false, false, true, false, false, false, false, 2000},
      {DT_KT30, true, true, true, false, true, true, false, true, 6000},
      {DT_SG, true, true, true, false, true, false, true, true, 7000},
      {DT_VMINI, true, false, false, true, false, false, false, false, 8500},
      {DT_SOLIX_KA, false, false, false, false, false, false, false, false, 1000},
      {DT_UNKNOWN, false, false, false, false, false, false, false, false, 7000},
  };
  for (const FlagCase& c : cases) {
    DeviceInfo info;
    FillDeviceInfo(c.type, 100, 0, &info);
    SCOPED_TRACE(DeviceTypeCode(c.type));
    EXPECT_EQ(info.hasSettings, c.settings);
    EXPECT_EQ(info.eraseOldData, c.erase);
    EXPECT_EQ(info.checkBattery, c.battery);
    EXPECT_EQ(info.needsLogin, c.login);
    EXPECT_EQ(info.hasClock, c.clock);
    EXPECT_EQ(info.postInit, c.postInit);
    EXPECT_EQ(info.calibrationNotice, c.calNotice);
    EXPECT_EQ(DeviceTypeWarnsDataLoss(c.type), c.warnsDataLoss);
    EXPECT_EQ(info.restartMs, c.restartMs);
  }
}

TEST(DeviceTableTest, CodesRoundTrip) {
  // Every type from 1 to 21 must convert to its code and back. "end" does not match DT_END,
  // although DeviceTypeName(DT_END) is "END".
  for (int t = 1; t <= 21; ++t) EXPECT_EQ(DeviceTypeFromCode(DeviceTypeCode(t)), t);
  EXPECT_EQ(DeviceTypeFromCode("end"), DT_UNKNOWN);
  EXPECT_STREQ(DeviceTypeCode(-1), "UNKNOWN");
  EXPECT_STREQ(DeviceTypeName(DT_END), "END");
  EXPECT_STREQ(DeviceTypeName(kBuildDeviceType), "Vapora MTQ");
}

}  // namespace
