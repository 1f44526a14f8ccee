/*
 * Tests a simulated device on a pseudo-terminal, talking to it only through the QuilSerial calls a
 * host would use. Most tests start the device in this process through StartSim or a PtyServer. Two
 * tests fork and exec the quilbsl-sim program and read its stdout through a pipe. Exchange is the
 * shared step for all of them: purge, write one line, wait for '>', then read. The tests cover
 * identity answers, quick reopening, the open, close and baud notices a model receives, injected
 * line faults, a missing bootloader, announcement cleanup and the strict exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "serial/quil_serial.h"
#include "sim/pty_server.h"
#include "tests/support/sim_fixture.h"

namespace {

// Sends one command line and returns what came back up to '>' (or all within the timeout).
std::string Exchange(QuilSerial& port, const std::string& line, uint32_t timeoutMs = 1000) {
  uint32_t written = 0, count = 0;
  // Purges the port first, so bytes left over from an earlier exchange are not returned with this
  // answer.
  QSPurge(port, 1);
  QSWrite(port, line.data(), static_cast<uint32_t>(line.size()), written);
  // The read runs whether or not '>' arrived in time, so a timeout returns a partial or empty
  // answer instead of failing.
  QSWait(port, timeoutMs, '>');
  char buf[kQSBufferSize];
  QSRead(port, buf, sizeof buf, count);
  return std::string(buf, count);
}

TEST(SimulatorTest, CommandInterpreterAnswersIdentity) {
  auto sim = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(sim);
  QuilSerial port;
  ASSERT_EQ(QSOpen(port, sim->slavePath().c_str(), 9600), 1);
  EXPECT_EQ(Exchange(port, "get -ver\r"), "\rMTQ 3.50\r>");
  // An unknown command gets the same framing as a good one, with ERROR as its text.
  EXPECT_EQ(Exchange(port, "what\r"), "\rERROR\r>");
  // A line feed after the carriage return is ignored.
  EXPECT_EQ(Exchange(port, "get -ver\r\n"), "\rMTQ 3.50\r>");
}

// A host that closes the port and opens it again at once (as an update does when it hands the
// port to the bootloader) must be answered in its new session.
TEST(SimulatorTest, ImmediateReopenIsAnsweredInTheNewSession) {
  auto sim = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(sim);
  // Every round opens a fresh QuilSerial on the same slave path. The session index in the failure
  // message shows which round went unanswered.
  for (int i = 0; i < 30; ++i) {
    QuilSerial port;
    ASSERT_EQ(QSOpen(port, sim->slavePath().c_str(), 9600), 1);
    ASSERT_EQ(Exchange(port, "get -ver\r"), "\rMTQ 3.50\r>") << "session " << i;
    QSClose(port);
  }
}

// Records what the core tells a model.
class RecordingModel : public DeviceModel {
 public:
  // The test reads the log while the server may still be calling the model, so every access takes
  // m.
  struct Log {
    std::mutex m;
    int opens = 0, closes = 0;
    std::string bytes;
    std::vector<uint32_t> bauds;
  };
  explicit RecordingModel(Log& log) : log_(log) {}
  void OnHostOpen(SimLink&) override {
    std::lock_guard l(log_.m);
    ++log_.opens;
  }
  void OnHostClose(SimLink&) override {
    std::lock_guard l(log_.m);
    ++log_.closes;
  }
  // Each delivery records the baud rate in force at that moment and answers '>', which is the byte
  // Exchange waits for.
  void OnBytes(std::string_view b, SimLink& link) override {
    std::lock_guard l(log_.m);
    log_.bytes.append(b);
    log_.bauds.push_back(link.HostBaud());
    link.Send(">");
  }

 private:
  Log& log_;
};

TEST(SimulatorTest, NoticesOpenCloseAndFollowsTheHostBaudRate) {
  RecordingModel::Log rec;
  PtyServer server(MakeTestOptions("MTQ", "3.50"), std::make_unique<RecordingModel>(rec));
  ASSERT_TRUE(server.Start());
  QuilSerial port;
  // Both sessions reuse one port object, so the counts accumulate: after session n, opens and
  // closes must both equal n.
  for (int session = 1; session <= 2; ++session) {
    ASSERT_EQ(QSOpen(port, server.slavePath().c_str(), 9600), 1);
    EXPECT_EQ(Exchange(port, "a"), ">");
    ASSERT_EQ(QSHostBaud(port, 115200), 1);
    EXPECT_EQ(Exchange(port, "b"), ">");
    uint32_t written = 0;
    // "bye" is written and the port closed at once, without waiting for an answer. The 50 ms sleep
    // gives the server time to notice the close before the counts are checked.
    QSWrite(port, "bye", 3, written);
    QSClose(port);
    usleep(50000);
    std::lock_guard l(rec.m);
    EXPECT_EQ(rec.opens, session);
    EXPECT_EQ(rec.closes, session);
    ASSERT_GE(rec.bauds.size(), 2u);
    // The entry before the last belongs to "b", which was sent after the switch to 115200.
    EXPECT_EQ(rec.bauds[rec.bauds.size() - 2], 115200u);
  }
  std::lock_guard l(rec.m);
  // What the host wrote just before closing still reached the device.
  EXPECT_EQ(rec.bytes, "abbyeabbye");
  // The first delivery, "a" in session 1, came at the 9600 the port was opened with.
  EXPECT_EQ(rec.bauds.front(), 9600u);
}

TEST(SimulatorTest, LineFaults) {
  // Each case gives a fault name, the host's opening baud rate and the exact reply expected. Under
  // drop-every=3, the reply "\rMTQ 3.50\r>" loses its 3rd, 6th and 9th bytes (T, 3, 0) and arrives
  // as "\rMQ .5\r>".
  struct Case {
    const char* fault;
    uint32_t hostBaud;
    std::string expected;
  } cases[] = {
      {"echo", 9600, "get -ver\r\rMTQ 3.50\r>"},
      {"drop-every=3", 9600, "\rMQ .5\r>"},
      {"silence", 9600, ""},
      {"baud-garbage", 9600, "\rMTQ 3.50\r>"},
  };
  for (const Case& c : cases) {
    SimOptions o = MakeTestOptions("MTQ", "3.50");
    o.faults = {c.fault};
    auto sim = StartSim(o);
    ASSERT_TRUE(sim);
    QuilSerial port;
    ASSERT_EQ(QSOpen(port, sim->slavePath().c_str(), c.hostBaud), 1);
    // The short 300 ms timeout keeps the silence case quick.
    EXPECT_EQ(Exchange(port, "get -ver\r", 300), c.expected) << c.fault;
  }
}

TEST(SimulatorTest, WrongHostBaudRateGivesGarbage) {
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.faults = {"baud-garbage"};
  auto sim = StartSim(o);
  ASSERT_TRUE(sim);
  QuilSerial port;
  // The host opens at 19200 instead of 9600, so under baud-garbage the identity must not arrive
  // readable.
  ASSERT_EQ(QSOpen(port, sim->slavePath().c_str(), 19200), 1);
  std::string answer = Exchange(port, "get -ver\r", 300);
  EXPECT_EQ(answer.find("MTQ"), std::string::npos);
}

TEST(SimulatorTest, BootCommandWithoutBootloader) {
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.faults = {"no-bootloader"};
  auto sim = StartSim(o);
  ASSERT_TRUE(sim);
  QuilSerial port;
  ASSERT_EQ(QSOpen(port, sim->slavePath().c_str(), 9600), 1);
  EXPECT_EQ(Exchange(port, "boot KELP\r"), "\rQuilBSL MISSING\r>");
  EXPECT_EQ(Exchange(port, "boot KELPX\r"), "\rERROR\r>");
}

// The program itself: prints its pty, announces it, and removes the announcement on SIGTERM.
TEST(SimulatorProgramTest, AnnouncesServesAndCleansUp) {
  TempDir dir;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string bin = std::string(QUILBSL_BIN_DIR) + "/quilbsl-sim";
    execl(bin.c_str(), bin.c_str(), "--type", "MTQ", "--version", "3.50", "--announce-dir",
          dir.path().c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the atexit handlers and destructors this forked
    // copy shares with the parent.
    _exit(127);
  }
  // The parent closes its write end, so fgets sees end of file if the child exits without
  // printing.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[256] = {};
  // The first line must name the pty and the second must report the announcement link inside dir.
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  std::string first = line;
  EXPECT_NE(first.find("/dev/pts/"), std::string::npos) << first;
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  std::string link = dir.File("Simulated Vapora MTQ");
  EXPECT_EQ(std::string(line), "announced as " + link + "\n");

  QuilSerial port;
  ASSERT_EQ(QSOpen(port, link.c_str(), 9600), 1);
  EXPECT_EQ(Exchange(port, "get -ver\r"), "\rMTQ 3.50\r>");
  QSClose(port);

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(f);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // After SIGTERM the program must exit with 0 and have removed its symlink.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// --strict: each breach of the protocol on stderr as it happens, and a failing exit status at
// the end; a host that keeps to the protocol leaves both clean.
struct StrictCase {
  const char* name;
  const char* command;
  // The exit status the program must report after SIGTERM.
  int status;
  const char* stderrHas;  // "" for an empty stderr
};

class SimulatorStrictTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(SimulatorStrictTest, ReportsWhatTheHostBroke) {
  const StrictCase& c = GetParam();
  TempDir dir;
  const std::string errors = dir.File("stderr");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // The child's stderr goes to a file in dir, so the parent can read it after the child has
    // exited.
    FILE* err = std::fopen(errors.c_str(), "w");
    if (err) dup2(fileno(err), 2);
    std::string bin = std::string(QUILBSL_BIN_DIR) + "/quilbsl-sim";
    execl(bin.c_str(), bin.c_str(), "--type", "KT30", "--version", "2.02", "--no-announce",
          "--strict", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  std::string first = line;
  const size_t at = first.find("/dev/pts/");
  ASSERT_NE(at, std::string::npos) << first;
  // Cuts the pty path out of the first line: it runs from "/dev/pts/" to the next space or
  // newline.
  const std::string pty = first.substr(at, first.find_first_of(" \n", at) - at);

  QuilSerial port;
  ASSERT_EQ(QSOpen(port, pty.c_str(), 9600), 1);
  // Only checks that something came back. The verdict comes from the exit status and stderr.
  EXPECT_NE(Exchange(port, std::string(c.command) + "\r"), "");
  QSClose(port);

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(f);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  const std::string text = ReadWholeFile(errors);
  // An empty stderrHas requires stderr to be entirely empty.
  if (*c.stderrHas == '\0')
    EXPECT_EQ(text, "");
  else
    EXPECT_NE(text.find(c.stderrHas), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SimulatorStrictTest,
    ::testing::Values(StrictCase{"KeepsToTheProtocol", "post -init", 0, ""},
                      StrictCase{"SendsTheWrongCheck", "post", 3,
                                 "quilbsl-sim: protocol violation at "}),
    [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.name); });

}  // namespace
