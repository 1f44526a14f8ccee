// Settings file locks on POSIX: flock on a lock file, which the kernel drops with the last
// descriptor, so a killed updater leaves no lock behind. Every TryLock opens the file anew: two
// updaters in one process conflict just as two processes do.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "update/settings_file_lock.h"

int SettingsFileLock::TryLock(const std::string& path) {
  Unlock();
  const std::string lockPath = SettingsLockPath(path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path(), ec);
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    ::close(fd);
    return err;
  }
  handle_ = fd;
  return 0;
}

void SettingsFileLock::Unlock() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}
