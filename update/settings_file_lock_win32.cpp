// Settings file locks on Windows: LockFileEx on a lock file, which the system drops when the
// handle closes or the process ends. Every TryLock opens the file anew: two updaters in one
// process conflict just as two processes do.

#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "update/settings_file_lock.h"

int SettingsFileLock::TryLock(const std::string& path) {
  Unlock();
  const std::string lockPath = SettingsLockPath(path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path(), ec);
  HANDLE h = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? EWOULDBLOCK : EIO;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

void SettingsFileLock::Unlock() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}
