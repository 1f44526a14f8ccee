// Quil_protocol: naming the settings a collection could not read, by their settings file keys.

#include <array>
#include <utility>

#include "protocol/qp_internal.h"
#include "protocol/settings_types.h"

namespace {

using BitName = std::pair<uint32_t, const char*>;

constexpr std::array<BitName, 24> kLoggerNames = {{
    {kMaskDeviceId, "deviceid"}, {kMaskName, "name"},       {kMaskSerialNumber, "sn"},
    {kMaskTrait, "trait"},       {kMaskWake, "wake"},       {kMaskPadc, "padc"},
    {kMaskPorts, "ports"},       {kMaskDepth, "depth"},     {kMaskAdc15, "ADC15"},
    {kMaskAdc30, "ADC30"},       {kMaskRadioMode, "rmode"}, {kMaskRch, "rch"},
    {kMaskRsch, "rsch"},         {kMaskDataParameter, "data"}, {kMaskSite, "site"},
    {kMaskLatitude, "lat"},      {kMaskLongitude, "lon"},   {kMaskTimeZone, "timezone"},
    {kMaskReport, "report"},     {kMaskApn, "apn"},         {kMaskApnUser, "user"},
    {kMaskApnPassword, "passwd"}, {kMaskHost, "host"},      {kMaskAuthKey, "authkey"},
}};

constexpr std::array<BitName, 30> kInstrumentNames = {{
    {kInstName, "name"},         {kInstSn, "sn"},             {kInstLang, "lang"},
    {kInstContr, "contr"},       {kInstFvals, "fvals"},       {kInstUvals, "uvals"},
    {kInstUnits, "units"},       {kInstAdc, "adc"},           {kInstInt, "int"},
    {kInstAdccal, "adccal"},     {kInstConfig, "config"},     {kInstWtoffset, "wtoffset"},
    {kInstP1offset, "p1offset"}, {kInstAuto, "auto"},         {kInstBuild, "QuilBuild"},
    {kInstWtfactory, "wtfactory"}, {kInstAdc15, "adc15"},     {kInstAdc30, "adc30"},
    {kInstSample, "sample"},     {kInstCal, "cal"},           {kInstPPv, "p"},
    {kInstRvUnits, "RVUnits"},   {kInstLocation, "location"}, {kInstChai, "chai"},
    {kInstExt, "extCal"},        {kInstUserRecords, "user"},  {kInstEqnRecords, "eqn"},
    {kInstTadj, "tadj"},         {kInstHadjTau, "hadj"},      {kInstSys, "sys"},
}};

template <size_t N>
std::vector<std::string> Names(const std::array<BitName, N>& table, uint32_t bits) {
  std::vector<std::string> names;
  for (const auto& [bit, name] : table) {
    if ((bits & bit) != 0) names.emplace_back(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> QPUnreadSettings(const Quil_protocol& qp) {
  if (!qp.settingsHeld) return {};
  switch (SettingsTypeOf(qp.heldType).family) {
    case SettingsFamily::Logger: {
      // Bits outside the logger's capability word, or a radio it lacks, are not missing.
      uint32_t unread = qp.requestedMask & ~qp.heldMask & ~qp.link->settingsUnavailable;
      unread &= ~(kMaskVersion | kMaskRadioVersion);
      return Names(kLoggerNames, unread);
    }
    case SettingsFamily::Instrument: {
      // "sample" is not known to every instrument, and a value the device holds none of (a
      // new unit's serial number) is no loss.
      uint32_t unread = qp.requestedMask & ~qp.heldMask & ~qp.emptyValues & ~(kInstType | kInstSample);
      return Names(kInstrumentNames, unread);
    }
    case SettingsFamily::Sensor:
    case SettingsFamily::None: break;
  }
  return {};
}

bool QPHoldsNoSettings(const Quil_protocol& qp, int32_t r) {
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: return r == -36;
    case SettingsFamily::Instrument: {
      if (r != kQPNothingRead) return false;
      // Every value asked for came back as a bare prompt: none was refused or went unanswered.
      const uint32_t asked = qp.requestedMask & ~(kInstType | kInstSample);
      return asked != 0 && (asked & ~qp.emptyValues) == 0;
    }
    case SettingsFamily::Sensor:
    case SettingsFamily::None: break;
  }
  return false;
}
