// quilbsl-cli probe: what is connected, before anything is changed. The looking is the
// library's (update/probe.h); this file prints.

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "update/firmware_commands.h"
#include "update/probe.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/json_summary.h"
#include "cli/port_label.h"
#include "cli/port_selection.h"

namespace {

using Json = nlohmann::ordered_json;

// Messages of the start-up (a firmware file that can't be used) go to stderr, once.
class ProbeUI : public UpdateUI {
 public:
  // When shown is false, Tell is silent; everything else a UI would show is dropped, because a
  // probe prints only its report.
  explicit ProbeUI(bool shown) : shown_(shown) {}
  void SetStatus(const std::string&) override {}
  void HideStatus() override {}
  void SetInstruction(const std::string&) override {}
  void SetProgress(int) override {}
  void StepProgress() override {}
  void Tell(const std::string& text, const std::string& title, MessageKind) override {
    if (shown_) std::fprintf(stderr, "[%s]\n%s\n", title.c_str(), text.c_str());
  }
  // A probe answers every question with cancel.
  bool AskOkCancel(const std::string&, const std::string&) override { return false; }
  void ProcessMessages() override {}
  bool KeepGoing() override { return true; }
  void Beep() override {}

 private:
  bool shown_;
};

// One device's probe, with its own UI, updater state and report, so each thread touches only its
// own Probe.
struct Probe {
  std::string port;
  ProbeUI ui;
  UpdaterState state;
  ProbeReport report;
  int32_t startup = 0;
  explicit Probe(bool shown) : ui(shown) {}
};

// The image and the log, as an update would have them.
int32_t Prepare(Probe& p, const UpdateArgs& args, const std::string& folder) {
  // The UI goes in before start-up, which reports through it.
  p.state.ui = &p.ui;
  int32_t r = UpdaterStartup(p.state, folder);
  // The log, if start-up made one, is given the port before any start-up error is reported.
  if (p.state.log) p.state.log->device = p.port;
  if (r < 0) {
    ReportConstructionError(p.state);
    return r;
  }
  // A firmware file takes the place of the built-in image, so the report says whether that file
  // would update the device.
  if (!args.firmware.empty()) {
    r = OpenFirmwareFile(p.state, args.firmware);
    if (r < 0) return r;
  }
  return 0;
}

std::string Files(const std::vector<std::string>& paths) {
  std::string text;
  // Puts each path on its own line, indented under the label.
  for (const std::string& p : paths) text += "\n      " + p;
  return text;
}

void PrintReport(const ProbeReport& r) {
  std::printf("%s (%s)\n", PortLabel(r.port).c_str(), r.port.c_str());
  auto line = [](const char* what, const std::string& value) {
    std::printf("  %-15s %s\n", what, value.c_str());
  };
  // A device in its bootloader is described as waiting. A device that answers as nothing known
  // ends the report after one line, so no update or settings lines follow.
  if (r.inBootloader) {
    line("device:", "in its bootloader, waiting for a host (left waiting)");
  } else if (r.type == DT_UNKNOWN) {
    line("device:", "nothing answers as a known device (error " + std::to_string(r.result) + ")");
    return;
  } else {
    line("device:", r.displayName + " (" + r.code + ")");
    line("firmware:", VersionText(r.version));
    if (r.hasSerialNumber) {
      // Three cases: the number that was read; "none set" when the read succeeded (0) but the
      // number is empty; otherwise the read's error code.
      line("serial number:", !r.serialNumber.empty() ? r.serialNumber
                             : r.serialNumberResult == 0 ? std::string("none set")
                                                         : "could not be read (error " +
                                                               std::to_string(r.serialNumberResult) + ")");
    }
    if (r.battery) line("battery:", std::to_string(*r.battery) + "%");
    line("bootloader:", "no");
  }
  const std::string image = r.imageModel.empty() ? std::string("the image") : r.imageModel;
  if (r.wouldUpdate) {
    line("update:", image + " would update it");
  } else {
    std::string why;
    // The obstacle texts are joined with "; " in the order the report gives them.
    for (ProbeObstacle o : r.obstacles) why += (why.empty() ? "" : "; ") + ObstacleText(r, o);
    line("update:", image + " would not update it: " + why);
  }
  // "none waiting" appears only when both lists are empty; otherwise there is one line for each
  // list that has files.
  if (r.ownSettingsFiles.empty() && r.possibleSettingsFiles.empty()) {
    line("settings files:", "none waiting");
  }
  if (!r.ownSettingsFiles.empty()) line("settings files:", "its own, waiting:" + Files(r.ownSettingsFiles));
  if (!r.possibleSettingsFiles.empty()) {
    line("settings files:", "it could take:" + Files(r.possibleSettingsFiles));
  }
}

Json OrNull(bool has, const Json& value) { return has ? value : Json(nullptr); }

Json ReportJson(const ProbeReport& r) {
  const bool known = r.type != DT_UNKNOWN;
  Json obstacles = Json::array();
  for (ProbeObstacle o : r.obstacles) obstacles.push_back({{"why", ObstacleKey(o)}, {"text", ObstacleText(r, o)}});
  // Fields that mean nothing for this device are null rather than missing, so every device object
  // has the same keys; a version of 0 also counts as unknown.
  return {{"port", r.port},
          {"result", r.result},
          {"in_bootloader", r.inBootloader},
          {"type", OrNull(known, r.code)},
          {"name", OrNull(known, r.displayName)},
          {"version", OrNull(known && r.version != 0, VersionText(r.version))},
          {"serial_number", OrNull(!r.serialNumber.empty(), r.serialNumber)},
          {"battery", OrNull(r.battery.has_value(), r.battery.value_or(0))},
          {"image", r.imageModel},
          {"would_update", r.wouldUpdate},
          {"obstacles", obstacles},
          {"own_settings_files", r.ownSettingsFiles},
          {"possible_settings_files", r.possibleSettingsFiles}};
}

// Answered means a result of 1 or a device in its bootloader; any other device makes the command
// exit with 1.
bool Answered(const ProbeReport& r) { return r.result == 1 || r.inBootloader; }

}  // namespace

int ProbeCommand(const UpdateArgs& args) {
  const std::vector<std::string> ports = args.all ? AllPorts() : args.ports;
  // A port named twice is a usage error (2), found before any port is touched.
  if (const std::string twice = PortGivenTwice(ports); !twice.empty()) {
    std::fprintf(stderr, "The port \"%s\" is given twice.\nRun with --help for more information.\n",
                 twice.c_str());
    return 2;
  }
  UpdateText failure;
  int32_t code = 0;
  const std::optional<std::string> folder = UpdateDataFolder(args, &failure, &code);
  if (!folder) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
    // With --json, a failure still prints one object with an empty devices array, so stdout always
    // ends with a JSON line.
    if (args.json) {
      std::printf("%s\n", JsonLine(Json{{"result", code}, {"message", failure.text},
                                         {"devices", Json::array()}}).c_str());
    }
    return 1;
  }
  if (ports.empty()) {
    std::fprintf(stderr, "No Quillon USB adapter and no running simulator found.\n");
    // Here too --json prints an object with an empty devices array.
    if (args.json) std::printf("%s\n", JsonLine(Json{{"devices", Json::array()}}).c_str());
    return 1;
  }

  std::vector<std::unique_ptr<Probe>> probes;
  for (size_t i = 0; i < ports.size(); ++i) {
    // Only the first probe's UI prints, so a start-up message about the shared image appears once.
    auto p = std::make_unique<Probe>(i == 0);
    p->port = ports[i];
    p->startup = Prepare(*p, args, *folder);
    // Returning here frees the probes made so far; no thread has been started yet.
    if (p->startup < 0) return 1;  // the same image for all: told once
    probes.push_back(std::move(p));
  }
  // Each device answers at its own pace; look at all of them at once.
  std::vector<std::thread> threads;
  // probes is not resized after this point, so the references the threads hold stay valid until
  // join.
  for (auto& p : probes) {
    Probe& one = *p;
    try {
      threads.emplace_back([&one] { one.report = ProbeDevice(one.state, one.port); });
    } catch (const std::system_error&) {
      // When a thread can't be started, that device is probed here on the calling thread, so it
      // still gets a report, only later.
      one.report = ProbeDevice(one.state, one.port);
    }
  }
  // Every report is complete before any output, and the output follows the order the ports were
  // given in.
  for (std::thread& t : threads) t.join();

  bool all = true;
  Json devices = Json::array();
  for (size_t i = 0; i < probes.size(); ++i) {
    const ProbeReport& r = probes[i]->report;
    all = all && Answered(r);
    if (args.json) {
      devices.push_back(ReportJson(r));
    } else {
      if (i > 0) std::printf("\n");
      PrintReport(r);
    }
  }
  if (args.json) std::printf("%s\n", JsonLine(Json{{"devices", devices}}).c_str());
  std::fflush(stdout);
  // A single device that did not answer is enough to give 1.
  return all ? 0 : 1;
}
