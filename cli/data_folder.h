#pragma once
// The data folder of an update (the log and the settings files), made before any device is
// touched.

#include <optional>
#include <string>

#include "cli/commands.h"

// --data-dir, or the window's folder; created with its parents. None (after saying why on
// stderr) when it can't be had: a usage error.
std::optional<std::string> UpdateDataFolder(const UpdateArgs& args);
