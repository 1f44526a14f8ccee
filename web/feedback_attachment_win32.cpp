#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "web/feedback_attachment.h"

namespace {

QFile* Fail(AttachError* error, AttachFailure kind, const QString& message) {
  if (error) *error = AttachError{kind, message};
  return nullptr;
}

QString SystemText(DWORD code) { return qt_error_string(static_cast<int>(code)); }

AttachFailure KindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return AttachFailure::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return AttachFailure::InUse;
    default:
      return AttachFailure::Other;
  }
}

}  // namespace

QFile* OpenAttachment(const QString& path, QObject* owner, AttachError* error) {
  if (path.isEmpty()) return Fail(error, AttachFailure::Missing, SystemText(ERROR_FILE_NOT_FOUND));
  // Others may read it and append to it (the program's own log goes on being written during
  // the upload); a program that opened it without read sharing holds it: in use.
  const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return Fail(error, KindOf(code), SystemText(code));
  }
  auto close = [&](DWORD code) {
    CloseHandle(h);
    return SystemText(code);
  };
  // A serial port, a console or a pipe named as the file is no file to send.
  if (GetFileType(h) != FILE_TYPE_DISK)
    return Fail(error, AttachFailure::Other, close(ERROR_INVALID_FUNCTION));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return Fail(error, AttachFailure::Other, close(GetLastError()));
  if (size.QuadPart == 0) {
    CloseHandle(h);
    return Fail(error, AttachFailure::Missing, "The file is empty.");
  }
  // Another program that holds a lock on it is writing it; a shared lock of ours, released
  // with the handle, keeps such a writer out while it uploads.
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, size.LowPart, static_cast<DWORD>(size.HighPart),
                  &whole)) {
    const DWORD code = GetLastError();
    return Fail(error, KindOf(code) == AttachFailure::InUse ? AttachFailure::InUse : AttachFailure::Other,
                close(code));
  }

  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) return Fail(error, AttachFailure::Other, close(ERROR_TOO_MANY_OPEN_FILES));
  auto* file = new QFile(owner);
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    _close(fd);
    const QString message = file->errorString();
    delete file;
    return Fail(error, AttachFailure::Other, message);
  }
  return file;
}
