#pragma once
// The ports a command works on when it is given several, or --all.

#include <string>
#include <vector>

// True when a and b name one device node (ttyUSB0 and /dev/ttyUSB0, or a link and its pty).
bool SamePort(const std::string& a, const std::string& b);

// Every maker's adapter and every running simulator, from the system's device list and the
// simulators' announcements alone: no port is opened to find out what it is.
std::vector<std::string> AllPorts();

// The first port of ports that names the same node as an earlier one; "" when none does.
std::string PortGivenTwice(const std::vector<std::string>& ports);
