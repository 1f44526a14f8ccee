// quilbsl-cli: QuilBSL from a terminal. Exit status 0 on success, 1 on failure, 2 for usage
// errors, 3 when the firmware was updated but not all settings came back.

#include <CLI/CLI.hpp>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>

#include "update/updater_state.h"
#include "cli/commands.h"
#include "cli/console.h"

int main(int argc, char** argv) {
  // The user's locale is taken for every category first, so that LC_NUMERIC, reset on the next
  // line, is the only category left in C.
  std::setlocale(LC_ALL, "");
  // Numbers on the wire and in the settings file are C-locale whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  PrepareConsole();

  CLI::App app{"quilbsl-cli: update a Quillon device's firmware from a terminal"};
  // Exactly one subcommand: none, or two, is a parse error and exits with 2.
  app.require_subcommand(1);

  UpdateArgs u;
  std::string answer;
  auto* update = app.add_subcommand("update", "Update the firmware of the device on a port");
  update
      ->add_option("--port", u.ports, std::string(PortHelp()) + "; repeat it to update several devices at once")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* allPorts = update->add_flag(
      "--all", u.all, "Update every Quillon USB adapter's device and every running simulator at once");
  // Giving both --all and --port is a parse error.
  allPorts->excludes("--port");
  update->add_option("--firmware", u.firmware, "Load this TI-Text file instead of the built-in image")
      ->check(CLI::ExistingFile);
  update->add_option("--new-sn", u.newSerialNumber, "Replace the device's serial number")
      ->check([](const std::string& sn) {
        if (sn.empty()) return std::string("the serial number is empty");
        return sn.size() > kNewSerialNumberMax ? std::string("at most 15 characters") : std::string();
      });
  update->add_flag("--dont-erase-data", u.dontEraseData, "Keep the device's measurement data");
  update->add_option("--answer", answer, "Answer every question (default: ask on a terminal, else cancel)")
      ->check(CLI::IsMember({"ok", "cancel"}));
  update->add_option("--data-dir", u.dataDir, "Folder of the log and the settings file");
  update->add_option("--restore-from", u.restoreFrom,
                     "Restore the settings from this file (one of several waiting settings files)")
      ->check(CLI::ExistingFile);
  update->add_flag("--json", u.json, "End stdout with one JSON object describing the outcome");

  bool all = false, portsJson = false;
  auto* ports = app.add_subcommand("ports", "List the comm ports as the window does");
  ports->add_flag("--all", all, "Also probe ports the system does not list");
  ports->add_flag("--json", portsJson, "Print one JSON array");

  std::string dumpFirmware, dumpOut;
  auto* dump = app.add_subcommand("dump", "Write the firmware image as a dump file");
  dump->add_option("--firmware", dumpFirmware, "Dump this TI-Text file's image instead")
      ->check(CLI::ExistingFile);
  dump->add_option("OUT", dumpOut, "The file to write")->required();

  std::string infoFile;
  bool infoJson = false;
  auto* info = app.add_subcommand("info", "Describe a TI-Text firmware file");
  info->add_option("FILE", infoFile, "The TI-Text file")->required();
  info->add_flag("--json", infoJson, "Print one JSON object");

  bool versionJson = false;
  auto* versionCheck =
      app.add_subcommand("version-check", "Ask the maker's service whether a newer updater exists");
  versionCheck->add_flag("--json", versionJson,
                         "Print one JSON object: the version found, the outcome and the message");

  // Without a command argument, exchange sends "get -ver", and capture_default_str shows that
  // default in the help.
  std::string exchangePort, exchangeLine = "get -ver";
  auto* exchange = app.add_subcommand("exchange", "Send one command to a device and print its answer");
  exchange->add_option("--port", exchangePort, PortHelp())->required();
  exchange->add_option("command", exchangeLine, "The command line")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error and returns 0 for --help, so help exits with 0 and
    // every other parse error with 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (*update) {
    // Without --answer, u.answer stays unset, so the default of asking on a terminal applies.
    if (!answer.empty()) u.answer = answer == "ok";
    // Checked here rather than by the parser, because either of two options satisfies it.
    if (u.ports.empty() && !u.all) {
      std::fprintf(stderr, "update: --port or --all is required\nRun with --help for more information.\n");
      return 2;
    }
    // One port without --all goes to the single-device command, which also takes u.port; several
    // ports, or --all, go to the fleet command.
    if (u.ports.size() == 1 && !u.all) {
      u.port = u.ports.front();
      return UpdateCommand(u);
    }
    return FleetUpdateCommand(u);
  }
  if (*ports) return PortsCommand(all, portsJson);
  if (*dump) return DumpCommand(dumpFirmware, dumpOut);
  if (*info) return InfoCommand(infoFile, infoJson);
  if (*versionCheck) return VersionCheckCommand(versionJson);
  if (*exchange) return ExchangeCommand(exchangePort, exchangeLine);
  // Reached only when none of the subcommands above was chosen.
  return 2;
}
