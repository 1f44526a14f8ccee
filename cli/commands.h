#pragma once
// quilbsl-cli's commands. Each returns the process's exit status: 0 success, 1 failure, 3 an
// update whose settings did not all come back (2, usage errors, is main's).

#include <optional>
#include <string>
#include <vector>

struct UpdateArgs {
  std::string port;
  std::vector<std::string> ports;  // --port, repeatable
  bool all = false;                // --all: every maker's adapter and running simulator
  std::string firmware;
  std::string newSerialNumber;
  bool dontEraseData = false;
  std::optional<bool> answer;  // --answer ok|cancel
  std::string dataDir;
  std::string restoreFrom;  // --restore-from: the settings file of this unit
  bool json = false;
};

int UpdateCommand(const UpdateArgs& args);
// Several devices at once (args.ports, or --all), each on a thread of its own.
int FleetUpdateCommand(const UpdateArgs& args);
int PortsCommand(bool all, bool json);
int DumpCommand(const std::string& firmware, const std::string& out);
int InfoCommand(const std::string& file, bool json);
// The newer-version check against the maker's service, every outcome printed.
int VersionCheckCommand(bool json);
// One command line to a device's command interpreter; prints the answer.
int ExchangeCommand(const std::string& port, const std::string& command);
