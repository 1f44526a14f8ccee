#pragma once
// The terminal quilbsl-cli runs in.

#include <cstdio>

// Sets the process up for the terminal: a reader that goes away is a write error, not the end
// of the program; escape sequences (the progress bar) are understood where the console can.
void PrepareConsole();

// The help text of --port: how this platform names its ports.
const char* PortHelp();

// Whether f, or standard input, is a terminal that a person is looking at.
bool IsTerminal(std::FILE* f);
bool StdinIsTerminal();

// The width of terminal f in columns; 80 when it can't be told.
size_t TerminalColumns(std::FILE* f);
