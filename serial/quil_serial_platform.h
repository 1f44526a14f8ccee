#pragma once
// Between the port's common operations (port_record.cpp) and the platform's file
// (quil_serial_posix.cpp or quil_serial_win32.cpp).

#include <cstdint>

#include "serial/quil_serial.h"

inline constexpr const char* kQSModule = "QuilSerial";
// The system's "no such file" (ENOENT, ERROR_FILE_NOT_FOUND), logged for an empty port name.
inline constexpr int kQSNoSuchPortError = 2;

// QSOpen's first steps: closes a port still open, takes the name (at most nameMax characters).
// False, logged, for an empty name (QSOpen then gives -2).
bool QSStartOpen(QuilSerial& port, const char* name, size_t nameMax);

// Writes length bytes within the port's write bound (10 ms per byte plus 100 ms), adding them to
// written as they go. 0, or the system's error number. The port is open.
int QSPortWrite(QuilSerial& port, const char* data, uint32_t length, uint32_t& written);

// QSOpen's last step: gives the port its read buffer (allocated unless its owner supplied one),
// emptied, with waitHit cleared; logs the open. Returns 1.
int32_t QSFinishOpen(QuilSerial& port);

// QSClose's last step once the handle is closed (err: the system's error of the close, or 0):
// marks the port closed, frees the read buffer when the port allocated it, logs. 1 or the error.
int32_t QSFinishClose(QuilSerial& port, int err);

// One read in the manner of the port's timeouts: what is queued, or the first bytes to arrive,
// or nothing after 100 ms of silence. The number of bytes read, or the system's error number
// negated (a hang-up counts as an error). The port is open and room is above 0.
int32_t QSPortRead(QuilSerial& port, char* dest, uint32_t room);
