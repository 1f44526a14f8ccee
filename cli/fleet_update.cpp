// Several devices updated at once, each through the whole sequence on a thread of its own.
//
// Threads, not processes: every device gets its own UpdaterState (its protocol object, its
// bootloader host with its own copy of the image, its own log object and port), and the device
// layers keep nothing else between calls: no globals, no statics but the message pump (which
// quilbsl-cli never installs) and the log's write lock. What the devices must share is one
// terminal, one question at a time, one signal guard, one log file and one summary; in one
// process that is a lock and a few atomics instead of a protocol between processes, and a
// device costs a thread's stack, not a program's.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "update/firmware_commands.h"
#include "update/update_sequence.h"
#include "update/update_texts.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/fleet_terminal.h"
#include "cli/json_summary.h"
#include "cli/signal_guard.h"
#include "serial/comm_port_enum.h"

namespace {

constexpr int32_t kCapacity = 256;  // ports --all looks through
constexpr int32_t kNothingConnected = -20;
constexpr int32_t kOutOfMemory = -60;

struct Device {
  std::string port;
  UpdaterState state;
  std::unique_ptr<DeviceUI> ui;
  DeviceOutcome outcome;
};

int UsageError(const std::string& text) {
  std::fprintf(stderr, "%s\nRun with --help for more information.\n", text.c_str());
  return 2;
}

// True when a and b name one device node (ttyUSB0 and /dev/ttyUSB0, or a link and its pty).
bool SamePort(const std::string& a, const std::string& b) {
  auto path = [](const std::string& p) { return p.rfind('/', 0) == 0 ? p : "/dev/" + p; };
  if (path(a) == path(b)) return true;
  std::error_code ec;
  return std::filesystem::equivalent(path(a), path(b), ec) && !ec;
}

// Every maker's adapter and every running simulator, from sysfs and the simulators'
// announcements alone: no port is opened to find out what it is.
std::vector<std::string> AllPorts() {
  CommPortEnumOptions options;
  options.markBusy = false;
  // Tests point this at a fixture tree.
  if (const char* root = std::getenv("QUILBSL_SYSFS_ROOT"); root != nullptr && *root != '\0')
    options.sysfsRoot = root;
  QuilSerial enumPort;
  std::vector<CommPortEntry> list(kCapacity);
  int32_t count = kCapacity;
  if (CommPortEnum(&enumPort, list.data(), &count, false, options) < 0) count = 0;
  std::vector<std::string> ports;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].makerAdapter || list[i].simulated) ports.push_back(list[i].portName);
  }
  return ports;
}

// The device's objects in the shared data folder, and the firmware file. Messages of the
// first device are shown (once for all); the others keep theirs for the summary.
void Prepare(Device& d, const UpdateArgs& args, const std::string& folder, bool shown) {
  UpdaterState& s = d.state;
  s.ui = d.ui.get();
  d.ui->SetQuiet(!shown);
  int32_t status = UpdaterStartup(s, folder);
  if (s.log) s.log->device = d.port;
  d.ui->SetLog(s.log.get());
  if (status < 0) {
    ReportConstructionError(s);
    d.outcome.result = status;
  } else if (!args.firmware.empty()) {
    int32_t r = OpenFirmwareFile(s, args.firmware);
    if (r < 0) d.outcome.result = r;
  }
  d.ui->SetQuiet(false);
  s.commPortName = d.port;
  s.portDisplayText = d.port;
  s.dontEraseData = args.dontEraseData;
}

void Run(Device& d) {
  UpdateOutcome outcome = RunUpdate(d.state);
  d.outcome.result = outcome.result;
  if (outcome.result == 1) d.outcome.seconds = outcome.seconds;
  d.outcome.settingsRestored = outcome.settingsRestored;
  d.outcome.settingsFile = outcome.settingsFileUsed;
  d.ui->Finish();
}

// Devices updated with all their settings back are counted apart from those whose firmware is
// new but whose settings are not all back.
std::string Outcome(const std::vector<std::unique_ptr<Device>>& devices) {
  size_t updated = 0;
  std::string failed, unsettled;
  for (const auto& d : devices) {
    const int status = ExitStatusOf(d->outcome);
    if (status == 0) {
      ++updated;
    } else if (status == 3) {
      unsettled += (unsettled.empty() ? "" : ", ") + d->port;
    } else {
      failed += (failed.empty() ? "" : ", ") + d->port + " (error " + std::to_string(d->outcome.result) + ")";
    }
  }
  std::string text = "Updated " + std::to_string(updated) + " of " + std::to_string(devices.size()) +
                     " devices.";
  if (!unsettled.empty()) text += " New firmware, but not all settings restored: " + unsettled + ".";
  if (!failed.empty()) text += " Failed: " + failed + ".";
  return text;
}

}  // namespace

int FleetUpdateCommand(const UpdateArgs& args) {
  if (!args.newSerialNumber.empty())
    return UsageError("--new-sn: a new serial number is for one device; give it with one --port.");
  if (!args.restoreFrom.empty())
    return UsageError("--restore-from: a settings file is for one device; give it with one --port.");
  const std::vector<std::string> ports = args.all ? AllPorts() : args.ports;
  for (size_t i = 0; i < ports.size(); ++i) {
    for (size_t j = i + 1; j < ports.size(); ++j) {
      if (SamePort(ports[i], ports[j]))
        return UsageError("The port \"" + ports[j] + "\" is given twice.");
    }
  }
  // With --json, stdout carries the summary alone; people read stderr.
  std::FILE* out = args.json ? stderr : stdout;
  nlohmann::ordered_json summary = {{"result", 1}, {"devices", nlohmann::ordered_json::array()}};
  UpdateText failure;
  int32_t code = 0;
  const std::optional<std::string> folder = UpdateDataFolder(args, &failure, &code);
  if (!folder) {
    std::fprintf(out, "%s\n", failure.text.c_str());
    if (args.json) {
      summary["result"] = code;
      summary["message"] = failure.text;
      std::printf("%s\n", JsonLine(summary).c_str());
    }
    return 1;
  }
  if (ports.empty()) {
    std::fprintf(out, "No Quillon USB adapter and no running simulator found.\n");
    if (args.json) {
      summary["result"] = kNothingConnected;
      std::printf("%s\n", JsonLine(summary).c_str());
    }
    return 1;
  }

  FleetView view(out, args.answer, ports);
  std::vector<std::unique_ptr<Device>> devices;
  for (size_t i = 0; i < ports.size(); ++i) {
    auto d = std::make_unique<Device>();
    d->port = ports[i];
    d->ui = std::make_unique<DeviceUI>(view, i);
    Prepare(*d, args, *folder, i == 0);
    d->state.unitsInRun = static_cast<int>(ports.size());
    devices.push_back(std::move(d));
  }

  InstallSignalGuard(QuitGuardText(devices.front()->state));
  HoldBackGuardedSignals();
  std::vector<std::thread> threads;
  for (auto& d : devices) {
    if (d->outcome.result < 0) {
      d->ui->Finish();
      continue;
    }
    try {
      threads.emplace_back(Run, std::ref(*d));
    } catch (const std::system_error&) {
      d->ui->Tell("The update of the device on \"" + d->port + "\" could not be started.",
                  "Application Launch Error", MessageKind::Error);
      d->outcome.result = kOutOfMemory;
      d->ui->Finish();
    }
  }
  RestoreGuardedSignals();
  view.RunUntilDone();
  for (std::thread& t : threads) t.join();
  view.Say(Outcome(devices));

  int status = 0;
  for (const auto& d : devices) {
    if (d->outcome.result != 1 && status != 1) {
      status = 1;
      summary["result"] = d->outcome.result;
    } else if (status == 0) {
      status = ExitStatusOf(d->outcome);
    }
    nlohmann::ordered_json one = DeviceSummary(d->outcome, d->ui->messages(), d->ui->statuses());
    nlohmann::ordered_json entry = {{"port", d->port}};
    for (const auto& field : one.items()) entry[field.key()] = field.value();
    summary["devices"].push_back(entry);
  }
  if (args.json) {
    std::printf("%s\n", JsonLine(summary).c_str());
    std::fflush(stdout);
  }
  return status;
}
