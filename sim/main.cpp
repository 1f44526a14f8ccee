// quilbsl-sim: a simulated device on a pseudo-terminal.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "bsl/device_types.h"
#include "sim/model_factory.h"
#include "sim/pty_server.h"

int main(int argc, char** argv) {
  SimOptions o;
  CLI::App app{"quilbsl-sim: a simulated device on a pseudo-terminal, for trying and testing QuilBSL"};
  // CLI11 takes an empty returned string as a pass and any other string as the error to print, so
  // an unknown short code stops parsing before any model is made.
  app.add_option("--type", o.type, "Device type by its short code (MTQ, KT30, V8X, ...)")
      ->capture_default_str()
      ->check([](const std::string& code) {
        return DeviceTypeFromCode(code.c_str()) == DT_UNKNOWN ? "unknown device type " + code
                                                              : std::string();
      });
  app.add_option("--version", o.version,
                 "The simulated device's firmware version X.YY (not this program's version)")
      ->capture_default_str();
  app.add_flag("--realtime", o.realtime, "Wire time per character and realistic device times");
  app.add_option("--fault", o.faults,
                 "A fault, repeatable: silence, echo, drop-every=N, baud-garbage, no-bootloader, "
                 "silent-sessions=K, and the faults of the device families");
  app.add_option("--bootloader", o.bootloader,
                 "Start in the bootloader: waiting for a host, or attached (a host died mid-transfer)")
      ->expected(0, 1)
      ->default_str("waiting")
      ->check(CLI::IsMember({"waiting", "attached"}));
  app.add_option("--radio", o.radioLoggers,
                 "Put a radio module in front of loggers with these names (repeatable)");
  app.add_option("--name", o.deviceName, "The device's name");
  app.add_option("--sn", o.serialNumber, "The device's serial number");
  app.add_option("--friendly-name", o.friendlyName,
                 "Name in the port list (default: \"Simulated \" and the display name)");
  app.add_option("--announce-dir", o.announceDir,
                 "Folder of the port list's announcements (default: $XDG_RUNTIME_DIR/quilbsl/ports, or /tmp/quilbsl-UID/ports)");
  app.add_option("--transcript", o.transcript,
                 "Write every byte the host sends to this file, as received");
  bool noAnnounce = false;
  app.add_flag("--no-announce", noAnnounce, "Do not announce the port");
  bool strict = false;
  app.add_flag("--strict", strict,
               "Print each breach of the protocol by the host (a wait not kept, a command out of "
               "order, a wrong checksum) on stderr, and exit with 3 at the end if there was any");
  CLI11_PARSE(app, argc, argv);
  o.announce = !noAnnounce;
  // When --bootloader was given but no value landed in the string, count() still shows it was
  // given, so it means "waiting"; when the option is left out, bootloader keeps whatever
  // SimOptions starts with.
  if (app.count("--bootloader") && o.bootloader.empty()) o.bootloader = "waiting";

  // Signals are taken by this thread alone; the server thread inherits the mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Ignored so that writing to a descriptor whose reader is gone fails with EPIPE instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  PtyServer server(o, MakeDeviceModel(o));
  // Installed before Start, so the reporter is in place for the first session's violations.
  if (strict) {
    server.ReportViolations([](const ProtocolViolation& v) {
      std::fprintf(stderr, "quilbsl-sim: protocol violation %s\n", DescribeViolation(v).c_str());
    });
  }
  if (!server.Start()) {
    std::fprintf(stderr, "quilbsl-sim: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("%s %s on %s\n", DeviceTypeName(DeviceTypeFromCode(o.type.c_str())), o.version.c_str(),
              server.slavePath().c_str());
  if (!server.announcePath().empty()) std::printf("announced as %s\n", server.announcePath().c_str());
  // stdout is fully buffered when it is not a terminal; flushing lets a script reading these lines
  // see the slave path at once.
  std::fflush(stdout);

  int sig = 0;
  // The three signals are blocked, so none of them ends the process; sigwait returns when one
  // arrives, and serving then stops in order.
  sigwait(&set, &sig);
  server.Stop();
  // Read after Stop has joined the server thread, so the count is final.
  const size_t violations = server.Violations().size();
  // Violations are always recorded, but only with --strict do they change the exit code.
  if (strict && violations > 0) {
    std::fprintf(stderr, "quilbsl-sim: the host broke the protocol %zu time(s)\n", violations);
    return 3;
  }
  return 0;
}
