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
int32_t CheckSettingsFile(const std::string& path, DeviceType type, std::string* sn = nullptr);

// True when the settings held in qp (a complete read of its unit) are the ones the file at path
// holds. Both sides go through the file format once, so only what the file can carry counts.
bool FileHoldsTheseSettings(const Quil_protocol& qp, const std::string& path);

// True when the unit (qp, a complete read) holds part of what the file at path holds and nothing
// else: every value that differs is empty on the unit. That is what a restore cut short leaves
// (the serial number back, the rest not yet), so the file is the better copy.
bool FileCompletesTheseSettings(const Quil_protocol& qp, const std::string& path);
