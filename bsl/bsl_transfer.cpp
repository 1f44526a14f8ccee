// Erasing and programming through an open bootloader session.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "bsl/quil_bsl_host.h"
#include "serial/timing.h"

namespace {

// kSource tags every log line written here; kAddressDigits is how far the firmware loop skips past
// an '@', so five digits must follow it in the text even for four-digit devices, which then use
// only the last four.
constexpr const char* kSource = "QuilBSL";
constexpr uint32_t kVectorSettleMs = 50;
constexpr uint32_t kAddressDigits = 5;  // digits after each "@" of the image text

// Addresses from kBSLProtectedStart to kBSLProtectedEnd, both ends included; the flash erase
// refuses to start there and steps over it.
bool InProtectedArea(uint32_t a) { return a >= kBSLProtectedStart && a <= kBSLProtectedEnd; }

// Unsigned subtraction keeps the result right across one wrap of the millisecond clock; the
// quotient is truncated to whole seconds.
int32_t ElapsedSeconds(uint32_t start) {
  return static_cast<int32_t>((MillisecondClock() - start) / 1000);
}

// One command with numbers, up to retries attempts, 175 ms apart.
int32_t SendNumbersWithRetries(QuilBSLHost& host, char command, const uint32_t* numbers,
                               uint32_t count, char endChar, bool wide) {
  // Stays kBSLNoAttempt when host.retries is zero; otherwise the first positive answer ends the
  // loop, and after the last attempt its result, zero or negative, is returned. No pause follows
  // the final attempt.
  int32_t r = kBSLNoAttempt;
  for (uint32_t attempt = 1; attempt <= host.retries; ++attempt) {
    BSLAnswer answer{};
    r = BSLCommand(host, command, numbers, count, endChar, &answer, nullptr, wide);
    if (r > 0) return r;
    if (attempt < host.retries) PumpedSleep(kBSLRetryPauseMs);
  }
  return r;
}

// Returns false only when progress is shown, a callback is set and it asks to stop; with no
// callback or with progress hidden the caller always continues. The callers pass phase 1 while
// working and phase 2 at the end.
bool Report(QuilBSLHost& host, uint32_t total, uint32_t done, int phase, char kind) {
  if (!host.showProgress || !host.progress) return true;
  return host.progress(total, done, phase, kind);
}

// The session's image, or the host's own outside a session (the commands then refuse).
std::shared_ptr<const BSLImageSnapshot> ImageToSend(const QuilBSLHost& host) {
  // Outside a session a fresh snapshot copies the host's text, cut to imageLength but never past
  // the text's real size, together with its vectors.
  if (host.sessionImage) return host.sessionImage;
  const size_t length = std::min<size_t>(host.imageLength, host.imageText.size());
  return std::make_shared<const BSLImageSnapshot>(
      BSLImageSnapshot{host.imageText.substr(0, length), host.vectors});
}

// Reads hexadecimal digits of either case; any other character, or no digits at all, gives false.
// The address is built as it goes, so it holds a partial value after a failure.
bool ParseAddress(std::string_view digits, uint32_t& address) {
  address = 0;
  for (char c : digits) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) return false;
    address = address * 16 + static_cast<uint32_t>(v);
  }
  return !digits.empty();
}

// Sends one block of image text to the current address; a refused block is sent again after
// the address, so that the device starts the block where it belongs.
int32_t SendBlock(QuilBSLHost& host, uint32_t address, uint32_t length, bool wide) {
  // The data is whatever BSLSendFirmware left in host.dataBuffer, so the buffer must stay
  // untouched until this returns. A failed readdressing ends the retries at once with its own
  // error.
  int32_t r = kBSLNoAttempt;
  for (uint32_t attempt = 1; attempt <= host.retries; ++attempt) {
    BSLAnswer answer{};
    r = BSLCommand(host, 'W', host.dataBuffer.data(), length, '\r', &answer, nullptr);
    if (r > 0) return r;
    if (attempt < host.retries) {
      PumpedSleep(kBSLRetryPauseMs);
      const int32_t a = BSLSendAddress(host, address, wide);
      if (a < 0) return a;
    }
  }
  return r;
}

}  // namespace

// Erases count INFO segments one by one, each segmentSize above the last, and stops at the first
// negative result. A result of zero does not stop it, and count zero sends nothing yet reports
// success.
int32_t BSLEraseINFO(QuilBSLHost& host, uint32_t start, uint32_t count, uint32_t segmentSize,
                     bool wide) {
  const uint32_t begin = MillisecondClock();
  int32_t r = 1;
  uint32_t address = start;
  for (uint32_t i = 0; i < count; ++i, address += segmentSize) {
    r = SendNumbersWithRetries(host, 'X', &address, 1, '\r', wide);
    if (r < 0) break;
  }
  const long ms = static_cast<long>(MillisecondClock() - begin);
  if (r < 0) {
    LogMessage(host.port.log, 1, kSource, "BSLEraseINFO failed with error %d (%ld ms)", r, ms);
    return r;
  }
  LogMessage(host.port.log, 10, kSource, "BSLEraseINFO successful: %d segments @ %X (%ld ms)",
             static_cast<int>(count), start, ms);
  return 1;
}

// A start inside the protected area is refused before any command is sent or any time is measured.
int32_t BSLEraseFlash(QuilBSLHost& host, uint32_t start, uint32_t end, bool wide) {
  if (InProtectedArea(start)) {
    LogMessage(host.port.log, 1, kSource, "BSLEraseFlash failed with error %d (%ld s)",
               kBSLInvalidArgument, 0L);
    return kBSLInvalidArgument;
  }
  const uint32_t begin = MillisecondClock();
  // segments serves only the progress report; with end not above start it is zero, the loop never
  // runs and success is reported.
  const uint32_t segments = end > start ? (end - start) / kBSLFlashSegment : 0;
  int32_t r = 1;
  uint32_t index = 0;
  for (uint32_t a = start; a < end; ++index) {
    // Progress is offered before every tenth segment, counting from the first, so a cancel takes
    // effect only at those points and returns kBSLCancelled.
    if (index % 10 == 0 && !Report(host, segments, (a - start) / kBSLFlashSegment, 1, 'X')) {
      r = kBSLCancelled;
      break;
    }
    r = SendNumbersWithRetries(host, 'X', &a, 1, '\r', wide);
    if (r < 0) break;
    const uint32_t next = a + kBSLFlashSegment;
    // Unsigned addition wrapped, so no higher segment exists and the loop ends with the last
    // result kept.
    if (next < a) break;  // the address space ends here
    // A next segment inside the protected area is skipped by jumping just past its end; only the
    // address of the next segment is tested against the area.
    a = InProtectedArea(next) ? kBSLProtectedEnd + 1 : next;
  }
  if (r >= 0) Report(host, segments, segments, 2, 'X');
  const long seconds = ElapsedSeconds(begin);
  if (r < 0) {
    LogMessage(host.port.log, 1, kSource, "BSLEraseFlash failed with error %d (%ld s)", r, seconds);
    return r;
  }
  LogMessage(host.port.log, 10, kSource, "BSLEraseFlash successful: segment %X to %X (%ld s)",
             start, end, seconds);
  return 1;
}

// Formats the address as four or five upper-case hex digits, the width set by wide, and sends it
// with '@'. An address wider than those digits is refused with kBSLInvalidArgument without
// sending. On success this returns the device's positive result itself rather than 1.
int32_t BSLSendAddress(QuilBSLHost& host, uint32_t address, bool wide) {
  int32_t r = kBSLInvalidArgument;
  if (address <= (wide ? 0xFFFFFu : 0xFFFFu)) {
    char text[8];
    std::snprintf(text, sizeof text, wide ? "%05X" : "%04X", address);
    const uint32_t length = wide ? 5 : 4;
    r = kBSLNoAttempt;
    for (uint32_t attempt = 1; attempt <= host.retries; ++attempt) {
      BSLAnswer answer{};
      r = BSLCommand(host, '@', text, length, '\r', &answer, nullptr);
      if (r > 0) break;
      if (attempt < host.retries) PumpedSleep(kBSLRetryPauseMs);
    }
  }
  if (r < 0) {
    LogMessage(host.port.log, 1, kSource, "BSLSendAddress (%05X) failed with error %d", address, r);
    return r;
  }
  LogMessage(host.port.log, 10, kSource, "BSLSendAddress (%05X) successful", address);
  return r;
}

// Walks the image text once: each '@' flushes the pending block and then sets a new address; other
// characters fill host.dataBuffer, which is sent whenever it holds kBSLBlockChars characters and
// once more at the end.
int32_t BSLSendFirmware(QuilBSLHost& host, bool wide) {
  // The transfer holds its own reference: a file loaded meanwhile cannot change what is sent.
  const std::shared_ptr<const BSLImageSnapshot> image = ImageToSend(host);
  const std::string_view text = image->imageText;
  if (text.empty()) return kBSLMissingArgument;
  // A first character other than '@' would send data before any address is set.
  if (text.front() != '@') return kBSLInvalidArgument;

  const uint32_t begin = MillisecondClock();
  // Progress counts characters of text, not bytes written.
  const uint32_t total = static_cast<uint32_t>(text.size());
  uint32_t address = 0;
  uint32_t block = 0;
  int32_t r = 1;
  for (size_t pos = 0; pos < text.size() && r >= 0; ++pos) {
    // The check runs only when pos is a multiple of kBSLBlockChars; positions skipped after an
    // address are never checked.
    if (pos % kBSLBlockChars == 0 && !Report(host, total, static_cast<uint32_t>(pos), 1, 'W')) {
      r = kBSLCancelled;
      break;
    }
    const char c = text[pos];
    if (c == '@') {
      if (block > 0) {
        r = SendBlock(host, address, block, wide);
        if (r < 0) break;
      }
      // Four-digit devices take the last four digits; a section above 0xFFFF would land at
      // the bottom of their memory, so it is refused instead.
      if (pos + kAddressDigits >= text.size() ||
          !ParseAddress(text.substr(pos + 1 + (wide ? 0 : 1), wide ? 5 : 4), address) ||
          (!wide && text[pos + 1] != '0')) {
        // Fewer than five characters after the '@', a non-hex digit, or on a four-digit device a
        // first digit other than zero end the transfer here. Example: "@01100" gives address
        // 0x1100 either way; wide reads "01100", narrow checks the '0' and reads "1100".
        r = kBSLInvalidArgument;
        break;
      }
      // A failed address leaves r negative, which the loop condition catches before the next
      // character.
      r = BSLSendAddress(host, address, wide);
      // Together with the loop's ++pos this moves past the '@' and its five digits.
      pos += kAddressDigits;
      block = 0;
      continue;
    }
    host.dataBuffer[block++] = c;
    if (block == kBSLBlockChars) {
      r = SendBlock(host, address, block, wide);
      // Each address holds two characters of text, so the next block starts half a block's
      // characters higher. A failed send leaves r negative and the loop condition ends the walk.
      address += kBSLBlockChars / 2;
      block = 0;
    }
  }
  // The last partial block goes to the address where its section reached.
  if (r >= 0 && block > 0) r = SendBlock(host, address, block, wide);
  if (r >= 0) Report(host, total, total, 2, 'W');

  const int32_t seconds = ElapsedSeconds(begin);
  if (r < 0) {
    LogMessage(host.port.log, 1, kSource, "BSLSendFirmware failed with error %d (%d s)", r, seconds);
    return r;
  }
  LogMessage(host.port.log, 10, kSource, "BSLSendFirmware successful (%d s)", seconds);
  return 1;
}

int32_t BSLSendVectors(QuilBSLHost& host) {
  const std::shared_ptr<const BSLImageSnapshot> image = ImageToSend(host);
  // A fixed settle pause comes before the vector command.
  PumpingSleep(kVectorSettleMs);
  // Sends all kBSLVectorCount vectors in one command ended by '+', always with four-digit
  // addressing, from the same snapshot the firmware would use.
  const int32_t r =
      SendNumbersWithRetries(host, 'V', image->vectors.data(), kBSLVectorCount, '+', false);
  if (r < 0) {
    LogMessage(host.port.log, 1, kSource, "BSLSendVectors failed with error %d", r);
    return r;
  }
  LogMessage(host.port.log, 10, kSource, "BSLSendVectors successful");
  return 1;
}
