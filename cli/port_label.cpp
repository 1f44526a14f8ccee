#include "cli/port_label.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kDev = "/dev/";

}  // namespace

std::string PortLabel(const std::string& port) {
  namespace fs = std::filesystem;
  if (port.find('/') == std::string::npos) return port;  // COM5, ttyUSB0
  if (port.starts_with(kDev)) {
    std::error_code ec;
    if (fs::is_symlink(port, ec)) {
      // A persistent name (by-id, by-path) for a node under /dev: the node's own name.
      const std::string target = fs::canonical(port, ec).string();
      if (!ec && target.starts_with(kDev)) return target.substr(kDev.size());
    }
    return port.substr(kDev.size());
  }
  // Elsewhere: the link's name, which for a simulator is its friendly name.
  const std::string name = fs::path(port).filename().string();
  return name.empty() ? port : name;
}
