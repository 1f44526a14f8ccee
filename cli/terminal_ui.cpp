/*
 * Prints each status, message and question as a line of its own above a one-line progress bar,
 * which is wiped with a carriage return and erase-line before any text and redrawn after each
 * status. The bar appears only when out is a terminal, and at most every 500 ms unless the
 * position has changed or a redraw is forced. Statuses and messages are also recorded for the JSON
 * summary. KeepGoing reports the signal guard's cancel, and BootloaderPhase moves the guard
 * between its bootloader and finishing phases.
 */
#include "cli/terminal_ui.h"

#include <cctype>
#include <iostream>

#include "update/updater_state.h"
#include "cli/console.h"
#include "cli/json_summary.h"
#include "cli/progress_line.h"
#include "cli/signal_guard.h"
#include "serial/timing.h"

namespace {

constexpr int kBarWidth = 30;
constexpr uint32_t kRedrawMs = 500;  // the time estimate's refresh while the bar stands

// "ok"/"o"/"y"... true, "cancel"/"c"/"n"... false, anything else: ask again.
std::optional<bool> ParseAnswer(std::string line) {
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  if (line == "o" || line == "ok" || line == "y" || line == "yes") return true;
  if (line == "c" || line == "cancel" || line == "n" || line == "no") return false;
  return std::nullopt;
}

}  // namespace

bool AskOnTerminal(std::FILE* out) {
  for (;;) {
    std::fprintf(out, "OK or Cancel? [o/c] ");
    std::fflush(out);
    std::string line;
    // The end of input counts as Cancel, so a closed stdin cannot loop forever.
    if (!std::getline(std::cin, line)) {
      std::fprintf(out, "\n");
      return false;
    }
    if (std::optional<bool> a = ParseAnswer(line)) {
      std::fprintf(out, "\n");
      return *a;
    }
  }
}

TerminalUI::TerminalUI(std::FILE* out, std::optional<bool> answer, const QuilLog* log)
    : out_(out), tty_(IsTerminal(out)), answer_(answer), log_(log) {}

void TerminalUI::ClearBar() {
  if (barShown_) std::fputs("\r\033[K", out_);
  barShown_ = false;
}

void TerminalUI::DrawBar(bool force) {
  if (!tty_) return;
  uint32_t now = MillisecondClock();
  // Unsigned subtraction keeps the 500 ms test right across a wrap of the millisecond clock.
  if (!force && position_ == lastDrawnPosition_ && now - lastDrawMs_ < kRedrawMs) return;
  lastDrawMs_ = now;
  lastDrawnPosition_ = position_;
  std::fprintf(out_, "\r\033[K%s",
               ProgressBarText(position_, kBarWidth, estimate_.Remaining(position_)).c_str());
  std::fflush(out_);
  barShown_ = true;
}

void TerminalUI::SetStatus(const std::string& text) {
  statuses_.push_back(text);
  ClearBar();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
  DrawBar(true);
}

void TerminalUI::HideStatus() { ClearBar(); }

void TerminalUI::SetInstruction(const std::string& text) {
  ClearBar();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void TerminalUI::SetProgress(int position) {
  position_ = position;
  estimate_.Set(position_);
  DrawBar(false);
}

// Steps by 2 and caps at 100, so 99 becomes 100 rather than 101.
void TerminalUI::StepProgress() { SetProgress(position_ + 2 > 100 ? 100 : position_ + 2); }

void TerminalUI::Tell(const std::string& text, const std::string& title, MessageKind) {
  LogToldUser(log_, text);
  messages_.push_back({title, text, std::nullopt});
  ClearBar();
  std::fprintf(out_, "\n[%s]\n%s\n\n", title.c_str(), text.c_str());
  std::fflush(out_);
}

bool TerminalUI::AskOkCancel(const std::string& text, const std::string& title) {
  ClearBar();
  std::fprintf(out_, "\n[%s]\n%s\n", title.c_str(), text.c_str());
  bool ok = false;
  // A preset answer wins over the terminal; with neither, the question is answered Cancel.
  if (answer_) {
    ok = *answer_;
    std::fprintf(out_, "Answered %s (--answer).\n\n", ok ? "OK" : "Cancel");
  } else if (StdinIsTerminal()) {
    // AskOnTerminal returns only after an understood answer or the end of input.
    ok = AskOnTerminal(out_);
  } else {
    std::fprintf(out_, "Answered Cancel (no terminal to ask on; see --answer).\n\n");
  }
  std::fflush(out_);
  messages_.push_back({title, text, ok});
  return ok;
}

void TerminalUI::ProcessMessages() { DrawBar(false); }

// False once a second interrupt has cancelled, which makes the bootloader's progress callback stop
// the upload.
bool TerminalUI::KeepGoing() { return !GuardCancelled(); }

void TerminalUI::Beep() {
  if (tty_) {
    std::fputc('\a', out_);
    std::fflush(out_);
  }
}

void TerminalUI::BootloaderPhase(bool running) {
  SetGuardPhase(running ? GuardPhase::Bootloader : GuardPhase::Finishing);
}

void TerminalUI::Finish() {
  ClearBar();
  std::fflush(out_);
}

