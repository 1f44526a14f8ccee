/*
 * Describes each supported device type from one constant table: kRows, indexed by DeviceType,
 * holds its flags, restart time, update rule and memory layout. FillDeviceInfo copies a row into a
 * DeviceInfo, settles updatability from the row's rule, then applies per-type overrides for RV and
 * V8X; the digital sensor's layout and version window come from ApplySensorRule with the build's
 * fixed sensor type and version. ParseDeviceIdentity reads "CODE M.DD" text, finds the code
 * ignoring case and fills the info from it.
 */
#include "bsl/device_types.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bsl/ascii_case.h"

namespace {

// How a type's updatability is decided: never, always, from its minVersion, or by ApplySensorRule.
enum class Updatable : uint8_t { Never, Always, MinVersion, SensorRule };

// Memory map of one device: flash range, whether addresses take five hex digits instead of four,
// the INFO area's start, segment count and segment size, and the boot baud rate.
struct Layout {
  uint32_t flashStart, flashEnd;
  bool wide;
  uint32_t infoStart, infoSegments, infoSegmentSize, bootBaud;
};

constexpr Layout kStd{0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600};
constexpr Layout kWide{0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600};
constexpr Layout kQhm{0x5C00, 0x3BFFF, true, 0x1800, 3, 128, 57600};
constexpr Layout kSensorSmall{0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600};
constexpr Layout kSensorLarge{0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600};

struct Row {
  const char* code;
  const char* name;
  bool hasSettings, warnsDataLoss, eraseOldData, checkBattery, needsLogin, hasClock, postInit,
      calibrationNotice;
  uint32_t restartMs;
  Updatable updatable;
  uint32_t minVersion;  // with Updatable::MinVersion
  Layout layout;
};

// X and _ keep the table's flag columns to one character each.
constexpr bool X = true, _ = false;
using U = Updatable;

// One row per device type, indexed by DeviceType.
// code, name, settings, warnsDataLoss, eraseOld, battery, login, clock, postInit, calNotice,
// restartMs, updatable, minVersion, layout
constexpr Row kRows[kDeviceTypeCount] = {
    {"UNKNOWN", "UNKNOWN", _, _, _, _, _, _, _, _, 7000, U::Never, 0, kStd},
    {"KT3", "Kt3", X, X, _, X, _, X, X, _, 1000, U::Never, 0, kStd},
    {"KT3B", "Kt3b", X, X, _, X, _, X, X, _, 1000, U::Always, 0, kStd},
    {"KT30", "Kt30", X, X, X, X, _, X, X, _, 6000, U::MinVersion, 103, kStd},
    {"HV", "HubVault", X, X, X, X, _, _, X, _, 6000, U::MinVersion, 105, kStd},
    {"GN", "GridNode", X, X, X, _, _, _, X, _, 4000, U::Never, 0, kStd},
    {"VMINI", "Vapora Mini", X, _, _, _, X, _, _, _, 8500, U::MinVersion, 118, kStd},
    {"TQ", "Tempra Q2", X, X, X, X, _, X, _, _, 7000, U::Always, 0, kStd},
    {"RD60", "Lumora RD-60", X, X, X, _, _, X, _, X, 3000, U::MinVersion, 150, kStd},
    {"SG", "Stomagraph", X, X, X, X, _, X, _, X, 7000, U::Always, 0, kStd},
    {"SOLIX-KA", "Digital Sensor", _, _, _, _, _, _, _, _, 1000, U::SensorRule, 0, kSensorLarge},
    {"HSRB", "Sorbra ZX", X, X, X, _, _, X, _, _, 2000, U::Always, 0, kStd},
    {"V7X", "Vapora Series 7", X, _, _, _, X, _, _, _, 2000, U::MinVersion, 351, kStd},
    {"KCB", "KCB", X, _, _, X, _, _, _, _, 7000, U::Always, 0, kStd},
    // The plain row of RV holds the standard layout; FillDeviceInfo gives it the wide one.
    {"RV", "ReadVue", X, X, X, X, _, X, _, _, 2000, U::Always, 0, kStd},
    {"V8X", "Vapora 8", X, X, X, _, X, X, _, _, 4000, U::Always, 0, kWide},
    {"QHM", "Vapora QHM", X, X, X, _, _, X, _, _, 8000, U::Always, 0, kQhm},
    {"PTM7", "PTM7", X, _, _, _, X, _, _, _, 2000, U::Always, 0, kStd},
    {"RL9", "rL9", X, X, X, X, _, X, X, _, 6000, U::Always, 0, kStd},
    {"ZLG", "ZLG2 Logger", X, X, X, _, _, X, X, _, 6000, U::Always, 0, kStd},
    {"MTQ", "Vapora MTQ", X, _, _, _, X, _, _, _, 2000, U::Always, 0, kStd},
    {"TRNK6", "TRN Node", X, _, _, X, _, X, X, _, 6000, U::Always, 0, kWide},
    {"END", "END", _, _, _, _, _, _, _, _, 7000, U::Never, 0, kStd},
};

// Any type outside the table falls back to the UNKNOWN row, so the lookups below always return a
// row.
const Row& RowOf(int type) {
  return (type >= 0 && type < kDeviceTypeCount) ? kRows[type] : kRows[0];
}

// Copies only the layout fields; updatability and the version window are left for the caller.
void ApplyLayout(DeviceInfo* info, const Layout& l) {
  info->flashStart = l.flashStart;
  info->flashEnd = l.flashEnd;
  info->wideAddresses = l.wide;
  info->infoStart = l.infoStart;
  info->infoSegments = l.infoSegments;
  info->infoSegmentSize = l.infoSegmentSize;
  info->bootBaud = l.bootBaud;
}

// The digital sensor's layout, updatability and version window for sensor type s, version v.
void ApplySensorRule(DeviceInfo* info, int s, uint32_t v) {
  // Defaults: large layout, updatable, no window. Types 124 to 127 take the small layout without
  // window; 120 and 122 pick by version, the lowest band on the small layout; 119 has two windows;
  // the listed types keep the defaults; any other type cannot be updated. Example: type 120 with
  // version 361 lands in the 360 to 999 band on the large layout.
  const Layout* layout = &kSensorLarge;
  bool updatable = true;
  uint32_t lo = 0, hi = 0;
  if (s >= 124 && s <= 127) {
    layout = &kSensorSmall;
  } else if (s == 120 || s == 122) {
    if (v < 250) {
      layout = &kSensorSmall, lo = 100, hi = 249;
    } else if (v < 360) {
      lo = 250, hi = 359;
    } else {
      lo = 360, hi = 999;
    }
  } else if (s == 119) {
    if (v < 360) lo = 100, hi = 359;
    else lo = 360, hi = 999;
  } else if (s == 95 || s == 108 || s == 109 || s == 112 || s == 113 || (s >= 116 && s <= 118) ||
             s == 121) {
  } else {
    updatable = false;
  }
  ApplyLayout(info, *layout);
  info->updatable = updatable;
  // A window exists only where an upper bound was set.
  info->hasVersionWindow = hi != 0;
  info->minVersion = lo;
  info->maxVersion = hi;
}

// Blank means space, tab, newline, vertical tab, form feed or carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "CODE M.DD" read like "%31s %d.%1d%1d" (blanks skipped before each number, a missing second
// digit counts 0), but a negative major or one whose version does not fit 32 bits is no version.
bool ReadIdentity(const char* p, char (&code)[32], uint32_t& version) {
  while (IsBlank(*p)) ++p;
  // The code is cut at 31 characters; anything after the cut is then read as the version part.
  size_t n = 0;
  while (*p != '\0' && !IsBlank(*p) && n < sizeof code - 1) code[n++] = *p++;
  code[n] = '\0';
  if (n == 0) return false;
  while (IsBlank(*p)) ++p;
  if (*p == '+') ++p;
  if (!IsDigit(*p)) return false;
  // Largest major for which major * 100 + 99 still fits 32 bits; checking inside the loop also
  // keeps major * 10 from overflowing.
  constexpr uint32_t kMaxMajor = (UINT32_MAX - 99) / 100;
  uint32_t major = 0;
  for (; IsDigit(*p); ++p) {
    major = major * 10 + static_cast<uint32_t>(*p - '0');
    if (major > kMaxMajor) return false;
  }
  // The dot must follow the major digits directly; blanks are allowed only after it.
  if (*p++ != '.') return false;
  while (IsBlank(*p)) ++p;
  if (!IsDigit(*p)) return false;
  const uint32_t d1 = static_cast<uint32_t>(*p++ - '0');
  while (IsBlank(*p)) ++p;
  // Only the next character is looked at and anything after it is ignored. Example: "KT30 1.05"
  // gives 1*100 + 0*10 + 5 = 105, while "KT30 1.5" gives 150.
  const uint32_t d2 = IsDigit(*p) ? static_cast<uint32_t>(*p - '0') : 0;
  version = major * 100 + d1 * 10 + d2;
  return true;
}

// The build's digital sensor: sensor type 120 with firmware 361.
constexpr int kBuildSensorType = 120;
constexpr uint32_t kBuildSensorVersion = 361;

}  // namespace

// Types outside the table yield the UNKNOWN row's values.
const char* DeviceTypeCode(int type) { return RowOf(type).code; }
const char* DeviceTypeName(int type) { return RowOf(type).name; }
bool DeviceTypeWarnsDataLoss(int type) { return RowOf(type).warnsDataLoss; }

DeviceType DeviceTypeFromCode(const char* code) {
  if (code == nullptr) return DT_UNKNOWN;
  // Only rows 1 to 21 are searched, so "UNKNOWN" and "END" never match; case is ignored and the
  // first equal code wins.
  for (int t = 1; t <= 21; ++t) {
    if (AsciiEqualNoCase(code, kRows[t].code)) return static_cast<DeviceType>(t);
  }
  return DT_UNKNOWN;
}

// sensorCode is not used, and warnsDataLoss is not copied; it stays available through
// DeviceTypeWarnsDataLoss.
void FillDeviceInfo(int type, uint32_t version, int sensorCode, DeviceInfo* info) {
  (void)sensorCode;
  // The info is reset before filling, so fields no rule sets keep their default values.
  if (info == nullptr) return;
  *info = DeviceInfo{};
  // Only 0 to 21 pass, so END is mapped to UNKNOWN here as well.
  if (type < 0 || type > 21) type = 0;
  const Row& r = kRows[type];
  info->type = static_cast<DeviceType>(type);
  info->version = version;
  // The name is cut to fit displayName and always ends with a terminator.
  std::snprintf(info->displayName, sizeof info->displayName, "%s", r.name);
  info->restartMs = r.restartMs;
  info->hasSettings = r.hasSettings;
  info->eraseOldData = r.eraseOldData;
  info->checkBattery = r.checkBattery;
  info->needsLogin = r.needsLogin;
  info->hasClock = r.hasClock;
  info->postInit = r.postInit;
  info->calibrationNotice = r.calibrationNotice;
  ApplyLayout(info, r.layout);
  switch (r.updatable) {
    case U::Never: info->updatable = false; break;
    case U::Always: info->updatable = true; break;
    // Example: the KT30 row needs 103, so version 103 is updatable and 102 is not.
    case U::MinVersion: info->updatable = version >= r.minVersion; break;
    // The sensor rule also replaces the row's layout and sets the version window.
    case U::SensorRule: ApplySensorRule(info, kBuildSensorType, kBuildSensorVersion); break;
  }
  // RV's layout is replaced after the row's one was applied.
  if (type == DT_RV) ApplyLayout(info, kWide);
  // V8X gets a fixed 202 to 999 window regardless of the reported version.
  if (type == DT_V8X) {
    info->hasVersionWindow = true;
    info->minVersion = 202;
    info->maxVersion = 999;
  }
}

int32_t ParseDeviceIdentity(const char* text, DeviceInfo* info) {
  // Returns -10 for missing input and -30 when the text has no '.', cannot be read or names no
  // known code.
  if (text == nullptr || *text == '\0' || info == nullptr) return -10;
  if (std::strchr(text, '.') == nullptr) return -30;
  char code[32] = {};
  uint32_t version = 0;
  if (!ReadIdentity(text, code, version)) return -30;
  DeviceType type = DeviceTypeFromCode(code);
  // With an unknown code the info is still filled, as UNKNOWN with the read version; on a read
  // failure it is left untouched.
  FillDeviceInfo(type, version, 0, info);
  return type == DT_UNKNOWN ? -30 : 1;
}
