// What the port's operations share on every platform: the record's opening and closing steps,
// the read-ahead buffer, handing out what a wait collected, and waiting for a character. Reads go
// through the platform's QSPortRead.

#include <algorithm>
#include <cstring>

#include "serial/quil_serial_platform.h"
#include "serial/timing.h"

namespace {

constexpr const char* kModule = kQSModule;

// A handle of 0 or above means open; kQSClosed (-1) and kQSInvalidHandle (-2) both count as closed
// here.
bool IsOpen(const QuilSerial& port) { return port.portHandle >= 0; }

}  // namespace

QuilSerial::~QuilSerial() {
  // The pointer is saved so that QSClose runs with no log, and so writes no line, while the record
  // still has its log afterwards.
  QuilLog* keep = log;
  log = nullptr;  // the log may be gone before the port
  QSClose(*this);
  log = keep;
}

bool QSStartOpen(QuilSerial& port, const char* name, size_t nameMax) {
  // Reopening a record that is still open first closes it and pauses 100 ms, with events pumped,
  // before the new name is taken.
  if (port.portHandle >= 0) {
    LogMessage(port.log, 40, kModule, "QSOpen found port \"%d\" already open", port.portHandle);
    QSClose(port);
    PumpedSleep(100);
  }
  port.portName.assign(name ? name : "");
  // Over-long names are cut rather than refused: PATH_MAX characters on POSIX, 64 on Windows.
  if (port.portName.size() > nameMax) port.portName.resize(nameMax);
  if (!port.portName.empty()) return true;
  // A null or empty name ends here without any system call: the handle becomes invalid, error 2 is
  // logged, and QSOpen returns -2.
  port.portHandle = kQSInvalidHandle;
  LogMessage(port.log, 1, "", "QSOpen failed to open comm port (error %d)", kQSNoSuchPortError);
  return false;
}

int32_t QSFinishClose(QuilSerial& port, int err) {
  port.portHandle = kQSClosed;
  // Only a buffer this port allocated is freed; a buffer the caller supplied stays with its owner
  // and its pointer is kept.
  if (port.ownsReadBuffer && port.readBuffer != nullptr) {
    port.ownedBuffer.reset();
    port.readBuffer = nullptr;
    port.ownsReadBuffer = false;
  }
  if (err != 0) {
    LogMessage(port.log, 1, port.portName.c_str(), "QSClose failed to close comm port (error %d)", err);
    // The close's system error is folded into the negative range, e.g. err 5 gives -2005.
    return kQSErrSystemBase - err;
  }
  LogMessage(port.log, 30, port.portName.c_str(), "QSClose closed comm port");
  return 1;
}

int32_t QSFinishOpen(QuilSerial& port) {
  if (port.readBuffer == nullptr) {
    port.ownedBuffer = std::make_unique<char[]>(kQSBufferSize);
    port.readBuffer = port.ownedBuffer.get();
    port.ownsReadBuffer = true;
  } else if (port.readBuffer != port.ownedBuffer.get()) {
    port.ownsReadBuffer = false;
  }
  // The whole buffer is zeroed so that text from an earlier session can never be handed out.
  std::memset(port.readBuffer, 0, kQSBufferSize);
  port.readCount = 0;
  port.waitHit = false;
  LogMessage(port.log, 30, port.portName.c_str(),
             "QSOpen successfully opened and configured comm port at %d baud",
             static_cast<int>(port.baudRate));
  return 1;
}

int32_t QSWrite(QuilSerial& port, const void* data, uint32_t length, uint32_t& written) {
  written = 0;
  if (!IsOpen(port)) {
    LogMessage(port.log, 1, kModule, "QSWrite tried to write to a closed port");
    return kQSErrClosed;
  }
  const char* src = port.portName.c_str();
  // On failure, written still holds whatever bytes went out before the error.
  if (int err = QSPortWrite(port, static_cast<const char*>(data), length, written); err != 0) {
    LogMessage(port.log, 1, src, "QSWrite WriteFile failed (error %d)", err);
    return kQSErrClosed;
  }
  LogMessage(port.log, 40, src, "QSWrite wrote %d bytes", static_cast<int>(written));
  return static_cast<int32_t>(written);
}

int32_t QSRead(QuilSerial& port, char* dest, uint32_t capacity, uint32_t& count) {
  count = 0;
  if (port.readBuffer == nullptr) return kQSErrNoBuffer;
  const char* src = port.portName.c_str();
  // The count is capped at kQSBufferSize - 1, the most QSWait can collect while keeping room for
  // its terminator.
  size_t buffered = std::min<size_t>(port.readCount, kQSBufferSize - 1);
  if (buffered > 0) {
    size_t take = buffered;
    // When capacity is too small, the rest is dropped, because the buffer is emptied below, and no
    // port read follows. For example, 300 buffered bytes with capacity 100 copies 100 and returns
    // 100.
    if (take > capacity) {
      take = capacity;
      port.waitHit = true;
    }
    if (take > 0 && dest != nullptr) std::memcpy(dest, port.readBuffer, take);
    count = static_cast<uint32_t>(take);
    port.readBuffer[0] = '\0';
    port.readCount = 0;
    LogMessage(port.log, 40, src, "QSRead read %d bytes from gReadBuffer", static_cast<int>(count));
  }
  // After QSWait finds its character, this read returns only what the wait collected and leaves
  // later bytes in the driver for the next call.
  if (port.waitHit) {
    port.waitHit = false;
    return static_cast<int32_t>(count);
  }
  if (!IsOpen(port)) {
    LogMessage(port.log, 1, kModule, "QSRead tried to read from a closed port");
    return kQSErrClosed;
  }
  if (dest == nullptr || capacity <= count) return static_cast<int32_t>(count);
  ProcessPendingMessagesIfDue();  // a short sleep and this read must not stall the window
  // New bytes go after the buffered ones: with 10 buffered and capacity 64, at most 54 more are
  // read.
  int32_t n = QSPortRead(port, dest + count, capacity - count);
  if (n < 0) {
    LogMessage(port.log, 1, src, "QSRead ReadFile failed (error %d)", static_cast<int>(-n));
    return kQSErrClosed;
  }
  count += static_cast<uint32_t>(n);
  LogMessage(port.log, 40, src, "QSRead read %d btyes", static_cast<int>(count));
  return static_cast<int32_t>(count);
}

int32_t QSWait(QuilSerial& port, uint32_t timeoutMs, char ch) {
  if (!IsOpen(port)) {
    LogMessage(port.log, 1, kModule, "QSWait tried to operate on a closed port");
    return kQSErrClosed;
  }
  if (port.readBuffer == nullptr) return kQSErrNoBuffer;
  const char* src = port.portName.c_str();
  // Elapsed time is an unsigned difference, so it stays right even if the millisecond clock wraps.
  uint32_t start = MillisecondClock();
  size_t fill = 0;
  // One byte is held back for the terminator written after each chunk.
  size_t room = kQSBufferSize - 1;
  // Each wait starts from the buffer's start, discarding text that was not handed out.
  port.readBuffer[0] = '\0';
  port.readCount = 0;
  uint32_t emptyReads = 0;
  for (;;) {
    // Between reads the window processes its events, so that a run of short exchanges (an erase
    // walk, a firmware upload) never stalls it. Nothing is waited for: no timing changes.
    ProcessPendingMessagesIfDue();
    int32_t n = QSPortRead(port, port.readBuffer + fill, room);
    if (n < 0) {
      LogMessage(port.log, 1, src, "QSWait ReadFile failed (error %d)", static_cast<int>(-n));
      return kQSErrClosed;
    }
    uint32_t elapsed = MillisecondClock() - start;
    if (n > 0) {
      fill += static_cast<size_t>(n);
      room -= static_cast<size_t>(n);
      port.readBuffer[fill] = '\0';
      port.readCount = static_cast<uint32_t>(fill);
      // memchr scans all fill bytes, so a NUL inside the answer does not hide a later awaited
      // character.
      if (std::memchr(port.readBuffer, ch, fill) != nullptr) {
        port.waitHit = true;
        LogMessage(port.log, 40, src, "QSWait found '%c' in %d ms", ch, static_cast<int>(elapsed));
        return static_cast<unsigned char>(ch);
      }
      // A device that keeps sending without the awaited character is still bound by the timeout.
      if (room == 0 || elapsed > timeoutMs) {
        // Full, or out of time, without the awaited character: report as a timeout would.
        LogMessage(port.log, 40, src, "QSWait read %d bytes, but never found '%c' in %d ms",
                   static_cast<int>(fill), ch, static_cast<int>(elapsed));
        return 0;
      }
      continue;
    }
    if (elapsed > timeoutMs) {
      LogMessage(port.log, 40, src, "QSWait read %d bytes, but never found '%c' in %d ms",
                 static_cast<int>(fill), ch, static_cast<int>(elapsed));
      return 0;
    }
    ++emptyReads;
    // From the sixth empty read on, a wait longer than 400 ms sleeps 200 ms after each further
    // empty read. Short waits keep polling at the 100 ms read pace.
    if (emptyReads >= 6 && timeoutMs > 400) PumpedSleep(200);
  }
}
