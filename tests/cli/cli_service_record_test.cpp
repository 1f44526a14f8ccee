// The service record: every update attempt leaves one whole line, whoever writes at the same
// time; history reads it back, filtered, and skips a damaged line without failing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "update/service_record.h"
#include "tests/cli/cli_process.h"
#include "tests/support/sim_fixture.h"

namespace {

using nlohmann::json;

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

json History(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"history", "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  json j = json::parse(r.LastLine(), nullptr, false);
  EXPECT_TRUE(j.is_object()) << r.out << r.err;
  return j;
}

// Two units on a bench, one updated and one whose bootloader is missing: the fleet view names
// each by its friendly name and serial number, and each attempt is one line of the record.
TEST(CliServiceRecord, EachAttemptOfABenchIsRecorded) {
  TempDir runtime, data;
  std::vector<std::unique_ptr<PtyServer>> sims;
  for (int n : {1, 2}) {
    SimOptions o = MakeTestOptions("MTQ", "3.50");
    o.serialNumber = "UNIT" + std::to_string(n);
    o.friendlyName = "Bench " + std::to_string(n);
    o.announce = true;
    o.announceDir = runtime.path() + "/quilbsl/ports";
    if (n == 2) o.faults = {"no-bootloader"};
    sims.push_back(StartSim(o));
    ASSERT_TRUE(sims.back());
  }
  const std::string a = sims[0]->announcePath(), b = sims[1]->announcePath();
  const std::string shown =
      RunOnTerminal({"update", "--port", a, "--port", b, "--data-dir", data.path()});
  // The lines name the port as its user knows it, not a path cut short.
  EXPECT_NE(shown.find("Bench 1 SN UNIT1  [##########] 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Bench 2 SN UNIT2  [..........]   0%"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("...ports/"), std::string::npos) << shown;

  const std::vector<std::string> lines = FileLines(ServiceRecordPath(data.path()));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    const json e = json::parse(line);
    const bool first = e["port"] == a;
    SCOPED_TRACE(line);
    EXPECT_EQ(e["port"], first ? a : b);
    EXPECT_EQ(e["type"], "MTQ");
    EXPECT_EQ(e["sn"], first ? "UNIT1" : "UNIT2");
    EXPECT_EQ(e["version_before"], "3.50");
    EXPECT_EQ(e["version_after"], first ? json("3.61") : json(nullptr));
    EXPECT_EQ(e["image"], "built-in");
    EXPECT_EQ(e["image_sum"], 3397265);
    EXPECT_EQ(e["result"], first ? 1 : -112);
    EXPECT_EQ(e["settings_restored"], first);
    EXPECT_TRUE(e["seconds"].is_number_unsigned());
    EXPECT_EQ(e["program"], std::string("QuilBSL ") + ProgramVersion());
    EXPECT_TRUE(e["time"].is_string());
  }

  const json unit1 = History({"--data-dir", data.path(), "--sn", "UNIT1"});
  ASSERT_EQ(unit1["entries"].size(), 1u) << unit1.dump();
  EXPECT_EQ(unit1["entries"][0]["result"], 1);
  const json bench2 = History({"--data-dir", data.path(), "--port", b});
  ASSERT_EQ(bench2["entries"].size(), 1u) << bench2.dump();
  EXPECT_EQ(bench2["entries"][0]["sn"], "UNIT2");
  CliResult table = RunCli({"history", "--data-dir", data.path(), "--port", "Bench 2"});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_NE(table.out.find("Bench 2           MTQ     UNIT2            3.50 -> ?      failed (-112)"),
            std::string::npos)
      << table.out;
}

// Processes appending at once take turns: every line arrives whole. The lines are long, so
// that a write could be cut into pieces.
TEST(CliServiceRecord, ParallelWritersNeverInterleave) {
  TempDir data;
  const std::string path = ServiceRecordPath(data.path());
  constexpr int kWriters = 3, kLines = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        const json e = {{"time", "t"}, {"port", "writer" + std::to_string(w)}, {"result", i},
                        {"pad", std::string(20000 + static_cast<size_t>(w), static_cast<char>('a' + w))}};
        if (AppendLockedLine(path, e.dump()) != 0) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const ServiceHistory h = ReadServiceRecord(path);
  EXPECT_TRUE(h.damagedLines.empty());
  ASSERT_EQ(h.entries.size(), static_cast<size_t>(kWriters * kLines));
  std::vector<int> next(kWriters, 0);
  for (const auto& e : h.entries) {
    const int w = std::stoi(e["port"].get<std::string>().substr(6));
    // Each writer's lines in its own order, each line its own writer's bytes only.
    EXPECT_EQ(e["result"], next[static_cast<size_t>(w)]++);
    EXPECT_EQ(e["pad"], std::string(20000 + static_cast<size_t>(w), static_cast<char>('a' + w)));
  }
}

// A damaged line, a line that is no record, and a line a killed writer left unfinished are
// skipped and named; the next attempt's line stands on its own; nothing is removed.
TEST(CliServiceRecord, DamagedLinesAreSkippedAndNamed) {
  TempDir data;
  const std::string path = ServiceRecordPath(data.path());
  const std::string good = R"({"time":"2026-01-02T03:04:05+10:30","port":"ttyUSB0","type":"MTQ","sn":"A1","result":1})";
  const std::string before = good + "\n" + R"({"time":"2026-01-02T03:)" + "\n[1,2]\n\n" +
                             R"({"time":"x","port":"ttyUSB1","result":"one"})" + "\n" + good + "\n" +
                             R"({"time":"2026-01-03T00:00:00+10:30","port":"tty)";
  std::ofstream(path, std::ios::binary) << before;
  ASSERT_EQ(AppendLockedLine(path, R"({"time":"t","port":"ttyUSB2","result":-20})"), 0);

  EXPECT_EQ(ReadWholeFile(path).substr(0, before.size()), before);
  const json j = History({"--data-dir", data.path()});
  EXPECT_EQ(j["damaged_lines"], json({2, 3, 5, 7})) << j.dump();
  ASSERT_EQ(j["entries"].size(), 3u) << j.dump();
  EXPECT_EQ(j["entries"][2]["port"], "ttyUSB2");

  CliResult table = RunCli({"history", "--data-dir", data.path(), "--sn", "A1"});
  EXPECT_EQ(table.exitCode, 0);
  EXPECT_NE(table.err.find(path + ": line 2 is damaged or incomplete and was skipped."), std::string::npos)
      << table.err;
  EXPECT_NE(table.err.find("line 7 is damaged"), std::string::npos) << table.err;
  size_t rows = 0;
  for (size_t at = table.out.find("ttyUSB0 "); at != std::string::npos; at = table.out.find("ttyUSB0 ", at + 1)) ++rows;
  EXPECT_EQ(rows, 2u) << table.out;

  // No record yet is no failure.
  TempDir empty;
  CliResult none = RunCli({"history", "--data-dir", empty.path()});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_NE(none.out.find("No update attempts recorded in"), std::string::npos) << none.out;
}

}  // namespace
