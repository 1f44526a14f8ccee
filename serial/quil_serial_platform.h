#pragma once
// Between the port's common operations (port_reads.cpp) and the platform's file
// (quil_serial_posix.cpp or quil_serial_win32.cpp).

#include <cstdint>

#include "serial/quil_serial.h"

inline constexpr const char* kQSModule = "QuilSerial";

// One read in the manner of the port's timeouts: what is queued, or the first bytes to arrive,
// or nothing after 100 ms of silence. The number of bytes read, or the system's error number
// negated (a hang-up counts as an error). The port is open and room is above 0.
int32_t QSPortRead(QuilSerial& port, char* dest, uint32_t room);

// Gives a port that just opened its read buffer (allocated unless its owner supplied one),
// emptied, with waitHit cleared.
void QSAttachReadBuffer(QuilSerial& port);
