/*
 * Names, moves, finds and reads the settings files kept in a data folder, and checks that the
 * folder takes new files. A kept file gets a local-time stamp in its name, plus a counter when
 * that name is taken, and is moved without ever replacing another file. Pending files are matched
 * by name prefix and suffix, then read whole; only those whose type line matches are returned,
 * each with the serial number it carries. The results are sorted by path so that callers see a
 * stable order.
 */
#include "app/kept_settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "protocol/settings_file.h"

namespace {

// Formats local time as year-month-day and hour-minute-second joined by dashes, so the stamp holds
// no colons; the stamp is empty if strftime fails.
std::string Stamp(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H-%M-%S", &tm) == 0) buf[0] = '\0';
  return buf;
}

// Moves from to to unless to exists: 0, or the errno (EEXIST when taken).
int MoveNoReplace(const std::string& from, const std::string& to) {
  // link fails with EEXIST when the target exists, so linking and then unlinking the source moves
  // the file without replacing anything.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  int err = errno;
  if (err == EEXIST) return err;
  // A file system without hard links: check, then rename.
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link at the target also counts as taken.
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string DatedSettingsFileName(const std::string& folder, const std::string& name,
                                  std::time_t when) {
  return folder + "/" + name + " " + Stamp(when) + ".settings.txt";
}

std::string KeepSettingsFile(const std::string& path, const std::string& folder,
                             const std::string& name, std::time_t when) {
  struct stat st {};
  // There is nothing to keep for an empty path, a missing file or anything that is not a regular
  // file; each of these gives "".
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const std::string base = folder + "/" + name + " " + Stamp(when);
  // Tries "base.settings.txt", then "base (2).settings.txt", and so on up to "(99)". A taken name
  // moves on to the next number, and any other error stops the loop. Returns the new path, or the
  // unchanged path when no name could be had.
  for (int n = 1; n < 100; ++n) {
    std::string to = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".settings.txt";
    int err = MoveNoReplace(path, to);
    if (err == 0) return to;
    if (err != EEXIST) break;
  }
  return path;
}

std::string UnitSettingsFileName(const std::string& folder, const std::string& name,
                                 const std::string& sn) {
  // An empty serial number gives the plain "name.settings.txt".
  if (sn.empty()) return folder + "/" + name + ".settings.txt";
  std::string safe = sn;
  for (char& c : safe) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Every byte that is not an ASCII letter, digit, '-', '_' or '.' becomes '_', so "AB 12/3"
    // gives "AB_12_3". The >= 0x80 test rejects high bytes even when the locale's isalnum would
    // accept them.
    if (!(std::isalnum(u) || c == '-' || c == '_' || c == '.') || u >= 0x80) c = '_';
  }
  return folder + "/" + name + " " + safe + ".settings.txt";
}

std::optional<PendingSettingsFile> ReadPendingSettingsFile(const std::string& path, DeviceType type) {
  // 1 << 20 is 1,048,576 bytes; anything larger is refused before reading.
  constexpr uintmax_t kMostBytes = 1 << 20;  // a settings file is a few kilobytes
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMostBytes) {
    return std::nullopt;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text(kMostBytes, '\0');
  // The buffer is cut back to the bytes actually read.
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  if (!HasTypeLine(text, type)) return std::nullopt;
  std::array<char, 32> sn{};
  GetFileString(text, "sn", sn);
  return PendingSettingsFile{path, std::string(sn.data())};
}

std::vector<PendingSettingsFile> FindPendingSettingsFiles(const std::string& folder,
                                                          const std::string& name,
                                                          DeviceType type) {
  namespace fs = std::filesystem;
  constexpr std::string_view kSuffix = ".settings.txt";
  std::vector<PendingSettingsFile> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with(name) || !file.ends_with(kSuffix)) continue;
    // The name alone, or the name and a blank (a unit's serial number, a date).
    if (file.size() > name.size() + kSuffix.size() && file[name.size()] != ' ') continue;
    if (auto file = ReadPendingSettingsFile(entry.path().string(), type)) found.push_back(*file);
  }
  std::sort(found.begin(), found.end(),
            [](const PendingSettingsFile& a, const PendingSettingsFile& b) { return a.path < b.path; });
  return found;
}

std::string FolderNotWritableReason(const std::string& folder) {
  // Try what the save will do: create a file there (access() says yes to root everywhere).
  std::string probe = folder + "/.quilbsl-write-test-XXXXXX";
  // mkstemp replaces the six X with a unique name and creates the file. It fails when the folder
  // is missing or not writable, and errno's text becomes the reason; "" means the folder is
  // writable.
  int fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return "";
}
