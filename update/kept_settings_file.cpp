/*
 * Names, moves and finds the settings files in the data folder: dated names for kept copies,
 * per-unit names built from a serial number, and the search for files waiting to go back to a
 * unit. Moves go through MoveFileNoReplace: EEXIST means try the next " (n)" name, and any other
 * error stops the attempt. Files are judged by CheckSettingsFile, where 1 means usable.
 */
#include "update/kept_settings_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "protocol/settings_file.h"
#include "update/settings_file_check.h"
#include "serial/file_io.h"

namespace {

// The stamp is 19 characters, which fits the buffer; if strftime still writes nothing, the stamp
// is empty.
std::string Stamp(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H-%M-%S", &tm) == 0) buf[0] = '\0';
  return buf;
}

}  // namespace

std::string DatedSettingsFileName(const std::string& folder, const std::string& name,
                                  std::time_t when) {
  return folder + "/" + name + " " + Stamp(when) + ".settings.txt";
}

std::string KeepSettingsFile(const std::string& path, const std::string& folder,
                             const std::string& name, std::time_t when) {
  std::error_code ec;
  // The error_code keeps is_regular_file from throwing; a missing path or a path that is not a
  // plain file counts as no file.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return "";
  const std::string base = folder + "/" + name + " " + Stamp(when);
  // n = 1 adds no suffix and n = 2 adds " (2)". After 99 taken names, or on an error other than
  // EEXIST, the file stays where it was.
  for (int n = 1; n < 100; ++n) {
    std::string to = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".settings.txt";
    int err = MoveFileNoReplace(path, to);
    if (err == 0) return to;
    if (err != EEXIST) break;
  }
  return path;
}

std::string UnitSettingsFileName(const std::string& folder, const std::string& name,
                                 const std::string& sn) {
  if (sn.empty()) return folder + "/" + name + ".settings.txt";
  std::string safe = sn;
  for (char& c : safe) {
    const unsigned char u = static_cast<unsigned char>(c);
    // isalnum is given an unsigned char because a negative char is undefined. Bytes of 0x80 and
    // above become "_" whatever the locale accepts, so "Q 100" and "Q_100" both give "Q_100".
    if (!(std::isalnum(u) || c == '-' || c == '_' || c == '.') || u >= 0x80) c = '_';
  }
  return folder + "/" + name + " " + safe + ".settings.txt";
}

std::optional<PendingSettingsFile> ReadPendingSettingsFile(const std::string& path, DeviceType type) {
  std::string sn;
  bool flashed = true;
  if (CheckSettingsFile(path, type, &sn, &flashed) != 1) return std::nullopt;
  return PendingSettingsFile{path, sn, 1, flashed};
}

std::string FreeUnitSettingsFileName(const std::string& folder, const std::string& name,
                                     DeviceType type, const std::string& sn,
                                     std::string* unreadable) {
  const std::string first = UnitSettingsFileName(folder, name, sn);
  // The stem drops ".settings.txt", so " (n)" lands before it.
  const std::string stem = first.substr(0, first.size() - std::strlen(".settings.txt"));
  for (int n = 1; n < 1000; ++n) {
    const std::string path = n == 1 ? first : stem + " (" + std::to_string(n) + ").settings.txt";
    std::error_code ec;
    // A name that does not exist, and could be checked, is free.
    if (!std::filesystem::exists(path, ec) && !ec) return path;
    // Something else in the file's place: the write will say what.
    if (!std::filesystem::is_regular_file(path, ec)) return path;
    std::string held;
    const int32_t r = CheckSettingsFile(path, type, &held);
    // The codes -102 and -30 are not decoded here. A result of -102 hands the name back for the
    // write. Any result other than 1 or -30 leaves the owner unknown, so "" is returned and the
    // name is reported.
    if (r == -102) return path;
    if (r != 1 && r != -30) {
      if (unreadable != nullptr) *unreadable = path;
      return "";
    }
    // A file holding another serial number, a -30 result, or a unit without a serial number moves
    // on to the next suffix. After 999 names, "" is returned.
    if (r == 1 && !sn.empty() && held == sn) return path;
  }
  return "";
}

std::string DeclineSettingsFile(const std::string& path) {
  for (int n = 1; n < 100; ++n) {
    // "x.settings.txt" becomes "x.settings.txt.declined", then "x.settings.txt (2).declined".
    const std::string to = path + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".declined";
    const int err = MoveFileNoReplace(path, to);
    if (err == 0) return to;
    if (err != EEXIST) break;
  }
  return "";
}

std::vector<PendingSettingsFile> FindPendingSettingsFiles(const std::string& folder,
                                                          const std::string& name,
                                                          DeviceType type) {
  namespace fs = std::filesystem;
  constexpr std::string_view kSuffix = ".settings.txt";
  std::vector<PendingSettingsFile> found;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields nothing, so the list comes back empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(name) || !file.ends_with(kSuffix)) continue;
    // The name alone, or the name and a blank (a unit's serial number, a date).
    if (file.size() > name.size() + kSuffix.size() && file[name.size()] != ' ') continue;
    std::error_code kind;
    if (!entry.is_regular_file(kind)) continue;
    std::string sn;
    bool flashed = true;
    const int32_t r = CheckSettingsFile(entry.path().string(), type, &sn, &flashed);
    if (r == -30 || r == -102) continue;
    // Every result other than 1 is marked flashed, whatever the file says.
    found.push_back({entry.path().string(), sn, r, r != 1 || flashed});
  }
  // Directory order is unspecified, so sorting by path gives a repeatable list.
  std::sort(found.begin(), found.end(),
            [](const PendingSettingsFile& a, const PendingSettingsFile& b) { return a.path < b.path; });
  return found;
}

std::string FolderNotWritableReason(const std::string& folder) {
  const int err = FolderNotWritableErrno(folder);
  return err == 0 ? "" : std::strerror(err);
}

int FolderNotWritableErrno(const std::string& folder) {
  // Try what the save will do: create a file there (root passes a mere permission check).
  return ProbeFolderWritable(folder);
}
