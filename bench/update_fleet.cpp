// N simulated Vapora MTQ 3.50 at their real speed (--realtime, 9600 baud) updated at once by one
// quilbsl-cli (--port given N times), against one device updated alone. The wire is each
// device's limit, so N devices should take the time of one.
// Goals: N = 16 within 2% of one device's wall time; the updater's CPU time below 0.1% of the
// wall time per device. Also reported: the updater's peak memory (its maximum resident set).
//
// bench_update_fleet N...   (each N a run; one device alone is run first as the reference)

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/cli_run.h"
#include "sim/model_factory.h"
#include "sim/pty_server.h"

namespace {

struct Run {
  bool ok = false;
  double wallMs = 0;
  double cpuMs = 0;
  long peakKb = 0;
};

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// Starts n devices, updates them with one quilbsl-cli and measures it.
Run UpdateAtOnce(int n) {
  Run run;
  std::vector<std::unique_ptr<PtyServer>> devices;
  std::vector<std::string> args = {"update"};
  for (int i = 0; i < n; ++i) {
    SimOptions o;
    o.type = "MTQ";
    o.version = "3.50";
    o.realtime = true;
    o.announce = false;
    o.serialNumber = "BENCH" + std::to_string(i + 1);
    devices.push_back(std::make_unique<PtyServer>(o, MakeDeviceModel(o)));
    if (!devices.back()->Start()) {
      std::fprintf(stderr, "simulator: %s\n", devices.back()->error().c_str());
      return run;
    }
    args.insert(args.end(), {"--port", devices.back()->slavePath()});
  }
  char dataTemplate[] = "/tmp/quilbsl-bench-XXXXXX";
  const char* data = mkdtemp(dataTemplate);
  if (data == nullptr) return run;
  args.insert(args.end(), {"--data-dir", data, "--answer", "cancel", "--json"});
  const CliRun cli = RunCliMeasured(args);
  run.wallMs = cli.wallMs;
  run.cpuMs = cli.cpuMs;
  run.peakKb = cli.peakKb;
  const std::string& text = cli.out;
  for (auto& d : devices) d->Stop();
  size_t last = text.rfind('\n', text.size() > 1 ? text.size() - 2 : 0);
  auto j = nlohmann::json::parse(last == std::string::npos ? text : text.substr(last + 1), nullptr, false);
  run.ok = cli.exitedZero && !j.is_discarded() && j["result"] == 1;
  std::filesystem::remove_all(data);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    int n = std::atoi(argv[i]);
    if (n < 1 || n > 64) {
      std::fprintf(stderr, "usage: bench_update_fleet N... (1 to 64 devices)\n");
      return 2;
    }
    counts.push_back(n);
  }
  if (counts.empty()) counts = {1, 2, 4, 8, 16};

  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const double simCpuBefore = Ms(self.ru_utime) + Ms(self.ru_stime);
  const Run one = UpdateAtOnce(1);
  if (!one.ok) {
    std::fprintf(stderr, "the update of one device failed\n");
    return 1;
  }
  std::printf("%8s %10s %12s %14s %16s %10s\n", "devices", "wall (s)", "vs one", "CPU/device", "CPU/device/wall",
              "peak RSS");
  auto report = [&](int n, const Run& r) {
    std::printf("%8d %10.2f %+11.2f%% %11.1f ms %15.4f%% %7ld MB\n", n, r.wallMs / 1000.0,
                100.0 * (r.wallMs - one.wallMs) / one.wallMs, r.cpuMs / n, 100.0 * r.cpuMs / n / r.wallMs,
                r.peakKb / 1024);
    std::fflush(stdout);
  };
  report(1, one);
  int failures = 0;
  for (int n : counts) {
    if (n == 1) continue;
    Run r = UpdateAtOnce(n);
    if (!r.ok) {
      std::fprintf(stderr, "the update of %d devices failed\n", n);
      ++failures;
      continue;
    }
    report(n, r);
  }
  getrusage(RUSAGE_SELF, &self);
  std::printf("(the simulated devices themselves used %.1f s of CPU in all)\n",
              (Ms(self.ru_utime) + Ms(self.ru_stime) - simCpuBefore) / 1000.0);
  return failures == 0 ? 0 : 1;
}
