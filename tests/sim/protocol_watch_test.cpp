// The simulated device's protocol watch: a peer that keeps every wait and order leaves it
// empty; each wait skipped or order broken is noticed, while the device answers as before.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/raw_wire.h"
#include "tests/support/sim_fixture.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A bootloader frame: command, payload, ".", the sum of those characters modulo 0xFFFF.
std::string Frame(char command, const std::string& payload, int sumOffset = 0) {
  // Body is command, payload and "."; each character is summed as an unsigned byte, then reduced
  // modulo 0xFFFF, shifted by sumOffset and masked to 16 bits. For Frame('@', "1100"):
  // 64+49+49+48+48+46 = 304 = 0x130, so the frame is "@1100.0130\r".
  std::string body = std::string(1, command) + payload + ".";
  unsigned sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  char check[8];
  // A sumOffset of 1 puts the check one off, as the WrongChecksum case needs; the mask keeps a
  // shifted value within four hex digits.
  std::snprintf(check, sizeof check, "%04X", (sum % 0xFFFF + sumOffset) & 0xFFFF);
  return body + check + "\r";
}

// The payload of every 'V' frame below.
const std::string kVectors(64, 'F');

struct Step {
  std::string send;
  int pauseBeforeMs = 0;
  bool typed = false;  // one character at a time, 50 ms apart
  // The step reads until this character arrives; '\0' sends without reading, so the next step's
  // read takes this step's answer too.
  char until = '>';    // the answer's last character; '\0': no answer
};

struct WatchCase {
  const char* name;
  const char* type;
  const char* bootloader;  // "" = the command interpreter
  std::vector<Step> steps;
  const char* expected;  // a part of the one violation, or "" for none
};

class ProtocolWatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(ProtocolWatchTest, NoticesWhatThePeerBrokeAndNothingElse) {
  const WatchCase& c = GetParam();
  SimOptions o = MakeTestOptions(c.type, "3.50");
  o.bootloader = c.bootloader;
  auto sim = StartSim(o);
  ASSERT_TRUE(sim);
  raw_wire::RawWire wire;
  ASSERT_TRUE(wire.Open(sim->slavePath()));
  // Each step first waits pauseBeforeMs, which is how the cases keep or skip the pauses the watch
  // checks.
  for (const Step& s : c.steps) {
    Pause(s.pauseBeforeMs);
    // Typed steps read nothing: the answer to a typed code comes only after the "\n\r" of the step
    // that follows.
    if (s.typed) {
      for (char ch : s.send) {
        wire.Send(std::string(1, ch));
        Pause(50);
      }
      continue;
    }
    wire.Send(s.send);
    if (s.until != '\0') {
      // An empty read means no answer within 2 s; the device must answer even when a rule was
      // broken.
      EXPECT_NE(wire.ReadUntilChar(s.until, 2000), "") << s.send;
    }
  }
  // The wire is closed and the server stopped before its violations are read.
  wire.Close();
  sim->Stop();
  const auto found = sim->Violations();
  // With no expected text any violation fails the test; otherwise there must be exactly one, and
  // it must contain the expected text.
  if (*c.expected == '\0') {
    EXPECT_TRUE(found.empty());  // the fixture names them
  } else {
    ASSERT_EQ(found.size(), 1u);
    ExpectViolations(*sim, {c.expected});
  }
}

const Step kGetVer{"get -ver\r"};
const Step kTypedLogin{"login *4738", 0, true};
// An attached bootloader answers a bare "\r" with a line ending in '?'.
Step Attach() { return {"\r", 0, false, '?'}; }
Step Boot(char command, const std::string& payload, int pauseMs = 0, int sumOffset = 0) {
  // A 'V' frame's answer is read up to '+', every other frame's up to '\r'.
  return {Frame(command, payload, sumOffset), pauseMs, false, command == 'V' ? '+' : '\r'};
}

// Cases come in pairs that differ in one pause, one order or one command, so each expected
// violation is traced to that single difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolWatchTest,
    ::testing::Values(
        WatchCase{"LoginWithItsPauses", "MTQ", "", {kGetVer, kTypedLogin, {"\n\r", 200}}, ""},
        WatchCase{"LoginSettlePausesSkipped", "MTQ", "", {kGetVer, kTypedLogin, {"\n\r", 0}},
                  "two settle pauses of 100 ms"},
        WatchCase{"LoginCodeTypedInOneGo", "MTQ", "", {kGetVer, {"login *4738", 0, false, '\0'}, {"\n\r", 250}},
                  "one character at a time"},
        WatchCase{"PostWhereTheTypeChecksPlainly", "MTQ", "", {{"post\r"}}, ""},
        WatchCase{"PostInitWhereTheTypeChecksPlainly", "MTQ", "", {{"post -init\r"}},
                  "\"post\" for a MTQ, not \"post -init\""},
        WatchCase{"PostInitWhereTheTypeInitialises", "KT30", "", {{"post -init\r"}}, ""},
        WatchCase{"PostWhereTheTypeInitialises", "KT30", "", {{"post\r"}},
                  "\"post -init\" for a KT30, not \"post\""},
        WatchCase{"TransferInOrder", "MTQ", "attached",
                  {Attach(), Boot('@', "1100"), Boot('W', "3FFF3FFF"), Boot('V', kVectors, 60)}, ""},
        WatchCase{"VectorsWithoutTheirPause", "MTQ", "attached",
                  {Attach(), Boot('@', "1100"), Boot('W', "3FFF3FFF"), Boot('V', kVectors)},
                  "a pause of 50 ms before the vectors"},
        WatchCase{"VectorsBeforeAnyBlock", "MTQ", "attached",
                  {Attach(), Boot('@', "1100"), Boot('V', kVectors, 60)},
                  "the vectors after the last data block"},
        WatchCase{"BlockWithoutItsAddress", "MTQ", "attached", {Attach(), Boot('W', "3FFF3FFF")},
                  "the address (\"@\") before a data block"},
        WatchCase{"RetryAfterItsPause", "MTQ", "attached",
                  {Attach(), Boot('@', "FA00"), Boot('@', "1100", 200)}, ""},
        WatchCase{"RetryWithoutItsPause", "MTQ", "attached",
                  {Attach(), Boot('@', "FA00"), Boot('@', "1100")},
                  "a pause of 175 ms after a refusal"},
        WatchCase{"WrongChecksum", "MTQ", "attached", {Attach(), Boot('@', "1100", 0, 1)},
                  "checksum"}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

}  // namespace
