// quilbsl-cli on a terminal and under a comma-decimal locale.

#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <clocale>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_process.h"
#include "tests/e2e/firmware_files.h"
#include "tests/support/sim_fixture.h"

namespace {

TEST(CliTerminal, ShowsAProgressBar) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"no-bootloader"};
  auto sim = StartSim(options);
  ASSERT_TRUE(sim);
  TempDir data;
  const std::string shown =
      RunOnTerminal({"update", "--port", sim->slavePath(), "--data-dir", data.path()});
  // The bar is redrawn in place: at 6% before the bootloader, with no estimate yet.
  EXPECT_NE(shown.find("\r\033[K[#.............................]   6%  --:-- left"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Starting the firmware loader..."), std::string::npos);
  EXPECT_NE(shown.find("[Firmware Loader Error]"), std::string::npos);
}

// Numbers on the wire and in the settings file are C-locale whatever the user's locale: a
// Kt30's settings file (its position among them) comes out byte for byte the same under
// de_DE.UTF-8 as under C. The device has no bootloader, so the update stops with the file saved.
TEST(CliLocale, CommaDecimalLocaleWritesTheSameSettingsFile) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 missing";
  std::setlocale(LC_ALL, "C");
  // The power fails in the middle of programming: the settings file waits for the next run.
  SimOptions options = MakeTestOptions("KT30", "2.05");
  options.faults = {"power-loss=2"};
  TempDir dir;
  const std::string firmware = testfw::WriteFile(dir.File("KT30-1-12.txt"), testfw::TiText("KT30 1.12"));

  std::vector<std::string> files;
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    auto sim = StartSim(options);
    ASSERT_TRUE(sim);
    const std::string data = dir.File(locale);
    CliResult r = RunCli({"update", "--port", sim->slavePath(), "--firmware", firmware, "--data-dir",
                          data, "--answer", "cancel", "--json"},
                         {std::string("LC_ALL=") + locale, std::string("LANG=") + locale});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_LT(nlohmann::json::parse(r.LastLine())["result"].get<int32_t>(), 0) << locale;
    std::string saved;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      if (entry.path().filename().string().ends_with(".settings.txt")) saved = entry.path();
    }
    ASSERT_FALSE(saved.empty()) << locale;
    files.push_back(ReadWholeFile(saved));
  }
  EXPECT_NE(files[0].find("\r\nlat=\"+46.73210\"\r\nlon=\"-117.17940\"\r\n"), std::string::npos)
      << files[0];
  EXPECT_EQ(files[1], files[0]);
}

// Device codes in file names match by ASCII rules: under a Turkish locale "vmini" is still VMINI
// (the C library there does not upper-case "i" to "I").
TEST(CliLocale, TurkishLocaleKeepsDeviceCodesOfFileNames) {
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) GTEST_SKIP() << "tr_TR.UTF-8 missing";
  std::setlocale(LC_ALL, "C");
  TempDir dir;
  const std::string firmware =
      testfw::WriteFile(dir.File("vmini 1-20.txt"), testfw::TiText("VMINI 1.20"));
  CliResult r = RunCli({"info", "--json", firmware}, {"LC_ALL=tr_TR.UTF-8", "LANG=tr_TR.UTF-8"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json info = nlohmann::json::parse(r.LastLine());
  EXPECT_EQ(info["code"], "VMINI");
  EXPECT_EQ(info["version"], 120);
}

}  // namespace

namespace {

// Sends one command to the device and returns the answer's body.
std::string Ask(const std::string& port, const std::string& command) {
  CliResult r = RunCli({"exchange", "--port", port, command});
  std::string out = r.out;
  size_t first = out.find('\n');
  size_t second = first == std::string::npos ? first : out.find('\n', first + 1);
  return first == std::string::npos ? out : out.substr(first + 1, second - first - 1);
}

// A whole Kt30 update under a comma-decimal locale restores the device's position exactly as
// under C: the numbers go over the wire and through the settings file in C notation.
TEST(CliLocale, WholeKt30UpdateKeepsThePositionUnderEitherLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 missing";
  std::setlocale(LC_ALL, "C");
  TempDir dir;
  const std::string firmware =
      testfw::WriteFile(dir.File("KT30-2-10.txt"), testfw::TiText("KT30 2.10"));
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    auto sim = StartSim(MakeTestOptions("KT30", "2.05"));
    ASSERT_TRUE(sim);
    ASSERT_EQ(Ask(sim->slavePath(), "set -lat -33.86880"), "OK");
    ASSERT_EQ(Ask(sim->slavePath(), "set -long +151.20930"), "OK");
    CliResult r = RunCli({"update", "--port", sim->slavePath(), "--firmware", firmware,
                          "--data-dir", dir.File(locale), "--answer", "ok", "--json"},
                         {std::string("LC_ALL=") + locale, std::string("LANG=") + locale});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Ask(sim->slavePath(), "get -ver"), "KT30 2.10");
    EXPECT_EQ(Ask(sim->slavePath(), "get -lat"), "-33.86880");
    EXPECT_EQ(Ask(sim->slavePath(), "get -long"), "+151.20930");
  }
}

}  // namespace
