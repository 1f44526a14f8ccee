/*
 * Runs a program as a child process for tests and collects what it writes. RunCli puts the built
 * CLI's path in front of the arguments and passes them to RunProgram. RunProgram spawns the child
 * with the parent's environment plus overrides, stdin from /dev/null, and stdout and stderr on
 * pipes. It then polls both pipes until both close, runs each hook once when its trigger first
 * appears in either captured stream, and sends SIGKILL at the deadline. Once the pipes close it
 * reaps the child and records its exit code or signal. RunOnTerminal instead attaches the child to
 * a pseudo-terminal and returns everything read from the master side.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

// The folder comes from the build-time macro QUILBSL_BIN_DIR.
std::string CliPath() { return std::string(QUILBSL_BIN_DIR) + "/quilbsl-cli"; }

// Trailing newlines are skipped first: for "a\nb\n\n", end is 2 ('b'), start is 1, and the result
// is "b". Output that is empty or only newlines gives "".
std::string CliResult::LastLine() const {
  size_t end = out.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = out.rfind('\n', end);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

namespace {

// An entry in extra replaces every inherited entry with the same name before the text up to '=',
// so "HOME=/x" shadows the parent's HOME, and then all of extra is appended.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers point into the strings' own buffers, so the vector must outlive the spawn and stay
// unchanged; the trailing nullptr ends the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::vector<CliHook>& hooks, int timeoutMs) {
  std::vector<std::string> argv = {CliPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, env, hooks, timeoutMs);
}

CliResult RunProgram(const std::vector<std::string>& argvIn, const std::vector<std::string>& env,
                     const std::vector<CliHook>& hooks, int timeoutMs) {
  CliResult result;
  int outPipe[2], errPipe[2];
  // If either pipe fails, the result keeps exitCode -1 and empty output.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;

  // This is a copy because Pointers needs mutable strings.
  std::vector<std::string> argv = argvIn;
  std::vector<std::string> envp = Environment(env);
  std::vector<char*> argvPtr = Pointers(argv), envPtr = Pointers(envp);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // The program decides about its signals itself: start it with the defaults and none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a usable path.
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, argvPtr.data(), envPtr.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write ends, or reads would never reach end of file and the loop below
  // would not end.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = std::string("spawn: ") + std::strerror(rc);
    return result;
  }

  std::vector<bool> fired(hooks.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    // After the kill, polls wait up to one second per round while the dying child's pipes drain.
    if (left <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
      left = 1000;
    }
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (poll(fds, 2, static_cast<int>(left > 0 ? left : 1000)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // End of file or a read error closes that stream; the loop ends when both are closed.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
    }
    // Triggers are searched in all output gathered so far, so text split across two reads still
    // matches. The action runs inside this loop, so reading pauses until it returns.
    for (size_t h = 0; h < hooks.size(); ++h) {
      if (fired[h]) continue;
      if (result.out.find(hooks[h].trigger) != std::string::npos ||
          result.err.find(hooks[h].trigger) != std::string::npos) {
        fired[h] = true;
        hooks[h].action(pid);
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes have closed.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Runs quilbsl-cli with stdout and stderr on a terminal; returns what the terminal showed.
std::string RunOnTerminal(std::vector<std::string> args) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "<openpty>";
  args.insert(args.begin(), CliPath());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
  // The child drops its copy of the master, so only the parent holds it.
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent closes its slave copy, reads on the master fail after the child closes the
  // terminal.
  close(slave);
  std::string shown;
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      // Sixty seconds without output stop reading; the child is not killed.
      if (poll(&p, 1, 60000) <= 0) break;
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the program has closed the terminal
      shown.append(buf, static_cast<size_t>(n));
    }
    waitpid(pid, nullptr, 0);
  }
  close(master);
  return shown;
}
