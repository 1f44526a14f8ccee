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
#include "cli/port_selection.h"
#include "cli/signal_guard.h"

namespace {

constexpr int32_t kNothingConnected = -20;
constexpr int32_t kOutOfMemory = -60;

struct Device {
  std::string port;
  UpdaterState state;
  std::unique_ptr<DeviceUI> ui;
  int32_t result = 0;
  std::optional<uint32_t> seconds;
};

int UsageError(const std::string& text) {
  std::fprintf(stderr, "%s\nRun with --help for more information.\n", text.c_str());
  return 2;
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
    d.result = status;
  } else if (!args.firmware.empty()) {
    int32_t r = OpenFirmwareFile(s, args.firmware);
    if (r < 0) d.result = r;
  }
  d.ui->SetQuiet(false);
  s.commPortName = d.port;
  s.portDisplayText = d.port;
  s.dontEraseData = args.dontEraseData;
}

void Run(Device& d) {
  UpdateOutcome outcome = RunUpdate(d.state);
  d.result = outcome.result;
  if (outcome.result == 1) d.seconds = outcome.seconds;
  d.ui->Finish();
}

std::string Outcome(const std::vector<std::unique_ptr<Device>>& devices) {
  size_t updated = 0;
  std::string failed;
  for (const auto& d : devices) {
    if (d->result == 1) {
      ++updated;
    } else {
      failed += (failed.empty() ? "" : ", ") + d->port + " (error " + std::to_string(d->result) + ")";
    }
  }
  std::string text = "Updated " + std::to_string(updated) + " of " + std::to_string(devices.size()) +
                     " devices.";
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
  if (const std::string twice = PortGivenTwice(ports); !twice.empty())
    return UsageError("The port \"" + twice + "\" is given twice.");
  const std::optional<std::string> folder = UpdateDataFolder(args);
  if (!folder) return 2;

  // With --json, stdout carries the summary alone; people read stderr.
  std::FILE* out = args.json ? stderr : stdout;
  nlohmann::ordered_json summary = {{"result", 1}, {"devices", nlohmann::ordered_json::array()}};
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
    devices.push_back(std::move(d));
  }

  InstallSignalGuard(QuitGuardText(devices.front()->state));
  HoldBackGuardedSignals();
  std::vector<std::thread> threads;
  for (auto& d : devices) {
    if (d->result < 0) {
      d->ui->Finish();
      continue;
    }
    try {
      threads.emplace_back(Run, std::ref(*d));
    } catch (const std::system_error&) {
      d->ui->Tell("The update of the device on \"" + d->port + "\" could not be started.",
                  "Application Launch Error", MessageKind::Error);
      d->result = kOutOfMemory;
      d->ui->Finish();
    }
  }
  RestoreGuardedSignals();
  view.RunUntilDone();
  for (std::thread& t : threads) t.join();
  view.Say(Outcome(devices));

  bool allUpdated = true;
  for (const auto& d : devices) {
    if (d->result != 1 && allUpdated) {
      allUpdated = false;
      summary["result"] = d->result;
    }
    nlohmann::ordered_json one =
        DeviceSummary(d->result, d->seconds, d->ui->messages(), d->ui->statuses());
    nlohmann::ordered_json entry = {{"port", d->port}};
    for (const auto& field : one.items()) entry[field.key()] = field.value();
    summary["devices"].push_back(entry);
  }
  if (args.json) {
    std::printf("%s\n", JsonLine(summary).c_str());
    std::fflush(stdout);
  }
  return allUpdated ? 0 : 1;
}
