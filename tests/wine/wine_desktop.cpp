/*
 * Starts a private X display for each test and drives windows on it through xdotool. The
 * constructor launches Xvfb, reads its display number from a pipe handed over as fd 3, then
 * launches openbox and polls xprop until the window manager has claimed the root window. Every
 * helper program gets DISPLAY from Env(), and windows are found by exact title and sent keys
 * through xdotool. Background forks each program into its own process group, reaps it without
 * blocking in Running(), and stops the whole group on destruction. WaitUntil polls a predicate
 * every 50 ms and serves both classes.
 */
#include "tests/wine/wine_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/cli/cli_process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The current environment with entries replaced or added.
std::vector<std::string> Merged(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  // An entry whose name appears in extra is dropped, and extra is appended at the end. For
  // example, environ "DISPLAY=:0" with extra "DISPLAY=:5" leaves only "DISPLAY=:5".
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Matching includes the '=' so that "DISPLAY" does not also replace "DISPLAYX".
    for (const std::string& x : extra) replaced |= x.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::string RegexEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Metacharacters are escaped so that xdotool's --name regex matches the title literally: "a.b"
    // becomes "a\.b".
    if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The check runs at least once even when timeoutMs is 0. HasWindow relies on this to do a single
// search.
bool WaitUntil(int timeoutMs, const std::function<bool()>& check) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (check()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& outputFile, int passFd) {
  // The pointer arrays point into argv and envp, which outlive the execve, and are built before
  // fork.
  std::vector<std::string> envp = Merged(env);
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : envp) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The process group is set in both child and parent, so it exists whichever runs first. Stop's
    // kill(-pid_) then reaches the program and its children.
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    if (passFd >= 0) dup2(passFd, 3);  // without close-on-exec, as fd 3
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives fork and execve, so it is cleared here; otherwise a mask blocked in
    // the test could keep SIGTERM from reaching the program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
}

Background::~Background() { Stop(); }

bool Background::Running() {
  // pid_ <= 0 means fork failed. ended_ prevents a second waitpid on a pid that has already been
  // reaped.
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

bool Background::WaitForEnd(int timeoutMs) {
  return WaitUntil(timeoutMs, [this] { return !Running(); });
}

void Background::Stop() {
  // Calling this again after the program has ended does nothing. Otherwise it sends SIGTERM, waits
  // 3 s, then sends SIGKILL and waits 3 s more.
  if (!Running()) return;
  kill(-pid_, SIGTERM);
  if (!WaitForEnd(3000)) {
    kill(-pid_, SIGKILL);
    WaitForEnd(3000);
  }
}

WineDesktop::WineDesktop() {
  char tmpl[] = "/tmp/quilbsl-desktop-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error_ = "can't make a temporary folder";
    return;
  }
  runtime_ = tmpl;
  int fds[2];
  // O_CLOEXEC keeps both ends out of other children. Xvfb gets the write end only through the dup2
  // to fd 3.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe";
    return;
  }
  // -displayfd: Xvfb takes a free display number and writes it once it accepts clients.
  xvfb_ = new Background({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset"},
                         {}, runtime_ + "/xvfb.log", fds[1]);
  // The parent's copy of the write end is closed so that read returns 0 once Xvfb exits, instead
  // of blocking.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    // A 200 ms poll lets the loop notice an Xvfb that died before writing.
    if (poll(&p, 1, 200) <= 0) {
      if (!xvfb_->Running()) break;
      continue;
    }
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  // For example, "7\n" gives ":7".
  display_ = ":" + number.substr(0, number.find('\n'));
  wm_ = new Background({"/usr/bin/openbox", "--sm-disable"}, Env(), runtime_ + "/openbox.log");
  // The window manager is there once it has claimed the root window.
  const bool managed = WaitUntil(20000, [this] {
    CliResult r = RunProgram({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Env(), {}, 5000);
    return r.out.find("window id") != std::string::npos;
  });
  if (!managed) error_ = "openbox did not start on " + display_;
}

WineDesktop::~WineDesktop() {
  // The window manager is deleted before Xvfb, so it stops before its display does.
  delete wm_;
  delete xvfb_;
  std::error_code ec;
  if (!runtime_.empty()) fs::remove_all(runtime_, ec);
}

std::vector<std::string> WineDesktop::Env() const { return {"DISPLAY=" + display_}; }

std::string WineDesktop::Xdo(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Env(), {}, 20000).out;
}

std::string WineDesktop::WaitForWindow(const std::string& title, int timeoutMs) const {
  std::string id;
  WaitUntil(timeoutMs, [&] {
    // The pattern is anchored with ^ and $ for an exact title. The first line of output is the
    // first match's id.
    const std::string out = Xdo({"search", "--onlyvisible", "--name", "^" + RegexEscaped(title) + "$"});
    id = out.substr(0, out.find('\n'));
    return !id.empty();
  });
  return id;
}

bool WineDesktop::HasWindow(const std::string& title) const { return !WaitForWindow(title, 0).empty(); }

bool WineDesktop::WaitUntilGone(const std::string& title, int timeoutMs) const {
  return WaitUntil(timeoutMs, [&] { return !HasWindow(title); });
}

void WineDesktop::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"windowactivate", "--sync", window, "key", "--clearmodifiers",
                                   "--delay", "80"};
  args.insert(args.end(), keys.begin(), keys.end());
  Xdo(args);
}

void WineDesktop::Type(const std::string& text) const { Xdo({"type", "--delay", "30", text}); }
