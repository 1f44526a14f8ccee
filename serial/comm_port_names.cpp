/*
 * Builds the display text for ports that only probing found, and replaces the display text of
 * radio modem ports with one fixed product name after the port name.
 */
#include "serial/comm_port_names.h"

namespace {

constexpr const char* kRadioModemNames[] = {"MaxStream PKG-U", "Digi PKG-U"};
constexpr const char* kRadioModemDisplay = "Quillon USB Qr7";

}  // namespace

CommPortEntry ProbedPortEntry(const std::string& name, int32_t number, bool busy) {
  CommPortEntry e;
  e.portName = name;
  e.portNumber = number;
  e.displayText = name + " Communications Port" + (busy ? " (busy)" : "");
  return e;
}

void RenameRadioModems(CommPortEntry* list, int32_t filled) {
  for (int32_t i = 0; i < filled; ++i) {
    for (const char* modem : kRadioModemNames) {
      // One matching name is enough, and the break stops the check of the remaining names for that
      // entry.
      if (Contains(list[i].displayText, modem)) {
        list[i].displayText = list[i].portName + " " + kRadioModemDisplay;
        break;
      }
    }
  }
}
