#pragma once
// The attached bootloader's side of the protocol watch: a command only after the pause the
// host owes the previous answer, a data block only after its address, the vectors only after
// the last block, every frame with its right checksum, nothing while the flash is busy.

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/bootloader_frame.h"
#include "sim/sim_link.h"

class BootloaderWatch {
 public:
  // The host attached: no address yet.
  void OnAttach();
  // Bytes for the attached bootloader.
  void OnBytes(SimLink& link);
  // A line before it is answered: command is its first character (0 for a bare "\r"); status
  // is how its frame reads (Ok for lines that are not frames).
  void OnLine(char command, FrameStatus status, std::string_view line, SimLink& link);
  // The answer to that line, sent busyMs from now.
  void OnAnswer(char command, std::string_view answer, uint32_t busyMs, SimLink& link);

 private:
  bool addressSent_ = false;    // an acknowledged "@" since the last erase or refused block
  bool afterBlock_ = false;     // the previous command was an acknowledged data block
  bool afterVectorsRefused_ = false;
  bool afterRefusal_ = false;
  uint64_t busyUntilMs_ = 0;
};
