// The data folder on Windows: the user's application-data folder + \Quillon\QuilBSL.

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "update/updater_state.h"

namespace fs = std::filesystem;

namespace {

// The folder of the running program, with a trailing backslash; ".\" when it cannot be found.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return ".\\";
  std::string exe(path, n);
  size_t slash = exe.find_last_of("\\/");
  return slash == std::string::npos ? ".\\" : exe.substr(0, slash + 1);
}

}  // namespace

std::string DefaultDataFolder() {
  char base[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base) == S_OK && base[0]) {
    std::string folder = std::string(base) + "\\Quillon\\QuilBSL";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder, ec)) return folder;
  }
  return ProgramFolder();
}
