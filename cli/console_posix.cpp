/*
 * POSIX versions of the console helpers: ignoring SIGPIPE turns a vanished reader into a write
 * error, and terminal checks and widths come from isatty and TIOCGWINSZ.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

void PrepareConsole() { std::signal(SIGPIPE, SIG_IGN); }

const char* PortHelp() { return "Port: a name under /dev (ttyUSB0) or an absolute path"; }

bool IsTerminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

size_t TerminalColumns(std::FILE* f) {
  winsize ws{};
  if (ioctl(fileno(f), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}
