/*
 * Keeps the service record, one JSON line per update attempt in the data folder, and reads it
 * back. ServiceRecordEntry builds an ordered object from the updater state, and
 * RecordUpdateAttempt appends it as one locked line. ReadServiceRecord parses each line and sets
 * damaged ones aside. LastUpdateLeftWithoutSettings uses it to find the latest matching success
 * whose settings were not restored. NoteUnitIdentity sets the unit's serial number from the
 * protocol, or else from the settings file in use.
 */
#include "update/service_record.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "update/firmware_commands.h"
#include "update/kept_settings_file.h"

#ifndef QUILBSL_VERSION
#define QUILBSL_VERSION "Unknown"
#endif

namespace {

using Json = nlohmann::ordered_json;

// Local time with its offset: "2026-12-13T18:02:11+10:30".
std::string LocalTimeText(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  char date[32];
  char zone[16];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // %z gives "+hhmm", five characters. Any other length leaves the time without an offset.
  if (std::strftime(zone, sizeof zone, "%z", &local) != 5) return date;
  // ISO 8601 wants the offset's colon: +1030 is +10:30.
  char text[48];
  // %.3s copies the sign and hours, and %.2s copies the minutes.
  std::snprintf(text, sizeof text, "%s%.3s:%.2s", date, zone, zone + 3);
  return text;
}

Json VersionOrNull(uint32_t version) {
  // A version of 0 is unknown and becomes null; otherwise 361 gives "3.61" and 5 gives "0.05".
  if (version == 0) return nullptr;
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
  return text;
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

const char* ProgramVersion() { return QUILBSL_VERSION; }

std::string ServiceRecordPath(const std::string& folder) { return folder + "/" + kServiceRecordName; }

uint32_t ImageByteSum(const std::string& imageText) {
  uint32_t sum = 0;
  // Bytes are added as unsigned values, so bytes of 0x80 and above add 128 to 255. The sum wraps
  // modulo 2^32.
  for (char c : imageText) sum += static_cast<unsigned char>(c);
  return sum;
}

Json ServiceRecordEntry(const UpdaterState& s, int32_t result, uint32_t seconds) {
  const DeviceType type = s.targetInfo.type;
  Json e;
  e["time"] = LocalTimeText(std::time(nullptr));
  e["port"] = s.commPortName;
  e["type"] = type == DT_UNKNOWN ? Json(nullptr) : Json(DeviceTypeCode(type));
  e["sn"] = TextOrNull(s.unitSerialNumber);
  // new_sn appears only on a success that replaced a non-empty serial number.
  if (result == 1 && s.replaceSerialNumber && !s.newSerialNumber.empty()) e["new_sn"] = s.newSerialNumber;
  e["version_before"] = VersionOrNull(s.versionBefore);
  // After a success the device was read again; otherwise what it runs now is not known.
  e["version_after"] = result == 1 ? VersionOrNull(s.targetInfo.version) : Json(nullptr);
  e["image"] = s.firmwareFile.empty() ? std::string("built-in") : FileNameOnly(s.firmwareFile);
  e["image_model"] = s.host ? s.host->modelText : std::string();
  e["image_sum"] = s.host ? ImageByteSum(s.host->imageText) : 0;
  e["result"] = result;
  // null when the unit has no settings, so true or false always means a restore was due.
  e["settings_restored"] = s.targetInfo.hasSettings ? Json(s.settingsRestored) : Json(nullptr);
  e["seconds"] = seconds;
  e["program"] = std::string("QuilBSL ") + ProgramVersion();
  return e;
}

void RecordUpdateAttempt(const UpdaterState& s, int32_t result, uint32_t seconds) {
  if (s.dataFolder.empty()) return;
  // Prints compactly on one line. Invalid UTF-8 is replaced rather than thrown, so any entry can
  // be written.
  const std::string line = ServiceRecordEntry(s, result, seconds)
                               .dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string path = ServiceRecordPath(s.dataFolder);
  // A failed append is only logged; the update's result does not depend on it.
  if (int err = AppendLockedLine(path, line); err != 0) {
    LogMessage(s.log.get(), 1, "QuilBSL Host", "Could not add the update to the service record %s: %s",
               path.c_str(), std::strerror(err));
  }
}

void NoteUnitIdentity(UpdaterState& s) {
  std::string sn = QPHeldSerialNumber(*s.protocol);
  // The settings file is consulted only when the protocol holds no serial number and a file is in
  // use.
  if (sn.empty() && s.settingsFileInUse) {
    if (auto file = ReadPendingSettingsFile(s.settingsFileName, s.targetInfo.type)) sn = file->serialNumber;
  }
  if (sn.empty()) return;
  s.unitSerialNumber = sn;
  s.ui->UnitIdentified(sn);
}

ServiceHistory ReadServiceRecord(const std::string& path) {
  ServiceHistory h;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file is an empty history, not an error.
    if (errno != ENOENT) h.error = errno;
    return h;
  }
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Strips the carriage return of CRLF lines so they parse the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Bad JSON gives a discarded value instead of an exception.
    Json e = Json::parse(line, nullptr, false);
    // A line is whole when it is an object with the fields every attempt writes.
    if (e.is_discarded() || !e.is_object() || !e.contains("time") || !e["time"].is_string() ||
        !e.contains("port") || !e["port"].is_string() || !e.contains("result") ||
        !e["result"].is_number_integer()) {
      // Numbers count from 1, with blank lines included.
      h.damagedLines.push_back(number);
      continue;
    }
    h.entries.push_back(std::move(e));
  }
  return h;
}

std::optional<Json> LastUpdateLeftWithoutSettings(const std::string& folder, DeviceType type,
                                                  uint32_t version) {
  const Json code = DeviceTypeCode(type);
  // Version 0 gives null, so it matches entries whose version after the update is null.
  const Json after = VersionOrNull(version);
  std::optional<Json> last;
  for (Json& e : ReadServiceRecord(ServiceRecordPath(folder)).entries) {
    // value() yields null for a missing field. settings_restored must equal false, so a null
    // entry, which had no settings, does not match. A later match replaces an earlier one, so the
    // last line in the file wins.
    if (e["result"] == 1 && e.value("type", Json()) == code && e.value("version_after", Json()) == after &&
        e.value("settings_restored", Json()) == false) {
      last = std::move(e);
    }
  }
  return last;
}
