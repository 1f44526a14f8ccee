#pragma once
// A settings file whose restore failed holds the only copy of the device's settings. It is
// moved to a name of its own, which the next update's save cannot overwrite.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bsl/device_types.h"

// folder + "/" + name + " YYYY-MM-DD HH-MM-SS.settings.txt" for local time `when`.
std::string DatedSettingsFileName(const std::string& folder, const std::string& name,
                                  std::time_t when);

// Moves the file at path to its dated name (" (2)", " (3)", ... added when that is taken;
// never replaces an existing file). Returns the new path; the old path when the file could not
// be moved; "" when there is no file at path.
std::string KeepSettingsFile(const std::string& path, const std::string& folder,
                             const std::string& name, std::time_t when);

// The file of one unit: folder + "/" + name + " " + sn + ".settings.txt" (characters of sn
// that a file name can't hold become "_"); folder + "/" + name + ".settings.txt" without a
// serial number, the name older versions gave every unit.
std::string UnitSettingsFileName(const std::string& folder, const std::string& name,
                                 const std::string& sn);

// The name a unit's settings are saved under: UnitSettingsFileName, or, when a file of that name
// holds another unit's settings (two serial numbers that give one name: "Q 100" and "Q_100"),
// the same with " (2)", " (3)", ... before ".settings.txt": the first name that is free or
// holds this unit's own file. Without a serial number every file is another unit's. "" when
// a file of a candidate name can't be read (whose it is can't be known); *unreadable names it.
std::string FreeUnitSettingsFileName(const std::string& folder, const std::string& name,
                                     DeviceType type, const std::string& sn,
                                     std::string* unreadable = nullptr);

// A settings file waiting for its settings to go back to its unit.
struct PendingSettingsFile {
  std::string path;
  std::string serialNumber;  // its sn line ("" when it has none)
  int32_t check = 1;         // CheckSettingsFile: 1 usable; otherwise why it can't be used
  bool flashed = true;       // its unit may run its new firmware already (CheckSettingsFile)
};

// The file at path when it is a settings file of a device of type; nullopt otherwise.
std::optional<PendingSettingsFile> ReadPendingSettingsFile(const std::string& path, DeviceType type);

// The waiting files in folder for a device of type: named after name (unit files, the older
// shared name, kept dated copies) and holding a type line of that type, or that can't be read
// at all (check tells why). Sorted by path. Whether another updater uses one is the claim's
// business (update/settings_file_lock.h).
std::vector<PendingSettingsFile> FindPendingSettingsFiles(const std::string& folder,
                                                          const std::string& name,
                                                          DeviceType type);

// A settings file the user has declined (a unit kept its present values instead): moved to
// path + ".declined" (" (2)", ... when taken), where no update finds it waiting. The new path,
// or "" when it could not be moved.
std::string DeclineSettingsFile(const std::string& path);

// "" when a file can be created in folder; else the system's reason ("Read-only file system").
std::string FolderNotWritableReason(const std::string& folder);
// The same as an errno: 0 when writable.
int FolderNotWritableErrno(const std::string& folder);
