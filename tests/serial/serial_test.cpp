/*
 * Tests the serial port layer against a real pseudo-terminal, with the test playing the device on
 * the master end while the port under test opens the slave by its path. Each test gets a fresh
 * temporary folder, an error log, a pty pair and a port; SetUp points the port at the log before
 * any call, so every case can check both return codes and the exact log lines. Opening, waiting
 * for an awaited character, reading out the buffer, writing, purging, changing the rate and
 * closing are checked in the order a host uses them. The message pump and PumpedSleep timing, and
 * the time-zone offset, are checked at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "serial/quil_serial.h"
#include "serial/timing.h"
#include "tests/support/sim_fixture.h"

namespace {

// A real pseudo-terminal pair: the port opens the slave, the test plays the device on the master.
class PtyPair {
 public:
  // If openpty fails, path_ stays empty, which SetUp asserts against; the master stays open for
  // the pair's lifetime so the slave node keeps existing.
  PtyPair() {
    char name[128] = {};
    int slave = -1;
    if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
      path_ = name;
      close(slave);  // the port under test opens its own
    }
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
  }
  const std::string& path() const { return path_; }
  void Send(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Polls up to 20 times for 50 ms each: once bytes have come, the first quiet poll ends the read;
  // with nothing at all it gives up after about one second; a failed read or end of file also
  // stops it.
  std::string Receive() {
    std::string out;
    char buf[256];
    for (int i = 0; i < 20; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) {
        if (!out.empty()) break;
        continue;
      }
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // Only 115200 and 9600 are told apart; any other speed reads as 0.
  uint32_t SlaveBaud() {
    termios t{};
    tcgetattr(master_, &t);
    return cfgetospeed(&t) == B115200 ? 115200 : cfgetospeed(&t) == B9600 ? 9600 : 0;
  }

 private:
  int master_ = -1;
  std::string path_;
};

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.path().empty());
    port.log = &log;
  }
  // The pumps installed by tests capture their locals by reference, so the pump is cleared before
  // those go away.
  void TearDown() override { SetMessagePump(nullptr); }
  std::string LogText() { return ReadWholeFile(log.fileName); }

  TempDir dir;
  // Declared after dir because its file name comes from dir, and members are built in declaration
  // order.
  QuilLog log{dir.File("serial.errors.txt"), 40};
  PtyPair pty;
  QuilSerial port;
};

// A rate of 0 falls back to 9600, both in the port's record and in the terminal settings.
TEST_F(SerialTest, OpenWithBaudZeroConfiguresNineSixHundred) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 0), 1);
  EXPECT_EQ(port.baudRate, 9600u);
  EXPECT_EQ(pty.SlaveBaud(), 9600u);
  EXPECT_NE(LogText().find(pty.path() + ": QSOpen successfully opened and configured comm port at 9600 baud\r\n"),
            std::string::npos);
  // With no buffer supplied the port allocates its own; closing frees it and nulls the pointer,
  // and a second close reports 0.
  EXPECT_TRUE(port.ownsReadBuffer);
  EXPECT_EQ(QSClose(port), 1);
  EXPECT_EQ(port.readBuffer, nullptr);
  EXPECT_EQ(QSClose(port), 0);
}

TEST_F(SerialTest, SuppliedBufferOutlivesClose) {
  char own[kQSBufferSize];
  port.readBuffer = own;
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  EXPECT_FALSE(port.ownsReadBuffer);
  QSClose(port);
  EXPECT_EQ(port.readBuffer, own);
}

TEST_F(SerialTest, WaitStopsAtTheCharacterAndReadHandsOutExactlyTheBuffer) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  pty.Send("\rMTQ 3.50\r>");
  ASSERT_EQ(QSWait(port, 1000, '>'), '>');
  // Bytes that arrive after the hit stay in the driver: QSRead must not touch the port.
  pty.Send("later");
  usleep(20000);
  char dest[64];
  uint32_t count = 0;
  // 11 is the whole answer: carriage return, "MTQ 3.50" (8), carriage return and ">".
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 11);
  EXPECT_EQ(std::string(dest, count), "\rMTQ 3.50\r>");
  // The next read reads the port.
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 5);
  EXPECT_EQ(std::string(dest, count), "later");
}

// Only 4 of the 11 buffered bytes fit; the rest is discarded and the buffer is left empty,
// starting with a NUL.
TEST_F(SerialTest, ReadIntoSmallCapacityDropsTheRest) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  pty.Send("0123456789>");
  ASSERT_EQ(QSWait(port, 1000, '>'), '>');
  char dest[4];
  uint32_t count = 0;
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 4);
  EXPECT_EQ(std::string(dest, count), "0123");
  EXPECT_EQ(port.readBuffer[0], '\0');
}

TEST_F(SerialTest, TimedOutWaitKeepsPartialTextForTheNextRead) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  pty.Send("partial");
  EXPECT_EQ(QSWait(port, 150, '>'), 0);
  pty.Send(" more");
  char dest[64];
  uint32_t count = 0;
  // 12 is the 7 bytes kept from the timed-out wait plus the 5 sent afterwards.
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 12);
  EXPECT_EQ(std::string(dest, count), "partial more");
  EXPECT_NE(LogText().find("QSWait read 7 bytes, but never found '>' in "), std::string::npos);
}

TEST_F(SerialTest, NulBytesInAnAnswerAreKeptWithTheirCount) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  // One NUL leads and one sits mid-answer; the read must return 13 by count, not stop at a NUL.
  const std::string answers[] = {std::string("\0\rKT30 2.02\r>", 13),
                                 std::string("\rKT30\0 2.02\r>", 13)};
  for (const std::string& answer : answers) {
    pty.Send(answer);
    ASSERT_EQ(QSWait(port, 1000, '>'), '>');
    char dest[64];
    uint32_t count = 0;
    EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 13);
    EXPECT_EQ(std::string(dest, count), answer);
  }
  // A timed-out wait keeps its bytes, NULs included, for the next read.
  pty.Send(std::string("\0part", 5));
  EXPECT_EQ(QSWait(port, 150, '>'), 0);
  char dest[64];
  uint32_t count = 0;
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 5);
  EXPECT_EQ(std::string(dest, count), std::string("\0part", 5));
}

TEST_F(SerialTest, ATricklingDeviceCannotStretchAWait) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  // A byte every 60 ms for far longer than the wait, never the awaited character.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      pty.Send("x");
      usleep(60000);
    }
  });
  // The trickle would send for 200 × 60 ms = 12 s, so a wait that restarted its timer on each byte
  // would never end within the bound below.
  uint32_t start = MillisecondClock();
  int32_t r = QSWait(port, 360, '>');
  uint32_t took = MillisecondClock() - start;
  stop = true;
  trickle.join();
  EXPECT_EQ(r, 0);
  // The bound is the timeout plus one read's silence and one pause; the trickle lasts 12 s.
  EXPECT_LT(took, 360u + 2000u);
  EXPECT_NE(LogText().find("bytes, but never found '>' in "), std::string::npos);
}

TEST_F(SerialTest, LongWaitPausesWithTheMessagePumpFromTheSixthEmptyRead) {
  std::vector<uint32_t> pumpCalls;
  SetMessagePump([&](uint32_t maxWait) {
    pumpCalls.push_back(maxWait);
    usleep(maxWait * 1000);
  });
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);

  struct Case {
    uint32_t timeoutMs;
    bool pauses;
  } cases[] = {{1000, true}, {400, false}};
  for (const Case& c : cases) {
    pumpCalls.clear();
    EXPECT_EQ(QSWait(port, c.timeoutMs, '>'), 0);
    // Pauses are the pump calls asking for 200 ms.
    size_t pauses = std::count(pumpCalls.begin(), pumpCalls.end(), 200u);
    if (c.pauses) {
      // Six empty reads of 100 ms, then a 200 ms pause after each: about two pauses in 1 s.
      EXPECT_GE(pauses, 1u) << c.timeoutMs;
      EXPECT_LE(pauses, 3u) << c.timeoutMs;
    } else {
      // A 400 ms wait makes at most about four empty reads of 100 ms, never the sixth that starts
      // pausing.
      EXPECT_EQ(pauses, 0u) << c.timeoutMs;
    }
  }
}

// 170 ms is the threshold: 169 sleeps without the pump, 170 calls it at least once and still lasts
// the full time.
TEST_F(SerialTest, PumpedSleepDispatchesFrom170Ms) {
  int calls = 0;
  SetMessagePump([&](uint32_t maxWait) {
    ++calls;
    usleep(maxWait * 1000);
  });
  PumpedSleep(169);
  EXPECT_EQ(calls, 0);
  uint32_t start = MillisecondClock();
  PumpedSleep(170);
  EXPECT_GE(calls, 1);
  EXPECT_GE(MillisecondClock() - start, 170u);
}

TEST_F(SerialTest, ClosedPortErrors) {
  char dest[8];
  uint32_t count = 0, written = 0;
  // Without any read buffer the missing buffer is reported before the closed port; once a buffer
  // is supplied the read reports the closed port.
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), kQSErrNoBuffer);
  EXPECT_EQ(QSWait(port, 100, '>'), kQSErrClosed);
  EXPECT_EQ(QSWrite(port, "x", 1, written), kQSErrClosed);
  char own[kQSBufferSize] = {};
  port.readBuffer = own;
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), kQSErrClosed);
  std::string text = LogText();
  EXPECT_NE(text.find("QuilSerial: QSRead tried to read from a closed port\r\n"), std::string::npos);
  EXPECT_NE(text.find("QuilSerial: QSWrite tried to write to a closed port\r\n"), std::string::npos);
  EXPECT_NE(text.find("QuilSerial: QSWait tried to operate on a closed port\r\n"), std::string::npos);
}

TEST_F(SerialTest, HostBaudResults) {
  // Before any open there is nothing to reconfigure; after it, asking for the current rate returns
  // 0 and a new rate returns 1 and changes the terminal.
  EXPECT_EQ(QSHostBaud(port, 9600), kQSErrNeverOpened);
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  EXPECT_EQ(QSHostBaud(port, 9600), 0);
  EXPECT_EQ(QSHostBaud(port, 115200), 1);
  EXPECT_EQ(port.baudRate, 115200u);
  EXPECT_EQ(pty.SlaveBaud(), 115200u);
}

TEST_F(SerialTest, OpenErrors) {
  EXPECT_EQ(QSOpen(port, "/dev/quilbsl-no-such-port", 9600), kQSErrNotAvailable);
  EXPECT_EQ(port.portHandle, kQSInvalidHandle);
  // Error 2 is the errno of a missing node.
  EXPECT_NE(LogText().find("QSOpen failed to open comm port (error 2)"), std::string::npos);
  EXPECT_EQ(QSClose(port), 0);

  QuilSerial holder;
  ASSERT_EQ(QSOpen(holder, pty.path().c_str(), 9600), 1);
  // While another port holds the node, a second open is refused as in use; after the holder closes
  // it succeeds.
  EXPECT_EQ(QSOpen(port, pty.path().c_str(), 9600), kQSErrInUse);
  QSClose(holder);
  EXPECT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
}

TEST_F(SerialTest, ReopenClosesFirst) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  // Opening a port already open closes it first, logs that it found the port open, and still
  // returns 1.
  EXPECT_NE(LogText().find("QuilSerial: QSOpen found port \""), std::string::npos);
}

TEST_F(SerialTest, WriteReachesTheDeviceAndPurgeEmptiesTheBuffer) {
  ASSERT_EQ(QSOpen(port, pty.path().c_str(), 9600), 1);
  uint32_t written = 0;
  EXPECT_EQ(QSWrite(port, "get -ver\r", 9, written), 9);
  EXPECT_EQ(pty.Receive(), "get -ver\r");
  pty.Send("stale>");
  ASSERT_EQ(QSWait(port, 500, '>'), '>');
  // Purging drops the already buffered "stale>", so the read finds nothing.
  QSPurge(port, 1);
  char dest[16];
  uint32_t count = 0;
  EXPECT_EQ(QSRead(port, dest, sizeof dest, count), 0);
}

TEST(TimeZoneTest, WestOfGreenwichInSummer) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  // Eight hours west, daylight saving time in force all year round.
  setenv("TZ", "XST8XDT,J1/0,J365/25", 1);
  tzset();
  // Eight hours west with daylight saving one hour ahead gives UTC−7, that is −7 × 3600 = −25200
  // seconds.
  EXPECT_EQ(TimeZoneOffsetSeconds(), -25200);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(TimeZoneOffsetSeconds(), 0);
  // TZ is restored, or unset if it was unset, so later tests see the process's original zone.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
