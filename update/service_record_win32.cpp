// Appending to the service record on Windows: LockFileEx over the whole file, so that
// processes appending at once take turns; FILE_APPEND_DATA, so that every write lands at the end.

#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "update/service_record.h"

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    default: return EIO;
  }
}

}  // namespace

int AppendLockedLine(const std::string& path, const std::string& line) {
  HANDLE h = CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ | FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    int err = ErrnoOf(GetLastError());
    CloseHandle(h);
    return err;
  }
  std::string text;
  text.reserve(line.size() + 2);
  // A writer killed in the middle of its line left it unfinished: end it.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    OVERLAPPED at{};
    const LONGLONG offset = size.QuadPart - 1;
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    char last = '\n';
    DWORD got = 0;
    if (ReadFile(h, &last, 1, &got, &at) && got == 1 && last != '\n') text.push_back('\n');
  }
  text.append(line);
  text.push_back('\n');
  int err = 0;
  DWORD written = 0;
  if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    err = ErrnoOf(GetLastError());
  } else if (!FlushFileBuffers(h)) {
    err = ErrnoOf(GetLastError());
  }
  OVERLAPPED unlock{};
  UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &unlock);
  CloseHandle(h);
  return err;
}
