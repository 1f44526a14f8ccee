/*
 * POSIX forms of the file_io.h operations: appends and reads go through a descriptor owned by
 * Descriptor, a replacement writes a work file, flushes it and renames it over the target, and a
 * move uses a hard link so that a taken target is never overwritten. Each open asks for
 * close-on-exec so that the descriptors stay out of programs started meanwhile. Errors are the
 * errno read right after the call that failed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "serial/file_io.h"

namespace {

// Closes a descriptor when it goes.
class Descriptor {
 public:
  // Owns fd; a negative value means no descriptor. Copying is deleted so that only one object ever
  // closes it.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the errno of the close.
  int Close() {
    // Setting -1 keeps the destructor from closing the same descriptor a second time.
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than asked; the loop goes on from where it stopped, and EINTR is
    // retried.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Examples: "logs/a.txt" gives "logs", "/a.txt" gives "/", and "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view data) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (file.get() < 0) return false;
  bool ok = WriteAll(file.get(), data) == 0;
  // A failed close also makes the append count as failed.
  return file.Close() == 0 && ok;
}

int ReplaceFileContent(const std::string& path, std::string_view content, const std::string& workName) {
  // mkstemp replaces the XXXXXX in temp in place, so temp ends up holding the real work file name.
  std::string temp = workName.empty() ? path + ".XXXXXX" : workName;
  // A work file left by an interrupted write is replaced, never followed if it is a link.
  if (!workName.empty()) ::unlink(temp.c_str());
  int fd = workName.empty()
               ? ::mkstemp(temp.data())
               : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  Descriptor file(fd);
  // Sets mode 0600 explicitly, whatever mode the creation left.
  int err = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
  if (err == 0) err = WriteAll(fd, content);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The first error wins: a close error is reported only when every earlier step succeeded.
  int closeErr = file.Close();
  if (err == 0) err = closeErr;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  // The rename itself lasts only once the folder is on disk.
  Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return errno;
  // EINVAL is let through because it means the descriptor does not support syncing, not that the
  // rename failed.
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  // link fails with EEXIST when to exists, so the check and the move are one step; on success only
  // the old name is removed.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  int err = errno;
  if (err == EEXIST) return err;
  // A file system without hard links: check, then rename.
  struct stat st {};
  // lstat, so that even a dangling link at to counts as taken.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ReadFileText(const std::string& path, std::string& text) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return errno;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno;
  try {
    // Reads at most the size fstat reported: a file that grew meanwhile is cut at that size, and
    // one that shrank ends at end of file.
    text.assign(static_cast<size_t>(info.st_size) + 1, '\0');
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::length_error&) {
    return ENOMEM;
  }
  size_t filled = 0;
  while (filled + 1 < text.size()) {
    ssize_t n = ::read(file.get(), text.data() + filled, text.size() - 1 - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  text.resize(filled);
  return 0;
}

// The "e" flag asks glibc for close-on-exec.
std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rbe"); }

int ProbeFolderWritable(const std::string& folder) {
  // mkstemp fills in the XXXXXX, so the probe never meets an existing file.
  std::string probe = folder + "/.quilbsl-write-test-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}
