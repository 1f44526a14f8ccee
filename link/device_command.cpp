// DeviceCommand: the one exchange with a device's command interpreter.

#include <cstring>
#include <string>
#include <string_view>

#include "link/answer_parsing.h"
#include "link/link_log.h"
#include "link/solix_protocol.h"
#include "link/wire_format.h"
#include "serial/timing.h"

namespace {

// The pause after an attempt that heard nothing, before the next try.
constexpr uint32_t kSilencePauseMs = 50;

// A refusal is a line of its own: a value that merely contains "?", "ERROR" or "Unsupported"
// (a site name, a password) is an answer.
bool IsRefusal(std::string_view answer) {
  // Each line is trimmed of spaces and '>' at both ends before it is compared, so "\r\nERROR\r\n>"
  // is a refusal but "site?" is not.
  while (!answer.empty()) {
    size_t end = answer.find_first_of("\r\n");
    std::string_view line = answer.substr(0, end);
    answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '>')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '>')) line.remove_suffix(1);
    if (line == "ERROR" || line == "?" || line == "Unsupported" ||
        line.starts_with("Unsupported command") || line.starts_with("ERROR:")) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Tries the exchange up to link.tries times. Write, wait and read errors and an echoed command end
// the loop at once; silence and refusals are tried again. Returns the answer's byte count, or a
// negative code.
int32_t DeviceCommand(SOLIX_Protocol& link, const char* command, char terminator,
                      uint32_t timeoutMs, char* answerOut, uint32_t& capacity,
                      int32_t& elapsedMs) {
  const uint32_t start = MillisecondClock();
  const std::string_view cmd = command != nullptr ? std::string_view(command) : std::string_view();
  const bool traceSent = link.options.traceMode == 2 || link.options.traceMode == 3;
  const bool traceHeard = link.options.traceMode == 1 || link.options.traceMode == 3;
  char* answer = link.answer.data();
  // One byte is kept back for the NUL written after the answer.
  const uint32_t room = kSolixAnswerSize - 1;

  int32_t result = 1;
  uint32_t silent = 0;
  uint32_t attempts = 0;
  uint32_t count = 0;
  for (uint32_t attempt = 0; attempt < link.tries; ++attempt) {
    ++attempts;
    QSPurge(link.port, 1);
    answer[0] = '\0';
    count = 0;

    uint32_t written = 0;
    int32_t w = QSWrite(link.port, cmd.data(), static_cast<uint32_t>(cmd.size()), written);
    if (traceSent) DeviceTrace(link, command != nullptr ? command : "");
    if (w < 0) {
      LinkLog(link, kLogDetail, "DeviceCommand got unexpected response (%d) from QCommWrite", w);
      result = w;
      break;
    }
    int32_t r = QSWait(link.port, timeoutMs + link.options.extraWaitMs, terminator);
    if (r < 0) {
      LinkLog(link, kLogDetail, "DeviceCommand got unexpected response (%d) from QCommWait", r);
      result = r;
      break;
    }
    r = QSRead(link.port, answer, room, count);
    if (r < 0) {
      LinkLog(link, kLogDetail, "DeviceCommand got unexpected response (%d) from QCommRead", r);
      result = r;
      count = 0;
      break;
    }
    // NUL bytes are line noise, not text: an answer of nothing else is silence.
    count = DropNulBytes(answer, count < room ? count : room);
    if (count == 0) {
      ++silent;
      PumpedSleep(kSilencePauseMs);
      // -22 stands only provisionally: if every attempt is silent it becomes -21 after the loop,
      // and a later answer or refusal replaces it.
      result = -22;
      continue;
    }
    answer[count] = '\0';
    if (traceHeard) DeviceTrace(link, answer);
    const std::string_view heard(answer, count);
    // The command's own text inside the answer means it is being echoed; trying again would hear
    // the same, so the loop stops.
    if (!cmd.empty() && Contains(heard, cmd)) {
      LinkLog(link, kLogFailure,
              "DeviceCommand is hearing echoed commands -- device is broken? Relay active?");
      result = -32;
      break;
    }
    if (IsRefusal(heard)) {
      result = -34;
      // On the last try the refusal stays as the result, -34.
      continue;
    }
    result = 1;
    break;
  }
  elapsedMs = static_cast<int32_t>(MillisecondClock() - start);
  // -21 only when every attempt heard nothing; with a mix of silence and refusals, the result is
  // whatever the last attempt gave.
  if (attempts > 0 && silent == attempts) result = -21;

  if (result < 0) {
    if (answerOut != nullptr && capacity > 0) answerOut[0] = '\0';
    capacity = 0;
    return result;
  }
  if (answerOut != nullptr && capacity > 0) {
    // NULs were dropped, so strnlen equals count when the answer fits. Otherwise, for example, a
    // count of 40 with a capacity of 32 copies 31 bytes, sets capacity to 31 and logs 9 extra
    // bytes.
    size_t copied = strnlen(answer, capacity - 1);
    std::memcpy(answerOut, answer, copied);
    answerOut[copied] = '\0';
    capacity = static_cast<uint32_t>(copied);
    if (copied < count) {
      LinkLog(link, kLogDetail, "DeviceCommand got %d more bytes than expected (%s)",
              static_cast<int>(count - copied), MaskSecrets(cmd).c_str());
    }
  }
  // An answer that starts with "\r\r>" counts as empty (-31), although the copy above already
  // holds it.
  if (count >= 3 && answer[0] == '\r' && answer[1] == '\r' && answer[2] == '>') {
    LinkLog(link, kLogDetail, "DeviceCommand: device returned empty answer");
    return -31;
  }
  return static_cast<int32_t>(count);
}
