/*
 * Turns one DeviceOutcome into the per-device --json object and into an exit status. JsonLine
 * prints any JSON value on a single line.
 */
#include "cli/json_summary.h"

nlohmann::ordered_json DeviceSummary(const DeviceOutcome& outcome,
                                     const std::vector<ShownMessage>& messages,
                                     const std::vector<std::string>& statuses) {
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  for (const ShownMessage& m : messages) {
    nlohmann::ordered_json answer = nullptr;
    // An unanswered message gets null, and an answered one gets "ok" or "cancel".
    if (m.answer) answer = *m.answer ? "ok" : "cancel";
    shown.push_back({{"title", m.title}, {"text", m.text}, {"answer", answer}});
  }
  nlohmann::ordered_json j = {
      {"result", outcome.result},
      {"seconds", outcome.seconds ? nlohmann::ordered_json(*outcome.seconds) : nlohmann::ordered_json(nullptr)}};
  if (outcome.settingsRestored) j["settingsRestored"] = *outcome.settingsRestored;
  if (!outcome.settingsFile.empty()) j["settingsFile"] = outcome.settingsFile;
  j["messages"] = shown;
  j["status"] = statuses;
  return j;
}

int ExitStatusOf(const DeviceOutcome& outcome) {
  if (outcome.result != 1) return 1;
  // Only a recorded false gives 3; an empty optional, for a device without settings, gives 0.
  return outcome.settingsRestored == false ? 3 : 0;
}

std::string JsonLine(const nlohmann::ordered_json& j) {
  // An indent of -1 keeps it on one line, and ensure_ascii false leaves UTF-8 text as it is.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
