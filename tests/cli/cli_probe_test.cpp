// quilbsl-cli probe against simulated devices: what it reports for every device type, and that
// it only reads: the simulator's transcript of what it received holds no setting, no start of
// the bootloader and no bootloader frame, and every login is followed by a logout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bsl/device_types.h"
#include "protocol/quil_protocol.h"
#include "sim/bootloader_frame.h"
#include "tests/cli/cli_process.h"
#include "tests/support/older_settings_file.h"
#include "tests/support/sim_fixture.h"

namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

constexpr uint32_t kVersion = 350;
constexpr const char* kSensorSerialNumber = "KX4410372";  // the simulated sensor's

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// What the device heard was only readings: no setting, no "boot", nothing that attaches to or
// commands a bootloader, and the access code's login undone before the port was closed.
void ExpectOnlyReadings(const std::string& transcript, const std::string& device) {
  SCOPED_TRACE(device + " heard: " + json(transcript).dump());
  EXPECT_FALSE(transcript.empty());
  bool loggedIn = false;
  for (const std::string& line : Lines(transcript)) {
    EXPECT_FALSE(line.starts_with("set")) << line;
    EXPECT_FALSE(line.starts_with("boot")) << line;
    EXPECT_FALSE(line.starts_with("P")) << line;
    BootFrame frame;
    EXPECT_NE(ReadBootFrame(line, &frame), FrameStatus::Ok) << line;
    if (line.starts_with("login")) loggedIn = true;
    if (line == "logout") loggedIn = false;
  }
  EXPECT_FALSE(loggedIn) << "left logged in";
}

struct ProbedSim {
  std::unique_ptr<PtyServer> sim;
  std::string transcript;
};

ProbedSim StartRecorded(SimOptions o, const TempDir& dir, const std::string& name) {
  ProbedSim p;
  p.transcript = dir.File(name + ".transcript");
  o.transcript = p.transcript;
  p.sim = StartSim(o);
  return p;
}

json Probe(const Args& ports, const std::string& dataDir, int expectedExit = 0) {
  Args args = {"probe", "--data-dir", dataDir, "--json"};
  for (const std::string& p : ports) args.insert(args.end(), {"--port", p});
  CliResult r = RunCli(args);
  EXPECT_EQ(r.exitCode, expectedExit) << r.err << r.out;
  json j = json::parse(r.LastLine(), nullptr, false);
  EXPECT_TRUE(j.is_object() && j["devices"].size() == ports.size()) << r.out << r.err;
  return j;
}

// Every type of the table at once, each on its own simulated device, probed by one run.
TEST(CliProbe, EveryDeviceTypeIsReadWithoutChange) {
  TempDir dir, data;
  std::vector<ProbedSim> sims;
  std::vector<DeviceType> types;
  Args ports;
  for (int t = DT_UNKNOWN + 1; t < DT_END; ++t) {
    SimOptions o = MakeTestOptions(DeviceTypeCode(t), "3.50");
    o.serialNumber = "SN" + std::to_string(t);
    o.faults = {"battery=42"};
    sims.push_back(StartRecorded(o, dir, DeviceTypeCode(t)));
    ASSERT_TRUE(sims.back().sim);
    ports.push_back(sims.back().sim->slavePath());
    types.push_back(static_cast<DeviceType>(t));
  }
  const json j = Probe(ports, data.path(), 1);  // the types this program can't update answer -120
  for (size_t i = 0; i < types.size(); ++i) {
    const DeviceType t = types[i];
    const json& d = j["devices"][i];
    SCOPED_TRACE(std::string(DeviceTypeCode(t)) + ": " + d.dump());
    DeviceInfo info{};
    FillDeviceInfo(t, kVersion, 0, &info);
    EXPECT_EQ(d["port"], ports[i]);
    EXPECT_EQ(d["in_bootloader"], false);
    EXPECT_EQ(d["type"], DeviceTypeCode(t));
    EXPECT_EQ(d["name"], DeviceTypeName(t));
    EXPECT_EQ(d["version"], "3.50");
    const bool wrongDevice = t != kBuildDeviceType;
    bool saysWrongDevice = false, saysTooOld = false;
    for (const json& o : d["obstacles"]) {
      saysWrongDevice = saysWrongDevice || o["why"] == "wrong-device";
      saysTooOld = saysTooOld || o["why"] == "firmware-too-old";
    }
    EXPECT_EQ(saysWrongDevice, wrongDevice);
    EXPECT_EQ(saysTooOld, !info.updatable);
    EXPECT_EQ(d["would_update"], d["obstacles"].empty());
    if (info.updatable) {
      EXPECT_EQ(d["result"], 1);
      if (t == DT_SOLIX_KA) {
        // The digital sensor's own number, which the comm device in front of it passes on.
        EXPECT_EQ(d["serial_number"], kSensorSerialNumber);
      } else if (QPHasSerialNumber(t, kVersion)) {
        EXPECT_EQ(d["serial_number"], "SN" + std::to_string(t));
      } else {
        EXPECT_TRUE(d["serial_number"].is_null());
      }
      EXPECT_EQ(d["battery"].is_number(), info.checkBattery);
    } else {
      // Refused at the identity: nothing more was asked.
      EXPECT_EQ(d["result"], -120);
      EXPECT_TRUE(d["serial_number"].is_null());
    }
    const std::string heard = ReadWholeFile(sims[i].transcript);
    ExpectOnlyReadings(heard, DeviceTypeCode(t));
    // The access code only where a reading needs it: the version is given without it.
    const bool needsLogin =
        info.updatable && info.needsLogin && (QPHasSerialNumber(t, kVersion) || info.checkBattery);
    EXPECT_EQ(heard.find("login") != std::string::npos, needsLogin) << json(heard).dump();
  }
  // The built-in image updates its own type.
  EXPECT_EQ(j["devices"][static_cast<size_t>(kBuildDeviceType) - 1]["would_update"], true);
}

void WriteMtqFile(const std::string& path, const std::string& sn) {
  std::ofstream(path, std::ios::binary) << older_file::Instrument("MTQ", {{"sn", sn}, {"config", "1 2 3 4 5"}});
}

// The waiting settings files a unit is shown: its own by serial number; every file of its type
// when it can't say who it is (no serial number, or in its bootloader, which is left waiting).
struct FilesCase {
  const char* name;
  std::vector<std::string> faults;
  std::string bootloader;
  bool inBootloader;
  std::vector<std::string> own;       // serial numbers of the files
  std::vector<std::string> possible;
};

class CliProbeFiles : public ::testing::TestWithParam<FilesCase> {};

TEST_P(CliProbeFiles, NamesTheFilesTheUpdateWouldUse) {
  const FilesCase& c = GetParam();
  TempDir dir, data;
  auto file = [&](const std::string& sn) { return data.File("Vapora MTQ " + sn + ".settings.txt"); };
  WriteMtqFile(file("UNIT1"), "UNIT1");
  WriteMtqFile(file("UNIT2"), "UNIT2");
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.serialNumber = "UNIT1";
  o.faults = c.faults;
  o.bootloader = c.bootloader;
  ProbedSim p = StartRecorded(o, dir, "mtq");
  ASSERT_TRUE(p.sim);
  // Twice: the first look leaves the device as the second finds it.
  for (int round = 0; round < 2; ++round) {
    const json d = Probe({p.sim->slavePath()}, data.path())["devices"][0];
    EXPECT_EQ(d["in_bootloader"], c.inBootloader) << d.dump();
    std::vector<std::string> own, possible;
    for (const std::string& sn : c.own) own.push_back(file(sn));
    for (const std::string& sn : c.possible) possible.push_back(file(sn));
    EXPECT_EQ(d["own_settings_files"], json(own)) << d.dump();
    EXPECT_EQ(d["possible_settings_files"], json(possible)) << d.dump();
  }
  ExpectOnlyReadings(ReadWholeFile(p.transcript), c.name);
  EXPECT_TRUE(std::filesystem::exists(file("UNIT1")) && std::filesystem::exists(file("UNIT2")));
}

INSTANTIATE_TEST_SUITE_P(
    Units, CliProbeFiles,
    ::testing::Values(FilesCase{"Running", {}, "", false, {"UNIT1"}, {}},
                      FilesCase{"NoSerialNumber", {"no-sn"}, "", false, {}, {"UNIT1", "UNIT2"}},
                      FilesCase{"LoaderWaiting", {}, "waiting", true, {}, {"UNIT1", "UNIT2"}},
                      FilesCase{"LoaderAttached", {}, "attached", true, {}, {"UNIT1", "UNIT2"}}),
    [](const ::testing::TestParamInfo<FilesCase>& i) { return i.param.name; });

// A loaded image of another type, a device that stays silent, and the printed report.
TEST(CliProbe, ReportsWhyTheImageWouldNotUpdateAndWhatDidNotAnswer) {
  TempDir dir, data;
  ProbedSim kt30 = StartRecorded(MakeTestOptions("KT30", "2.02"), dir, "kt30");
  SimOptions silent = MakeTestOptions("MTQ", "3.50");
  silent.faults = {"silence"};
  ProbedSim quiet = StartRecorded(silent, dir, "quiet");
  ASSERT_TRUE(kt30.sim && quiet.sim);
  const std::string image = std::string(QUILBSL_SOURCE_DIR) + "/firmware/MTQ 3-61.txt";
  CliResult r = RunCli({"probe", "--port", kt30.sim->slavePath(), "--port", quiet.sim->slavePath(),
                        "--firmware", image, "--data-dir", data.path()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("  device:         Kt30 (KT30)\n  firmware:       2.02\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("would not update it: wrong device: the image is for a Vapora MTQ"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("nothing answers as a known device (error -20)"), std::string::npos) << r.out;
  ExpectOnlyReadings(ReadWholeFile(kt30.transcript), "KT30");
}

}  // namespace
