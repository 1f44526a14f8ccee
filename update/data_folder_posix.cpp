// The data folder on POSIX: $XDG_DATA_HOME (or ~/.local/share) + /Quillon/QuilBSL.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "update/updater_state.h"

namespace fs = std::filesystem;

namespace {

// The folder of the running program, with a trailing slash; "./" when it cannot be found.
std::string ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "./";
  return exe.parent_path().string() + "/";
}

}  // namespace

std::string DefaultDataFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  }
  if (!base.empty()) {
    std::string folder = base + "/Quillon/QuilBSL";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec)) return folder;
  }
  return ProgramFolder();
}
