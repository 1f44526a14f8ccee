// The settings file: writing it safely, reading it, and finding values in its text.

#include "protocol/settings_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "protocol/qp_internal.h"
#include "protocol/settings_types.h"
#include "serial/file_io.h"

namespace {

constexpr size_t kBytesValueChars = 63;

// Removes the temporary files an interrupted earlier write left beside path: its fixed
// temporary name, and the random-suffixed ones of older versions (path + ".XXXXXX").
void RemoveStaleTemps(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path + kSettingsTempSuffix, ec);
  const std::filesystem::path whole(path);
  const std::string base = whole.filename().string();
  const std::filesystem::path folder = whole.has_parent_path() ? whole.parent_path() : ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
      continue;
    }
    // mkstemp's six letters and digits; an all-lowercase word (".backup") is someone's file.
    const std::string_view suffix = std::string_view(name).substr(base.size() + 1);
    bool random = false, alnum = true;
    for (char c : suffix) {
      alnum = alnum && std::isalnum(static_cast<unsigned char>(c)) != 0;
      random = random || !std::islower(static_cast<unsigned char>(c));
    }
    if (alnum && random) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

// Writes content under a fixed temporary name beside path, flushed, then in place of path; the
// folder is flushed too. A temporary file an interrupted write left is removed first.
int ReplaceFile(const std::string& path, std::string_view content) {
  RemoveStaleTemps(path);
  return ReplaceFileContent(path, content, path + kSettingsTempSuffix);
}

int32_t OpenErrorCode(int err) {
  switch (err) {
    case ENOENT: return -102;
    case EACCES:
    case EPERM: return -105;
    case EBADF: return -106;
    default: return SettingsFileErrorCode(err);
  }
}

bool IsLineStart(std::string_view text, size_t pos) {
  return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r';
}

}  // namespace

size_t FindFileValue(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string_view::npos;
  for (size_t pos = text.find(key); pos != std::string_view::npos; pos = text.find(key, pos + 1)) {
    size_t after = pos + key.size();
    if (!IsLineStart(text, pos) || after >= text.size() || text[after] != '=') continue;
    size_t quote = text.find_first_of("\"\r\n", after + 1);
    if (quote == std::string_view::npos || text[quote] != '"') return std::string_view::npos;
    return quote + 1;
  }
  return std::string_view::npos;
}

bool GetFileString(std::string_view text, std::string_view key, char* dest, size_t width) {
  if (dest == nullptr || width == 0) return false;
  std::memset(dest, 0, width);
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  std::string_view rest = text.substr(start);
  size_t end = rest.find('"');
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  size_t n = strnlen(rest.data(), rest.size() < width - 1 ? rest.size() : width - 1);
  std::memcpy(dest, rest.data(), n);
  return n > 0;
}

bool GetFileLong(std::string_view text, std::string_view key, int32_t& dest) {
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  dest = ReadLeadingNumber(text.substr(start)).value_or(0);
  return true;
}

bool GetFileDouble(std::string_view text, std::string_view key, double& dest) {
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  std::string_view rest = text.substr(start);
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  if (i < rest.size() && rest[i] == '+') ++i;
  double value = 0;
  auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), value);
  (void)end;
  dest = ec == std::errc() ? value : 0.0;
  return true;
}

bool GetFileBytes5(std::string_view text, std::string_view key, std::array<uint8_t, 5>& dest) {
  std::array<char, kBytesValueChars + 1> value{};
  if (!GetFileString(text, key, value.data(), value.size())) return false;
  std::string_view rest(value.data(), strnlen(value.data(), value.size()));
  std::array<uint8_t, 5> bytes{};
  for (uint8_t& byte : bytes) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
    uint32_t number = 0;
    size_t digits = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits) {
      number = number * 10 + static_cast<uint32_t>(rest[i] - '0');
    }
    if (digits == 0) return false;
    byte = static_cast<uint8_t>(number);
    rest.remove_prefix(i);
  }
  dest = bytes;
  return true;
}

int32_t WriteInfoFile(Quil_protocol& qp, const char* path) {
  if (path == nullptr || *path == '\0') return -10;
  std::string content = kSettingsFileHeader;
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: WriteLoggerInfo(qp, content); break;
    case SettingsFamily::Sensor: WriteSensorInfo(qp, content); break;
    default: WriteInstInfo(qp, content); break;
  }
  int err = ReplaceFile(path, content);
  if (err != 0) {
    QP_LOG(qp, kQPLogFailure, "WriteInfoFile got error %d trying to open settings file %s", err,
           path);
    return SettingsFileErrorCode(err);
  }
  return 1;
}

int32_t ReadInfoFile(Quil_protocol& qp, const char* path) {
  if (path == nullptr || *path == '\0') return -10;
  std::string text;
  if (int err = ReadFileText(path, text); err != 0) return err == ENOMEM ? -60 : OpenErrorCode(err);

  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: return ReadLoggerInfo(qp, text);
    case SettingsFamily::Instrument: return ReadInstInfo(qp, text);
    case SettingsFamily::Sensor: return ReadSensorInfo(qp, text);
    case SettingsFamily::None: break;
  }
  return -13;
}

int32_t CheckInfoFile(const char* path, DeviceType type, std::string* sn) {
  if (sn != nullptr) sn->clear();
  if (path == nullptr || *path == '\0') return -10;
  std::string text;
  if (int err = ReadFileText(path, text); err != 0) return err == ENOMEM ? -60 : OpenErrorCode(err);
  if (SettingsTypeOf(type).family == SettingsFamily::None || !HasTypeLine(text, type)) return -30;
  if (sn != nullptr) {
    std::array<char, 64> value{};
    GetFileString(text, "sn", value.data(), value.size());
    *sn = value.data();
  }
  return 1;
}

bool HasTypeLine(std::string_view text, DeviceType type) {
  for (const char* name : SettingsTypeOf(type).typeNames) {
    if (name == nullptr) continue;
    std::string line = std::string("type=\"") + name + "\"";
    for (size_t pos = text.find(line); pos != std::string_view::npos;
         pos = text.find(line, pos + 1)) {
      if (IsLineStart(text, pos)) return true;
    }
  }
  return false;
}
