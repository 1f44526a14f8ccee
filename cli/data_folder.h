#pragma once
// The data folder of an update (the log and the settings files), made before any device is
// touched.

#include <optional>
#include <string>

#include "cli/commands.h"
#include "update/update_texts.h"

// --data-dir, or the window's folder; created with its parents. None when it can't be had or
// written into: *failure says why, and *code is the settings file error of the reason.
std::optional<std::string> UpdateDataFolder(const UpdateArgs& args, UpdateText* failure,
                                            int32_t* code);
