/*
 * Reads and changes a simulated unit's settings by choosing the interpreter's kind with
 * dynamic_cast: instrument first, then logger. Any other interpreter gives an empty map or false.
 * The values come straight from the interpreter's settings objects, so a change is seen by the
 * unit's next command.
 */
#include "sim/unit_values.h"

#include <algorithm>
#include <vector>

#include "bsl/device_types.h"
#include "sim/instrument_interpreter.h"
#include "sim/logger_interpreter.h"

namespace {

std::string SortedRecords(InstrumentRecords& records) {
  std::vector<std::string> all;
  // A record that can't be read counts as an empty string, so the count of lines is kept.
  for (size_t i = 0; i < records.Count(); ++i) all.push_back(records.Get(i).value_or(""));
  std::sort(all.begin(), all.end());
  std::string joined;
  // A newline follows each record, the last one too: records "b" and "a" give "a\nb\n".
  for (const std::string& r : all) joined += r + "\n";
  return joined;
}

std::string Bytes(const FiveBytes& b) {
  std::string s;
  // Each byte is printed in decimal with a trailing space: bytes 3 and 12 give "3 12 ".
  for (uint8_t v : b) s += std::to_string(v) + " ";
  return s;
}

UnitValues InstrumentValues(InstrumentInterpreter& inst, const SimDevice& dev) {
  UnitValues v;
  InstrumentSettings& s = inst.settings();
  // The word settings are listed by the model found for the options' type. For a type with no
  // model none are read, but calibration slots and record lists still are.
  if (const InstrumentModel* model = FindInstrumentModel(DeviceTypeFromCode(dev.options().type.c_str()))) {
    for (const InstrumentSetting& setting : model->settings) {
      if (auto value = s.Get(setting.word)) v[std::string(setting.word)] = *value;
    }
  }
  for (int slot = 0; slot < s.CalSlots(); ++slot) {
    if (auto cal = s.GetCal(slot)) v["cal " + std::to_string(slot)] = *cal;
  }
  // A record list appears only when it holds at least one record, so an empty list is absent from
  // the map, not an empty value.
  if (s.eqn().Count() > 0) v["eqn"] = SortedRecords(s.eqn());
  if (s.user().Count() > 0) v["user"] = SortedRecords(s.user());
  return v;
}

UnitValues LoggerValues(LoggerInterpreter& logger) {
  const LoggerSettingsMemory& m = logger.settings();
  // These keys are always present, even when the text is empty; only the coordinates below depend
  // on being set.
  UnitValues v = {{"name", m.name},
                  {"deviceid", m.deviceId},
                  {"sn", logger.hardware().serialNumber},
                  {"wake", std::to_string(m.wake)},
                  {"padc", std::to_string(m.padc)},
                  {"ports", Bytes(m.ports)},
                  {"depths", Bytes(m.depths)},
                  {"site", m.site},
                  {"timezone", std::to_string(m.timeZone)},
                  {"data", std::to_string(m.dataParameter)},
                  {"report", std::to_string(m.reportMode)},
                  {"rmode", std::to_string(m.radioMode)},
                  {"rch", std::to_string(m.radio.rch)},
                  {"rsch", std::to_string(m.radio.rsch)},
                  {"apn", m.apn},
                  {"apnuser", m.apnUser},
                  {"apnpassword", m.apnPassword},
                  {"authkey", m.authKey},
                  {"host", m.host},
                  {"ipport", std::to_string(m.ipPort)}};
  // std::to_string prints a double with six decimals, so 1.5 is stored as "1.500000".
  if (m.latitude) v["lat"] = std::to_string(*m.latitude);
  if (m.longitude) v["lon"] = std::to_string(*m.longitude);
  return v;
}

}  // namespace

UnitValues ReadUnitValues(SimDevice& dev) {
  if (auto* inst = dynamic_cast<InstrumentInterpreter*>(dev.interpreter()))
    return InstrumentValues(*inst, dev);
  if (auto* logger = dynamic_cast<LoggerInterpreter*>(dev.interpreter())) return LoggerValues(*logger);
  return {};
}

bool ChangeUnitValue(SimDevice& dev, const std::string& key, const std::string& value) {
  if (auto* inst = dynamic_cast<InstrumentInterpreter*>(dev.interpreter())) {
    // An unknown key is refused before Set; only SetResult::Ok counts as changed.
    if (!inst->settings().Knows(key)) return false;
    return inst->settings().Set(key, value) == InstrumentSettings::SetResult::Ok;
  }
  if (auto* logger = dynamic_cast<LoggerInterpreter*>(dev.interpreter())) {
    LoggerSettingsMemory& m = logger->settings();
    // Only name, site and deviceid can be changed on a logger. The size limit is picked for every
    // key, but any other key has a null field and is refused.
    std::string* field = key == "name" ? &m.name : key == "site" ? &m.site : key == "deviceid" ? &m.deviceId : nullptr;
    size_t room = key == "name" ? kNameMax : key == "site" ? kSiteMax : kDeviceIdMax;
    if (field == nullptr || value.empty() || value.size() > room) return false;
    *field = value;
    return true;
  }
  return false;
}

bool EraseInstrumentSettings(SimDevice& dev) {
  auto* inst = dynamic_cast<InstrumentInterpreter*>(dev.interpreter());
  if (inst == nullptr) return false;
  inst->settings().Erase();
  return true;
}

bool KeepOnlySerialNumber(SimDevice& dev) {
  auto* inst = dynamic_cast<InstrumentInterpreter*>(dev.interpreter());
  if (inst == nullptr) return false;
  // The serial number is read before Erase, which would otherwise lose it. An empty or absent one
  // returns false without erasing anything.
  const std::optional<std::string> sn = inst->settings().Get("sn");
  if (!sn || sn->empty()) return false;
  inst->settings().Erase();
  return inst->settings().Set("sn", *sn) == InstrumentSettings::SetResult::Ok;
}
