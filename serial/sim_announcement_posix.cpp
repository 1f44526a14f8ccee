#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "serial/sim_announcement.h"

bool QSAnnouncementLives(const std::string& linkPath) {
  size_t slash = linkPath.rfind('/');
  std::string lockPath = slash == std::string::npos ? "." + linkPath + ".lock"
                                                    : linkPath.substr(0, slash + 1) + "." +
                                                          linkPath.substr(slash + 1) + ".lock";
  int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // no proof of life: a leftover, or a simulator too old to give one
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also drops our shared lock when we got it
  return held;
}
