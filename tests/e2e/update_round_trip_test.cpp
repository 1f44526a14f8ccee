// Save, update and restore over every device type with settings: the update erases the
// device's settings memory (a logger's goes back to its factory values), so every value read
// afterwards came back through the settings the update saved. Each value is compared on the
// device, the settings file's lines in their order, and the clock with the computer's local
// time. The same table once more through the file alone: the device loses its power in the
// middle of the upload, and the next run, which finds it in its bootloader, restores from the
// file the first run left.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "update/firmware_commands.h"
#include "tests/e2e/firmware_files.h"
#include "tests/e2e/update_fixture.h"
#include "tests/support/local_clock.h"

namespace {

using Strings = std::vector<std::string>;

enum class Clock { None, Seconds, DateTime };

struct RoundTrip {
  const char* type;
  const char* version;      // running before the update
  const char* newFirmware;  // the firmware file's model text; empty: the build's image
  uint32_t base;            // where the device's flash starts
  Strings changes;          // set commands that move values away from the device's defaults
  Strings values;           // get commands whose answers must survive the update
  Clock clock;
  Strings fileKeys;  // the settings file's keys in order
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.type << " " << c.version;
}

// The keys of the instrument lines, in the order they are written: the type and format lines,
// the lines older versions wrote, the calibration and record lines (added by the cases), the
// later lines, the mask of the values held and the check line.
const Strings kInstrumentKeys = {"type",     "format",   "name",    "sn",     "lang",  "QuilBuild",
                                 "contr",    "config",   "fvals",   "uvals",  "units", "adc",
                                 "adccal",   "calprefs", "RVUnits", "sample", "adc15", "adc30",
                                 "location", "chai",     "extCal",  "tadj",   "tau",   "hadj"};
const Strings kInstrumentEnd = {"wtoffset", "p1offset", "auto", "wtfactory",
                                "sys",      "int",      "held", "check"};

// The keys of the logger lines, in order, for the lines each logger writes.
Strings LoggerKeys(bool adc15, bool adc30, bool build) {
  Strings keys = {"type",  "format", "deviceid", "name",  "sn",
                  "trait", "wake",   "padc",     "ports", "depth"};
  if (adc15) keys.insert(keys.end(), {"ADC15 slopes", "ADC15 offsets"});
  if (adc30) keys.insert(keys.end(), {"ADC30 slopes", "ADC30 offsets"});
  keys.insert(keys.end(), {"rmode", "rch", "rsch", "data", "site", "lat", "lon", "timezone",
                           "report", "apn", "user", "passwd", "host", "authkey", "ipport"});
  if (build) keys.push_back("QuilBuild");
  keys.insert(keys.end(), {"caps", "held", "check"});
  return keys;
}

Strings Numbered(const char* stem, int first, int count) {
  Strings keys;
  for (int i = 0; i < count; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%s%02d", stem, first + i);
    keys.push_back(key);
  }
  return keys;
}

Strings Concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys of a settings file's value lines, in order; the header must come first.
Strings FileKeys(const std::string& file) {
  const std::string header = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
  if (file.compare(0, header.size(), header) != 0) return {"<no header>"};
  Strings keys;
  std::istringstream in(file.substr(header.size()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r') return Concat(keys, {"<line without \\r\\n>"});
    keys.push_back(line.substr(0, line.find('=')));
  }
  return keys;
}

// Commands to the logged-in device; the answers' bodies ("<error N>" for a failed exchange).
Strings SendToDevice(const std::string& port, const Strings& commands) {
  Quil_protocol qp(nullptr);
  DeviceInfo info;
  if (int32_t r = QPConnect(qp, port.c_str(), 2, 3, &info); r < 0)
    return Strings(commands.size(), "<connect " + std::to_string(r) + ">");
  Strings answers;
  for (const std::string& command : commands) {
    char answer[128] = {};
    uint32_t room = sizeof answer;
    int32_t elapsed = 0;
    int32_t r = DeviceCommand(*qp.link, (command + "\r").c_str(), '>', 2000, answer, room, elapsed);
    answers.push_back(r > 0 ? std::string(answer) : "<error " + std::to_string(r) + ">");
  }
  QPLogout(qp, true);
  return answers;
}

// Seconds since 2000 of "Date\Time: 2024-5-1 12:03:09"; -1 when unreadable.
int64_t DateTimeSeconds(const std::string& text) {
  int y, mo, d, h, mi, s;
  if (std::sscanf(text.c_str(), "Date\\Time: %d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
    return -1;
  return SecondsSince2000(CivilTime{y, mo, d, h, mi, s});
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// "command = value" per command, the values of "get -user N" and "get -eqn N" sorted among
// themselves.
Strings RecordsSorted(const Strings& commands, const Strings& values) {
  Strings lines, user, eqn;
  for (size_t i = 0; i < commands.size() && i < values.size(); ++i) {
    const std::string& cmd = commands[i];
    if (cmd.rfind("get -user ", 0) == 0) {
      user.push_back(values[i]);
    } else if (cmd.rfind("get -eqn ", 0) == 0) {
      eqn.push_back(values[i]);
    } else {
      lines.push_back(cmd + " = " + values[i]);
    }
  }
  std::sort(user.begin(), user.end());
  std::sort(eqn.begin(), eqn.end());
  for (const std::string& v : user) lines.push_back("user record = " + v);
  for (const std::string& v : eqn) lines.push_back("eqn record = " + v);
  return lines;
}

// Opens a firmware file for model ("PTM7 1.20") at base; its name tells its type: "PTM7 1-20.txt".
int32_t UseFirmwareFile(UpdaterState& app, const TempDir& dir, const std::string& model,
                        uint32_t base) {
  std::string name = model;
  std::replace(name.begin(), name.end(), '.', '-');
  return OpenFirmwareFile(app,
                          testfw::WriteFile(dir.File(name + ".txt"), testfw::TiText(model, base)));
}

// The update's user who keeps a copy of the settings file as it stood when the bootloader
// started (a successful update deletes it).
class FileKeepingUI : public ScriptedUI {
 public:
  std::string file;
  const UpdaterState* state = nullptr;  // the file is the one this update wrote for its unit
  void SetStatus(const std::string& text) override {
    if (text == "Starting the firmware loader...") file = ReadWholeFile(state->settingsFileName);
    ScriptedUI::SetStatus(text);
  }
};

class RoundTripTest : public UpdateTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, EverySettingComesBackAndTheClockIsLocalTime) {
  const RoundTrip& c = GetParam();
  if (*c.newFirmware) {
    ASSERT_EQ(UseFirmwareFile(app, dir, c.newFirmware, c.base), 1) << c.newFirmware;
  }
  ASSERT_TRUE(StartDevice(MakeTestOptions(c.type, c.version)));
  FileKeepingUI keeping;
  keeping.SetLog(app.log.get());
  keeping.state = &app;
  keeping.answers = ui.answers;
  app.ui = &keeping;

  for (const std::string& answer : SendToDevice(port, c.changes)) {
    ASSERT_NE(answer.find("OK"), std::string::npos) << answer;
  }
  const Strings before = DeviceValues(port, c.values);
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_FALSE(before[i].empty() || before[i][0] == '<') << c.values[i] << ": " << before[i];
  }

  const UpdateOutcome out = RunUpdate(app);

  ASSERT_EQ(out.result, 1);
  for (const ScriptedUI::Shown& s : keeping.shown) {
    const bool notice =
        s.title.rfind("Please Calibrate", 0) == 0 || s.title.ends_with(" Calibration");
    EXPECT_TRUE(notice) << s.title << ": " << s.text;
  }
  // Record lists come back in name order: compare them as sets.
  const Strings after = DeviceValues(port, c.values);
  EXPECT_EQ(RecordsSorted(c.values, after), RecordsSorted(c.values, before));
  if (*c.newFirmware) {
    EXPECT_EQ(Upper(DeviceValue(port, "get -ver")), c.newFirmware);
  }

  if (c.clock != Clock::None) {
    const int64_t expected = local_clock::LocalSecondsSince2000();
    const std::string text = DeviceValue(port, c.clock == Clock::Seconds ? "get -sec" : "get -t");
    const int64_t held =
        c.clock == Clock::Seconds ? std::atoll(text.c_str()) : DateTimeSeconds(text);
    EXPECT_NEAR(static_cast<double>(held), static_cast<double>(expected), 5.0)
        << text << " (local offset " << local_clock::LocalOffsetSeconds() << " s)";
  }
  ASSERT_FALSE(keeping.file.empty());
  EXPECT_EQ(FileKeys(keeping.file), c.fileKeys) << keeping.file;
}

const Strings kKt30Changes = {"set -i K30-TEST",
                              "set -w 120",
                              "set -padc 20",
                              "set -ports 1 2 3 4 0",
                              "set -depth 5 10 20 40 255",
                              "set -site Far Field 7",
                              "set -lat 45.12345",
                              "set -long -118.54321",
                              "set -tz -20",
                              "set -report 2",
                              "set -data 3",
                              "set -apn other.example.net",
                              "set -host up2.example.com",
                              "set -ipport 9421",
                              "set -rch 3",
                              "set -rsch 521"};
const Strings kKt30Values = {"get -i",    "get -sn",    "get -devid",  "get -report", "get -depth",
                             "get -site", "get -lat",   "get -long",   "get -tz",     "get -w",
                             "get -padc", "get -ports", "get -data",   "get -build",  "get -r",
                             "get -apn",  "get -user",  "get -passwd", "get -host",   "get -ipport",
                             "get -rch",  "get -rsch",  "get -adc30",  "get -adc15",  "get -trait"};

Strings Without(Strings list, const Strings& gone) {
  std::erase_if(list, [&](const std::string& s) {
    return std::find(gone.begin(), gone.end(), s) != gone.end();
  });
  return list;
}

// clang-format off
const RoundTrip kRoundTrips[] = {
    {"MTQ", "3.50", "", 0x1100, {"set -sn MTQ555001", "set -config 4 2 1 600 3"},
     {"get -sn", "get -config"}, Clock::None, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"PTM7", "1.10", "PTM7 1.20", 0x1100, {}, {"get -sn", "get -config"}, Clock::None, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"V7X", "3.51", "V7X 3.60", 0x1100, {}, {"get -adccal", "get -config"}, Clock::None, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"VMINI", "1.20", "VMINI 1.30", 0x1100, {},
     {"get -sn", "get -lang", "get -contr", "get -fvals", "get -uvals", "get -hadj", "get -tau"},
     Clock::None, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"TQ", "2.10", "TQ 2.20", 0x1100, {},
     {"get -sn", "get -contr", "get -units", "get -adc", "get -sample"}, Clock::DateTime, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"SG", "1.40", "SG 1.50", 0x1100, {}, {"get -sn", "get -contr", "get -fvals", "get -units"},
     Clock::DateTime, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"HSRB", "2.00", "HSRB 2.10", 0x1100, {},
     {"get -sn", "get -adccal", "get -wtoffset", "get -p1offset", "get -auto", "get -wtfactory", "get -sys"},
     Clock::Seconds, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"RD60", "2.00", "RD60 2.10", 0x1100, {},
     {"get -adccal", "get -loc", "get -x", "get -ext", "get -sn", "get -contr", "get -config"},
     Clock::Seconds, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"QHM", "1.00", "QHM 1.10", 0x5C00, {},
     {"get -sn", "get -config", "get -p", "get -pv", "get -tadj", "get -user", "get -user 0"},
     Clock::Seconds, Concat(Concat(kInstrumentKeys, Numbered("user", 0, 1)), kInstrumentEnd)},
    {"RV", "1.23", "RV 1.30", 0x2100, {},
     {"get -i", "get -sn", "get -contr", "get -adc15", "get -adc30", "get -units", "get -cal 0",
      "get -cal 1", "get -cal 2", "get -cal 3", "get -cal 4"},
     Clock::Seconds, Concat(Concat(kInstrumentKeys, Numbered("cal", 0, 5)), kInstrumentEnd)},
    {"KCB", "1.02", "KCB 1.10", 0x1100, {}, {"get -i", "get -sn"}, Clock::None, Concat(kInstrumentKeys, kInstrumentEnd)},
    {"TRNK6", "1.00", "TRNK6 1.10", 0x2100, {},
     {"get -sn", "get -cal1", "get -cal2", "get -cal3", "get -cal4"},
     Clock::Seconds, Concat(Concat(kInstrumentKeys, Numbered("cal", 1, 4)), kInstrumentEnd)},
    {"V8X", "2.10", "V8X 2.20", 0x2100, {},
     {"get -sn", "get -config", "get -tadj", "get -pvuser", "get -user", "get -user 0", "get -user 1",
      "get -user 2", "get -eqn", "get -eqn 0", "get -eqn 1", "get -eqn 2"},
     Clock::Seconds, Concat(Concat(Concat(kInstrumentKeys, Numbered("user", 0, 3)), Numbered("eqn", 0, 3)),
            kInstrumentEnd)},
    {"KT30", "2.02", "KT30 2.10", 0x1100, kKt30Changes, kKt30Values, Clock::DateTime,
     LoggerKeys(true, true, false)},
    {"RL9", "1.10", "RL9 1.20", 0x1100, kKt30Changes, Without(kKt30Values, {"get -build", "get -r"}),
     Clock::DateTime, LoggerKeys(true, true, false)},
    {"ZLG", "1.10", "ZLG 1.20", 0x1100, Without(kKt30Changes, {"set -rch 3", "set -rsch 521"}),
     Without(kKt30Values, {"get -build", "get -r", "get -rch", "get -rsch"}),
     Clock::DateTime, LoggerKeys(true, true, false)},
    {"KT3B", "2.04", "KT3B 2.10", 0x1100,
     {"set -i K3B-TEST", "set -w 300", "set -padc 20", "set -ports 2 2 3 0 1"},
     {"get -i", "get -sn", "get -w", "get -padc", "get -ports", "get -build"},
     Clock::DateTime, LoggerKeys(false, false, true)},
    {"HV", "1.10", "HV 1.20", 0x1100, {"set -i HV-TEST", "set -data 2", "set -rch 3", "set -rsch 521"},
     {"get -i", "get -sn", "get -data", "get -rch", "get -rsch"}, Clock::None,
     LoggerKeys(false, false, false)},
};
// clang-format on

// Through the file alone: the first run loses the device's power in the middle of the upload;
// the user runs the update again, which finds the device in its bootloader and restores from the
// file the first run left. What differs from the values before, as lines ("" when nothing).
std::string ResumedFromTheFile(const RoundTrip& c) {
  TempDir dir;
  SimOptions options = MakeTestOptions(c.type, c.version);
  options.faults = {"power-loss=3"};
  std::unique_ptr<PtyServer> sim = StartSim(options);
  if (!sim) return "no simulator";
  const std::string port = sim->slavePath();
  for (const std::string& answer : SendToDevice(port, c.changes)) {
    if (answer.find("OK") == std::string::npos) return "change refused: " + answer;
  }
  const Strings before = DeviceValues(port, c.values);

  std::string logFile;
  auto run = [&](ScriptedUI& user) {
    UpdaterState state;
    if (UpdaterStartup(state, dir.path()) != 0) return -1000;
    logFile = state.logFileName;
    state.ui = &user;
    user.SetLog(state.log.get());
    state.commPortName = state.portDisplayText = port;
    if (*c.newFirmware && UseFirmwareFile(state, dir, c.newFirmware, c.base) != 1) return -1001;
    return RunUpdate(state).result;
  };
  ScriptedUI first;
  if (int32_t r = run(first); r >= 0) return "the first run did not fail: " + std::to_string(r);
  ScriptedUI again;
  if (int32_t r = run(again); r != 1) return "the second run ended with " + std::to_string(r);

  std::string problems;
  for (const ScriptedUI::Shown& m : again.shown) {
    const bool notice =
        m.title.rfind("Please Calibrate", 0) == 0 || m.title.ends_with(" Calibration");
    if (!notice) problems += "told: " + m.title + ": " + m.text + "\n";
  }
  if (ReadWholeFile(logFile).find("Restoring the settings of an interrupted update") ==
      std::string::npos) {
    problems += "not restored from the file\n";
  }
  const Strings wanted = RecordsSorted(c.values, before);
  const Strings got = RecordsSorted(c.values, DeviceValues(port, c.values));
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (i >= got.size() || got[i] != wanted[i]) {
      problems += "wanted " + wanted[i] + ", got " + (i < got.size() ? got[i] : "nothing") + "\n";
    }
  }
  return problems;
}

// Every type at once (the updates spend their time waiting for the devices), as a fleet runs.
TEST(RoundTripThroughTheFile, EverySettingComesBackAfterAPowerLoss) {
  const size_t n = sizeof kRoundTrips / sizeof kRoundTrips[0];
  std::vector<std::string> problems(n);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < n; ++i) {
    threads.emplace_back([&problems, i] { problems[i] = ResumedFromTheFile(kRoundTrips[i]); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(problems[i], "") << kRoundTrips[i].type;
}

INSTANTIATE_TEST_SUITE_P(Types, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) {
                           std::string name = info.param.type;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace

namespace {

// The update does not save a digital sensor's settings (the device table gives it none); its
// settings file, written when the comm device's sensor is saved, keeps the sensor's order too.
TEST_F(UpdateTest, DigitalSensorSettingsFileKeepsItsOrder) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("SOLIX-KA", "3.61")));
  Quil_protocol qp(nullptr);
  DeviceInfo info;
  ASSERT_GE(QPConnect(qp, port.c_str(), 2, 3, &info), 0);
  const std::string path = dir.File("sensor.settings.txt");
  ASSERT_EQ(QPSaveInfo(qp, path.c_str()), 1);
  QPLogout(qp, true);
  const std::string file = ReadWholeFile(path);
  EXPECT_EQ(FileKeys(file),
            (Strings{"type", "identity", "address", "addressInt", "calibration", "sn"}))
      << file;
  EXPECT_NE(file.find("\r\naddress=\"0\"\r\naddressInt=\"48\"\r\n"), std::string::npos) << file;
}

}  // namespace

namespace {

// A replacement serial number on a logger: one with a device id keeps its own serial number,
// one without takes the new one.
struct SerialCase {
  const char* type;
  const char* version;
  const char* newFirmware;
  const char* snAfter;
};

class LoggerSerialNumberTest : public UpdateTest,
                               public ::testing::WithParamInterface<SerialCase> {};

TEST_P(LoggerSerialNumberTest, IsReplacedOnlyWithoutADeviceId) {
  const SerialCase& c = GetParam();
  ASSERT_EQ(UseFirmwareFile(app, dir, c.newFirmware, 0x1100), 1);
  ASSERT_TRUE(StartDevice(MakeTestOptions(c.type, c.version)));
  app.replaceSerialNumber = true;
  app.newSerialNumber = "NEW4711";

  ASSERT_EQ(RunUpdate(app).result, 1);

  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().text;
  EXPECT_EQ(DeviceValue(port, "get -sn"), c.snAfter);
}

INSTANTIATE_TEST_SUITE_P(Loggers, LoggerSerialNumberTest,
                         ::testing::Values(SerialCase{"KT30", "2.02", "KT30 2.10", "30A1187"},
                                           SerialCase{"KT3B", "2.04", "KT3B 2.10", "NEW4711"}),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
