#pragma once
// The steps of a randomized run against the settings promise: what happens to which unit.
// A step prints as the C++ initialiser that makes it, so that a failing sequence is pasted
// into a named regression case as it stands.

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

enum class Op {
  Update,      // one quilbsl-cli update of one unit
  TwoAtOnce,   // two quilbsl-cli processes at once on one data folder, one unit each
  OneRun,      // one quilbsl-cli run with several ports
  UserChange,  // the unit's user changes a setting (on an intact unit only)
  PowerCycle,  // the unit is switched off and on
};

// How an update is interrupted once its phase shows on the updater's output.
enum class Cut {
  None,
  Kill,       // the updater gets SIGKILL
  PortGone,   // the adapter is unplugged (the unit, powered from it, restarts when it is back)
  PowerLost,  // the unit loses its power
  Silent,     // the unit hangs until its power is cycled after the step
};

struct UnitRun {
  int unit = 0;
  Cut cut = Cut::None;
  int phase = 0;     // index into kPhases; for a user change, the value to change
  int delayMs = 0;   // after the phase shows, before the cut
  bool ok = true;    // --answer ok, else cancel
};

struct Step {
  Op op = Op::Update;
  std::vector<UnitRun> runs;
};

// Texts on the updater's output that mark the phases an interruption may hit.
inline const char* const kPhases[] = {
    "Connecting to ",
    "Saving settings for this ",
    "Starting the firmware loader...",
    "Erasing firmware memory...",
    "Uploading new firmware code...",
    "Restarting the ",
    "Checking new firmware...",
    "Restoring settings...",
};
inline constexpr int kPhaseCount = static_cast<int>(sizeof kPhases / sizeof kPhases[0]);

std::ostream& operator<<(std::ostream& os, const Step& step);
std::string StepsText(const std::vector<Step>& steps);

// A sequence of count steps over units units, all drawn from seed. sameFirmware lists groups
// of units that one run may update together (they load the same image).
std::vector<Step> RandomSteps(uint64_t seed, int count, int units,
                              const std::vector<std::vector<int>>& sameFirmware);
