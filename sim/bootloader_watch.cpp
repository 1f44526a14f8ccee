/*
 * Checks the host's side of the bootloader protocol. The bootloader calls OnAttach, OnBytes for
 * each byte, OnLine before answering and OnAnswer after, and the flags OnAnswer sets describe the
 * previous command for the next OnLine. Each broken rule is reported through link.Violation, and
 * the command is still handled as usual.
 */
#include "sim/bootloader_watch.h"

namespace {

constexpr uint64_t kRetryPauseMs = 175;
constexpr uint64_t kVectorPauseMs = 50;
constexpr uint64_t kRoundingMs = 1;  // the clocks count whole milliseconds

bool Sooner(uint64_t atMs, uint64_t fromMs, uint64_t pauseMs) {
  // This allows one millisecond of slack: with a 175 ms pause after an answer at 1000, a line at
  // 1174 passes and one at 1173 is flagged.
  return atMs + kRoundingMs < fromMs + pauseMs;
}

std::string Ms(uint64_t ms) { return std::to_string(ms) + " ms"; }

// The start of a line, for a message.
std::string Shown(std::string_view line) {
  constexpr size_t kShown = 16;
  return "\"" + std::string(line.substr(0, kShown)) + (line.size() > kShown ? "...\"" : "\"");
}

}  // namespace

void BootloaderWatch::OnAttach() {
  addressSent_ = afterBlock_ = afterVectorsRefused_ = afterRefusal_ = false;
  busyUntilMs_ = 0;
}

void BootloaderWatch::OnBytes(SimLink& link) {
  // busyUntilMs_ is cleared after the first byte, so one busy period yields at most one violation.
  if (busyUntilMs_ == 0) return;
  const uint64_t now = link.NowMs();
  if (now < busyUntilMs_)
    link.Violation("no bytes while the device erases or programs (its answer comes " +
                   Ms(busyUntilMs_ - now) + " later)");
  busyUntilMs_ = 0;
}

void BootloaderWatch::OnLine(char command, FrameStatus status, std::string_view line,
                             SimLink& link) {
  const uint64_t now = link.NowMs();
  const uint64_t last = link.LastSentMs();
  if (afterRefusal_ && Sooner(now, last, kRetryPauseMs))
    link.Violation("a pause of " + Ms(kRetryPauseMs) + " after a refusal before the next command; " +
                   Shown(line) + " came " + Ms(now - last) + " after it");
  if (status == FrameStatus::BadChecksum)
    link.Violation("a frame with the sum of its characters modulo 0xFFFF as its checksum: " +
                   Shown(line));
  if (status != FrameStatus::Ok) return;
  if (command == 'W' && !addressSent_)
    link.Violation("the address (\"@\") before a data block: " + Shown(line));
  if (command == 'V') {
    if (Sooner(now, last, kVectorPauseMs))
      link.Violation("a pause of " + Ms(kVectorPauseMs) + " before the vectors; they came " +
                     Ms(now - last) + " after the last answer");
    // Vectors are accepted directly after a data block, or as a retry after refused vectors.
    if (!afterBlock_ && !afterVectorsRefused_)
      link.Violation("the vectors after the last data block, not before it");
  }
}

void BootloaderWatch::OnAnswer(char command, std::string_view answer, uint32_t busyMs,
                               SimLink& link) {
  const bool refused = !answer.empty() && answer[0] == '-';
  afterRefusal_ = refused;
  if (command == '@') addressSent_ = !refused;
  // After an erase or a refused block, the next block needs a fresh "@".
  if ((command == 'W' && refused) || command == 'X') addressSent_ = false;
  afterBlock_ = command == 'W' && !refused;
  afterVectorsRefused_ = command == 'V' && refused;
  // A busy time of 0 leaves nothing to watch for the next bytes.
  busyUntilMs_ = busyMs ? link.NowMs() + busyMs : 0;
}
