// quilbsl-cli and the settings files: a data folder it can't write into, and the choice among
// several waiting files with --restore-from.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/e2e/update_fixture.h"
#include "tests/support/older_settings_file.h"

namespace {

void WriteMtqFile(const std::string& path, const std::string& sn, const std::string& config) {
  // As an older version wrote it: every line, without the check line.
  std::ofstream(path, std::ios::binary) << older_file::Instrument("MTQ", {{"sn", sn}, {"config", config}});
}

TEST(CliSettingsFiles, UnwritableDataFolderStopsBeforeTheDevice) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder; run as a user";
  auto sim = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(sim);
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  CliResult r = RunCli({"update", "--port", sim->slavePath(), "--data-dir", dir.path(), "--answer", "ok"});
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The data folder \"" + dir.path() + "\" is not writable: Permission denied."),
            std::string::npos)
      << r.err;
}

// A unit in its bootloader can't say which of two waiting files is its own: the update refuses,
// listing both, and nothing on the device changes; --restore-from names the file, which is
// used and then deleted, while the other unit's file stays.
TEST(CliSettingsFiles, SeveralWaitingFilesNeedRestoreFrom) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.bootloader = "waiting";
  auto sim = StartSim(options);
  ASSERT_TRUE(sim);
  TempDir dir;
  const std::string fileA = dir.File("Vapora MTQ MTQA1.settings.txt");
  const std::string fileB = dir.File("Vapora MTQ MTQB2.settings.txt");
  WriteMtqFile(fileA, "MTQA1", "1 1 1 100 1");
  WriteMtqFile(fileB, "MTQB2", "2 2 2 200 2");

  CliResult refused = RunCli({"update", "--port", sim->slavePath(), "--data-dir", dir.path(),
                              "--answer", "ok", "--json"});
  EXPECT_EQ(refused.exitCode, 1);
  nlohmann::json j = nlohmann::json::parse(refused.LastLine());
  EXPECT_EQ(j["result"], -41);
  const std::string text = refused.err + refused.out;
  EXPECT_NE(text.find("\"" + fileA + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + fileB + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("--restore-from"), std::string::npos) << text;

  // A file of another model is refused before the device changes.
  const std::string other = dir.File("other.txt");
  std::ofstream(other) << "type=\"Kt30\"\r\nsn=\"K1\"\r\n";
  CliResult wrong = RunCli({"update", "--port", sim->slavePath(), "--data-dir", dir.path(),
                            "--answer", "ok", "--restore-from", other, "--json"});
  EXPECT_EQ(nlohmann::json::parse(wrong.LastLine())["result"], -30) << wrong.err;

  CliResult chosen = RunCli({"update", "--port", sim->slavePath(), "--data-dir", dir.path(),
                             "--answer", "ok", "--restore-from", fileB});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err << chosen.out;
  EXPECT_FALSE(std::filesystem::exists(fileB));
  EXPECT_TRUE(std::filesystem::exists(fileA));
  EXPECT_EQ(DeviceValues(sim->slavePath(), {"get -ver", "get -sn", "get -config"}),
            (std::vector<std::string>{"MTQ 3.61", "MTQB2", "2 2 2 200 2"}));
}

}  // namespace
