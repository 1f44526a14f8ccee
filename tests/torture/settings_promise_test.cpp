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
// reproduce it; each sequence found so is kept below as a named case.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "tests/torture/promise_bench.h"

namespace {

// Units 0/1 and 2/3 load the same image, so that one run may take both.
const std::vector<UnitKind> kUnits = {
    {"MTQ", "3.50", {}, "", 0x1100},
    {"MTQ", "3.50", {"no-sn"}, "", 0x1100},
    {"V7X", "3.51", {}, "V7X 3.60", 0x1100},
    {"V7X", "3.51", {}, "V7X 3.60", 0x1100},
    {"RD60", "1.60", {}, "RD60 1.70", 0x1100},
    {"HSRB", "2.00", {}, "HSRB 2.10", 0x1100},
    {"HV", "1.10", {}, "HV 1.20", 0x1100},
};

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// One round: fresh units and data folder, count steps from seed. Fails the test with the seed
// and the steps run, when the promise breaks.
bool Round(uint64_t seed, int count, int* done) {
  PromiseBench bench(kUnits);
  std::vector<Step> steps = RandomSteps(seed, count, bench.Units(), bench.SameFirmware());
  std::string broken = bench.Run(steps, done);
  if (broken.empty()) return true;
  std::vector<Step> ran(steps.begin(), steps.begin() + *done);
  ADD_FAILURE() << "The settings promise broke: seed " << seed << ", after step " << (*done - 1)
                << " of " << count << ", " << kUnits.size() << " units.\n"
                << broken << "\nThe steps (paste them into a named case):\n"
                << StepsText(ran);
  return false;
}

[[maybe_unused]] void RunCase(const std::vector<Step>& steps) {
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
  for (uint64_t s = seed;; ++s) {
    int done = 0;
    bool kept = Round(s, count, &done);
    ++rounds;
    steps += static_cast<uint64_t>(done);
    std::cout << "round " << rounds << ": seed " << s << ", " << done << " steps, " << kUnits.size()
              << " units, " << (kept ? "promise kept" : "PROMISE BROKEN") << std::endl;
    if (!kept || minutes == 0 || std::chrono::steady_clock::now() >= end) break;
  }
  std::cout << "total: " << rounds << " rounds, " << steps << " steps, seeds " << seed << ".."
            << seed + rounds - 1 << std::endl;
}

}  // namespace
