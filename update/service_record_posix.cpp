// Appending to the service record on POSIX: flock, so that processes appending at once take
// turns; the descriptor in append mode, so that every write lands at the end.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "update/service_record.h"

namespace {

// Writes all of data, or returns errno.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int AppendLockedLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  if (err == 0) {
    std::string text;
    text.reserve(line.size() + 2);
    // A writer killed in the middle of its line left it unfinished: end it.
    off_t size = lseek(fd, 0, SEEK_END);
    char last = '\n';
    if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') text.push_back('\n');
    text.append(line);
    text.push_back('\n');
    err = WriteAll(fd, text.data(), text.size());
    if (err == 0 && fsync(fd) != 0) err = errno;
  }
  close(fd);  // releases the lock
  return err;
}
