#pragma once
// What an update must know of a settings file before the device changes: whether it can be used
// at all, whose it is, and whether it holds what a unit holds now.

#include <cstdint>
#include <string>

#include "bsl/device_types.h"
#include "protocol/quil_protocol.h"
#include "protocol/settings_file.h"

// A file that is cut, edited or damaged.
inline constexpr int32_t kSettingsFileDamaged = kSettingsFileIncomplete;

// 1 a complete settings file of type (*sn its serial number, "" when it has none); -30 another
// type's; -102 missing; -105 not readable; kSettingsFileDamaged; or SettingsFileErrorCode(errno).
// *flashed: whether the file may be that of a unit already running its new firmware
// (CheckInfoFile's).
int32_t CheckSettingsFile(const std::string& path, DeviceType type, std::string* sn = nullptr,
                          bool* flashed = nullptr);

// How the settings held in qp (a complete read of its unit) stand against the file at path.
// Both sides go through the file format once, so only what the file can carry counts.
enum class FileAgainstUnit {
  Same,       // the file holds exactly the unit's settings
  Completes,  // the unit holds a part of the file and nothing else: every value that differs is
              // as an erase leaves it (an empty text, a number 0), as a restore cut short leaves
              // it (the file is the better copy)
  Differs,    // other values, or a file that can't be read
};
FileAgainstUnit CompareWithFile(const Quil_protocol& qp, const std::string& path);
