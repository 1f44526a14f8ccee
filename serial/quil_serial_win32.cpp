// The port on Windows: \\.\COMn opened exclusively, a DCB and COMMTIMEOUTS that give the reads
// and writes their bounds.

#include <windows.h>

#include <cstring>

#include "serial/quil_serial_platform.h"
#include "serial/timing.h"

namespace {

constexpr size_t kPortNameMax = 64;
constexpr DWORD kQueueSize = 2048;

// Handles are 32-bit values on every Windows, so the record's int holds one.
HANDLE HandleOf(const QuilSerial& port) { return LongToHandle(port.portHandle); }
bool IsOpen(const QuilSerial& port) { return port.portHandle >= 0; }

int32_t SystemError(DWORD err) { return kQSErrSystemBase - static_cast<int32_t>(err); }

int32_t OpenError(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return kQSErrNotAvailable;
    case ERROR_ACCESS_DENIED:       // how Windows refuses a second open of a comm port
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:      // wine: a POSIX program holds the terminal exclusively
    case ERROR_BUSY:
      return kQSErrInUse;
    default:
      return SystemError(err);
  }
}

int ErrorNumber(DWORD err) { return static_cast<int>(err); }

}  // namespace

std::string QSDevicePath(const std::string& name) {
  if (name.rfind("\\\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

std::string QSPermissionMessage(const std::string& port) {
  // Windows refuses a comm port held by another program with "access denied": that is the
  // in-use message. This one is for a port the account may not open at all.
  return "Comm Port \"" + port + "\" can't be opened: permission denied.\n" +
         "Ask your administrator for access to it.";
}

int32_t QSOpen(QuilSerial& port, const char* name, uint32_t baud) {
  if (!QSStartOpen(port, name, kPortNameMax)) return kQSErrNotAvailable;
  const char* src = port.portName.c_str();

  const std::string path = QSDevicePath(port.portName);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    port.portHandle = kQSInvalidHandle;
    LogMessage(port.log, 1, src, "QSOpen failed to open comm port (error %d)", ErrorNumber(err));
    return OpenError(err);
  }
  port.portHandle = HandleToLong(h);

  if (!SetupComm(h, kQueueSize, kQueueSize)) {
    LogMessage(port.log, 40, src, "QSOpen failed to set buffer size on comm port (error %d)",
               ErrorNumber(GetLastError()));
  }

  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    DWORD err = GetLastError();
    LogMessage(port.log, 1, src, "QSOpen failed to retreive DCB on comm port (error %d)",
               ErrorNumber(err));
    return SystemError(err);
  }
  port.baudRate = baud == 0 ? 9600 : baud;
  dcb.BaudRate = port.baudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fAbortOnError = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.wReserved = 0;
  if (!SetCommState(h, &dcb)) {
    DWORD err = GetLastError();
    LogMessage(port.log, 1, src, "QSOpen failed to apply DCB on comm port (error %d)", ErrorNumber(err));
    return SystemError(err);
  }

  // A read returns what is queued, or the first bytes to arrive, or nothing after 100 ms of
  // silence; a write may take 10 ms per byte plus 100 ms.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutMultiplier = 10;
  timeouts.WriteTotalTimeoutConstant = 100;
  if (!SetCommTimeouts(h, &timeouts)) {
    DWORD err = GetLastError();
    LogMessage(port.log, 1, src, "QSOpen failed to set timeouts on comm port (error %d)",
               ErrorNumber(err));
    return SystemError(err);
  }

  // A port without modem lines (a pseudo-terminal under wine) refuses this: harmless.
  (void)EscapeCommFunction(h, SETDTR);
  DWORD lineErrors = 0;
  (void)ClearCommError(h, &lineErrors, nullptr);
  (void)PurgeComm(h, PURGE_RXCLEAR);

  return QSFinishOpen(port);
}

int32_t QSClose(QuilSerial& port) {
  if (port.portHandle < 0) return 0;
  HANDLE h = HandleOf(port);
  (void)EscapeCommFunction(h, CLRDTR);
  BOOL closed = CloseHandle(h);
  return QSFinishClose(port, closed ? 0 : ErrorNumber(GetLastError()));
}

int32_t QSPortRead(QuilSerial& port, char* dest, uint32_t room) {
  DWORD got = 0;
  if (!ReadFile(HandleOf(port), dest, room, &got, nullptr)) {
    DWORD err = GetLastError();
    return -static_cast<int32_t>(err != 0 ? err : ERROR_READ_FAULT);
  }
  return static_cast<int32_t>(got);
}

int QSPortWrite(QuilSerial& port, const char* data, uint32_t length, uint32_t& written) {
  // One call; the write timeouts bound it, and a write they cut short reports what went out.
  DWORD done = 0;
  if (!WriteFile(HandleOf(port), data, length, &done, nullptr)) return ErrorNumber(GetLastError());
  written = done;
  return 0;
}

int32_t QSPurge(QuilSerial& port, int flushInput) {
  if (flushInput == 1 && IsOpen(port)) (void)PurgeComm(HandleOf(port), PURGE_RXCLEAR);
  if (port.readBuffer != nullptr) port.readBuffer[0] = '\0';
  port.readCount = 0;
  return 0;
}

int32_t QSHostBaud(QuilSerial& port, uint32_t baud) {
  if (baud == port.baudRate) return 0;
  if (port.portName.empty()) return kQSErrNeverOpened;
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  DWORD err = ERROR_INVALID_HANDLE;
  if (IsOpen(port)) {
    (void)GetCommState(HandleOf(port), &dcb);
    dcb.BaudRate = baud;
    err = SetCommState(HandleOf(port), &dcb) ? 0 : GetLastError();
  }
  if (err != 0) {
    LogMessage(port.log, 1, port.portName.c_str(),
               "QSHostBaud failed to apply new baud rate \"%d\" (error %d)", static_cast<int>(baud),
               ErrorNumber(err));
    return SystemError(err);
  }
  port.baudRate = baud;
  return 1;
}
