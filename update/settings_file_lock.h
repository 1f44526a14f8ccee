#pragma once
// Locks on settings files, held against every other updater, in this process or another,
// until released; the system drops them when a process dies. A lock belongs to a file's name,
// not to its content (the file is replaced whole when written): it is a lock file of the same
// name in the folder's ".locks" subfolder.

#include <cstdint>
#include <map>
#include <string>

// The lock of one file name.
class SettingsFileLock {
 public:
  SettingsFileLock() = default;
  ~SettingsFileLock() { Unlock(); }
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

  // Takes the lock of path without waiting: 0, EWOULDBLOCK when another holds it, or the errno
  // of the lock file.
  int TryLock(const std::string& path);
  void Unlock();
  bool held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// The files one update has claimed. Claiming takes the lock: checking and taking are one step.
class SettingsFileClaims {
 public:
  // True when path is claimed by this update (now or before); false when another holds it.
  // Where no lock file can be made at all (a read-only folder) the claim holds no lock.
  bool Claim(const std::string& path);
  bool Claimed(const std::string& path) const;
  void Release(const std::string& path);
  void ReleaseAll() { locks_.clear(); }

 private:
  std::map<std::string, SettingsFileLock> locks_;
};

// The lock file of path: <folder>/.locks/<file name>.
std::string SettingsLockPath(const std::string& path);
