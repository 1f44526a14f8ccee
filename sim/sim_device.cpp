/*
 * Gives a simulated device the behaviour every family shares and passes the rest to the family's
 * interpreter and the bootloader. While the device is in bootloader mode, bytes go straight to the
 * bootloader. Otherwise they go to watch_, then the interpreter's raw-byte hook, and then into
 * line assembly, which sends each line either to HandleBoot or to the interpreter. An accepted
 * "boot KELP" starts a timed handover. OnTick finishes it, or OnHostClose does. Restart runs when
 * the bootloader reports code to start, after a host close or a power-up; it resets the baud, the
 * mode and the session count that Silenced reads.
 */
#include "sim/sim_device.h"

#include <cctype>
#include "bsl/ascii_case.h"

namespace {

// The version as the device names itself: "3.50" stays, "3.5" becomes "3.50".
std::string NormalisedVersion(const std::string& v) {
  // An empty version becomes "1.00"; any other text is returned as it stands.
  if (v.empty()) return "1.00";
  return v;
}

}  // namespace

SimDevice::SimDevice(const SimOptions& options)
    : options_(options),
      watch_(options),
      interpreter_(MakeInterpreter(options)), bootloader_(MakeBootloader(options)) {
  // Faults are read here once, so a change to the options after construction has no effect on
  // these fields.
  code = AsciiUpperCopy(options.type);
  version = NormalisedVersion(options.version);
  codeGood = !options.HasFault("code-corrupt");
  dataFlashFail = options.HasFault("dataflash-fail");
  // The device starts in bootloader mode only when a bootloader mode was asked for and a
  // bootloader was made. Enter waits for the first host open.
  if (!options.bootloader.empty() && bootloader_) mode_ = Mode::Bootloader;
}

SimDevice::~SimDevice() = default;

bool SimDevice::Silenced() const {
  // A device that stays silent for its first K sessions after a restart.
  long k = options_.FaultNumber("silent-sessions", 0);
  // restarts_ starts at 0, so a device is never silenced before its first Restart. With k=2,
  // sessions 1 and 2 after the first restart get no answer and session 3 does. After a second
  // restart, restarts_ is 2 and nothing is silenced any more.
  return k > 0 && restarts_ == 1 && sessionsSinceRestart <= static_cast<uint32_t>(k);
}

void SimDevice::OnHostOpen(SimLink& link) {
  ++sessionsSinceRestart;
  watch_.OnHostOpen(link);
  // bootloaderEntered_ makes the first open the only one that calls Enter; later opens leave a
  // running bootloader alone.
  if (mode_ == Mode::Bootloader && !bootloaderEntered_) {
    bootloaderEntered_ = true;
    bootloader_->Enter(*this, link, options_.bootloader == "attached");
  }
}

void SimDevice::CutPower(SimLink& link) {
  line_.clear();
  link.DropPendingOutput();
  if (mode_ == Mode::Bootloader) {
    bootloader_->CutPower();
  } else {
    // poweredOff_ mutes OnBytes and is cleared only by OnHostClose or PowerCycle.
    poweredOff_ = true;
    handingOver_ = false;  // a "boot KELP" being taken dies with the power
  }
}

void SimDevice::PowerCycle(SimLink& link) {
  watch_.OnPowerCycle();
  line_.clear();
  link.DropPendingOutput();
  poweredOff_ = false;
  handingOver_ = false;
  if (interpreter_) interpreter_->OnSessionEnd(*this);
  // When PowerUp finds no code to start, the device waits in the bootloader unattached and skips
  // Restart. sessionsSinceRestart and restarts_ therefore keep their values.
  if (bootloader_ && !bootloader_->PowerUp(*this, link)) {
    mode_ = Mode::Bootloader;
    bootloaderEntered_ = true;
    bootloader_->Enter(*this, link, false);
    return;
  }
  Restart(link);
}

void SimDevice::OnHostClose(SimLink& link) {
  line_.clear();
  // This is checked first, so a close after a power cut only restarts the firmware; any handover
  // or bootloader state is not consulted.
  if (poweredOff_) {
    // Power is back: the firmware starts again.
    poweredOff_ = false;
    if (interpreter_) interpreter_->OnSessionEnd(*this);
    Restart(link);
    return;
  }
  if (handingOver_) {
    // The handover goes on without the host.
    handingOver_ = false;
    // Entering here sets bootloader mode, so the check below also passes this same close to the
    // bootloader.
    EnterBootloader(link, false);
  }
  if (mode_ == Mode::Bootloader) {
    // This is read before OnHostClose, which clears the flag, so the restart pause is owed only
    // for a programming finished in this session.
    const bool programmed = bootloader_->TakeVectorsSent();
    if (bootloader_->OnHostClose(*this, link)) {
      if (programmed) watch_.OnRestartAfterProgramming(link);
      Restart(link);
    }
    return;
  }
  if (interpreter_) interpreter_->OnSessionEnd(*this);
}

void SimDevice::OnBytes(std::string_view bytes, SimLink& link) {
  if (mode_ == Mode::Bootloader) {
    bootloader_->OnBytes(bytes, *this, link);
    return;
  }
  // watch_ sees the bytes even when the device will stay silent; it is skipped only while power is
  // off.
  if (!poweredOff_) watch_.OnBytes(link, handingOver_);
  if (Silenced() || handingOver_ || poweredOff_) return;
  // Bytes the interpreter consumes never reach line assembly, so they can't also end a line.
  if (interpreter_ && interpreter_->OnRawBytes(bytes, *this, link)) return;
  for (char c : bytes) {
    // HandleBoot can set handingOver_ partway through this loop, so the characters after "boot
    // KELP\r" in the same chunk are dropped.
    if (handingOver_) continue;  // "boot KELP" was taken: the rest of the input is lost
    if (c == '\n') continue;
    if (c != '\r') {
      // Characters beyond 1024 are dropped from the line but are still reported to watch_.
      if (line_.size() < 1024) line_.push_back(c);
      watch_.OnLineChar(link);
      continue;
    }
    std::string line;
    // The swap leaves line_ empty for the next command.
    line.swap(line_);
    watch_.OnLine(line, code, link);
    // "boot" alone or "boot ..." goes to HandleBoot; "booted" does not match and goes to the
    // interpreter.
    if (line.rfind("boot", 0) == 0 && (line.size() == 4 || line[4] == ' ')) {
      HandleBoot(line, link);
    } else if (interpreter_) {
      interpreter_->OnLine(line, *this, link);
    }
  }
}

void SimDevice::OnTick(SimLink& link) {
  if (handingOver_) {
    // If a tick comes early, another one is scheduled for the time left. Example: handover at 1000
    // ms gives handoverDoneMs_ 1680; a tick at 1500 ms asks for another wake after 180 ms.
    if (link.NowMs() < handoverDoneMs_) {
      link.WakeAfter(static_cast<uint32_t>(handoverDoneMs_ - link.NowMs()));
      return;
    }
    handingOver_ = false;
    EnterBootloader(link, false);
    return;
  }
  if (mode_ == Mode::Bootloader && bootloader_) bootloader_->OnTick(*this, link);
}

void SimDevice::HandleBoot(const std::string& line, SimLink& link) {
  if (line != "boot KELP") {
    watch_.OnBootRefused();
    Answer(link, "ERROR");
  } else if (!bootloader_ || options_.HasFault("no-bootloader")) {
    Answer(link, "QuilBSL MISSING");
  } else {
    // The "OK" is delayed by the whole handover time, and input is ignored until handoverDoneMs_.
    link.Send("\rOK\r", kBootHandoverMs);
    watch_.OnHandover(link);
    handingOver_ = true;
    handoverDoneMs_ = link.NowMs() + kBootHandoverMs;
    link.WakeAfter(kBootHandoverMs);
  }
}

void SimDevice::Answer(SimLink& link, std::string_view body, uint32_t delayMs) {
  std::string text = "\r";
  text.append(body);
  text += "\r>";
  link.Send(text, delayMs);
}

void SimDevice::Prompt(SimLink& link, uint32_t delayMs) { link.Send("\r\r>", delayMs); }

void SimDevice::EnterBootloader(SimLink& link, bool attached) {
  // Without a bootloader this does nothing, and the mode stays as it was.
  if (!bootloader_) return;
  mode_ = Mode::Bootloader;
  bootloaderEntered_ = true;
  line_.clear();
  bootloader_->Enter(*this, link, attached);
}

void SimDevice::Restart(SimLink& link) {
  // The command interpreter always starts at 9600 baud.
  link.SetDeviceBaud(9600);
  mode_ = Mode::Interpreter;
  line_.clear();
  sessionsSinceRestart = 0;
  // restarts_ only grows; Silenced compares it with 1.
  ++restarts_;
  if (interpreter_) interpreter_->OnRestart(*this);
}
