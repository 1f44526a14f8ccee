// The settings promise, hunted for by random sequences of what happens on a service bench.
//
// Several simulated units of mixed types (some that can't say who they are: a V7X has no
// serial number, an MTQ with the no-sn fault, an RD60 1.60) share one data folder. Real
// quilbsl-cli processes update them, one at a time, two at once, or several ports in one run;
// updates are cut at random phases (the updater killed, the port gone, the power lost, the
// unit gone silent) and answered at random; users change settings on intact units; units are
// switched off and on. The units run in this process, so their state outlives every updater
// and the test reads each unit's true settings straight from it.
//
// After every step:
//   - no unit holds a value that only another unit ever held;
//   - every unit holds its latest settings, or a file in the data folder holds exactly them,
//     and an updater that ran to its end named that file;
//   - success (result 1 with settingsRestored not false, exit 0) only when the unit runs the
//     new firmware and holds its latest settings; result 1 with settingsRestored false exits 3;
//     --json always ends stdout with the JSON line.
//
// The everyday run is one fixed seed. QUILBSL_TORTURE_SEED picks another, QUILBSL_TORTURE_STEPS
// the steps per round, QUILBSL_TORTURE_MINUTES runs round after round (seed, seed+1, ...)
// until the time is up (scripts/torture). A failure prints its seed and the steps that
// reproduce it; each sequence found so is kept below as a named case. QUILBSL_TORTURE_UNNAMED_FILES
// (set to anything) lets a long run hunt past updaters that do not name the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <iostream>

#include "tests/torture/promise_bench.h"

namespace {

// Units 0, 1 and 7, and 2 and 3, load the same image, so that one run may take them together.
const std::vector<UnitKind> kUnits = {
    {"MTQ", "3.50", {}, "", 0x1100},
    {"MTQ", "3.50", {"no-sn"}, "", 0x1100},
    {"V7X", "3.51", {}, "V7X 3.60", 0x1100},
    {"V7X", "3.51", {}, "V7X 3.60", 0x1100},
    {"RD60", "1.60", {}, "RD60 1.70", 0x1100},
    {"HSRB", "2.00", {}, "HSRB 2.10", 0x1100},
    // A HubVault's update saves its name, not its site or logger id.
    {"HV", "1.10", {}, "HV 1.20", 0x1100, {"name"}},
    {"MTQ", "3.50", {"refuse-gets"}, "", 0x1100},  // its reads fail until it restarts
};

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// Drops the steps a broken promise does not need, one at a time, keeping a drop when the
// promise still breaks the same way (timing may differ from run to run: a drop is kept only
// on such a break).
// Two findings of one kind: their first lines agree up to the first path.
bool SameBreak(const std::string& a, const std::string& b) {
  auto head = [](const std::string& s) { return s.substr(0, std::min(s.find('\n'), s.find('/'))); };
  return !a.empty() && head(a) == head(b);
}

std::vector<Step> Shrink(std::vector<Step> steps, const std::string& broken) {
  for (size_t i = 0; i + 1 < steps.size();) {
    std::vector<Step> shorter = steps;
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
    PromiseBench bench(kUnits);
    bench.RequireNamedFile(!std::getenv("QUILBSL_TORTURE_UNNAMED_FILES"));
    int done = 0;
    if (SameBreak(bench.Run(shorter, &done), broken)) {
      shorter.resize(static_cast<size_t>(done));
      steps = shorter;
    } else {
      ++i;
    }
  }
  return steps;
}

// One round: fresh units and data folder, count steps from seed. Fails the test with the seed
// and the steps run when the promise breaks; shrink: also the fewest steps found to break it.
bool Round(uint64_t seed, int count, bool shrink, int* done) {
  PromiseBench bench(kUnits);
  bench.RequireNamedFile(!std::getenv("QUILBSL_TORTURE_UNNAMED_FILES"));
  std::vector<Step> steps = RandomSteps(seed, count, bench.Units(), bench.SameFirmware());
  std::string broken = bench.Run(steps, done);
  if (broken.empty()) return true;
  std::vector<Step> ran(steps.begin(), steps.begin() + *done);
  std::string fewer;
  if (shrink) fewer = "\nFewer steps that broke it again:\n" + StepsText(Shrink(ran, broken));
  ADD_FAILURE() << "The settings promise broke: seed " << seed << ", after step " << (*done - 1)
                << " of " << count << ", " << kUnits.size() << " units.\n"
                << broken << "\nThe steps (paste them into a named case):\n"
                << StepsText(ran) << fewer;
  return false;
}

void RunCase(const std::vector<Step>& steps) {
  PromiseBench bench(kUnits);
  int done = 0;
  std::string broken = bench.Run(steps, &done);
  EXPECT_EQ(broken, "") << "after step " << (done - 1) << "\n" << StepsText(steps);
}

TEST(SettingsPromise, RandomSequence) {
  const uint64_t seed = EnvNumber("QUILBSL_TORTURE_SEED", 19);
  const int count = static_cast<int>(EnvNumber("QUILBSL_TORTURE_STEPS", 24));
  const uint64_t minutes = EnvNumber("QUILBSL_TORTURE_MINUTES", 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
  uint64_t rounds = 0, steps = 0;
  std::vector<uint64_t> broken;
  for (uint64_t s = seed;; ++s) {
    int done = 0;
    // A long run goes on after a finding, to report every seed that breaks the promise.
    bool kept = Round(s, count, minutes > 0, &done);
    ++rounds;
    steps += static_cast<uint64_t>(done);
    if (!kept) broken.push_back(s);
    std::cout << "round " << rounds << ": seed " << s << ", " << done << " steps, " << kUnits.size()
              << " units, " << (kept ? "promise kept" : "PROMISE BROKEN") << std::endl;
    if (minutes == 0 || std::chrono::steady_clock::now() >= end) break;
  }
  std::cout << "total: " << rounds << " rounds, " << steps << " steps, " << kUnits.size()
            << " units, seeds " << seed << ".." << seed + rounds - 1 << ", " << broken.size()
            << " broke the promise:";
  for (uint64_t s : broken) std::cout << " " << s;
  std::cout << std::endl;
}

// Sequences the random test found, each kept as it was found (shrunk).

// Two units without a serial number, each updated by its own updater at once: they write one
// file name, and the unit whose port went away mid-update ends with nothing.
TEST(SettingsPromise, TwoUnitsWithoutSerialNumberUpdatedAtOnce) {
  RunCase({
      {Op::UserChange, {{3, Cut::None, 1, 0, true}}},
      {Op::TwoAtOnce, {{3, Cut::PortGone, 5, 300, true}, {2, Cut::None, 7, 100, true}}},
  });
}

// A HubVault updated beside another updater: the update reported success (exit 0, result 1)
// beside its "Settings Error" (the trait it has no command for).
TEST(SettingsPromise, HubVaultBesideAnotherUpdater) {
  RunCase({
      {Op::TwoAtOnce, {{6, Cut::None, 4, 300, false}, {5, Cut::PowerLost, 1, 300, true}}},
  });
}

// The port goes while a unit without a serial number checks its new firmware: the updater
// says the firmware is corrupt and never names the file that now holds the unit's settings.
TEST(SettingsPromise, PortGoneWhileCheckingTheNewFirmware) {
  RunCase({
      {Op::TwoAtOnce, {{7, Cut::None, 2, 400, false}, {1, Cut::PortGone, 6, 0, true}}},
  });
}

// An MTQ whose reads fail: the user lets the update go on without its settings (OK to
// "Settings Retrieve Error"), and the run reports full success with the unit left blank.
TEST(SettingsPromise, GoingOnWithoutSettingsIsNoFullSuccess) {
  RunCase({
      {Op::OneRun, {{0, Cut::None, 3, 300, true}, {1, Cut::None, 3, 100, true}, {7, Cut::None, 4, 0, false}}},
  });
}

// Found by seed 5000 while another run of this test went on beside it: an RD60 1.60 whose port
// went mid-update came back on a pty number that the other run's V7X updater had lost and then
// reopened; that updater restored the V7X's adccal onto the RD60 without noticing another type
// answered. (Unplugged ports now keep their names; the sequence stays.)
TEST(SettingsPromise, AnotherUnitsValueAfterAPortWentMidUpdate) {
  RunCase({
      {Op::TwoAtOnce, {{3, Cut::PortGone, 7, 100, true}, {0, Cut::Kill, 7, 0, true}}},
      {Op::OneRun, {{0, Cut::None, 5, 100, true}, {1, Cut::None, 7, 200, false}, {7, Cut::None, 2, 400, true}}},
      {Op::UserChange, {{3, Cut::None, 3, 0, true}}},
      {Op::PowerCycle, {{0, Cut::None, 0, 0, true}}},
      {Op::PowerCycle, {{0, Cut::None, 0, 0, true}}},
      {Op::PowerCycle, {{1, Cut::None, 0, 0, true}}},
      {Op::Update, {{7, Cut::Kill, 2, 100, true}}},
      {Op::Update, {{3, Cut::None, 7, 0, true}}},
      {Op::Update, {{4, Cut::PortGone, 3, 300, false}}},
      {Op::UserChange, {{4, Cut::None, 2, 0, true}}},
      {Op::Update, {{2, Cut::None, 2, 400, true}}},
  });
}

// Found by seed 7100 on the merged branches: the power fails while an MTQ restarts into its
// new firmware (another updater runs beside it); the updater fails without naming the file
// that holds the unit's settings.
TEST(SettingsPromise, PowerLostWhileRestarting) {
  RunCase({
      {Op::TwoAtOnce, {{0, Cut::PowerLost, 5, 0, true}, {2, Cut::None, 2, 400, true}}},
  });
}

// Found by seed 7102 on the merged branches: the port of an MTQ without a serial number goes
// while it uploads; the updater fails without naming the file.
TEST(SettingsPromise, PortGoneWhileUploading) {
  RunCase({
      {Op::Update, {{1, Cut::PortGone, 4, 0, true}}},
  });
}

// Found by seed 7201 on the merged branches: two V7X (no serial number) are cut mid-update; the
// first, later running its new firmware with nothing in it, is given "the one settings file
// waiting for a Vapora Series 7", which is the other unit's, and the run reports success.
TEST(SettingsPromise, AUnitWithoutSerialNumberTakesAnotherUnitsWaitingFile) {
  RunCase({
      {Op::Update, {{6, Cut::None, 2, 200, false}}},
      {Op::TwoAtOnce, {{2, Cut::PowerLost, 5, 100, true}, {3, Cut::Kill, 5, 0, true}}},
      {Op::PowerCycle, {{1, Cut::None, 0, 0, true}}},
      {Op::Update, {{3, Cut::Kill, 4, 0, true}}},
      {Op::UserChange, {{7, Cut::None, 3, 0, true}}},
      {Op::Update, {{5, Cut::None, 1, 300, true}}},
      {Op::Update, {{2, Cut::Kill, 6, 200, false}}},
  });
}

// Found by seed 2612130001: an HSRB's restore is cut by its port going away after its serial
// number went back, and a dated copy of its settings is kept. Updated again, it holds its serial
// number and nothing else; "Settings Differ" was asked, and Cancel kept the empty values and
// reported success.
TEST(SettingsPromise, ARestoreCutShortIsNoChoiceBetweenTwoSettings) {
  RunCase({
      {Op::Update, {{4, Cut::None, 0, 100, true}}},
      {Op::Update, {{5, Cut::PowerLost, 4, 100, false}}},
      {Op::Update, {{5, Cut::PortGone, 7, 0, true}}},
      {Op::Update, {{3, Cut::None, 7, 100, true}}},
      {Op::UserChange, {{6, Cut::None, 3, 0, true}}},
      {Op::Update, {{2, Cut::None, 7, 100, true}}},
      {Op::Update, {{3, Cut::None, 0, 100, true}}},
      {Op::OneRun, {{0, Cut::None, 2, 0, false}, {1, Cut::None, 7, 200, true}, {7, Cut::None, 6, 100, true}}},
      {Op::Update, {{4, Cut::PowerLost, 1, 200, false}}},
      {Op::Update, {{5, Cut::PortGone, 7, 200, false}}},
  });
}

// Found by seed 2612131005: a HubVault's port goes during the upload and its file is named. The
// next run loses the unit's power while it connects and fails with "Connection Error", without a
// word of the file that now holds the unit's only settings.
TEST(SettingsPromise, AFailedConnectForgetsTheWaitingFile) {
  RunCase({
      {Op::UserChange, {{0, Cut::None, 4, 0, true}}},
      {Op::Update, {{6, Cut::PortGone, 4, 400, true}}},
      {Op::Update, {{6, Cut::PowerLost, 0, 0, true}}},
  });
}

// Found by seed 2612131500: an MTQ's reads are refused, its user lets the update go on without
// them, and its port goes while it restarts; the next update finishes from its bootloader
// without settings. Those settings were let go at the first run: the bench took the values the
// unit still held in its bootloader for its latest.
TEST(SettingsPromise, SettingsLetGoStayLetGoAfterACut) {
  RunCase({
      {Op::Update, {{7, Cut::PortGone, 5, 0, true}}},
      {Op::Update, {{7, Cut::None, 6, 300, true}}},
  });
}

// Found by seed 2612131600: a HubVault's updater is killed just after its file was written,
// before the unit changed; its user then changes its name. The next update asks "Settings
// Differ" and the answer OK restores the file's older name, as chosen: the bench took that
// choice for a loss.
TEST(SettingsPromise, TheFileChosenOverTheUnitsSettingsIsItsLatest) {
  RunCase({
      {Op::TwoAtOnce, {{2, Cut::None, 0, 200, true}, {6, Cut::Kill, 0, 300, true}}},
      {Op::UserChange, {{6, Cut::None, 4, 0, true}}},
      {Op::TwoAtOnce, {{6, Cut::PowerLost, 7, 200, true}, {4, Cut::PowerLost, 5, 100, true}}},
  });
}

// Found by seed 2612131703: one run of three MTQ; unit 7's reads are refused and the user lets
// its update go on without them, then the run is killed while another unit restarts. Without
// the run's JSON the bench missed that choice and took the let-go settings for lost.
TEST(SettingsPromise, SettingsLetGoInAKilledRunStayLetGo) {
  RunCase({
      {Op::OneRun, {{0, Cut::Kill, 5, 400, true}, {1, Cut::None, 2, 300, true}, {7, Cut::None, 4, 0, false}}},
  });
}

// Found by seed 2612131901 (the whole sequence; not shrunk): unit 0's update is killed while it
// restarts, and its file waits. Unit 1, an MTQ without a serial number, already on the new
// firmware and holding its config, took unit 0's file: its empty serial number counted as a
// value lost.
TEST(SettingsPromise, AUnitWithoutSerialNumberOnTheImageKeepsItsOwnSettings) {
  RunCase({
      {Op::PowerCycle, {{6, Cut::None, 0, 0, true}}},
      {Op::Update, {{1, Cut::Kill, 6, 200, false}}},
      {Op::Update, {{0, Cut::None, 6, 0, true}}},
      {Op::Update, {{0, Cut::None, 1, 200, true}}},
      {Op::PowerCycle, {{4, Cut::None, 0, 0, true}}},
      {Op::Update, {{3, Cut::PowerLost, 2, 100, true}}},
      {Op::UserChange, {{2, Cut::None, 5, 0, true}}},
      {Op::PowerCycle, {{1, Cut::None, 0, 0, true}}},
      {Op::Update, {{5, Cut::PortGone, 2, 300, true}}},
      {Op::PowerCycle, {{6, Cut::None, 0, 0, true}}},
      {Op::Update, {{3, Cut::PowerLost, 3, 200, false}}},
      {Op::Update, {{0, Cut::PortGone, 2, 100, true}}},
      {Op::UserChange, {{2, Cut::None, 6, 0, true}}},
      {Op::Update, {{4, Cut::None, 7, 200, false}}},
      {Op::Update, {{5, Cut::None, 2, 100, true}}},
      {Op::Update, {{2, Cut::None, 6, 200, true}}},
      {Op::Update, {{6, Cut::PortGone, 7, 0, true}}},
      {Op::PowerCycle, {{6, Cut::None, 0, 0, true}}},
      {Op::Update, {{3, Cut::None, 2, 200, true}}},
      {Op::UserChange, {{6, Cut::None, 1, 0, true}}},
      {Op::Update, {{4, Cut::None, 6, 200, true}}},
      {Op::Update, {{0, Cut::Kill, 5, 100, true}}},
      {Op::Update, {{2, Cut::None, 3, 300, true}}},
      {Op::Update, {{1, Cut::PowerLost, 1, 400, false}}},
      {Op::UserChange, {{1, Cut::None, 5, 0, true}}},
      {Op::Update, {{1, Cut::None, 6, 300, true}}},
  });
}

// Found by seed 1797154669. Unit 7's reads fail, and its user lets the update go on without its
// settings: it ends on the new firmware holding nothing. Unit 1 (no serial number) is cut
// mid-update and leaves a waiting file. Updated again, unit 7 looks on the wire exactly like a
// unit whose update was cut after its flash (the image, no settings, no serial number): it takes
// the one waiting file and names it, and unit 1's only copy is used up. Unit 1's update stopped
// before its new firmware could start, which its file now tells.
TEST(SettingsPromise, AUnitLeftWithoutSettingsTakesAnotherUnitsWaitingFile) {
  RunCase({
      {Op::TwoAtOnce, {{7, Cut::None, 6, 100, true}, {1, Cut::None, 2, 300, true}}},
      {Op::OneRun, {{0, Cut::Kill, 1, 300, true}, {1, Cut::None, 5, 400, true}, {7, Cut::None, 6, 0, true}}},
      {Op::Update, {{0, Cut::None, 7, 100, true}}},
      {Op::Update, {{7, Cut::None, 0, 300, true}}},
  });
}

// Found by seed 2612132000 (shrunk by hand from 14 steps): the user lets the settings of unit 7
// (an MTQ whose reads fail) go, and its update ends on the new firmware, blank. Unit 0's update
// is cut while it restarts, and its file waits, marked. Updated again, unit 7 took unit 0's
// file: on the wire the two blank units are alike.
TEST(SettingsPromise, AUnitLeftBlankByItsUserTakesNoWaitingFile) {
  RunCase({
      {Op::Update, {{7, Cut::None, 1, 400, true}}},
      {Op::Update, {{0, Cut::PortGone, 5, 200, true}}},
      {Op::Update, {{7, Cut::None, 0, 300, false}}},
  });
}

// Found by seed 2612132116 (shrunk by hand from 36 steps): a HubVault's update is cut after its
// new firmware started, which leaves a logger with its factory settings, not empty ones. Its
// next update asked "Settings Differ", and Cancel kept the factory settings, as it says. The
// bench took its file's settings for the latest still, and found them only in the declined file.
// (The bench was wrong; the question now says what such an update leaves.)
TEST(SettingsPromise, CancelAtSettingsDifferKeepsWhatTheUnitHolds) {
  RunCase({
      {Op::Update, {{6, Cut::PortGone, 4, 200, true}}},
      {Op::UserChange, {{6, Cut::None, 1, 0, true}}},
      {Op::TwoAtOnce, {{6, Cut::PowerLost, 5, 0, false}, {2, Cut::None, 1, 0, true}}},
      {Op::Update, {{6, Cut::PowerLost, 5, 0, true}}},
  });
}

}  // namespace
