#include "update/settings_file_check.h"

#include <map>
#include <string_view>

#include "protocol/settings_file.h"
#include "protocol/settings_types.h"
#include "serial/file_io.h"

namespace {

// The settings of qp's type as the file would hold them.
std::string FileText(const Quil_protocol& qp) {
  std::string text = kSettingsFileHeader;
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: WriteLoggerInfo(qp, text); break;
    case SettingsFamily::Sensor: WriteSensorInfo(qp, text); break;
    default: WriteInstInfo(qp, text); break;
  }
  return text;
}

// The text read into a fresh object of type and written again: what survives the file.
std::string ThroughTheFile(DeviceType type, std::string_view text) {
  Quil_protocol qp(nullptr);
  qp.deviceType = type;
  switch (SettingsTypeOf(type).family) {
    case SettingsFamily::Logger: ReadLoggerInfo(qp, text); break;
    case SettingsFamily::Sensor: ReadSensorInfo(qp, text); break;
    default: ReadInstInfo(qp, text); break;
  }
  qp.settingsHeld = true;
  qp.heldType = type;
  return FileText(qp);
}

// The lines of a settings text by their key (up to the '='); the mask of what was held is left
// out, as it differs wherever a value does.
std::map<std::string, std::string> LinesByKey(std::string_view text) {
  std::map<std::string, std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && line.substr(0, eq) != "held") {
      lines[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    at = end + 2;
  }
  return lines;
}

// Each line as a unit holds it after its settings were erased: texts empty, numbers 0.
std::map<std::string, std::string> ErasedLines(DeviceType type) {
  Quil_protocol blank(nullptr);
  blank.deviceType = type;
  return LinesByKey(ThroughTheFile(type, FileText(blank)));
}

}  // namespace

int32_t CheckSettingsFile(const std::string& path, DeviceType type, std::string* sn,
                          bool* flashed) {
  return CheckInfoFile(path.c_str(), type, sn, flashed);
}

FileAgainstUnit CompareWithFile(const Quil_protocol& qp, const std::string& path) {
  std::string text;
  if (ReadFileText(path, text) != 0) return FileAgainstUnit::Differs;
  const std::string fileText = ThroughTheFile(qp.deviceType, text);
  const std::string unitText = ThroughTheFile(qp.deviceType, FileText(qp));
  if (fileText == unitText) return FileAgainstUnit::Same;
  const auto file = LinesByKey(fileText);
  const auto erased = ErasedLines(qp.deviceType);
  bool differs = false;
  for (const auto& [key, value] : LinesByKey(unitText)) {
    const auto it = file.find(key);
    if (it != file.end() && it->second == value) continue;
    const auto blank = erased.find(key);
    const bool nothing = value == "\"\"" || (blank != erased.end() && blank->second == value);
    if (!nothing) return FileAgainstUnit::Differs;  // the unit holds something the file does not
    differs = true;
  }
  return differs ? FileAgainstUnit::Completes : FileAgainstUnit::Differs;
}
