/*
 * Runs the update subcommand: it picks the stream people read, finds the data folder, starts the
 * updater, copies the command-line choices into UpdaterState, and runs the update under the signal
 * guard. Every path ends in Finish, which closes the progress line, prints the one-line JSON
 * summary on stdout under --json, and returns the exit status derived from the outcome.
 */
#include <cstdio>
#include <filesystem>

#include "update/firmware_commands.h"
#include "update/kept_settings_file.h"
#include "update/update_sequence.h"
#include "update/update_texts.h"
#include "cli/commands.h"
#include "cli/data_folder.h"
#include "cli/json_summary.h"
#include "cli/signal_guard.h"
#include "cli/terminal_ui.h"

namespace {

int Finish(TerminalUI& ui, const UpdateArgs& args, const DeviceOutcome& outcome) {
  ui.Finish();
  if (args.json) {
    std::printf("%s\n", JsonLine(DeviceSummary(outcome, ui.messages(), ui.statuses())).c_str());
    std::fflush(stdout);
  }
  return ExitStatusOf(outcome);
}

// Early failures carry only a result code; every other field of the outcome stays empty.
int Finish(TerminalUI& ui, const UpdateArgs& args, int32_t result) {
  return Finish(ui, args, DeviceOutcome{result, std::nullopt, std::nullopt, ""});
}

}  // namespace

int UpdateCommand(const UpdateArgs& args) {
  // With --json, stdout carries the summary alone; people read stderr.
  TerminalUI ui(args.json ? stderr : stdout, args.answer, nullptr);
  UpdaterState s;
  s.ui = &ui;
  UpdateText failure;
  int32_t code = 0;
  const std::optional<std::string> folder = UpdateDataFolder(args, &failure, &code);
  if (!folder) {
    // People read it on stderr; with --json the summary carries it too.
    if (args.json) {
      ui.Tell(failure.text, failure.title, MessageKind::Error);
    } else {
      std::fprintf(stderr, "%s\n", failure.text.c_str());
    }
    return Finish(ui, args, code);
  }
  int32_t status = UpdaterStartup(s, *folder);
  // Told messages are logged from here on; before this point the UI holds a null log.
  ui.SetLog(s.log.get());
  if (status < 0) {
    ReportConstructionError(s);
    return Finish(ui, args, status);
  }
  if (!args.firmware.empty()) {
    int32_t r = OpenFirmwareFile(s, args.firmware);
    if (r < 0) return Finish(ui, args, r);
  }
  s.commPortName = args.port;
  s.portDisplayText = args.port;
  s.replaceSerialNumber = !args.newSerialNumber.empty();
  s.newSerialNumber = args.newSerialNumber;
  s.dontEraseData = args.dontEraseData;
  if (!args.restoreFrom.empty()) {
    std::error_code ec;
    s.restoreFrom = std::filesystem::absolute(args.restoreFrom, ec).string();
  }

  InstallSignalGuard(QuitGuardText(s));
  UpdateOutcome outcome = RunUpdate(s);
  // Back to idle, so that a signal arriving after the update takes its default action.
  SetGuardPhase(GuardPhase::Idle);
  DeviceOutcome done{outcome.result, std::nullopt, outcome.settingsRestored, outcome.settingsFileUsed};
  // The duration is reported only when the result is 1.
  if (outcome.result == 1) done.seconds = outcome.seconds;
  return Finish(ui, args, done);
}
