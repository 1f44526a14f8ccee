#include "app/kept_settings_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "serial/file_io.h"

namespace {

std::string Stamp(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[32];
  if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H-%M-%S", &tm) == 0) buf[0] = '\0';
  return buf;
}

}  // namespace

std::string DatedSettingsFileName(const std::string& folder, const std::string& name,
                                  std::time_t when) {
  return folder + "/" + name + " " + Stamp(when) + ".settings.txt";
}

std::string KeepSettingsFile(const std::string& path, const std::string& folder,
                             const std::string& name, std::time_t when) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return "";
  const std::string base = folder + "/" + name + " " + Stamp(when);
  for (int n = 1; n < 100; ++n) {
    std::string to = base + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".settings.txt";
    int err = MoveFileNoReplace(path, to);
    if (err == 0) return to;
    if (err != EEXIST) break;
  }
  return path;
}
