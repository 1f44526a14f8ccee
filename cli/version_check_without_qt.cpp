#include <cstdio>

#include "cli/commands.h"

// This build has no HTTP client (the Windows build leaves Qt out): say so, as a failure.
int VersionCheckCommand(bool /*json*/) {
  std::fprintf(stderr,
               "version-check is not part of this build of quilbsl-cli: it has no HTTP client.\n"
               "Check for a newer updater with the window (Help menu) or a quilbsl-cli built with Qt.\n");
  return 1;
}
