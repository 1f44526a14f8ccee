#pragma once
// The Windows programs under wine: a wine prefix of the tests' own, in the user's temp folder
// (wine refuses a prefix another user owns), made once and reused by every test; COM ports
// of the prefix linked to the simulator's pseudo-terminals. quilbsl-cli.exe and quilbsl.exe
// have a prefix each: a window's wine session is tied to its X display, a console program's
// to none.

#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

struct WineSetup {
  std::string wine;    // the wine loader
  std::string exe;     // build-windows/bin/quilbsl-cli.exe or quilbsl.exe
  std::string prefix;  // WINEPREFIX
  std::string missing; // why the tests can't run ("" when they can)
  bool gui = false;    // the window's prefix: with fonts
};

// The setups, each prefix made on first use (serialised between test processes by a lock).
const WineSetup& Wine();        // quilbsl-cli.exe
const WineSetup& WineWindow();  // quilbsl.exe

// The environment of a wine program in prefix.
std::vector<std::string> WineEnv(const std::string& prefix);

// Runs quilbsl-cli.exe with args under wine.
CliResult RunWineCli(const std::vector<std::string>& args, const std::vector<CliHook>& hooks = {},
                     int timeoutMs = 150000);

// A Windows program's name for a POSIX path (Z: is the root).
std::string WinPath(const std::string& posixPath);

// A COM port of the prefix that leads to target (a pty) while the object lives: the first free
// one from COM<first> up.
class ComLink {
 public:
  explicit ComLink(const std::string& target, const WineSetup& setup = Wine(), int first = 21);
  ~ComLink();
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;
  const std::string& name() const { return name_; }  // "COM21"

 private:
  std::string name_;
  std::string link_;
};

#define SKIP_WITHOUT_WINE()                                            \
  do {                                                                 \
    if (!Wine().missing.empty()) GTEST_SKIP() << Wine().missing;       \
  } while (0)
#define SKIP_WITHOUT_WINE_WINDOW()                                                 \
  do {                                                                             \
    if (!WineWindow().missing.empty()) GTEST_SKIP() << WineWindow().missing;       \
  } while (0)
