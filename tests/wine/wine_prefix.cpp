#include "tests/wine/wine_prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string FindWine() {
  if (const char* w = std::getenv("QUILBSL_WINE"); w != nullptr && *w != '\0') return w;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const char* name : {"wine", "wine64"}) {
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  // Debian's wine64 alone installs its loader here.
  if (access("/usr/lib/wine/wine64", X_OK) == 0) return "/usr/lib/wine/wine64";
  return "";
}

// The fonts of Debian's fonts-wine: without them wine has no Tahoma, Qt falls back to a serif
// face and the title bars' buttons turn into letters.
void CopyWineFonts(const std::string& prefix) {
  std::error_code ec;
  const fs::path fonts = fs::path(prefix) / "drive_c/windows/Fonts";
  fs::create_directories(fonts, ec);
  for (const auto& font : fs::directory_iterator("/usr/share/wine/fonts", ec)) {
    if (font.path().extension() != ".ttf" || fs::exists(fonts / font.path().filename())) continue;
    fs::copy_file(font.path(), fonts / font.path().filename(), ec);
  }
}

// Makes the prefix unless an earlier test (or run) did; one process at a time.
std::string MakePrefix(const WineSetup& w) {
  if (mkdir(w.prefix.c_str(), 0700) != 0 && errno != EEXIST) return "can't create " + w.prefix;
  struct stat st {};
  if (stat(w.prefix.c_str(), &st) != 0 || st.st_uid != getuid())
    return w.prefix + " belongs to another user";
  const std::string lockPath = w.prefix + "/.quilbsl-lock";
  int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return "can't lock " + lockPath;
  const std::string ready = w.prefix + "/.quilbsl-ready";
  std::string error;
  if (access(ready.c_str(), F_OK) != 0) {
    CliResult boot = RunProgram({w.wine, "wineboot", "--init"}, WineEnv(w.prefix), {}, 300000);
    if (!fs::exists(w.prefix + "/system.reg")) {
      error = "wineboot --init failed (" + std::to_string(boot.exitCode) + "): " + boot.err;
    } else {
      close(open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
  }
  if (error.empty() && w.gui) CopyWineFonts(w.prefix);
  close(lock);
  return error;
}

WineSetup Discover(const std::string& exe, const std::string& prefixName, bool gui) {
  WineSetup w;
  w.exe = exe;
  w.gui = gui;
  w.wine = FindWine();
  if (w.wine.empty()) {
    w.missing = "wine is not installed (Debian: wine64): the Windows programs are not tested";
    return w;
  }
  if (access(w.exe.c_str(), R_OK) != 0) {
    w.missing = w.exe + " is missing: build it with scripts/build-windows";
    return w;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
  w.prefix = base + "/" + prefixName + "-" + std::to_string(getuid());
  w.missing = MakePrefix(w);
  return w;
}

}  // namespace

std::vector<std::string> WineEnv(const std::string& prefix) {
  // No Mono or Gecko installer prompts while the prefix is made; no debug chatter.
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

const WineSetup& Wine() {
  static const WineSetup setup = Discover(QUILBSL_WINDOWS_CLI, "quilbsl-wine", false);
  return setup;
}

const WineSetup& WineWindow() {
  static const WineSetup setup = Discover(QUILBSL_WINDOWS_WINDOW, "quilbsl-wine-window", true);
  return setup;
}

CliResult RunWineCli(const std::vector<std::string>& args, const std::vector<CliHook>& hooks,
                     int timeoutMs) {
  std::vector<std::string> argv = {Wine().wine, Wine().exe};
  argv.insert(argv.end(), args.begin(), args.end());
  CliResult r = RunProgram(argv, WineEnv(Wine().prefix), hooks, timeoutMs);
  // A Windows program ends its lines with CR LF; compare text as the Linux program writes it.
  for (std::string* s : {&r.out, &r.err}) {
    std::string t;
    for (size_t i = 0; i < s->size(); ++i) {
      if ((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n') continue;
      t += (*s)[i];
    }
    *s = t;
  }
  return r;
}

std::string WinPath(const std::string& posixPath) { return "Z:" + posixPath; }

ComLink::ComLink(const std::string& target, const WineSetup& setup, int first) {
  const std::string dir = setup.prefix + "/dosdevices";
  for (int n = first; n <= 250 && name_.empty(); ++n) {
    std::string link = dir + "/com" + std::to_string(n);
    if (symlink(target.c_str(), link.c_str()) == 0) {
      name_ = "COM" + std::to_string(n);
      link_ = link;
    } else if (errno == EEXIST) {
      // One left by a test that died: its pty is gone (or taken by someone else's program).
      std::error_code ec;
      if (!fs::exists(link, ec)) fs::remove(link, ec);
    }
  }
}

ComLink::~ComLink() {
  if (!link_.empty()) unlink(link_.c_str());
}
