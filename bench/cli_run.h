#pragma once
// Runs the built quilbsl-cli (beside the benchmark) as a process and measures it.

#include <string>
#include <vector>

struct CliRun {
  bool started = false;
  bool exitedZero = false;
  double wallMs = 0;
  double cpuMs = 0;  // user and system time of the process
  long peakKb = 0;   // its maximum resident set
  std::string out;   // its stdout (stderr goes to /dev/null)
};

// args: quilbsl-cli's arguments, without the program.
CliRun RunCliMeasured(const std::vector<std::string>& args);
