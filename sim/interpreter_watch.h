#pragma once
// The command interpreter's side of the protocol watch: the waits and orders a host owes a
// device while it talks to its firmware. Every pause is measured from the device's last byte
// sent (SimLink::LastSentMs), after which a host keeping the pause can only be later.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_link.h"

// The host waits this long after "boot KELP" before it reads the answer.
inline constexpr uint32_t kHostBootPauseMs = 750;

class InterpreterWatch {
 public:
  explicit InterpreterWatch(const SimOptions& options);

  void OnHostOpen(SimLink& link);
  // Bytes for the command interpreter, before anything else sees them. handingOver: "boot KELP"
  // was taken and the line is going over to the bootloader.
  void OnBytes(SimLink& link, bool handingOver);
  // A character of a line (not its end), as line assembly takes it.
  void OnLineChar(SimLink& link);
  // A whole line, before it is answered; runningCode is the type code of the running firmware.
  void OnLine(const std::string& line, std::string_view runningCode, SimLink& link);
  void OnBootRefused() { bootRefused_ = true; }
  void OnHandover(SimLink& link);
  // The host's close started the programmed code: the device restarts.
  void OnRestartAfterProgramming(SimLink& link);
  // Switched off and on: a restart of its own, after which no earlier pause is owed.
  void OnPowerCycle() { restarting_ = false; handoverWatched_ = false; }

 private:
  void CheckLogin(const std::string& line, SimLink& link);

  uint32_t restartMs_ = 0;
  bool needsLogin_ = false;
  uint64_t sessionStartMs_ = 0;
  bool restarting_ = false;
  uint64_t restartFromMs_ = 0;
  bool handoverWatched_ = false;
  uint64_t handoverAtMs_ = 0;
  bool bootRefused_ = false;
  uint64_t lineFromMs_ = 0;  // the device's last byte before the line began; 0 = none this session
  std::vector<uint64_t> lineTimes_;  // when each character of the line came
};
