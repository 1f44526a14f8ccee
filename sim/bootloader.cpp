/*
 * Simulates the resident bootloader on top of the device's flash. OnBytes either answers the
 * waiting handshake or collects a line up to "\r". OnLine checks the frame, lets Framed dispatch
 * to the address, erase, program and vector handlers, sends their answer (delayed by the flash
 * busy time in real-time mode) and reports both line and answer to the watch. Injected faults can
 * refuse blocks or commands, drop an answer or cut power after a block. unfinished_ is set by
 * erase and program and cleared by the vector table, and it decides whether a host close or a
 * power-up hands the device to the flash code.
 */
#include "sim/bootloader.h"

#include <algorithm>
#include <array>

#include "sim/bootloader_frame.h"
#include "sim/flash_code.h"

namespace {

// Longest line a host can mean: command, 512 payload characters, ".", four check digits.
constexpr size_t kMaxLine = 1 + kMaxFramePayload + 1 + 4;

// Flash timing of the device family; in tests the flash is instantaneous.
constexpr uint32_t kSegmentEraseMs = 16;
// At 50 µs per byte, a 64-byte block takes 3200 µs, which ProgramBlock rounds up to 4 ms.
constexpr uint32_t kProgramUsPerByte = 50;
constexpr uint32_t kInterpreterBaud = 9600;
// Long enough for the interpreter's "\rOK\r" to leave at 9600 baud before the rate changes.
constexpr uint32_t kBaudSwitchMs = 20;

const std::string kAck = "+\r";
const std::string kRefused = "-\r";

// Five digits let a host name addresses above 0xFFFF; any other length is refused before HexNumber
// runs.
bool AddressDigits(std::string_view payload) { return payload.size() == 4 || payload.size() == 5; }

}  // namespace

QuilBootloader::QuilBootloader(const SimOptions& options)
    : layout_(FlashLayoutFor(options)),
      flash_(MemorySize(layout_)),
      faults_(ReadBootloaderFaults(options)),
      realtime_(options.realtime) {
  InstallFactoryFirmware(flash_, layout_, options.type + " " + options.version);
  // The factory firmware is installed first in every case, so an empty bootloader option leaves a
  // runnable device.
  if (!options.bootloader.empty()) {
    // Started in the bootloader as after an interrupted update: INFO and the first flash
    // segment are erased, nothing runnable is left.
    flash_.Erase(layout_.infoStart, InfoEnd(layout_));
    AddressRange first = SegmentAt(layout_, layout_.flashStart);
    flash_.Erase(first.start, first.end);
    unfinished_ = true;
  }
}

void QuilBootloader::Enter(SimDevice&, SimLink& link, bool attached) {
  // The UART keeps the interpreter's rate until OnTick runs kBaudSwitchMs later, so the
  // interpreter's last answer still leaves at the rate the host expects.
  if (link.DeviceBaud() != layout_.bootBaud) {
    baudPending_ = true;
    link.WakeAfter(kBaudSwitchMs);
  }
  line_.clear();
  lineTooLong_ = false;
  lineStart_ = true;
  // With attached the handshake is skipped and lines are read at once; otherwise the Waiting
  // handshake runs first.
  if (attached) {
    Attach();
  } else {
    state_ = State::Waiting;
  }
}

void QuilBootloader::OnTick(SimDevice&, SimLink& link) {
  if (!baudPending_) return;
  baudPending_ = false;
  link.SetDeviceBaud(layout_.bootBaud);
}

void QuilBootloader::Attach() {
  state_ = State::Attached;
  watch_.OnAttach();
  address_.reset();
  blocksDone_ = 0;
}

void QuilBootloader::OnBytes(std::string_view bytes, SimDevice&, SimLink& link) {
  for (char c : bytes) {
    switch (state_) {
      case State::PoweredOff:
        return;
      case State::Waiting:
        if (c == '\r') {
          link.Send("$");
          lineStart_ = true;
        } else if (c == 'P' && lineStart_) {
          link.Send("#");
          Attach();
        } else if (c != '\n') {
          lineStart_ = false;
        }
        break;
      case State::Attached:
        // Every byte is reported, so the watch can flag bytes that arrive while the flash is still
        // busy.
        watch_.OnBytes(link);
        if (c == '\r') {
          OnLine(link);
          line_.clear();
          lineTooLong_ = false;
        } else if (c != '\n') {
          // Characters past kMaxLine are dropped but remembered, so the line is refused as
          // malformed instead of being read truncated.
          if (line_.size() < kMaxLine)
            line_ += c;
          else
            lineTooLong_ = true;
        }
        break;
    }
  }
}

void QuilBootloader::OnLine(SimLink& link) {
  if (line_.empty()) {
    watch_.OnLine(0, FrameStatus::Ok, line_, link);
    link.Send("?");
    watch_.OnAnswer(0, "?", 0, link);
    return;
  }
  char command = line_[0];
  // Unknown commands get "?\r" and do not count towards framedCommands_.
  if (command != 'g' && command != '@' && command != 'W' && command != 'X' && command != 'V') {
    watch_.OnLine(command, FrameStatus::Ok, line_, link);
    link.Send("?\r");
    watch_.OnAnswer(command, "?\r", 0, link);
    return;
  }

  Outcome outcome;
  if (command == 'g') {
    // Answered even without a valid frame, so that a host probing with "get -ver" learns
    // that the bootloader runs.
    watch_.OnLine(command, FrameStatus::Ok, line_, link);
    outcome.answer = "+" + std::to_string(kBootloaderVersion) + "+\r";
  } else {
    BootFrame frame;
    // An overlong line is refused without being parsed.
    FrameStatus status = lineTooLong_ ? FrameStatus::Malformed : ReadBootFrame(line_, &frame);
    watch_.OnLine(command, status, line_, link);
    if (status != FrameStatus::Ok)
      outcome.answer = kRefused;
    else
      outcome = Framed(frame.command, frame.payload);
  }

  // Every g, @, W, X and V line is counted, refused ones included; with lose-answer=3 the third
  // answer is not sent, yet the watch still records it as answered.
  ++framedCommands_;
  const uint32_t busyMs = realtime_ ? outcome.busyMs : 0;
  if (framedCommands_ != faults_.loseAnswer) link.Send(outcome.answer, busyMs);
  watch_.OnAnswer(command, outcome.answer, busyMs, link);

  // With power-loss=N the power is cut once, right after block N's acknowledgement has gone out;
  // later bytes are ignored until OnHostClose or PowerUp.
  if (outcome.blockDone && !powerLost_ && blocksDone_ == faults_.powerLossAfterBlock) {
    powerLost_ = true;
    state_ = State::PoweredOff;
  }
}

QuilBootloader::Outcome QuilBootloader::Framed(char command, std::string_view payload) {
  // The refusal comes before any handler runs, so the flash and address_ stay as they were.
  if (command == faults_.refuseCommand) return {kRefused};
  switch (command) {
    case '@':
      return SetAddress(payload);
    case 'X':
      return EraseSegment(payload);
    case 'W':
      return ProgramBlock(payload);
    case 'V':
      return ProgramVectors(payload);
    default:
      return {kRefused};
  }
}

QuilBootloader::Outcome QuilBootloader::SetAddress(std::string_view payload) {
  auto address = AddressDigits(payload) ? HexNumber(payload) : std::nullopt;
  MemoryRegion region = address ? RegionOf(layout_, *address) : MemoryRegion::None;
  if (region != MemoryRegion::Info && region != MemoryRegion::Flash) return {kRefused};
  // address_ persists across blocks: each acknowledged block moves it on by its byte count.
  address_ = *address;
  return {kAck};
}

QuilBootloader::Outcome QuilBootloader::EraseSegment(std::string_view payload) {
  auto address = AddressDigits(payload) ? HexNumber(payload) : std::nullopt;
  // The protected area holds the bootloader itself; SegmentAt is empty there.
  AddressRange segment = address ? SegmentAt(layout_, *address) : AddressRange{};
  // Both an empty segment and a failed erase are refused; a successful erase leaves the
  // programming unfinished until a vector table arrives.
  if (segment.start == segment.end || !flash_.Erase(segment.start, segment.end)) return {kRefused};
  unfinished_ = true;
  return {kAck, kSegmentEraseMs};
}

QuilBootloader::Outcome QuilBootloader::ProgramBlock(std::string_view payload) {
  auto data = payload.empty() ? std::nullopt : WordBytes(payload);
  if (!data || !address_) return {kRefused};

  // Blocks are counted from 1 after the attach, and blocksDone_ advances only on success. With
  // refuse-block=2:3, the second block is refused three times and then accepted.
  uint32_t block = blocksDone_ + 1;
  if (block == faults_.refuseBlock && refusals_ < faults_.refuseTimes) {
    ++refusals_;
    return {kRefused};
  }

  // A block stays inside one piece of INFO or application flash.
  AddressRange piece = PieceAt(layout_, *address_);
  uint64_t end = uint64_t{*address_} + data->size();
  // The 64-bit end cannot wrap, and a block that ends exactly at the piece's end is accepted.
  if (piece.start == piece.end || end > piece.end) return {kRefused};
  if (flash_.Program(*address_, *data) != FlashMemory::ProgramResult::Ok) return {kRefused};

  unfinished_ = true;
  *address_ += static_cast<uint32_t>(data->size());
  blocksDone_ = block;
  uint32_t busy = static_cast<uint32_t>((data->size() * kProgramUsPerByte + 999) / 1000);
  return {kAck, busy, true};
}

QuilBootloader::Outcome QuilBootloader::ProgramVectors(std::string_view payload) {
  constexpr size_t kDigits = 4;
  // Each vector is four hexadecimal digits, stored in the table low byte first.
  if (payload.size() != kVectorCount * kDigits) return {kRefused};
  std::array<uint8_t, kVectorCount * 2> table{};
  for (size_t i = 0; i < kVectorCount; ++i) {
    auto value = HexNumber(payload.substr(i * kDigits, kDigits));
    if (!value) return {kRefused};
    table[2 * i] = static_cast<uint8_t>(*value);
    table[2 * i + 1] = static_cast<uint8_t>(*value >> 8);
  }
  // The bootloader erases and rewrites its own top segment around the table.
  flash_.Overwrite(kVectorStart, table);
  // Only a complete vector table clears unfinished_, which is what lets StartCode run the flash
  // code.
  unfinished_ = false;
  vectorsSent_ = true;
  uint32_t busy = kSegmentEraseMs + static_cast<uint32_t>((table.size() * kProgramUsPerByte + 999) / 1000);
  return {"+", busy};
}

bool QuilBootloader::OnHostClose(SimDevice& dev, SimLink& link) {
  line_.clear();
  lineTooLong_ = false;
  if (state_ == State::PoweredOff) {
    // Power is back: the bootloader starts and waits for a host.
    state_ = State::Waiting;
    lineStart_ = true;
    return false;
  }
  return StartCode(dev, link);
}

bool QuilBootloader::StartCode(SimDevice& dev, SimLink& link) {
  // Any erase or block since the last vector table keeps the bootloader in charge, even when the
  // flash still reads as runnable.
  if (unfinished_) return false;
  FlashCode code = ReadFlashCode(flash_, layout_);
  if (!code.runnable) return false;
  dev.code = code.code;
  dev.version = code.version;
  dev.codeGood = code.good;
  // A pending switch to the boot rate is cancelled, so that OnTick cannot move the UART away from
  // the interpreter's rate.
  baudPending_ = false;
  link.SetDeviceBaud(kInterpreterBaud);
  return true;
}

void QuilBootloader::WriteInfo() {
  // Any byte that is not 0xFF: the settings' record header.
  const uint8_t header[] = {0x5A};
  flash_.Overwrite(layout_.infoStart, header);
}

bool StartsOnErasedInfo(SimDevice& dev) {
  auto* boot = dynamic_cast<QuilBootloader*>(dev.bootloader());
  if (boot == nullptr) return false;
  const FlashLayout& l = boot->layout();
  std::span<const uint8_t> info = boot->flash().Read(l.infoStart, InfoEnd(l) - l.infoStart);
  // An empty read counts as not erased. The header is written only when every INFO byte is 0xFF,
  // so the next start sees INFO as no longer erased.
  bool erased = !info.empty() && std::all_of(info.begin(), info.end(), [](uint8_t b) { return b == 0xFF; });
  if (erased) boot->WriteInfo();
  return erased;
}

bool QuilBootloader::PowerUp(SimDevice& dev, SimLink& link) {
  state_ = State::Waiting;
  line_.clear();
  lineTooLong_ = false;
  lineStart_ = true;
  // Power-up drops any pending baud switch and partial line, then starts the flash code under the
  // same rule as a host close.
  baudPending_ = false;
  return StartCode(dev, link);
}

std::unique_ptr<SimBootloader> MakeBootloader(const SimOptions& options) {
  return std::make_unique<QuilBootloader>(options);
}
