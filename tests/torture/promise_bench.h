#pragma once
// A bench of simulated units on one data folder, updated by real quilbsl-cli processes, with a
// model of each unit's true latest settings. Runs steps and checks the settings promise after
// each one (see settings_promise_test.cpp).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/pty_server.h"
#include "sim/unit_values.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sim_fixture.h"
#include "tests/torture/promise_steps.h"

struct UnitKind {
  std::string type, version;
  std::vector<std::string> faults;
  std::string firmware;  // the image's model text ("V7X 3.60"); "" loads the built-in image
  uint32_t base = 0x1100;
  // The values given the unit's mark and changed by its user: the settings an update saves
  // for the type. Empty: every text value the unit takes.
  std::vector<std::string> keys;
};

class PromiseBench {
 public:
  explicit PromiseBench(const std::vector<UnitKind>& kinds);
  ~PromiseBench();

  // Groups of units that one run may update together.
  std::vector<std::vector<int>> SameFirmware() const;
  int Units() const { return static_cast<int>(units_.size()); }
  // Whether an updater that ran to its end must name the file that holds a unit's settings
  // (off only to hunt past a known finding of that kind).
  void RequireNamedFile(bool on) { requireNamed_ = on; }

  // Runs the steps, checking the promise after each; stops at the first broken promise.
  // Returns "" or what was broken, with the updaters' output. done: the steps run.
  std::string Run(const std::vector<Step>& steps, int* done);

 private:
  struct Unit;
  struct Seen {
    UnitValues values;
    bool inBootloader = false;
    std::string running;  // "MTQ 3.61"
  };

  void Do(const Step& step, std::vector<CliResult>& results);
  CliResult Update(const std::vector<UnitRun>& runs);
  void Interrupt(const UnitRun& run, pid_t pid);
  void Settle(const UnitRun& run);
  void PowerCycle(Unit& u);
  void UserChange(Unit& u, int which);
  Seen Look(Unit& u);
  std::string Check(const Step& step, const std::vector<CliResult>& results);
  std::vector<std::string> FilesHolding(const Unit& u) const;
  std::string Listing() const;  // the data folder's files, settings files in full
  std::string Mark(const std::string& value, int unit, int generation) const;
  void Remember(Unit& u);
  void ChooseFile(Unit& u, const std::string& path, const Seen& now);
  void KeepPresent(Unit& u);

  TempDir dir_;
  bool requireNamed_ = true;
  // Unplugged ports keep their names until the bench ends: an updater that reopens one must
  // find it gone, not another test's pty that took the number.
  std::vector<std::unique_ptr<PtyServer>> unplugged_;
  std::mutex unpluggedMutex_;
  std::vector<std::unique_ptr<Unit>> units_;
};
