/*
 * Windows versions of the console helpers, built on the C runtime's _isatty and the console API.
 */
#include <io.h>
#include <windows.h>

#include "cli/console.h"

void PrepareConsole() {
  // The progress bar redraws its line with escape sequences: ask the console to interpret them.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode))
    SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

const char* PortHelp() { return "Port: a comm port name (COM5)"; }

bool IsTerminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

size_t TerminalColumns(std::FILE* f) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // _get_osfhandle maps the stream's descriptor to the handle the console API needs.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (h != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(h, &info)) {
    // The visible window's width, not the buffer's: Left 0 and Right 119 give 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<size_t>(columns);
  }
  return 80;
}
