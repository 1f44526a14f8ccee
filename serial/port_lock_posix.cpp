#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "serial/port_lock.h"

namespace {

constexpr const char* kDefaultLockDir = "/var/lock";
// A lock file without a PID may be one another program is still writing; after this long it is
// a leftover.
constexpr time_t kUnreadableLockGraceSeconds = 10;

std::mutex gDirMutex;
std::atomic<unsigned> gTempSerial{0};
std::string gLockDir;

std::string LockDir() {
  std::lock_guard<std::mutex> guard(gDirMutex);
  return gLockDir.empty() ? kDefaultLockDir : gLockDir;
}

bool ProcessLives(pid_t pid) {
  return kill(pid, 0) == 0 || errno == EPERM;
}

// The PID a lock file names: >0, 0 when the file holds none, -1 when the file is gone.
pid_t ReadLockPid(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? -1 : 0;
  char text[32] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  // ASCII (the usual form, "%10d\n"), or a binary int as very old programs wrote it.
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end != text && v > 0 && v <= INT_MAX) return static_cast<pid_t>(v);
  if (n == sizeof(int)) {
    int raw = 0;
    std::memcpy(&raw, text, sizeof raw);
    if (raw > 0) return raw;
  }
  return 0;
}

enum class Owner { None, Us, Live, Stale };

Owner LockOwner(const std::string& path) {
  pid_t pid = ReadLockPid(path);
  if (pid < 0) return Owner::None;
  if (pid == 0) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Owner::None;
    return time(nullptr) - st.st_mtime > kUnreadableLockGraceSeconds ? Owner::Stale : Owner::Live;
  }
  if (pid == getpid()) return Owner::Us;
  return ProcessLives(pid) ? Owner::Live : Owner::Stale;
}

}  // namespace

void QSSetPortLockDir(const std::string& dir) {
  std::lock_guard<std::mutex> guard(gDirMutex);
  gLockDir = dir;
}

std::string QSPortLockPath(const std::string& devicePath) {
  char resolved[PATH_MAX];
  std::string node = realpath(devicePath.c_str(), resolved) ? resolved : devicePath;
  if (node.rfind("/dev/", 0) == 0) {
    node = node.substr(5);
  } else if (size_t slash = node.rfind('/'); slash != std::string::npos) {
    node = node.substr(slash + 1);
  }
  for (char& c : node)
    if (c == '/') c = '_';
  return LockDir() + "/LCK.." + node;
}

PortLockResult QSTakePortLock(const std::string& devicePath, std::string& lockPath, int& err) {
  lockPath.clear();
  err = 0;
  const std::string path = QSPortLockPath(devicePath);
  const std::string dir = path.substr(0, path.rfind('/'));

  // Written whole under a temporary name, then linked into place: nobody reads a half lock.
  char pid[16];
  int pidLength = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
  const std::string temp =
      dir + "/LTMP." + std::to_string(getpid()) + "." + std::to_string(gTempSerial++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool tempMade = fd >= 0;
  if (tempMade) {
    fchmod(fd, 0644);  // readable by every serial program whatever our umask
    bool ok = write(fd, pid, static_cast<size_t>(pidLength)) == pidLength;
    close(fd);
    if (!ok) {
      unlink(temp.c_str());
      tempMade = false;
      err = EIO;
    }
  } else {
    err = errno;
  }

  PortLockResult result = PortLockResult::NotTaken;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (tempMade && link(temp.c_str(), path.c_str()) == 0) {
      lockPath = path;
      result = PortLockResult::Taken;
      break;
    }
    if (tempMade && errno != EEXIST) {
      err = errno;
      break;
    }
    Owner owner = LockOwner(path);
    if (owner == Owner::Live) {
      result = PortLockResult::HeldByOther;
      break;
    }
    if (owner == Owner::Us) {
      // A record of this process that never got to remove its lock: the port is ours now.
      if (tempMade && rename(temp.c_str(), path.c_str()) == 0) {
        tempMade = false;
        lockPath = path;
        result = PortLockResult::Taken;
      }
      break;
    }
    if (owner == Owner::Stale && unlink(path.c_str()) != 0 && errno != ENOENT) {
      // Someone else's leftover in a sticky folder: its process is gone, so it binds nobody.
      err = errno;
      break;
    }
    if (!tempMade) break;  // nobody holds the port, and we cannot take a lock: go on without
  }
  if (tempMade) unlink(temp.c_str());
  return result;
}

void QSReleasePortLock(std::string& lockPath) {
  if (lockPath.empty()) return;
  if (ReadLockPid(lockPath) == getpid()) unlink(lockPath.c_str());
  lockPath.clear();
}

int QSPortLockPid(const std::string& devicePath) {
  pid_t pid = ReadLockPid(QSPortLockPath(devicePath));
  return pid > 0 ? static_cast<int>(pid) : 0;
}

bool QSPortLockedByOther(const std::string& devicePath) {
  return LockOwner(QSPortLockPath(devicePath)) == Owner::Live;
}
