// quilbsl-cli's outcome tells whether the settings came back (exit status 3 when the firmware is
// new but they did not all come back), --restore-from checks what it is given and never deletes
// the user's own copy, and two updaters on one data folder never share a settings file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/e2e/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Args = std::vector<std::string>;

json LastJson(const CliResult& r) {
  json j = json::parse(r.LastLine(), nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << "last line: " << r.LastLine() << "\nstderr: " << r.err;
  return j;
}

std::unique_ptr<PtyServer> Unit(const std::string& sn, const std::vector<std::string>& faults = {},
                                const std::string& bootloader = "") {
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.serialNumber = sn;
  o.faults = faults;
  o.bootloader = bootloader;
  return StartSim(o);
}

CliResult Update(const std::string& port, const std::string& folder, Args extra = {}) {
  Args args = {"update", "--port", port, "--data-dir", folder, "--json", "--answer", "ok"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunCli(args);
}

// Each outcome: exit status, result and settingsRestored.
struct OutcomeCase {
  const char* name;
  std::vector<std::string> faults;
  const char* bootloader;
  int exitCode;
  bool settingsRestored;
};

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, SaysWhetherTheSettingsCameBack) {
  const OutcomeCase& c = GetParam();
  auto unit = Unit("UNIT1", c.faults, c.bootloader);
  ASSERT_TRUE(unit);
  TempDir data;
  CliResult r = Update(unit->slavePath(), data.path());
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  json j = LastJson(r);
  EXPECT_EQ(j["result"], 1);
  EXPECT_EQ(j["settingsRestored"], c.settingsRestored) << j.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTest,
    ::testing::Values(OutcomeCase{"AllBack", {}, "", 0, true},
                      OutcomeCase{"SerialNumberRefused", {"reject-sn"}, "", 3, false},
                      OutcomeCase{"InItsBootloaderWithoutAFile", {}, "waiting", 3, false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// Several devices: those whose settings did not all come back are counted apart.
TEST(SettingsOutcome, FleetCountsUnitsWithoutTheirSettingsApart) {
  auto good = Unit("UNIT1");
  auto refusing = Unit("UNIT2", {"reject-sn"});
  ASSERT_TRUE(good && refusing);
  TempDir data;
  CliResult r = RunCli({"update", "--port", good->slavePath(), "--port", refusing->slavePath(),
                        "--data-dir", data.path(), "--json"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("Updated 1 of 2 devices. New firmware, but not all settings restored: " +
                       refusing->slavePath() + ".\n"),
            std::string::npos)
      << r.err;
  json j = LastJson(r);
  EXPECT_EQ(j["result"], 1);
  EXPECT_EQ(j["devices"][0]["settingsRestored"], true);
  EXPECT_EQ(j["devices"][1]["settingsRestored"], false);
}

// A data folder that can't be written into or made: nothing is touched, and --json still ends
// stdout with the outcome, for one device or several; exit status 2 is for usage errors alone.
struct FolderCase {
  const char* name;
  const char* folder;  // "" a temporary folder without write permission
  int32_t result;
  const char* reason;
};

class DataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolderTest, EndsWithTheJsonLine) {
  const FolderCase& c = GetParam();
  if (!*c.folder && geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; run as a user";
  auto unit = Unit("UNIT1");
  ASSERT_TRUE(unit);
  TempDir dir;
  const std::string folder = *c.folder ? c.folder : dir.path();
  if (!*c.folder) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  }
  const std::string text = "The data folder \"" + folder + "\" " + c.reason;
  for (const Args& ports : {Args{"--port", unit->slavePath()},
                            Args{"--port", unit->slavePath(), "--port", "/dev/null"}}) {
    Args args = {"update", "--data-dir", folder, "--json"};
    args.insert(args.end(), ports.begin(), ports.end());
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    json j = LastJson(r);
    EXPECT_EQ(j["result"], c.result) << j.dump();
    EXPECT_NE(j.dump().find(json(text).dump()), std::string::npos) << j.dump();
  }
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(DeviceValue(unit->slavePath(), "get -ver"), "MTQ 3.50");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DataFolderTest,
    ::testing::Values(FolderCase{"NotWritable", "", -4013, "is not writable: Permission denied."},
                      FolderCase{"CannotBeMade", "/proc/no-such-folder", -4002,
                                 "can't be created: No such file or directory."}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// --restore-from: another unit's file is refused before anything changes; the user's own copy
// outside the data folder is restored and kept, and the unit's own settings were saved first
// (gone again once the named file's settings are back).
TEST(SettingsOutcome, RestoreFromChecksTheFileAndKeepsTheUsersCopy) {
  auto unitA = Unit("UNIT1");
  auto unitB = Unit("UNIT2");
  ASSERT_TRUE(unitA && unitB);
  TempDir data, elsewhere;
  const std::string fileB = data.File("Vapora MTQ UNIT2.settings.txt");
  SaveUnitFile(unitB->slavePath(), fileB);
  const std::string contentB = ReadWholeFile(fileB);

  CliResult refused = Update(unitA->slavePath(), data.path(), {"--restore-from", fileB});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(LastJson(refused)["result"], -43);
  EXPECT_NE(refused.err.find("holds the settings of the Vapora MTQ with serial number UNIT2, not "
                             "of this one (serial number UNIT1)"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadWholeFile(fileB), contentB);
  EXPECT_EQ(DeviceValues(unitA->slavePath(), {"get -ver", "get -sn"}),
            (std::vector<std::string>{"MTQ 3.50", "UNIT1"}));

  const std::string backup = elsewhere.File("my copy.txt");
  SetOnDevice(unitA->slavePath(), {"set -config 1 1 1 100 1"});
  SaveUnitFile(unitA->slavePath(), backup);
  SetOnDevice(unitA->slavePath(), {"set -config 4 1 0 300 2"});
  const std::string content = ReadWholeFile(backup);

  CliResult restored = Update(unitA->slavePath(), data.path(), {"--restore-from", backup});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(ReadWholeFile(backup), content);
  EXPECT_EQ(DeviceValues(unitA->slavePath(), {"get -ver", "get -sn", "get -config"}),
            (std::vector<std::string>{"MTQ 3.61", "UNIT1", "1 1 1 100 1"}));
  EXPECT_FALSE(fs::exists(data.File("Vapora MTQ UNIT1.settings.txt")));
  EXPECT_EQ(ReadWholeFile(fileB), contentB);
}

// Two updaters on one data folder: while one updates its unit (its file written and in use), a
// unit in its bootloader updated by another process must not take that file.
TEST(SettingsOutcome, AnotherProcessNeverTakesAFileInUse) {
  auto running = Unit("UNIT1");
  auto loader = Unit("UNIT2", {}, "waiting");
  ASSERT_TRUE(running && loader);
  TempDir data;
  const std::string fileA = data.File("Vapora MTQ UNIT1.settings.txt");
  CliResult other;
  std::string fileDuringOther;
  CliResult first = RunCli(
      {"update", "--port", running->slavePath(), "--data-dir", data.path(), "--json"}, {},
      {{"Erasing firmware memory...", [&](pid_t pid) {
          kill(pid, SIGSTOP);
          const std::string before = ReadWholeFile(fileA);
          other = Update(loader->slavePath(), data.path());
          fileDuringOther = ReadWholeFile(fileA);
          EXPECT_FALSE(before.empty());
          kill(pid, SIGCONT);
        }}});
  EXPECT_EQ(other.exitCode, 3) << other.err;
  EXPECT_EQ(LastJson(other)["settingsRestored"], false);
  EXPECT_NE(fileDuringOther.find("sn=\"UNIT1\""), std::string::npos);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(DeviceValue(running->slavePath(), "get -sn"), "UNIT1");
  EXPECT_NE(DeviceValue(loader->slavePath(), "get -sn"), "UNIT1");
  EXPECT_FALSE(fs::exists(fileA));
}

// In one run, two units in their bootloaders could each be the one waiting file's: neither
// takes it, and the file stays.
TEST(SettingsOutcome, OneRunNeverGivesOneFileToTwoUnits) {
  auto owner = Unit("UNIT1");
  ASSERT_TRUE(owner);
  TempDir data;
  const std::string file = data.File("Vapora MTQ UNIT1.settings.txt");
  SaveUnitFile(owner->slavePath(), file);
  owner.reset();
  const std::string content = ReadWholeFile(file);
  auto a = Unit("UNIT1", {}, "waiting");
  auto b = Unit("UNIT2", {}, "waiting");
  ASSERT_TRUE(a && b);

  CliResult r = RunCli({"update", "--port", a->slavePath(), "--port", b->slavePath(), "--data-dir",
                        data.path(), "--json", "--answer", "ok"});
  EXPECT_EQ(r.exitCode, 1);
  json j = LastJson(r);
  EXPECT_EQ(j["devices"][0]["result"], -41);
  EXPECT_EQ(j["devices"][1]["result"], -41);
  EXPECT_EQ(ReadWholeFile(file), content);
}

}  // namespace
