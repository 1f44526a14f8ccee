/*
 * Windows forms of the file_io.h operations, built on CreateFileA handles owned by Handle. ErrnoOf
 * folds Win32 error codes into errno values, so callers see the same codes as on POSIX. A
 * replacement writes a work file, flushes it and moves it over the target with MoveFileExA; a move
 * without replacement relies on MoveFileExA refusing a name that is taken.
 */
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "serial/file_io.h"

namespace {

// Only the listed codes have a counterpart; every other code becomes EIO.
int ErrnoOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(GetLastError()); }

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // CreateFileA's failure value is stored as is, so ok() tells whether the open succeeded.
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; 0 or the errno of the close.
  int Close() {
    int err = 0;
    if (h_ != INVALID_HANDLE_VALUE && !CloseHandle(h_)) err = LastErrno();
    h_ = INVALID_HANDLE_VALUE;
    return err;
  }

 private:
  HANDLE h_;
};

// 0 or the errno of the failed write.
int WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a DWORD length, so data goes in chunks of at most 0x10000000 bytes; 600 MiB
    // go as 256, 256 and 88 MiB.
    DWORD chunk = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
    DWORD done = 0;
    if (!WriteFile(h, data.data(), chunk, &done, nullptr)) return LastErrno();
    // A write that succeeds with nothing taken returns EIO instead of looping forever.
    if (done == 0) return EIO;
    data.remove_prefix(done);
  }
  return 0;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view data) {
  // Readers and the next writer may open it meanwhile, as on POSIX.
  Handle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return false;
  bool ok = WriteAll(file.get(), data) == 0;
  return file.Close() == 0 && ok;
}

int ReplaceFileContent(const std::string& path, std::string_view content, const std::string& workName) {
  std::string temp = workName;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!workName.empty()) {
    // A named work file is overwritten if an interrupted write left it there (CREATE_ALWAYS).
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastErrno();
  }
  // Without a name, up to 100 names "<path>.<pid>-<n>.tmp" are tried, for example
  // "data.txt.4242-0.tmp"; CREATE_NEW fails on a taken one. Any error other than a taken name
  // stops the search at once.
  for (unsigned n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
    temp = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return LastErrno();
  }
  // All 100 names were taken.
  if (h == INVALID_HANDLE_VALUE) return EEXIST;
  Handle file(h);
  int err = WriteAll(h, content);
  // The flush comes before the move, so the target is never replaced by data that is not yet on
  // disk.
  if (err == 0 && !FlushFileBuffers(h)) err = LastErrno();
  int closeErr = file.Close();
  if (err == 0) err = closeErr;
  if (err == 0 && !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    err = LastErrno();
  if (err != 0) {
    // On any failure the work file is removed and path stays as it was.
    DeleteFileA(temp.c_str());
    return err;
  }
  return 0;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken, in one step.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  return LastErrno();
}

int ReadFileText(const std::string& path, std::string& text) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return LastErrno();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastErrno();
  // A size above 0x7fffffff is refused as ENOMEM, which keeps every read length within a DWORD.
  if (size.QuadPart < 0 || size.QuadPart > 0x7fffffff) return ENOMEM;
  try {
    text.assign(static_cast<size_t>(size.QuadPart), '\0');
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  size_t filled = 0;
  while (filled < text.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), text.data() + filled, static_cast<DWORD>(text.size() - filled), &got, nullptr))
      return LastErrno();
    // An early end of file leaves text cut to what was read.
    if (got == 0) break;
    filled += got;
  }
  text.resize(filled);
  return 0;
}

// The "N" flag of the Microsoft C runtime makes the handle not inheritable.
std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rbN"); }

int ProbeFolderWritable(const std::string& folder) {
  char probe[MAX_PATH + 1] = {};
  // With 0 as the unique value, GetTempFileNameA picks a free name and creates the file; it
  // returns 0 when it cannot.
  if (GetTempFileNameA(folder.c_str(), "qbs", 0, probe) == 0) return LastErrno();
  DeleteFileA(probe);
  return 0;
}
