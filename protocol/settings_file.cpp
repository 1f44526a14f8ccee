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

// A five-byte value is read from at most 63 characters, plus a terminator.
constexpr size_t kBytesValueChars = 63;

// Removes the temporary files an interrupted earlier write left beside path: its fixed
// temporary name, and the random-suffixed ones of older versions (path + ".XXXXXX").
void RemoveStaleTemps(const std::string& path) {
  std::error_code ec;
  // The error code keeps a missing file from counting as a failure.
  std::filesystem::remove(path + kSettingsTempSuffix, ec);
  const std::filesystem::path whole(path);
  const std::string base = whole.filename().string();
  // A bare file name means the current folder.
  const std::filesystem::path folder = whole.has_parent_path() ? whole.parent_path() : ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Seven characters more than the base: a dot and six. Example: "s.txt.a1B2c3" for "s.txt".
    if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
      continue;
    }
    // mkstemp's six letters and digits; an all-lowercase word (".backup") is someone's file.
    const std::string_view suffix = std::string_view(name).substr(base.size() + 1);
    bool random = false, alnum = true;
    for (char c : suffix) {
      alnum = alnum && std::isalnum(static_cast<unsigned char>(c)) != 0;
      // Example: "x7k2qz" is removed because '7' is not lowercase.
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

// Maps open errors to the module's codes; any others go through SettingsFileErrorCode.
int32_t OpenErrorCode(int err) {
  switch (err) {
    case ENOENT: return -102;
    case EACCES:
    case EPERM: return -105;
    case EBADF: return -106;
    default: return SettingsFileErrorCode(err);
  }
}

// Lines end with "\r\n"; a value may hold a lone "\n", which starts no line.
bool IsLineStart(std::string_view text, size_t pos) {
  // Example: in "a\nb" the "b" does not start a line, because no '\r' comes before the '\n'.
  return pos == 0 || (pos >= 2 && text[pos - 1] == '\n' && text[pos - 2] == '\r');
}

// The end of the line that holds pos: its "\r\n", or the end of the text.
size_t LineEnd(std::string_view text, size_t pos) {
  size_t end = text.find("\r\n", pos);
  return end == std::string_view::npos ? text.size() : end;
}

// CRC-32 (the polynomial of zip and PNG): a changed byte, or two, always changes it.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    // 0u - (crc & 1) is all ones when the low bit is set, so the polynomial is XORed only then,
    // without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    table[i] = crc;
  }
  return table;
}();

uint32_t Crc32(std::string_view bytes) {
  // Starts at all ones and inverts at the end; an empty input gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFFu];
  return ~crc;
}

// The lines every file of a family has held since the first version (the ADC, QuilBuild,
// calibration and record lines depend on the values).
constexpr const char* kLoggerLines[] = {"deviceid", "name",   "sn",    "trait",    "wake",   "padc",
                                        "ports",    "depth",  "rmode", "rch",      "rsch",   "data",
                                        "site",     "lat",    "lon",   "timezone", "report", "apn",
                                        "user",     "passwd", "host",  "authkey",  "ipport"};
constexpr const char* kInstrumentLines[] = {
    "name",     "sn",   "lang",   "QuilBuild", "contr",   "config", "fvals", "uvals",
    "units",    "adc",  "adccal", "calprefs",  "RVUnits", "sample", "adc15", "adc30",
    "location", "chai", "extCal", "tadj",      "tau",     "hadj"};
constexpr const char* kSensorLines[] = {"identity", "address", "addressInt", "calibration", "sn"};

// Whether key has a whole line: key="value" up to its "\r\n", the value closed by a quote.
bool HasWholeLine(std::string_view text, std::string_view key) {
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  size_t end = text.find("\r\n", start);
  // end > start keeps the opening quote from counting as the closing one, so `name="` alone fails,
  // while `name=""` passes.
  return end != std::string_view::npos && end > start && text[end - 1] == '"';
}

template <size_t N>
bool HasWholeLines(std::string_view text, const char* const (&keys)[N]) {
  for (const char* key : keys) {
    if (!HasWholeLine(text, key)) return false;
  }
  return true;
}

// A file of an older version: no check line to go by, so every line of the family must be there
// and the last line must be whole.
bool OlderFileComplete(std::string_view text, SettingsFamily family) {
  // Both the header and a final "\r\n" are required before any line is checked.
  if (!text.starts_with(kSettingsFileHeader) || !text.ends_with("\r\n")) return false;
  switch (family) {
    case SettingsFamily::Logger:
      return HasWholeLines(text, kLoggerLines);
    case SettingsFamily::Instrument:
      return HasWholeLines(text, kInstrumentLines);
    case SettingsFamily::Sensor:
      return HasWholeLines(text, kSensorLines);
    case SettingsFamily::None:
      break;
  }
  return false;
}

}  // namespace

// Returns the offset just after the opening quote. A match counts only at a line start and
// directly before '=', so "sn" skips "snx=". If a '\r' or '\n' comes before any quote, the key is
// treated as absent.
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
  std::string_view rest = FileValue(text, key);
  // Copies at most width - 1 bytes, stopping at any NUL. Example: width 16 and a 20-character
  // value give 15 characters, and the last byte stays 0.
  size_t n = strnlen(rest.data(), rest.size() < width - 1 ? rest.size() : width - 1);
  std::memcpy(dest, rest.data(), n);
  return n > 0;
}

std::string_view FileValue(std::string_view text, std::string_view key, bool* found) {
  size_t start = FindFileValue(text, key);
  if (found != nullptr) *found = start != std::string_view::npos;
  if (start == std::string_view::npos) return {};
  std::string_view line = text.substr(start, LineEnd(text, start) - start);
  // Ends at the last quote on the line, so inner quotes stay: `name="a"b"` gives `a"b`. A line
  // without one gives the rest of the line.
  size_t quote = line.rfind('"');
  return quote == std::string_view::npos ? line : line.substr(0, quote);
}

bool GetFileHex(std::string_view text, std::string_view key, uint32_t& dest) {
  bool found = false;
  std::string_view value = FileValue(text, key, &found);
  if (!found || value.empty()) return false;
  uint32_t number = 0;
  // The whole value must be hex digits with no prefix: "1F" gives 31, while "0x1F" or an overflow
  // returns false and leaves dest unchanged.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number, 16);
  if (ec != std::errc() || end != value.data() + value.size()) return false;
  dest = number;
  return true;
}

bool GetFileLong(std::string_view text, std::string_view key, int32_t& dest) {
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  // A found key returns true even when its value is no number; dest is then 0.
  dest = ReadLeadingNumber(text.substr(start)).value_or(0);
  return true;
}

bool GetFileDouble(std::string_view text, std::string_view key, double& dest) {
  size_t start = FindFileValue(text, key);
  if (start == std::string_view::npos) return false;
  std::string_view rest = text.substr(start);
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
  // from_chars rejects a leading '+', so one is skipped along with whitespace. Unparsable text
  // gives 0.0 but still true.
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
    // Each number keeps its low 8 bits: 300 becomes 44. A missing number returns false with dest
    // unchanged, and text after the fifth is ignored.
    byte = static_cast<uint8_t>(number);
    rest.remove_prefix(i);
  }
  dest = bytes;
  return true;
}

std::string SettingsCheckLine(std::string_view content) {
  // The size as text: the Windows C library's printf has no %zu.
  return Printf("%s=\"%s %08X\"\r\n", kSettingsCheckKey, std::to_string(content.size()).c_str(),
                static_cast<unsigned>(Crc32(content)));
}

int32_t CheckInfoText(std::string_view text, DeviceType type) {
  const SettingsFamily family = SettingsTypeOf(type).family;
  const size_t checkLine = text.rfind(std::string("\r\n") + kSettingsCheckKey + "=\"");
  const bool checked = checkLine != std::string_view::npos;
  if (checked) {
    // The content includes the "\r\n" before the check key, and what follows must equal the
    // recomputed line exactly, so any changed byte or trailing text fails.
    const std::string_view content = text.substr(0, checkLine + 2);
    if (text.substr(content.size()) != SettingsCheckLine(content)) return kSettingsFileIncomplete;
  } else if (FindFileValue(text, kSettingsFormatKey) != std::string_view::npos) {
    return kSettingsFileIncomplete;  // a file of this version cut before its check line
  }
  if (family != SettingsFamily::None && HasTypeLine(text, type)) {
    return checked || OlderFileComplete(text, family) ? 1 : kSettingsFileIncomplete;
  }
  // Another device's file, or a cut one that lost its type line with the rest.
  if (checked || HasWholeLine(text, "type")) return -30;
  const std::string_view header = kSettingsFileHeader;
  return text.starts_with(header) || header.starts_with(text) ? kSettingsFileIncomplete : -30;
}

int32_t WriteInfoFile(Quil_protocol& qp, const char* path) {
  if (path == nullptr || *path == '\0') return -10;
  std::string content = kSettingsFileHeader;
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: WriteLoggerInfo(qp, content); break;
    case SettingsFamily::Sensor: WriteSensorInfo(qp, content); break;
    case SettingsFamily::Instrument: WriteInstInfo(qp, content); break;
    case SettingsFamily::None: return -13;
  }
  // The check line covers the header and every line written before it.
  content += SettingsCheckLine(content);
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
  // The family is tested only after the file has been read, so read errors come first.
  if (SettingsTypeOf(qp.deviceType).family == SettingsFamily::None) return -13;
  if (int32_t check = CheckInfoText(text, qp.deviceType); check != 1) {
    QP_LOG(qp, kQPLogFailure, "ReadInfoFile refused %s: %s", path,
           check == -30 ? "the settings of another device type"
                        : "the file is cut, edited or damaged");
    return check;
  }

  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: return ReadLoggerInfo(qp, text);
    case SettingsFamily::Instrument: return ReadInstInfo(qp, text);
    case SettingsFamily::Sensor: return ReadSensorInfo(qp, text);
    case SettingsFamily::None: break;
  }
  return -13;
}

int32_t CheckInfoFile(const char* path, DeviceType type, std::string* sn, bool* flashed) {
  if (sn != nullptr) sn->clear();
  if (flashed != nullptr) *flashed = false;
  if (path == nullptr || *path == '\0') return -10;
  std::string text;
  if (int err = ReadFileText(path, text); err != 0) return err == ENOMEM ? -60 : OpenErrorCode(err);
  int32_t check = CheckInfoText(text, type);
  if (check == 1 && sn != nullptr) *sn = std::string(FileValue(text, "sn"));
  if (check == 1 && flashed != nullptr) {
    *flashed = FindFileValue(text, kSettingsFormatKey) == std::string_view::npos ||
               FindFileValue(text, kSettingsFlashedKey) != std::string_view::npos;
  }
  return check;
}

int32_t MarkInfoFileFlashed(const char* path) {
  if (path == nullptr || *path == '\0') return -10;
  std::string text;
  if (int err = ReadFileText(path, text); err != 0) return err == ENOMEM ? -60 : OpenErrorCode(err);
  // An older file without a format key is left untouched and returns 0.
  if (FindFileValue(text, kSettingsFormatKey) == std::string_view::npos) return 0;
  const size_t checkLine = text.rfind(std::string("\r\n") + kSettingsCheckKey + "=\"");
  if (checkLine == std::string::npos) return kSettingsFileIncomplete;
  std::string content = text.substr(0, checkLine + 2);
  if (text.substr(content.size()) != SettingsCheckLine(content)) return kSettingsFileIncomplete;
  // An already marked file returns 1 without being written.
  if (FindFileValue(content, kSettingsFlashedKey) != std::string_view::npos) return 1;
  // The flashed line goes after the verified content and a new check line covers both, replacing
  // the old one.
  content += std::string(kSettingsFlashedKey) + "=\"1\"\r\n";
  content += SettingsCheckLine(content);
  const int err = ReplaceFile(path, content);
  return err == 0 ? 1 : SettingsFileErrorCode(err);
}

bool HasTypeLine(std::string_view text, DeviceType type) {
  for (const char* name : SettingsTypeOf(type).typeNames) {
    if (name == nullptr) continue;
    // Any of the type's names matches; null entries are skipped, and a match counts only at a line
    // start.
    std::string line = std::string("type=\"") + name + "\"";
    for (size_t pos = text.find(line); pos != std::string_view::npos;
         pos = text.find(line, pos + 1)) {
      if (IsLineStart(text, pos)) return true;
    }
  }
  return false;
}
