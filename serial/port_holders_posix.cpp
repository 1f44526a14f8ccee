/*
 * Finds other processes that hold a character device open by comparing device numbers. Each wanted
 * path is stat'ed to its st_rdev, then the fd folder of every numeric /proc entry except this
 * process is read. Each descriptor that links into /dev/ and is a character device is checked
 * against those numbers. Matching by device number finds a node under any of its names. Processes
 * whose fd folder cannot be opened are skipped.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "serial/port_holders.h"

namespace {

// An empty name is not a number; "123" is.
bool IsNumber(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Marks in found every wanted device that one of the process's descriptors refers to.
void ScanProcess(int procFd, const char* pid, const std::vector<dev_t>& wanted,
                 std::vector<pid_t>& found) {
  std::string fdDir = std::string(pid) + "/fd";
  int dirFd = openat(procFd, fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;  // another user's process, or gone
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (!IsNumber(e->d_name)) continue;
    // Only descriptors of device nodes are worth a stat.
    char target[64];
    // readlinkat adds no NUL and truncates at 63 bytes; 5 bytes or fewer cannot be more than
    // "/dev/".
    ssize_t n = readlinkat(dirFd, e->d_name, target, sizeof target - 1);
    if (n <= 5) continue;
    target[n] = '\0';
    if (std::strncmp(target, "/dev/", 5) != 0) continue;
    struct stat st {};
    // fstatat follows the fd link to the open file itself, so st_rdev is that of the device the
    // descriptor holds.
    if (fstatat(dirFd, e->d_name, &st, 0) != 0 || !S_ISCHR(st.st_mode)) continue;
    for (size_t i = 0; i < wanted.size(); ++i)
      if (wanted[i] != 0 && st.st_rdev == wanted[i]) found[i] = std::atoi(pid);
  }
  closedir(dir);
}

}  // namespace

std::vector<pid_t> QSOtherHolders(const std::vector<std::string>& devicePaths) {
  std::vector<pid_t> found(devicePaths.size(), 0);
  std::vector<dev_t> wanted(devicePaths.size(), 0);
  bool any = false;
  for (size_t i = 0; i < devicePaths.size(); ++i) {
    struct stat st {};
    if (stat(devicePaths[i].c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
      wanted[i] = st.st_rdev;
      any = true;
    }
  }
  // With no character device among the paths, the /proc scan is skipped.
  if (!any) return found;

  int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procFd < 0) return found;
  DIR* proc = fdopendir(procFd);
  if (proc == nullptr) {
    close(procFd);
    return found;
  }
  const std::string self = std::to_string(getpid());
  while (dirent* e = readdir(proc)) {
    if (!IsNumber(e->d_name) || self == e->d_name) continue;
    ScanProcess(procFd, e->d_name, wanted, found);
  }
  closedir(proc);
  return found;
}

std::string QSProcessName(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/comm";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char name[64] = {};
  ssize_t n = read(fd, name, sizeof name - 1);
  close(fd);
  std::string s(name, n > 0 ? static_cast<size_t>(n) : 0);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}
