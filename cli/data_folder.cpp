#include "cli/data_folder.h"

#include <cstdio>
#include <filesystem>

#include "update/kept_settings_file.h"
#include "update/updater_state.h"

std::optional<std::string> UpdateDataFolder(const UpdateArgs& args) {
  const std::string folder = args.dataDir.empty() ? DefaultDataFolder() : args.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    // Without it there is no log and no settings file: don't touch the device.
    std::fprintf(stderr, "The data folder \"%s\" can't be created.\n", folder.c_str());
    return std::nullopt;
  }
  // The settings file is the only copy of the settings once the flash is erased.
  if (std::string reason = FolderNotWritableReason(folder); !reason.empty()) {
    std::fprintf(stderr, "The data folder \"%s\" is not writable: %s.\n", folder.c_str(),
                 reason.c_str());
    return std::nullopt;
  }
  return folder;
}
