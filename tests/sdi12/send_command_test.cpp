// SDISendCommand on a real pseudo-terminal: the wake-up, the recovery with the attention
// command and its alternation, and answers longer than the caller's room.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sdi12/quil_sdi12.h"
#include "serial/quil_serial.h"
#include "tests/sdi12/sdi_bus_peer.h"
#include "tests/support/sim_fixture.h"

namespace {

// Members are built in declaration order, so dir exists before log names its file, and log and
// port exist before sdi takes their addresses.
class SdiOnPeer : public ::testing::Test {
 protected:
  // Call this only after the peer is built, because the port is opened on the peer's
  // pseudo-terminal path at 9600 baud. The answer wait is cut to 250 ms before any command is
  // sent.
  void Open(SdiBusPeer& peer) {
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(QSOpen(port, peer.path().c_str(), 9600), 1);
    sdi.answerTimeoutMs = 250;
  }
  // Reads back the whole file that the fixture's log writes to, so that tests can search it for
  // the messages they expect.
  std::string Log() const { return ReadWholeFile(dir.File("sdi.log")); }

  TempDir dir;
  QuilLog log{dir.File("sdi.log"), 40};
  QuilSerial port;
  QuilSDI12 sdi{&log, &port};
};

// What one silent attempt puts on the wire, and the recovery that follows it.
void AppendAttempt(std::vector<std::string>& wire, bool wake, const std::string& command) {
  // The wake-up "|" is sent ahead of the command only when wake is true.
  if (wake) wire.push_back("|");
  wire.push_back(command);
  // After a silent command, three "|" and the attention command "?!" follow.
  wire.insert(wire.end(), {"|", "|", "|", "?!"});
}

// The peer answers only "?!", so every "?I!" goes unanswered, but each recovery succeeds.
TEST_F(SdiOnPeer, SilentSensorIsAskedAgainAlternatelyWithAndWithoutTheWakeUp) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    if (c == "?!") return "0\r\n";
    return std::nullopt;
  });
  Open(peer);
  char answer[32] = "stale";
  uint32_t length = sizeof answer;
  int32_t elapsed = -1;
  // Once every attempt has failed, the result is -22, and the caller's buffer comes back emptied
  // with a length of 0.
  EXPECT_EQ(SDISendCommand(sdi, "?I!", answer, length, elapsed), -22);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(answer, "");
  EXPECT_GE(elapsed, 0);

  std::vector<std::string> expected;
  // Five attempts with wake on the even ones: attempts 0, 2 and 4 carry "|" and attempts 1 and 3
  // do not.
  for (int attempt = 0; attempt < 5; ++attempt) AppendAttempt(expected, attempt % 2 == 0, "?I!");
  EXPECT_EQ(peer.Traffic(), expected);
}

// The peer answers nothing, not even "?!". The first failed recovery ends the call with -21, and
// no second attempt is made.
TEST_F(SdiOnPeer, SensorThatIgnoresTheAttentionCommandFailsAfterTheFirstAttempt) {
  SdiBusPeer peer([](const std::string&) { return std::optional<std::string>(); });
  Open(peer);
  uint32_t length = 0;
  int32_t elapsed = 0;
  EXPECT_EQ(SDISendCommand(sdi, "?X4!", nullptr, length, elapsed), -21);
  std::vector<std::string> expected;
  AppendAttempt(expected, true, "?X4!");
  EXPECT_EQ(peer.Traffic(), expected);
}

// With attempts set to 1, a silent sensor gives 0 instead of -22, and still no bytes.
TEST_F(SdiOnPeer, SingleSilentAttemptGivesAnEmptyAnswer) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    if (c == "?!") return "0\r\n";
    return std::nullopt;
  });
  Open(peer);
  sdi.attempts = 1;
  char answer[8] = "x";
  uint32_t length = sizeof answer;
  int32_t elapsed = 0;
  EXPECT_EQ(SDISendCommand(sdi, "?I!", answer, length, elapsed), 0);
  EXPECT_EQ(length, 0u);
}

// asked counts only non-attention commands. The first "?X4!" is ignored and the second is
// answered.
TEST_F(SdiOnPeer, SensorAnsweringAfterRecoveryIsHeardWithoutTheAttentionAnswer) {
  int asked = 0;
  SdiBusPeer peer([&asked](const std::string& c) -> std::optional<std::string> {
    if (c == "?!") return "0\r\n";
    if (++asked == 1) return std::nullopt;
    return "0X4cal\r\n";
  });
  Open(peer);
  char answer[64] = {};
  uint32_t length = sizeof answer;
  int32_t elapsed = 0;
  ASSERT_GT(SDISendCommand(sdi, "?X4!", answer, length, elapsed), 0);
  // The second attempt goes without the wake-up; the attention answer's line end is not part
  // of the command's answer.
  EXPECT_EQ(std::string(answer, 7), "0X4cal\r");
  std::vector<std::string> expected;
  AppendAttempt(expected, true, "?X4!");
  // The second attempt is the bare command, with no wake-up and no recovery after it.
  expected.push_back("?X4!");
  EXPECT_EQ(peer.Traffic(), expected);
}

// The answer is 25 bytes, but the room is 10 bytes, which holds 9 characters and a terminator. The
// call returns the full 25, stores 9, and logs the 25 − 9 = 16 bytes that were dropped.
TEST_F(SdiOnPeer, AnswerLongerThanTheRoomIsCutAndItsFullLengthReturned) {
  const std::string body = "0123456789abcdefghijklmn";  // 24 characters, 25 with the "\r"
  SdiBusPeer peer([&body](const std::string&) { return std::optional<std::string>(body + "\r"); });
  Open(peer);
  char answer[10] = {};
  uint32_t length = sizeof answer;
  int32_t elapsed = 0;
  EXPECT_EQ(SDISendCommand(sdi, "?I!", answer, length, elapsed), 25);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::string(answer), body.substr(0, 9));
  EXPECT_NE(Log().find("QuilSDI12: DeviceCommand got 16 more bytes than expected (?I!)\r\n"),
            std::string::npos);
}

// From the identification answer, the test checks that the address becomes '5' and that
// sensorIdent keeps the text after its first three characters without the line end.
TEST_F(SdiOnPeer, IdentificationGivesAddressIdentAndVersion) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    if (c == "?I!") return "513QUILLON 5TE   331001\r\n";
    return std::nullopt;
  });
  Open(peer);
  EXPECT_EQ(SDIGetSensorVersion(sdi), 331);
  EXPECT_EQ(sdi.sensorAddress, '5');
  EXPECT_STREQ(sdi.sensorIdent.data(), "QUILLON 5TE   331001");
  EXPECT_NE(Log().find("QuilSDI12: SDIGetSensorVersion found sensor info: QUILLON 5TE   331001\r\n"),
            std::string::npos);
}

// A NUL on the line (a sensor powering up) neither hides the answer nor cuts it.
TEST_F(SdiOnPeer, NulBytesOnTheLineAreDropped) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    // The explicit length 27 is needed because the literal holds NULs: 1 + 14 + 1 + 9 + 2 = 27
    // bytes.
    if (c == "?I!") return std::string("\0" "513QUILLON 5TE\0   331001\r\n", 27);
    return std::nullopt;
  });
  Open(peer);
  EXPECT_EQ(SDIGetSensorVersion(sdi), 331);
  EXPECT_STREQ(sdi.sensorIdent.data(), "QUILLON 5TE   331001");
}

// "51" is too short to hold any identification text, so the version is 0 and the ident stays
// empty.
TEST_F(SdiOnPeer, ShortIdentificationReadsNoPastItsEnd) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    if (c == "?I!") return "51\r\n";
    return std::nullopt;
  });
  Open(peer);
  EXPECT_EQ(SDIGetSensorVersion(sdi), 0);
  EXPECT_STREQ(sdi.sensorIdent.data(), "");
}

// The address change is sent to address 0 as "0A<new>!". The call succeeds only when the reply
// carries the new address, so "0" as the reply to '8' gives -30.
TEST_F(SdiOnPeer, AddressChangeGoesToAddressZeroAndChecksTheAnswer) {
  SdiBusPeer peer([](const std::string& c) -> std::optional<std::string> {
    if (c == "0A7!") return "7\r\n";
    if (c == "0A8!") return "0\r\n";
    return std::nullopt;
  });
  Open(peer);
  EXPECT_EQ(SDISetSensorAddress(sdi, '7'), 1);
  EXPECT_EQ(SDISetSensorAddress(sdi, '8'), -30);
  EXPECT_NE(Log().find("SDISetSensorAddress could not set sensor address to '8'"),
            std::string::npos);
}

// Each case gives one reply for every write command and the result expected from both write calls.
struct WriteCase {
  const char* name;
  const char* reply;  // to every write command; nullptr: neither OK nor ERROR
  int32_t expected;
};

class SdiWrites : public SdiOnPeer, public ::testing::WithParamInterface<WriteCase> {};

// Because both calls see the same reply, they must give the same result. Setting attempts to 2
// limits how often the "neither" case is retried.
TEST_P(SdiWrites, CalibrationAndSerialNumberResultFollowTheSensorsReply) {
  const WriteCase& w = GetParam();
  SdiBusPeer peer([&w](const std::string& c) -> std::optional<std::string> {
    if (c == "?!") return "0\r\n";
    return std::string("0") + (w.reply != nullptr ? w.reply : "what") + "\r\n";
  });
  Open(peer);
  sdi.attempts = 2;
  std::snprintf(sdi.calibration.data(), sdi.calibration.size(), "1.0 2.0");
  std::snprintf(sdi.serialNumber.data(), sdi.serialNumber.size(), "SN1");
  EXPECT_EQ(SDISetSensorCalibration(sdi, nullptr), w.expected);
  EXPECT_EQ(SDISetSensorSN(sdi), w.expected);
}

// With no calibration string and no serial number set, both calls return 0 without touching the
// wire, and each logs why.
TEST_F(SdiOnPeer, NothingToWriteSendsNothing) {
  SdiBusPeer peer([](const std::string&) { return std::optional<std::string>("0OK\r\n"); });
  Open(peer);
  EXPECT_EQ(SDISetSensorCalibration(sdi, nullptr), 0);
  EXPECT_EQ(SDISetSensorSN(sdi), 0);
  EXPECT_TRUE(peer.Traffic().empty());
  EXPECT_NE(Log().find("SDISetSensorCalibration doesn't have a valid X5 calibration string"),
            std::string::npos);
  EXPECT_NE(Log().find("SDISetSensorSN didn't find a valid serial number"), std::string::npos);
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Replies, SdiWrites,
                         ::testing::Values(WriteCase{"ok", "OK", 1}, WriteCase{"error", "ERROR", -34},
                                           WriteCase{"neither", nullptr, -22}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
