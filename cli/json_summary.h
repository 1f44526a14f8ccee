#pragma once
// The --json summary of one device's update: {"result", "seconds", "settingsRestored",
// "settingsFile", "messages", "status"}; settingsRestored only for a device with settings that
// was updated, settingsFile when a waiting file was given to a unit that can't say who it is, or
// when an update that failed once the device began to change left the unit's settings in it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_ui.h"

struct DeviceOutcome {
  int32_t result = 0;
  std::optional<uint32_t> seconds;        // of a successful update only (null otherwise)
  std::optional<bool> settingsRestored;
  std::string settingsFile;
};

nlohmann::ordered_json DeviceSummary(const DeviceOutcome& outcome,
                                     const std::vector<ShownMessage>& messages,
                                     const std::vector<std::string>& statuses);

// The exit status of one device's outcome: 0 updated with every setting back, 3 updated but
// not all settings came back, 1 not updated.
int ExitStatusOf(const DeviceOutcome& outcome);

// On one line; text that is not valid UTF-8 is replaced, never thrown over.
std::string JsonLine(const nlohmann::ordered_json& j);
