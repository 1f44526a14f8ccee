#pragma once
// The --json summary of one device's update: {"result", "seconds", "messages", "status"}.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_ui.h"

// seconds: of a successful update only (null otherwise).
nlohmann::ordered_json DeviceSummary(int32_t result, std::optional<uint32_t> seconds,
                                     const std::vector<ShownMessage>& messages,
                                     const std::vector<std::string>& statuses);

// On one line; text that is not valid UTF-8 is replaced, never thrown over.
std::string JsonLine(const nlohmann::ordered_json& j);
