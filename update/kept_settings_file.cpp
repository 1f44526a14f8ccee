#include "update/kept_settings_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "protocol/settings_file.h"
#include "serial/file_io.h"

namespace {

std::mutex gClaimedLock;
std::set<std::string> gClaimed;  // absolute paths

std::string ClaimKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

bool IsClaimed(const std::string& path) {
  std::lock_guard<std::mutex> lock(gClaimedLock);
  return gClaimed.count(ClaimKey(path)) != 0;
}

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
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return "";
  const std::string base = folder + "/" + name + " " + Stamp(when);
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
    if (!(std::isalnum(u) || c == '-' || c == '_' || c == '.') || u >= 0x80) c = '_';
  }
  return folder + "/" + name + " " + safe + ".settings.txt";
}

std::optional<PendingSettingsFile> ReadPendingSettingsFile(const std::string& path, DeviceType type) {
  constexpr uintmax_t kMostBytes = 1 << 20;  // a settings file is a few kilobytes
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMostBytes) {
    return std::nullopt;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text(kMostBytes, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  if (!HasTypeLine(text, type)) return std::nullopt;
  std::array<char, 32> sn{};
  GetFileString(text, "sn", sn);
  return PendingSettingsFile{path, std::string(sn.data())};
}

bool ClaimSettingsFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gClaimedLock);
  return gClaimed.insert(ClaimKey(path)).second;
}

void ReleaseSettingsFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gClaimedLock);
  gClaimed.erase(ClaimKey(path));
}

std::vector<PendingSettingsFile> FindPendingSettingsFiles(const std::string& folder,
                                                          const std::string& name,
                                                          DeviceType type) {
  namespace fs = std::filesystem;
  constexpr std::string_view kSuffix = ".settings.txt";
  std::vector<PendingSettingsFile> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(name) || !file.ends_with(kSuffix)) continue;
    // The name alone, or the name and a blank (a unit's serial number, a date).
    if (file.size() > name.size() + kSuffix.size() && file[name.size()] != ' ') continue;
    if (IsClaimed(entry.path().string())) continue;  // another device's, in this program
    if (auto file = ReadPendingSettingsFile(entry.path().string(), type)) found.push_back(*file);
  }
  std::sort(found.begin(), found.end(),
            [](const PendingSettingsFile& a, const PendingSettingsFile& b) { return a.path < b.path; });
  return found;
}

std::string FolderNotWritableReason(const std::string& folder) {
  // Try what the save will do: create a file there (root passes a mere permission check).
  int err = ProbeFolderWritable(folder);
  return err == 0 ? "" : std::strerror(err);
}
