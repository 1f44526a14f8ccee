#include "cli/json_summary.h"

nlohmann::ordered_json DeviceSummary(int32_t result, std::optional<uint32_t> seconds,
                                     const std::vector<ShownMessage>& messages,
                                     const std::vector<std::string>& statuses) {
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  for (const ShownMessage& m : messages) {
    nlohmann::ordered_json answer = nullptr;
    if (m.answer) answer = *m.answer ? "ok" : "cancel";
    shown.push_back({{"title", m.title}, {"text", m.text}, {"answer", answer}});
  }
  return {{"result", result},
          {"seconds", seconds ? nlohmann::ordered_json(*seconds) : nlohmann::ordered_json(nullptr)},
          {"messages", shown},
          {"status", statuses}};
}

std::string JsonLine(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
