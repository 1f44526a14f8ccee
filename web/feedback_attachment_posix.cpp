/*
 * Opens a feedback attachment with POSIX calls, refusing missing, empty, non-regular or
 * exclusively locked files, then hands the descriptor with its shared lock to a QFile owned by
 * owner. Every refusal closes what it opened and returns through Fail.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "web/feedback_attachment.h"

namespace {

// Every failure path returns through here; error may be null, and then only the nullptr tells the
// caller what happened.
QFile* Fail(AttachError* error, AttachFailure kind, const QString& message) {
  if (error) *error = AttachError{kind, message};
  return nullptr;
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QFile* OpenAttachment(const QString& path, QObject* owner, AttachError* error) {
  if (path.isEmpty()) return Fail(error, AttachFailure::Missing, ErrnoText(ENOENT));
  // Non-blocking, so that a FIFO given as the file cannot hold the window.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    const bool missing = e == ENOENT || e == ENOTDIR;
    const bool busy = e == EBUSY || e == ETXTBSY || e == EAGAIN;
    return Fail(error,
                missing ? AttachFailure::Missing
                : busy  ? AttachFailure::InUse
                        : AttachFailure::Other,
                ErrnoText(e));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int e = errno;
    ::close(fd);
    return Fail(error, AttachFailure::Other, ErrnoText(e));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A directory reports EISDIR; any other non-regular file, such as a FIFO or a device, reports
    // EINVAL.
    return Fail(error, AttachFailure::Other, ErrnoText(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  }
  if (info.st_size == 0) {
    ::close(fd);
    return Fail(error, AttachFailure::Missing, "The file is empty.");
  }
  // Another program that holds an exclusive lock is writing it.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    // The shared lock stays with fd; EWOULDBLOCK means another holder has an exclusive lock, and
    // any other error counts as Other.
    const int e = errno;
    ::close(fd);
    return Fail(error, e == EWOULDBLOCK ? AttachFailure::InUse : AttachFailure::Other,
                ErrnoText(e));
  }

  auto* file = new QFile(owner);
  // AutoCloseHandle makes the QFile close fd, and with it the flock lock, when the file is closed
  // or destroyed along with owner.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    const QString message = file->errorString();
    delete file;
    return Fail(error, AttachFailure::Other, message);
  }
  return file;
}
