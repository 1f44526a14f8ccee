#include "update/settings_file_check.h"

#include <array>
#include <cerrno>

#include "protocol/settings_file.h"
#include "protocol/settings_types.h"
#include "serial/file_io.h"

namespace {

constexpr size_t kMostBytes = 1 << 20;  // a settings file is a few kilobytes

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
  std::string text;
  const int err = ReadFileText(path, text);
  if (err == ENOENT) return -102;
  if (err == EACCES || err == EPERM) return -105;
  if (err != 0) return SettingsFileErrorCode(err);
  if (text.size() > kMostBytes) return kSettingsFileDamaged;
  if (!HasTypeLine(text, type)) return -30;
  if (sn != nullptr) {
    std::array<char, 32> value{};
    GetFileString(text, "sn", value);
    *sn = value.data();
  }
  return 1;
}

bool FileHoldsTheseSettings(const Quil_protocol& qp, const std::string& path) {
  std::string text;
  if (ReadFileText(path, text) != 0) return false;
  return ThroughTheFile(qp.deviceType, text) == ThroughTheFile(qp.deviceType, FileText(qp));
}
