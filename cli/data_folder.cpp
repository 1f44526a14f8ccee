#include "cli/data_folder.h"

#include <cerrno>
#include <filesystem>

#include "protocol/settings_file.h"
#include "update/kept_settings_file.h"
#include "update/updater_state.h"

std::optional<std::string> UpdateDataFolder(const UpdateArgs& args, UpdateText* failure,
                                            int32_t* code) {
  const std::string folder = args.dataDir.empty() ? DefaultDataFolder() : args.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    // Without it there is no log and no settings file: don't touch the device.
    const int err = ec ? ec.value() : ENOTDIR;
    *failure = DataFolderErrorText(folder, err, false);
    *code = SettingsFileErrorCode(err);
    return std::nullopt;
  }
  // The settings file is the only copy of the settings once the flash is erased.
  if (const int err = FolderNotWritableErrno(folder); err != 0) {
    *failure = DataFolderErrorText(folder, err, true);
    *code = SettingsFileErrorCode(err);
    return std::nullopt;
  }
  return folder;
}
