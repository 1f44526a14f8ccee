#include "update/settings_file_lock.h"

#include <cerrno>
#include <filesystem>

namespace {

std::string Key(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

}  // namespace

std::string SettingsLockPath(const std::string& path) {
  const std::filesystem::path p(Key(path));
  return (p.parent_path() / ".locks" / p.filename()).string();
}

bool SettingsFileClaims::Claim(const std::string& path) {
  const std::string key = Key(path);
  if (locks_.count(key) != 0) return true;
  const int err = locks_[key].TryLock(key);
  if (err == 0) return true;
  // A folder where no lock file can be made (read-only) can't take a new settings file either:
  // the write says why. Only a lock that another holds refuses the claim.
  if (err != EWOULDBLOCK) return true;
  locks_.erase(key);
  return false;
}

bool SettingsFileClaims::Claimed(const std::string& path) const { return locks_.count(Key(path)) != 0; }

void SettingsFileClaims::Release(const std::string& path) { locks_.erase(Key(path)); }
