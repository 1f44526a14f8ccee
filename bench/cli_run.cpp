/*
 * Starts quilbsl-cli from the benchmark's own directory with stdout piped back and stderr sent to
 * /dev/null, drains its output, then reaps it with wait4 to take wall time, CPU time and peak
 * resident set. started false means the pipe or the spawn failed.
 */
#include "bench/cli_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

extern char** environ;

namespace {

std::string CliPath() {
  std::error_code ec;
  // When the link cannot be read, exe stays empty and the path becomes "/quilbsl-cli".
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().string() + "/quilbsl-cli";
}

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

}  // namespace

CliRun RunCliMeasured(const std::vector<std::string>& args) {
  CliRun run;
  std::vector<std::string> all = {CliPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must stay alive until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so read sees end of file when the child exits instead
  // of blocking forever.
  close(out[1]);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    close(out[0]);
    return run;
  }
  run.started = true;
  char buf[4096];
  // The pipe is drained before wait4 so the child never stalls on a full pipe.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
  // ru_maxrss is counted in kilobytes on Linux.
  run.peakKb = usage.ru_maxrss;
  run.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}
