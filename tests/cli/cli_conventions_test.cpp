// What every command-line program is expected to have: --version on quilbsl-cli and the window
// (the window's without a display), and bash completion of commands, options, ports and files,
// run as bash runs it (COMP_WORDS and COMP_CWORD in, COMPREPLY out).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

#include "bsl/device_types.h"
#include "update/service_record.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sim_fixture.h"

namespace {

using Words = std::vector<std::string>;

// Joins the build's program folder and a program name, so Bin("quilbsl") is QUILBSL_BIN_DIR
// followed by "/quilbsl".
std::string Bin(const std::string& program) { return std::string(QUILBSL_BIN_DIR) + "/" + program; }

// The command-line program must print exactly its name, a space and ProgramVersion() with exit
// code 0; the window program must do the same for --version and --help even though no display
// platform can be opened.
TEST(CliConventions, VersionNeedsNoDisplay) {
  const std::string version = ProgramVersion();
  CliResult cli = RunCli({"--version"});
  EXPECT_EQ(cli.exitCode, 0);
  EXPECT_EQ(cli.out, "quilbsl-cli " + version + "\n");
  // A platform that does not exist: constructing the window's application would fail.
  const Words noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=no-such-platform"};
  CliResult window = RunProgram({Bin("quilbsl"), "--version"}, noDisplay, {}, 20000);
  EXPECT_EQ(window.exitCode, 0) << window.err;
  EXPECT_EQ(window.out, "quilbsl " + version + "\n");
  CliResult help = RunProgram({Bin("quilbsl"), "--help"}, noDisplay, {}, 20000);
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: quilbsl [--help] [--version]"), std::string::npos) << help.out;
  // The simulator's --version is the simulated firmware's, and says so.
  CliResult sim = RunProgram({Bin("quilbsl-sim"), "--help"});
  // The simulator is only checked for the note in its --help; its exit code is not checked here.
  EXPECT_NE(sim.out.find("firmware version X.YY (not this program's version)"), std::string::npos)
      << sim.out;
}

// COMPREPLY for the words, the last being the one completed.
Words Complete(const std::string& program, const Words& words, const Words& env = {}) {
  // Any program other than quilbsl-cli gets the simulator's completion function, so this helper
  // serves only those two programs.
  const std::string function = program == "quilbsl-cli" ? "_quilbsl_cli" : "_quilbsl_sim";
  // Under bash -c, $0 is the completion file (the first argument after the script) and the words
  // become $@; COMP_CWORD is their count minus one, so for {"quilbsl-cli", "pro"} it is 1, the
  // word being completed.
  const std::string script = "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); " +
                             function + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  Words argv = {"/bin/bash", "-c", script,
                std::string(QUILBSL_SOURCE_DIR) + "/packaging/completions/" + program};
  argv.insert(argv.end(), words.begin(), words.end());
  CliResult r = RunProgram(argv, env, {}, 20000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Words reply;
  std::istringstream in(r.out);
  // With an empty COMPREPLY, printf still prints one empty line; skipping empty lines turns that
  // into an empty reply.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) reply.push_back(line);
  }
  // Sorted so a comparison does not depend on the order the completion function builds its reply
  // in; expected lists go through Sorted for the same reason.
  std::sort(reply.begin(), reply.end());
  return reply;
}

Words Sorted(Words w) {
  std::sort(w.begin(), w.end());
  return w;
}

// The options a program's --help lists.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> options;
  // An option counts only at the very start of the text or after a space or comma, and must start
  // with a lowercase letter, so "  -p, --port PATH" yields "--port". The set drops options the
  // help names twice.
  static const std::regex option("(^|[ ,])(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  return options;
}

TEST(CliCompletion, CommandsAndTheirOptionsFollowTheHelp) {
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "pro"}), Words{"probe"});
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "--ver"}), Words{"--version"});
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "update", "--answer", ""}), Sorted({"ok", "cancel"}));
  for (const char* command :
       {"update", "probe", "history", "ports", "dump", "info", "version-check", "exchange"}) {
    SCOPED_TRACE(command);
    const Words top = Complete("quilbsl-cli", {"quilbsl-cli", ""});
    EXPECT_NE(std::find(top.begin(), top.end(), command), top.end());
    CliResult help = RunCli({command, "--help"});
    // Completing the bare "--" asks for every option the command takes, which must cover each one
    // its --help lists.
    const Words offered = Complete("quilbsl-cli", {"quilbsl-cli", command, "--"});
    for (const std::string& option : HelpOptions(help.out)) {
      EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
    }
  }
  CliResult simHelp = RunProgram({Bin("quilbsl-sim"), "--help"});
  const Words offered = Complete("quilbsl-sim", {"quilbsl-sim", "--"});
  for (const std::string& option : HelpOptions(simHelp.out)) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
  }
}

TEST(CliCompletion, SimulatorTypesAreTheTable) {
  Words codes;
  // Every type strictly between DT_UNKNOWN and DT_END must be offered, and nothing else.
  for (int t = DT_UNKNOWN + 1; t < DT_END; ++t) codes.push_back(DeviceTypeCode(t));
  EXPECT_EQ(Complete("quilbsl-sim", {"quilbsl-sim", "--type", ""}), Sorted(codes));
  // A lowercase "kt3" still finds the uppercase codes that begin with it.
  EXPECT_EQ(Complete("quilbsl-sim", {"quilbsl-sim", "--type", "kt3"}), Sorted({"KT3", "KT3B", "KT30"}));
  // The fault is completed with its trailing "=", ready for the value.
  EXPECT_EQ(Complete("quilbsl-sim", {"quilbsl-sim", "--fault", "power"}), Words{"power-loss="});
}

// Ports: a running simulator by its announced link, escaped for the command line; files for
// --firmware and --restore-from.
TEST(CliCompletion, PortsAndFiles) {
  TempDir runtime, data;
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.friendlyName = "Bench 1";
  o.announce = true;
  o.announceDir = runtime.path() + "/quilbsl/ports";
  auto sim = StartSim(o);
  ASSERT_TRUE(sim);
  const Words env = {"XDG_RUNTIME_DIR=" + runtime.path()};
  // The friendly name's space comes back escaped with a backslash, as it must be typed on a bash
  // command line.
  const std::string link = runtime.path() + "/quilbsl/ports/Bench\\ 1";
  for (const char* command : {"update", "probe", "exchange", "history"}) {
    const Words ports = Complete("quilbsl-cli", {"quilbsl-cli", command, "--port", ""}, env);
    EXPECT_NE(std::find(ports.begin(), ports.end(), link), ports.end()) << command;
  }
  // A partial path inside the announce folder narrows the reply to this one link.
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "probe", "--port", runtime.path() + "/quilbsl/ports/Ben"}, env),
            Words{link});

  const std::string firmware = std::string(QUILBSL_SOURCE_DIR) + "/firmware/MTQ 3-";
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "update", "--firmware", firmware}),
            Words{firmware + "61.txt"});
  // Writes a settings file into the data folder, so that the "Vap" prefix has exactly one file to
  // complete to.
  std::ofstream(data.File("Vapora MTQ UNIT1.settings.txt")) << "type=\"MTQ\"\r\n";
  EXPECT_EQ(Complete("quilbsl-cli", {"quilbsl-cli", "update", "--restore-from", data.File("Vap")}),
            Words{data.File("Vapora MTQ UNIT1.settings.txt")});
}

}  // namespace
