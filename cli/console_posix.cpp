#include <unistd.h>

#include <csignal>

#include "cli/console.h"

void PrepareConsole() { std::signal(SIGPIPE, SIG_IGN); }

const char* PortHelp() { return "Port: a name under /dev (ttyUSB0) or an absolute path"; }

bool IsTerminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
