/*
 * Turns steps into text and draws random step sequences. OpName and CutName return enum names
 * qualified as in C++, so operator<< prints each Step as the initialiser that rebuilds it.
 * RandomSteps draws every choice from one mt19937_64 built from seed, so the same seed, count,
 * units and groups always give the same sequence.
 */
#include "tests/torture/promise_steps.h"

#include <algorithm>
#include <sstream>

namespace {

const char* OpName(Op op) {
  switch (op) {
    case Op::Update: return "Op::Update";
    case Op::TwoAtOnce: return "Op::TwoAtOnce";
    case Op::OneRun: return "Op::OneRun";
    case Op::UserChange: return "Op::UserChange";
    case Op::PowerCycle: return "Op::PowerCycle";
  }
  return "?";
}

const char* CutName(Cut cut) {
  switch (cut) {
    case Cut::None: return "Cut::None";
    case Cut::Kill: return "Cut::Kill";
    case Cut::PortGone: return "Cut::PortGone";
    case Cut::PowerLost: return "Cut::PowerLost";
    case Cut::Silent: return "Cut::Silent";
  }
  return "?";
}

// Returns 0 to n-1 by modulo; n must be above zero.
int Pick(std::mt19937_64& rng, int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }

UnitRun RandomRun(std::mt19937_64& rng, int unit, bool allowSilent) {
  UnitRun r;
  r.unit = unit;
  // Half the updates run to their end; the rest are cut in one of the ways a bench sees.
  int c = Pick(rng, 20);
  // Of 20 draws, 0-9 give None (half), 10-12 Kill, 13-15 PortGone, 16-18 PowerLost and 19 Silent.
  r.cut = c < 10 ? Cut::None : c < 13 ? Cut::Kill : c < 16 ? Cut::PortGone : c < 19 ? Cut::PowerLost
                                                                                       : Cut::Silent;
  // Only single-update steps pass allowSilent; elsewhere a Silent draw becomes PowerLost.
  if (r.cut == Cut::Silent && !allowSilent) r.cut = Cut::PowerLost;
  r.phase = Pick(rng, kPhaseCount);
  // The delay is one of 0, 100, 200, 300 or 400 ms, and ok is true three draws in four.
  r.delayMs = Pick(rng, 5) * 100;
  r.ok = Pick(rng, 4) != 0;
  return r;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Step& step) {
  os << "{" << OpName(step.op) << ", {";
  for (size_t i = 0; i < step.runs.size(); ++i) {
    const UnitRun& r = step.runs[i];
    os << (i ? ", " : "") << "{" << r.unit << ", " << CutName(r.cut) << ", " << r.phase << ", "
       << r.delayMs << ", " << (r.ok ? "true" : "false") << "}";
  }
  return os << "}}";
}

std::string StepsText(const std::vector<Step>& steps) {
  std::ostringstream s;
  // Each line ends with a comment giving the step's index, so a pasted case keeps its numbering.
  for (size_t i = 0; i < steps.size(); ++i) s << "    " << steps[i] << ",  // " << i << "\n";
  return s.str();
}

std::vector<Step> RandomSteps(uint64_t seed, int count, int units,
                              const std::vector<std::vector<int>>& sameFirmware) {
  std::mt19937_64 rng(seed);
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    Step s;
    // Draws 0-9 give Update, 10-11 TwoAtOnce, 12-13 OneRun and 14-16 UserChange. When a guard
    // fails, the draw falls to a later branch: with one unit and some groups, 10 gives OneRun.
    int kind = Pick(rng, 20);
    if (kind < 10) {
      s.op = Op::Update;
      s.runs.push_back(RandomRun(rng, Pick(rng, units), true));
    } else if (kind < 12 && units >= 2) {
      s.op = Op::TwoAtOnce;
      // b is drawn from one fewer unit and moved past a, so the two units always differ: a=2 and
      // b=2 give b=3.
      int a = Pick(rng, units), b = Pick(rng, units - 1);
      if (b >= a) ++b;
      s.runs.push_back(RandomRun(rng, a, false));
      s.runs.push_back(RandomRun(rng, b, false));
    } else if (kind < 14 && !sameFirmware.empty()) {
      s.op = Op::OneRun;
      const std::vector<int>& group = sameFirmware[static_cast<size_t>(Pick(rng, static_cast<int>(sameFirmware.size())))];
      // The first unit may be cut; the others run on.
      for (size_t k = 0; k < group.size(); ++k) {
        UnitRun r = RandomRun(rng, group[k], false);
        if (k > 0) r.cut = Cut::None;
        s.runs.push_back(r);
      }
    } else if (kind < 17) {
      s.op = Op::UserChange;
      // Here phase selects which of 8 values the user changes.
      s.runs.push_back({Pick(rng, units), Cut::None, Pick(rng, 8), 0, true});
    } else {
      s.op = Op::PowerCycle;
      s.runs.push_back({Pick(rng, units), Cut::None, 0, 0, true});
    }
    steps.push_back(s);
  }
  return steps;
}
