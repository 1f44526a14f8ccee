#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/announcement_life.h"

namespace {

std::string LockPathFor(const std::string& linkPath) {
  size_t slash = linkPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : linkPath.substr(0, slash);
  std::string name = slash == std::string::npos ? linkPath : linkPath.substr(slash + 1);
  return dir + "/." + name + ".lock";
}

}  // namespace

bool AnnouncementLife::Hold(const std::string& linkPath, std::string& error) {
  path_ = LockPathFor(linkPath);
  // A new file, not the old one: a simulator that still runs under this name keeps its lock on
  // the old file, which no longer counts.
  unlink(path_.c_str());
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "cannot announce " + linkPath + ": " + path_ + ": " + std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }
  std::string pid = std::to_string(getpid()) + "\n";
  (void)!write(fd_, pid.data(), pid.size());
  return true;
}

AnnouncementLife::~AnnouncementLife() {
  if (fd_ < 0) return;
  struct stat mine {
  }, there{};
  if (fstat(fd_, &mine) == 0 && stat(path_.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
      mine.st_dev == there.st_dev)
    unlink(path_.c_str());
  close(fd_);
}
