/*
 * Helpers for choosing ports in commands that work on several devices. AllPorts lists the maker's
 * adapters and simulators from the enumeration without opening them. SamePort and PortGivenTwice
 * find a device named twice in a list, first by name and then by the file the name leads to.
 */
#include "cli/port_selection.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "serial/comm_port_enum.h"

namespace {

constexpr int32_t kCapacity = 256;  // ports --all looks through

}  // namespace

bool SamePort(const std::string& a, const std::string& b) {
  // A bare name is taken to be under /dev: "ttyUSB0" becomes "/dev/ttyUSB0", while "/tmp/x" stays
  // as it is.
  auto path = [](const std::string& p) { return p.rfind('/', 0) == 0 ? p : "/dev/" + p; };
  if (path(a) == path(b)) return true;
  std::error_code ec;
  // equivalent follows links, so a by-id link matches its node; a missing file sets ec and gives
  // false instead of throwing.
  return std::filesystem::equivalent(path(a), path(b), ec) && !ec;
}

std::vector<std::string> AllPorts() {
  CommPortEnumOptions options;
  options.markBusy = false;
  // Tests point this at a fixture tree.
  if (const char* root = std::getenv("QUILBSL_SYSFS_ROOT"); root != nullptr && *root != '\0')
    options.sysfsRoot = root;
  QuilSerial enumPort;
  // count goes in as the buffer's capacity and comes back as the number of entries filled; a
  // failed enumeration gives no ports.
  std::vector<CommPortEntry> list(kCapacity);
  int32_t count = kCapacity;
  if (CommPortEnum(&enumPort, list.data(), &count, false, options) < 0) count = 0;
  std::vector<std::string> ports;
  for (int32_t i = 0; i < count; ++i) {
    // Other serial ports are left out.
    if (list[i].makerAdapter || list[i].simulated) ports.push_back(list[i].portName);
  }
  return ports;
}

std::string PortGivenTwice(const std::vector<std::string>& ports) {
  for (size_t i = 0; i < ports.size(); ++i) {
    for (size_t j = i + 1; j < ports.size(); ++j) {
      // Returns the later name, as the user gave it. Each pair is compared once, so n ports take
      // n(n-1)/2 comparisons.
      if (SamePort(ports[i], ports[j])) return ports[j];
    }
  }
  return "";
}
