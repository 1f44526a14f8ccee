/*
 * Describes each logger family by its type code and works out what a given firmware version
 * supports. A version string becomes an integer, 2.04 giving 204. LoggerFeatures ORs the family's
 * base features with every step that number reaches, and IsOldFirmware marks versions below
 * newFirmwareFrom as running the old command set. FindLoggerFamily matches codes without regard to
 * ASCII case.
 */
#include "sim/logger_families.h"

#include <cctype>
#include "bsl/ascii_case.h"

namespace {

constexpr uint32_t kKt30Base = kFeatBaud | kFeatWake | kFeatPadc | kFeatPorts | kFeatRadio |
                               kFeatRmode | kFeatClock | kFeatBattery;
// Carries every feature the Kt30 gains through its steps except kFeatBuild, for families that have
// them from their first version.
constexpr uint32_t kModernLogger = kKt30Base | kFeatTraitGet | kFeatAdc | kFeatData |
                                   kFeatCellular | kFeatSite | kFeatAuthKeyName | kFeatLatLon;

// The Kt3 below 2.00 runs the old command set: "show", "time", "hertz", "set -p", and its
// settings confirmed by a bare prompt; its radio values are reached through "term".
constexpr LoggerFamily kFamilies[] = {
    {.code = "KT3",
     .lowerCaseWord = false,
     .newFirmwareFrom = 200,
     .baseFeatures = kFeatWake | kFeatRadio | kFeatRmode | kFeatClock,
     .steps = {{{165, kFeatPadc}, {200, kFeatBaud | kFeatBattery}}}},
    {.code = "KT3B",
     .lowerCaseWord = true,
     .newFirmwareFrom = 0,
     .baseFeatures = kFeatWake | kFeatPadc | kFeatPorts | kFeatClock | kFeatBattery,
     .steps = {{{204, kFeatBuild}}}},
    {.code = "KT30",
     .lowerCaseWord = false,
     .newFirmwareFrom = 0,
     .baseFeatures = kKt30Base,
     .steps = {{{108, kFeatTraitGet},
                {114, kFeatAdc | kFeatData | kFeatBuild},
                {118, kFeatCellular},
                {200, kFeatSite | kFeatAuthKeyName},
                {202, kFeatLatLon}}}},
    {.code = "HV",
     .lowerCaseWord = false,
     .newFirmwareFrom = 0,
     .baseFeatures = kFeatBaud | kFeatRadio | kFeatBattery,
     .steps = {{{109, kFeatData}}}},
    {.code = "GN",
     .lowerCaseWord = false,
     .newFirmwareFrom = 0,
     .baseFeatures = kFeatBaud | kFeatClock,
     .steps = {}},
    {.code = "RL9",
     .lowerCaseWord = false,
     .newFirmwareFrom = 0,
     .baseFeatures = kModernLogger,
     .steps = {}},
    {.code = "ZLG",
     .lowerCaseWord = false,
     .newFirmwareFrom = 0,
     .baseFeatures = (kModernLogger & ~(kFeatRadio | kFeatBattery)),
     .steps = {}},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  return AsciiEqualNoCase(a, b);
}

}  // namespace

const LoggerFamily* FindLoggerFamily(std::string_view code) {
  for (const LoggerFamily& f : kFamilies) {
    // The first match wins; an unknown code gives null.
    if (EqualNoCase(code, f.code)) return &f;
  }
  return nullptr;
}

int VersionNumber(std::string_view version) {
  size_t dot = version.find('.');
  // Takes one to three major digits and one or two minor ones: "2.04" gives 204, "2.4" gives 240
  // (a lone minor digit counts as tenths), and "1.5" gives 150. Anything else, including extra
  // characters after the minor digits, gives -1.
  if (dot == 0 || dot == std::string_view::npos || dot > 3) return -1;
  int major = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(version[i]))) return -1;
    major = major * 10 + (version[i] - '0');
  }
  std::string_view minor = version.substr(dot + 1);
  if (minor.empty() || minor.size() > 2) return -1;
  int tenths = 0, hundredths = 0;
  for (size_t i = 0; i < minor.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(minor[i]))) return -1;
    (i == 0 ? tenths : hundredths) = minor[i] - '0';
  }
  return major * 100 + tenths * 10 + hundredths;
}

uint32_t LoggerFeatures(const LoggerFamily& family, int version) {
  uint32_t features = family.baseFeatures;
  for (const FeatureStep& step : family.steps) {
    // A step whose fromVersion is 0 is never applied, and -1 reaches no step. A Kt3 at 170 gets
    // its base plus kFeatPadc; at 200 it also gets kFeatBaud and kFeatBattery.
    if (step.fromVersion > 0 && version >= step.fromVersion) features |= step.features;
  }
  return features;
}

bool IsOldFirmware(const LoggerFamily& family, int version) {
  // A newFirmwareFrom of 0 means the family has only the new command set. For the Kt3, 199 and
  // also 0 count as old.
  return family.newFirmwareFrom > 0 && version < family.newFirmwareFrom;
}
