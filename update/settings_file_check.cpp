#include "update/settings_file_check.h"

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

}  // namespace

int32_t CheckSettingsFile(const std::string& path, DeviceType type, std::string* sn) {
  return CheckInfoFile(path.c_str(), type, sn);
}

bool FileHoldsTheseSettings(const Quil_protocol& qp, const std::string& path) {
  std::string text;
  if (ReadFileText(path, text) != 0) return false;
  return ThroughTheFile(qp.deviceType, text) == ThroughTheFile(qp.deviceType, FileText(qp));
}
