#include "tests/torture/promise_bench.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "bsl/device_types.h"
#include "sim/model_factory.h"
#include "sim/sim_device.h"
#include "tests/e2e/firmware_files.h"

namespace fs = std::filesystem;

struct PromiseBench::Unit {
  int id = 0;
  UnitKind kind;
  SimOptions options;
  std::mutex serverMutex;  // the port may go from a hook's thread
  std::unique_ptr<PtyServer> server;
  std::unique_ptr<DeviceModel> unplugged;  // the model while its port is gone
  std::string port;                        // the port of the last update
  UnitValues expected;                     // the unit's true latest settings
  std::map<std::string, std::set<std::string>> history;  // every value it ever truly held
  std::vector<std::string> marked;         // keys whose values carry the unit's mark
  int generation = 0;
  std::string firmwareFile;                // "" = the built-in image
  std::string target;                      // "MTQ 3.61": what an update loads
  // Its user let an update go on without its unreadable settings, and no update has ended on
  // the new firmware since: whatever it holds meanwhile is its latest.
  bool letGo = false;
  UnitValues before;  // what it held when the current step began
};

namespace {

// Far beyond any update with its retries: an updater still running then hangs.
constexpr int kUpdaterMs = 240000;

const std::string kSettingsHeader = "***** Auto-Generated Settings File -- DO NOT EDIT *****";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Describe(const UnitValues& v) {
  std::string s;
  for (const auto& [k, value] : v) s += "  " + k + "=\"" + value + "\"\n";
  return s;
}

std::string ValueOf(const UnitValues& v, const std::string& key) {
  auto it = v.find(key);
  return it == v.end() ? "" : it->second;
}

// Equal when every key has the same value, a missing key counting as empty.
bool SameValues(const UnitValues& a, const UnitValues& b) {
  for (const auto& [k, value] : a)
    if (ValueOf(b, k) != value) return false;
  for (const auto& [k, value] : b)
    if (ValueOf(a, k) != value) return false;
  return true;
}

std::string Output(const CliResult& r) {
  std::ostringstream s;
  s << "exit " << r.exitCode << (r.signal ? " signal " + std::to_string(r.signal) : "") << "\n--- stdout\n"
    << r.out << "--- stderr\n" << r.err;
  return s.str();
}

}  // namespace

PromiseBench::PromiseBench(const std::vector<UnitKind>& kinds) {
  fs::create_directories(dir_.File("data"));
  fs::create_directories(dir_.File("firmware"));
  for (size_t i = 0; i < kinds.size(); ++i) {
    auto u = std::make_unique<Unit>();
    u->id = static_cast<int>(i);
    u->kind = kinds[i];
    u->options = MakeTestOptions(kinds[i].type, kinds[i].version);
    u->options.faults = kinds[i].faults;
    u->server = StartSim(u->options);
    if (kinds[i].firmware.empty()) {
      u->target = "MTQ 3.61";
    } else {
      std::string name = kinds[i].firmware;
      std::replace(name.begin(), name.end(), '.', '-');
      u->firmwareFile = testfw::WriteFile(dir_.File("firmware/" + name + ".txt"),
                                          testfw::TiText(kinds[i].firmware, kinds[i].base));
      u->target = Upper(kinds[i].firmware);
    }
    // Values unique to the unit, so that a value that went to another unit shows.
    if (u->server) {
      u->server->WithModel([&](DeviceModel& m, SimLink&) {
        SimDevice* dev = m.Unit();
        if (dev == nullptr) return;
        for (const auto& [key, value] : ReadUnitValues(*dev)) {
          if (key.rfind("cal ", 0) == 0 || key == "eqn" || key == "user") continue;
          const auto& keys = u->kind.keys;
          if (!keys.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
          std::string marked = Mark(value, u->id, 0);
          if (marked.empty() || !ChangeUnitValue(*dev, key, marked)) continue;
          u->marked.push_back(key);
        }
      });
      Remember(*u);
    }
    units_.push_back(std::move(u));
  }
}

PromiseBench::~PromiseBench() = default;

std::vector<std::vector<int>> PromiseBench::SameFirmware() const {
  std::map<std::string, std::vector<int>> byImage;
  for (const auto& u : units_) byImage[u->target].push_back(u->id);
  std::vector<std::vector<int>> groups;
  for (const auto& [image, ids] : byImage)
    if (ids.size() >= 2) groups.push_back(ids);
  return groups;
}

// The unit's mark "UGG" (unit, generation) on the value's last three digits, or added to a
// text with fewer; "" when neither fits (the unit refuses a value too long for it).
std::string PromiseBench::Mark(const std::string& value, int unit, int generation) const {
  char code[8];
  std::snprintf(code, sizeof code, "%d%02d", unit % 10, generation % 100);
  std::string out = value;
  int replaced = 0;
  for (size_t i = out.size(); i-- > 0 && replaced < 3;) {
    if (std::isdigit(static_cast<unsigned char>(out[i]))) out[i] = code[2 - replaced++];
  }
  if (replaced == 3) return out;
  if (value.empty()) return "";
  return value + " " + code;
}

void PromiseBench::Remember(Unit& u) {
  u.server->WithModel([&](DeviceModel& m, SimLink&) {
    if (SimDevice* dev = m.Unit()) u.expected = ReadUnitValues(*dev);
  });
  for (const auto& [k, v] : u.expected) u.history[k].insert(v);
}

// The user chose the settings of the unit's own file at path over those it held ("Settings
// Differ", OK): they are its latest now. Restored, the file is gone and the unit holds them.
void PromiseBench::ChooseFile(Unit& u, const std::string& path, const Seen& now) {
  const std::string text = ReadWholeFile(path);
  if (text.rfind(kSettingsHeader, 0) != 0) {
    if (!now.inBootloader && now.running == u.target) Remember(u);
    return;
  }
  for (const std::string& k : u.marked) {
    for (const std::string& v : u.history[k]) {
      if (!v.empty() && text.find("\"" + v + "\"") != std::string::npos) {
        u.expected[k] = v;
        break;
      }
    }
  }
}

// The user kept the settings the unit held over its own file's ("Settings Differ", Cancel):
// they are its latest now, whatever the file holds. Not when it held nothing but its serial
// number: that is a restore cut short, which is no question to ask.
void PromiseBench::KeepPresent(Unit& u) {
  bool holdsSome = false;
  for (const std::string& k : u.marked) holdsSome |= k != "sn" && !ValueOf(u.before, k).empty();
  if (!holdsSome) return;
  u.expected = u.before;
  for (const auto& [k, v] : u.expected) u.history[k].insert(v);
}

PromiseBench::Seen PromiseBench::Look(Unit& u) {
  Seen seen;
  std::lock_guard<std::mutex> lock(u.serverMutex);
  if (!u.server) return seen;
  u.server->WithModel([&](DeviceModel& m, SimLink&) {
    SimDevice* dev = m.Unit();
    if (dev == nullptr) return;
    seen.values = ReadUnitValues(*dev);
    seen.inBootloader = dev->mode() == SimDevice::Mode::Bootloader;
    seen.running = Upper(dev->code + " " + dev->version);
  });
  return seen;
}

void PromiseBench::PowerCycle(Unit& u) {
  std::lock_guard<std::mutex> lock(u.serverMutex);
  if (!u.server && u.unplugged) {
    // The adapter is back: a new port, the same unit.
    u.server = std::make_unique<PtyServer>(u.options, std::move(u.unplugged));
    if (!u.server->Start()) u.server.reset();
  }
  if (!u.server) return;
  u.server->SetHung(false);
  u.server->WithModel([](DeviceModel& m, SimLink& link) {
    if (SimDevice* dev = m.Unit()) dev->PowerCycle(link);
  });
}

void PromiseBench::UserChange(Unit& u, int which) {
  Seen seen = Look(u);
  // Only an intact unit: one running with its settings in place.
  if (seen.inBootloader || !SameValues(seen.values, u.expected)) return;
  std::vector<std::string> keys;
  for (const std::string& k : u.marked)
    if (k != "sn") keys.push_back(k);
  if (keys.empty()) return;
  const std::string& key = keys[static_cast<size_t>(which) % keys.size()];
  std::string value = Mark(ValueOf(u.expected, key), u.id, ++u.generation);
  bool taken = false;
  u.server->WithModel([&](DeviceModel& m, SimLink&) {
    if (SimDevice* dev = m.Unit()) taken = ChangeUnitValue(*dev, key, value);
  });
  if (taken) Remember(u);
}

void PromiseBench::Interrupt(const UnitRun& run, pid_t pid) {
  std::this_thread::sleep_for(std::chrono::milliseconds(run.delayMs));
  Unit& u = *units_[static_cast<size_t>(run.unit)];
  switch (run.cut) {
    case Cut::None:
      return;
    case Cut::Kill:
      ::kill(pid, SIGKILL);
      return;
    case Cut::PortGone: {
      std::lock_guard<std::mutex> lock(u.serverMutex);
      if (u.server) {
        u.unplugged = u.server->Unplug();
        std::lock_guard<std::mutex> keep(unpluggedMutex_);
        unplugged_.push_back(std::move(u.server));
      }
      return;
    }
    case Cut::PowerLost: {
      std::lock_guard<std::mutex> lock(u.serverMutex);
      if (u.server) u.server->WithModel([](DeviceModel& m, SimLink& link) { m.CutPower(link); });
      return;
    }
    case Cut::Silent: {
      std::lock_guard<std::mutex> lock(u.serverMutex);
      if (u.server) u.server->SetHung(true);
      return;
    }
  }
}

// After the updaters: a cut unit gets its port and its power back. After a killed updater
// the user takes a moment to start the next: a unit it programmed has restarted by then (a
// new updater can't know it owes the restart time that the killed one did).
void PromiseBench::Settle(const UnitRun& run) {
  Unit& u = *units_[static_cast<size_t>(run.unit)];
  if (run.cut == Cut::PortGone || run.cut == Cut::PowerLost || run.cut == Cut::Silent) PowerCycle(u);
  if (run.cut == Cut::Kill) {
    DeviceInfo info;
    FillDeviceInfo(DeviceTypeFromCode(u.kind.type.c_str()), 0, 0, &info);
    std::this_thread::sleep_for(std::chrono::milliseconds(info.restartMs));
  }
}

CliResult PromiseBench::Update(const std::vector<UnitRun>& runs) {
  std::vector<std::string> args = {"update"};
  std::vector<CliHook> hooks;
  for (const UnitRun& run : runs) {
    Unit& u = *units_[static_cast<size_t>(run.unit)];
    {
      std::lock_guard<std::mutex> lock(u.serverMutex);
      u.port = u.server ? u.server->slavePath() : "/dev/null";
    }
    args.insert(args.end(), {"--port", u.port});
    if (run.cut != Cut::None)
      hooks.push_back({kPhases[run.phase], [this, run](pid_t pid) { Interrupt(run, pid); }});
  }
  const Unit& first = *units_[static_cast<size_t>(runs.front().unit)];
  if (!first.firmwareFile.empty()) args.insert(args.end(), {"--firmware", first.firmwareFile});
  args.insert(args.end(), {"--data-dir", dir_.File("data"), "--answer", runs.front().ok ? "ok" : "cancel",
                           "--json"});
  return RunCli(args, {}, hooks, kUpdaterMs);
}

void PromiseBench::Do(const Step& step, std::vector<CliResult>& results) {
  if (step.runs.empty()) return;
  for (const UnitRun& run : step.runs) {
    Unit& each = *units_[static_cast<size_t>(run.unit) % units_.size()];
    each.before = Look(each).values;
  }
  Unit& u = *units_[static_cast<size_t>(step.runs.front().unit) % units_.size()];
  switch (step.op) {
    case Op::UserChange:
      UserChange(u, step.runs.front().phase);
      return;
    case Op::PowerCycle:
      PowerCycle(u);
      return;
    case Op::Update:
    case Op::OneRun:
      results.push_back(Update(step.runs));
      break;
    case Op::TwoAtOnce: {
      results.resize(step.runs.size());
      std::vector<std::thread> threads;
      for (size_t i = 0; i < step.runs.size(); ++i)
        threads.emplace_back([&, i] { results[i] = Update({step.runs[i]}); });
      for (std::thread& t : threads) t.join();
      break;
    }
  }
  for (const UnitRun& run : step.runs) Settle(run);
}

std::vector<std::string> PromiseBench::FilesHolding(const Unit& u) const {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_.File("data"), ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ReadWholeFile(entry.path().string());
    // Settings files only: the log quotes values too.
    if (text.rfind(kSettingsHeader, 0) != 0) continue;
    bool all = true;
    for (const std::string& k : u.marked) {
      const std::string v = ValueOf(u.expected, k);
      if (!v.empty() && text.find("\"" + v + "\"") == std::string::npos) all = false;
    }
    if (all) files.push_back(entry.path().string());
  }
  return files;
}

std::string PromiseBench::Listing() const {
  std::string s;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_.File("data"), ec)) {
    const std::string text = ReadWholeFile(entry.path().string());
    s += "  " + entry.path().filename().string() + " (" + std::to_string(text.size()) + " bytes)\n";
    if (text.rfind(kSettingsHeader, 0) == 0) s += text + "\n";
    else if (text.size() > 4000) s += "  ...\n" + text.substr(text.size() - 4000) + "\n";
    else s += text + "\n";
  }
  return s;
}

namespace {

// Whether the updater's stderr shows the question title asked about the unit on port and
// answered (OK or Cancel); a run of several ports prefixes each of its lines with the port.
bool AnsweredOn(const std::string& err, const std::string& port, bool several, const std::string& title,
                bool ok) {
  const std::string prefix = several ? port + ": " : "";
  const size_t asked = err.find(prefix + "[" + title + "]\n");
  return asked != std::string::npos &&
         err.find(prefix + (ok ? "Answered OK (--answer)." : "Answered Cancel (--answer)."), asked) !=
             std::string::npos;
}

}  // namespace

std::string PromiseBench::Check(const Step& step, const std::vector<CliResult>& results) {
  std::map<int, Seen> seen;
  for (auto& u : units_) seen[u->id] = Look(*u);

  // No unit holds another unit's value.
  for (auto& u : units_) {
    for (const auto& [k, v] : seen[u->id].values) {
      if (v.empty() || u->history[k].count(v)) continue;
      for (auto& other : units_) {
        if (other->id != u->id && other->history[k].count(v)) {
          std::string outputs;
          for (const CliResult& r : results) outputs += Output(r) + "\n";
          return "unit " + std::to_string(u->id) + " holds unit " + std::to_string(other->id) +
                 "'s value " + k + "=\"" + v + "\"\n" + outputs + "The data folder:\n" + Listing();
        }
      }
    }
  }

  // What each updater said, by unit: the run's output and its claims.
  struct Said {
    const CliResult* result = nullptr;
    bool firmwareClaimed = false, settingsClaimed = false;
    bool goneOnWithout = false;  // the user let the update go on without its settings
    std::string chosenFile;      // the unit's own file, chosen over its present settings
    bool keptPresent = false;    // its present settings, chosen over its own file
  };
  std::map<int, Said> said;
  for (size_t i = 0; i < results.size(); ++i) {
    const CliResult& r = results[i];
    std::vector<UnitRun> runs = step.op == Op::TwoAtOnce ? std::vector<UnitRun>{step.runs[i]} : step.runs;
    if (r.signal != 0) {
      bool killed = false;
      for (const UnitRun& run : runs) killed |= run.cut == Cut::Kill;
      if (!killed) return "the updater did not end within " + std::to_string(kUpdaterMs / 1000) + " s\n" + Output(r);
      // Killed: no JSON, but a user's choice to go on without settings stands.
      for (const UnitRun& run : runs) {
        Unit& u = *units_[static_cast<size_t>(run.unit)];
        if (runs.front().ok && AnsweredOn(r.err, u.port, runs.size() > 1, "Settings Retrieve Error", true))
          u.letGo = true;
        if (!runs.front().ok && AnsweredOn(r.err, u.port, runs.size() > 1, "Settings Differ", false))
          KeepPresent(u);
      }
      continue;
    }
    nlohmann::json j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    if (!j.is_object() || !j.contains("result"))
      return "--json did not end stdout with the JSON line\n" + Output(r);
    if (r.exitCode == 0 && j["result"] != 1) return "exit 0 without result 1\n" + Output(r);
    std::vector<nlohmann::json> entries;
    if (j.contains("devices")) {
      for (const auto& e : j["devices"]) entries.push_back(e);
    } else {
      entries.push_back(j);
    }
    for (size_t k = 0; k < runs.size() && k < entries.size(); ++k) {
      const nlohmann::json& e = entries[k];
      Said s;
      s.result = &r;
      s.firmwareClaimed = e.value("result", 0) == 1;
      s.settingsClaimed = s.firmwareClaimed && e.value("settingsRestored", true);
      if (e.contains("messages") && e["messages"].is_array()) {
        for (const auto& m : e["messages"]) {
          const bool ok = m.contains("answer") && m["answer"] == "ok";
          const std::string title = m.value("title", "");
          s.goneOnWithout |= title == "Settings Retrieve Error" && ok;
          if (title == "Settings Differ" && ok) {
            // The file is the message's first quoted text.
            const std::string text = m.value("text", "");
            const size_t open = text.find('"');
            const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
            if (close != std::string::npos) s.chosenFile = text.substr(open + 1, close - open - 1);
          }
          s.keptPresent |= title == "Settings Differ" && m.contains("answer") && m["answer"] == "cancel";
        }
      }
      if (s.firmwareClaimed && !s.settingsClaimed && j == e && r.exitCode != 3)
        return "settings not all back, yet exit " + std::to_string(r.exitCode) + "\n" + Output(r);
      said[runs[k].unit] = s;
    }
  }

  for (auto& u : units_) {
    const Seen& now = seen[u->id];
    const std::string who = "unit " + std::to_string(u->id) + " (" + u->kind.type + " " + u->kind.version + ")";
    auto it = said.find(u->id);
    if (it != said.end() && !it->second.chosenFile.empty()) ChooseFile(*u, it->second.chosenFile, now);
    if (it != said.end() && it->second.keptPresent) KeepPresent(*u);
    // In its bootloader a unit holds nothing, unless nothing was left to hold (its user let
    // its unreadable settings go).
    bool nothingToKeep = true;
    for (const std::string& k : u->marked) nothingToKeep &= ValueOf(u->expected, k).empty();
    if (it != said.end() && it->second.goneOnWithout) u->letGo = true;
    const bool letGo = u->letGo;
    if (letGo) {
      Remember(*u);
      if (!now.inBootloader && now.running == u->target) u->letGo = false;
    }
    const bool holds =
        letGo || (SameValues(now.values, u->expected) && (!now.inBootloader || nothingToKeep));
    if (it != said.end()) {
      const Said& s = it->second;
      if (s.firmwareClaimed && (now.inBootloader || now.running != u->target))
        return "success reported, but " + who + " runs " + (now.inBootloader ? "its bootloader" : now.running) +
               "\n" + Output(*s.result);
      if (s.settingsClaimed && s.goneOnWithout)
        return "the user let the update go on without its settings, yet " + who +
               "'s settings are reported back\n" + Output(*s.result);
      if (s.settingsClaimed && !holds)
        return "success reported, but " + who + " lost settings; it holds\n" + Describe(now.values) +
               "instead of\n" + Describe(u->expected) + Output(*s.result) + "\nThe data folder:\n" + Listing();
    }
    if (holds) continue;
    // Not on the unit: a file must hold them, and an updater that ran to its end named it.
    std::vector<std::string> files = FilesHolding(*u);
    if (files.empty())
      return who + " lost its settings: it holds\n" + Describe(now.values) + "instead of\n" +
             Describe(u->expected) + "and no file in the data folder holds them; it has:\n" + Listing() +
             (it != said.end() ? "\n" + Output(*it->second.result) : "");
    if (it != said.end() && requireNamed_) {
      const std::string text = it->second.result->out + it->second.result->err;
      bool named = false;
      for (const std::string& f : files) named |= text.find(fs::path(f).filename().string()) != std::string::npos;
      if (!named)
        return who + "'s settings are only in " + files.front() + ", which the updater did not name\n" +
               Output(*it->second.result);
    }
  }
  return "";
}

std::string PromiseBench::Run(const std::vector<Step>& steps, int* done) {
  *done = 0;
  for (const auto& u : units_)
    if (!u->server) return "unit " + std::to_string(u->id) + " did not start";
  for (const Step& step : steps) {
    std::vector<CliResult> results;
    Do(step, results);
    ++*done;
    std::string broken = Check(step, results);
    if (!broken.empty()) return broken;
  }
  return "";
}
