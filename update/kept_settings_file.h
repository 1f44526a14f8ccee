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

// A settings file waiting for its settings to go back to its unit.
struct PendingSettingsFile {
  std::string path;
  std::string serialNumber;  // its sn line ("" when it has none)
};

// The file at path when it is a settings file of a device of type; nullopt otherwise.
std::optional<PendingSettingsFile> ReadPendingSettingsFile(const std::string& path, DeviceType type);

// A settings file that an update running in this program has written or taken: while it is
// claimed, no other device's update finds it pending (several devices update at once). Claim
// returns false when the file is claimed already.
bool ClaimSettingsFile(const std::string& path);
void ReleaseSettingsFile(const std::string& path);

// The pending files in folder for a device of type: named after name (unit files, the older
// shared name, kept dated copies) and holding a type line of that type. Sorted by path.
std::vector<PendingSettingsFile> FindPendingSettingsFiles(const std::string& folder,
                                                          const std::string& name,
                                                          DeviceType type);

// "" when a file can be created in folder; else the system's reason ("Read-only file system").
std::string FolderNotWritableReason(const std::string& folder);
