#pragma once
// The names by which the port list recognises the maker's adapters and radio modems, on every
// platform.

#include <cstdint>
#include <string>

#include "serial/comm_port_enum.h"

inline constexpr const char* kMakerProduct = "Quillon USB";  // in the adapter family's names
inline constexpr const char* kQcxId = "QUILLON_QCX";         // in the QCX cable's own identifier
inline constexpr const char* kQcxName = "Quillon QCX";

inline bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// An entry for a port that only probing found: "<name> Communications Port", " (busy)" added
// when another program holds it.
CommPortEntry ProbedPortEntry(const std::string& name, int32_t number, bool busy);

// Gives every entry whose display text names a radio modem's USB interface the display text
// "<port name> Quillon USB Qr7".
void RenameRadioModems(CommPortEntry* list, int32_t filled);
