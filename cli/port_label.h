#pragma once
// A port as its user knows it, for lines that have little room: "ttyUSB0" for /dev/ttyUSB0 and
// for a /dev/serial/by-id link to it, "COM5" as given, a simulator's friendly name for its
// announcement link, "pts/4" for /dev/pts/4.

#include <string>

std::string PortLabel(const std::string& port);
