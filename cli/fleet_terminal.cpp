/*
 * Shows several simultaneous device updates: FleetView keeps one Row per port, and each DeviceUI
 * forwards one device's update calls to it by index. Every public FleetView call takes mutex_,
 * changes its row and then either prints through Print or wakes RunUntilDone, which redraws all
 * rows, every 250 ms on a terminal. Print wipes the drawn rows, writes its text above them and
 * draws them again, or holds the text back while a question is open. Once every row is done, the
 * view closes and later text goes below the last picture.
 */
#include "cli/fleet_terminal.h"

#include <algorithm>
#include <chrono>

#include "update/updater_state.h"
#include "cli/console.h"
#include "cli/port_label.h"

namespace {

constexpr int kBarWidth = 10;
constexpr size_t kPortWidthMax = 32;
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

// The port as its user knows it, and the unit's serial number once known; padded to width.
std::string Fit(const std::string& label, size_t width) {
  if (label.size() <= width) return label + std::string(width - label.size(), ' ');
  // Longer labels keep width minus 3 characters and end in "...": at width 10, "ttyUSB0 SN 12345"
  // becomes "ttyUSB0...".
  return label.substr(0, width - 3) + "...";
}

}  // namespace

FleetView::FleetView(std::FILE* out, std::optional<bool> answer,
                     const std::vector<std::string>& ports)
    : out_(out), tty_(IsTerminal(out)), answer_(answer), rows_(ports.size()) {
  for (size_t i = 0; i < ports.size(); ++i) {
    rows_[i].port = ports[i];
    rows_[i].label = PortLabel(ports[i]);
    // The label column is as wide as the longest label but never over 32 characters; Fit cuts
    // longer labels.
    portWidth_ = std::max(portWidth_, std::min(rows_[i].label.size(), kPortWidthMax));
  }
  // Records the guard's text count so DrawRows can tell when a signal's text was later written
  // below the rows.
  guardTextsSeen_ = GuardTextsShown();
}

std::string FleetView::Prefixed(size_t device, const std::string& text) const {
  std::string out;
  size_t start = 0;
  // Each line gets its own prefix: "a\nb" on COM5 gives "COM5: a\nCOM5: b\n", and an empty line
  // gives a bare "COM5:".
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // On a terminal the port as its user knows it; plain lines keep the port as given.
    out += (tty_ ? rows_[device].label : rows_[device].port) + ":" + (line.empty() ? "" : " " + line) + "\n";
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

void FleetView::Print(const std::string& text) {
  // While a question waits, text collects in held_; Ask prints it once the answer is in.
  if (questionOpen_) {
    held_ += text;
    return;
  }
  EraseRows();
  std::fputs(text.c_str(), out_);
  DrawRows();
  std::fflush(out_);
}

void FleetView::EraseRows() {
  if (!tty_ || rowsDrawn_ == 0) return;
  // Moves the cursor up over the drawn rows, back to column 0, and clears to the end of the
  // screen.
  std::fprintf(out_, "\033[%dA\r\033[J", rowsDrawn_);
  rowsDrawn_ = 0;
}

std::string FleetView::RowText(const Row& row, size_t width) const {
  std::string status = row.status;
  if (row.failed) status = "FAILED" + (row.lastTitle.empty() ? "" : ": " + row.lastTitle);
  std::string text = Fit(row.label, portWidth_) + "  " +
                     ProgressBarText(row.position, kBarWidth, row.estimate.Remaining(row.position)) +
                     "  " + status;
  // A line that wrapped would spoil the count of lines to go back over.
  if (text.size() >= width) text.resize(width - 1);
  return text;
}

void FleetView::DrawRows() {
  if (!tty_ || questionOpen_ || closed_) return;
  if (GuardTextsShown() != guardTextsSeen_) {
    // A guarded signal wrote below the lines: draw them afresh under its text.
    guardTextsSeen_ = GuardTextsShown();
    rowsDrawn_ = 0;
  }
  EraseRows();
  const size_t width = TerminalColumns(out_);
  std::string text;
  for (const Row& row : rows_) text += RowText(row, width) + "\n";
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
  // EraseRows uses this count to know how many lines to go back over.
  rowsDrawn_ = static_cast<int>(rows_.size());
}

void FleetView::Status(size_t device, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[device].status = text;
  // Without a terminal nothing is redrawn, so each status is printed at once as a prefixed plain
  // line.
  if (!tty_) Print(Prefixed(device, text));
  changed_.notify_all();
}

void FleetView::Identified(size_t device, const std::string& serialNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  Row& row = rows_[device];
  // Rebuilt from the port each time, so a second serial number replaces the first rather than
  // being appended.
  row.label = PortLabel(row.port) + " SN " + serialNumber;
  portWidth_ = std::max(portWidth_, std::min(row.label.size(), kPortWidthMax));
  changed_.notify_all();
}

void FleetView::Failed(size_t device) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[device].failed = true;
  changed_.notify_all();
}

void FleetView::Instruction(size_t device, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Print(Prefixed(device, text));
}

void FleetView::Progress(size_t device, int position) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[device].position = position;
  // Progress doesn't notify; it shows at the next timed redraw, and never without a terminal.
  rows_[device].estimate.Set(position);
}

void FleetView::Tell(size_t device, const std::string& title, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[device].lastTitle = title;
  Print("\n" + Prefixed(device, "[" + title + "]\n" + text) + "\n");
}

bool FleetView::Ask(size_t device, const std::string& title, const std::string& text) {
  // asking_ is taken before mutex_, so a second question waits here without blocking the other
  // devices' calls on the view.
  std::lock_guard<std::mutex> one(asking_);
  std::unique_lock<std::mutex> lock(mutex_);
  Print("\n" + Prefixed(device, "[" + title + "]\n" + text));
  bool ok = false;
  if (answer_) {
    ok = *answer_;
    Print(Prefixed(device, ok ? "Answered OK (--answer)." : "Answered Cancel (--answer).") + "\n");
  } else if (StdinIsTerminal()) {
    // The lines stand still and other devices' messages wait until the answer is in; the
    // devices themselves go on.
    EraseRows();
    questionOpen_ = true;
    // The view lock is released while the person answers; other threads' Print calls meanwhile go
    // into held_.
    lock.unlock();
    ok = AskOnTerminal(out_);
    lock.lock();
    questionOpen_ = false;
    std::string held;
    // Swapping empties held_ before its text is printed.
    held.swap(held_);
    Print(held);
  } else {
    Print(Prefixed(device, "Answered Cancel (no terminal to ask on; see --answer).") + "\n");
  }
  return ok;
}

void FleetView::Beep() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tty_) return;
  std::fputc('\a', out_);
  std::fflush(out_);
}

void FleetView::Done(size_t device) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[device].done = true;
  changed_.notify_all();
}

void FleetView::RunUntilDone() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    DrawRows();
    if (std::all_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.done; })) {
      // The last picture stays; what follows goes below it.
      closed_ = true;
      rowsDrawn_ = 0;
      break;
    }
    if (tty_) {
      // On a terminal the rows also redraw every 250 ms, so progress and time remaining move
      // without a notify; otherwise only a status, failure or done wakes the loop.
      changed_.wait_for(lock, kRedrawEvery);
    } else {
      changed_.wait(lock);
    }
  }
}

void FleetView::Say(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Print(text + "\n");
}

void DeviceUI::SetStatus(const std::string& text) {
  statuses_.push_back(text);
  view_.Status(device_, text);
}

void DeviceUI::HideStatus() { view_.Failed(device_); }

void DeviceUI::SetInstruction(const std::string& text) { view_.Instruction(device_, text); }

void DeviceUI::SetProgress(int position) {
  position_ = position;
  view_.Progress(device_, position);
}

// Each step adds 2 percent, capped at 100: 99 steps to 100.
void DeviceUI::StepProgress() { SetProgress(std::min(position_ + 2, 100)); }

void DeviceUI::Tell(const std::string& text, const std::string& title, MessageKind) {
  messages_.push_back({title, text, std::nullopt});
  // Quiet messages are still kept in messages_ for the summary.
  if (quiet_) return;
  LogToldUser(log_, text);
  view_.Tell(device_, title, text);
}

bool DeviceUI::AskOkCancel(const std::string& text, const std::string& title) {
  bool ok = view_.Ask(device_, title, text);
  messages_.push_back({title, text, ok});
  return ok;
}

bool DeviceUI::KeepGoing() { return !GuardCancelled(); }

void DeviceUI::Beep() { view_.Beep(); }

void DeviceUI::UnitIdentified(const std::string& serialNumber) {
  view_.Identified(device_, serialNumber);
}

void DeviceUI::BootloaderPhase(bool running) {
  // Leaving the bootloader moves the guard to the finishing phase, not to idle; only Finish makes
  // it idle.
  guard_.Set(running ? GuardPhase::Bootloader : GuardPhase::Finishing);
}

void DeviceUI::Finish() {
  guard_.Set(GuardPhase::Idle);
  view_.Done(device_);
}
