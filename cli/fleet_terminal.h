#pragma once
// What people see while several devices are updated at once.
//   On a terminal: one line per device (its port, progress bar with percentage and time
//   remaining, status text), redrawn in place; messages and questions are written above the
//   lines and name the port; questions are asked one at a time.
//   Otherwise: each status change, instruction and message line is one plain line beginning
//   with the port.
// Every write happens under one lock, so the devices' lines never mix.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/update_ui.h"
#include "cli/progress_line.h"
#include "cli/signal_guard.h"
#include "cli/terminal_ui.h"
#include "serial/quil_log.h"

class FleetView {
 public:
  // out: where people read; answer: the preset answer to every question (none: ask when stdin
  // is a terminal, else cancel).
  FleetView(std::FILE* out, std::optional<bool> answer, const std::vector<std::string>& ports);

  void Status(size_t device, const std::string& text);
  // The unit's serial number became known: its line shows it beside the port.
  void Identified(size_t device, const std::string& serialNumber);
  void Failed(size_t device);
  void Instruction(size_t device, const std::string& text);
  void Progress(size_t device, int position);
  void Tell(size_t device, const std::string& title, const std::string& text);
  bool Ask(size_t device, const std::string& title, const std::string& text);
  void Beep();
  // A device's update has ended.
  void Done(size_t device);

  // Redraws the lines now and then until every device is done (no redraw without a terminal);
  // the last picture stays.
  void RunUntilDone();
  // A line below the devices' lines.
  void Say(const std::string& text);

 private:
  struct Row {
    std::string port;
    std::string label;  // the port as its user knows it, and the serial number once known
    std::string status;
    int position = 0;
    ProgressEstimate estimate;
    std::string lastTitle;  // of the last message told
    bool failed = false;
    bool done = false;
  };

  // All below with mutex_ held.
  void Print(const std::string& text);
  std::string Prefixed(size_t device, const std::string& text) const;
  void EraseRows();
  void DrawRows();
  std::string RowText(const Row& row, size_t width) const;

  std::FILE* out_;
  const bool tty_;
  const std::optional<bool> answer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex asking_;  // one question at a time
  bool questionOpen_ = false;
  std::string held_;  // written while a question waits for its answer
  std::vector<Row> rows_;
  size_t portWidth_ = 0;
  int rowsDrawn_ = 0;
  bool closed_ = false;  // every device is done: the lines are no longer redrawn
  unsigned guardTextsSeen_ = 0;
};

// One device's side of the update sequence's interface: kept for the --json summary and passed
// on to the shared view.
class DeviceUI : public UpdateUI {
 public:
  DeviceUI(FleetView& view, size_t device) : view_(view), device_(device) {}

  void SetLog(const QuilLog* log) { log_ = log; }
  // While quiet (the firmware file is opened for every device; the view showed its messages
  // once), messages are kept but neither shown nor logged.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  void SetStatus(const std::string& text) override;
  void HideStatus() override;
  void SetInstruction(const std::string& text) override;
  void SetProgress(int position) override;
  void StepProgress() override;
  void Tell(const std::string& text, const std::string& title, MessageKind kind) override;
  bool AskOkCancel(const std::string& text, const std::string& title) override;
  void ProcessMessages() override {}
  bool KeepGoing() override;
  void Beep() override;
  void BootloaderPhase(bool running) override;
  void UnitIdentified(const std::string& serialNumber) override;

  // The update has ended: no longer guarded.
  void Finish();

  const std::vector<std::string>& statuses() const { return statuses_; }
  const std::vector<ShownMessage>& messages() const { return messages_; }

 private:
  FleetView& view_;
  const size_t device_;
  const QuilLog* log_ = nullptr;
  bool quiet_ = false;
  int position_ = 0;
  GuardSlot guard_;
  std::vector<std::string> statuses_;
  std::vector<ShownMessage> messages_;
};
