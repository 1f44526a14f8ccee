/*
 * Tests QuilLog and LogMessage as they write to a file. The fixture sets TZ to UTC, and MakeLog
 * puts FixedTime in as the clock, so every time stamp is fixed and predictable. The tests cover
 * the line format, the device prefix, whole lines under concurrent threads, English month names
 * under another locale, level filtering and level normalization. They also cover the file's mode,
 * return values on failure, and KeepTail, which trims the file to whole lines within a byte limit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "serial/quil_log.h"
#include "tests/support/sim_fixture.h"

namespace {

// 22 Feb 2013 9:05:07 in the zone the test sets (UTC).
std::time_t FixedTime() {
  // tm_year counts from 1900 and tm_mon from 0, so 113 and 1 mean February 2013. timegm reads the
  // fields as UTC.
  std::tm tm{};
  tm.tm_year = 113;
  tm.tm_mon = 1;
  tm.tm_mday = 22;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  return timegm(&tm);
}

class LogTest : public ::testing::Test {
 protected:
  // tzset makes the TZ change take effect, so stamps formatted in local time match UTC.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Every log from MakeLog writes to the same file in dir.
  QuilLog MakeLog(uint32_t level) {
    QuilLog log(dir.File("Vapora MTQ Firmware Updater.errors.txt"), level);
    log.clock = FixedTime;
    return log;
  }
  TempDir dir;
};

TEST_F(LogTest, LineFormatHasUnpaddedHourAndPaddedMinutesAndSeconds) {
  QuilLog log = MakeLog(40);
  // The hour 9 is unpadded and the minutes are padded to "05". The return value equals the bytes
  // written, "\r\n" included.
  int n = LogMessage(&log, 40, "COM3", "QSWrite wrote %d bytes", 5);
  const std::string expected = "22 Feb 2013 9:05:07 - COM3: QSWrite wrote 5 bytes\r\n";
  EXPECT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(ReadWholeFile(log.fileName), expected);
}

// Several devices writing one file: each log object names its device ahead of the source.
TEST_F(LogTest, DeviceNameLeadsTheSource) {
  // A source equal to the device name is not repeated, so the line shows "[ttyUSB1]:" followed
  // directly by the message.
  QuilLog log = MakeLog(40);
  log.device = "ttyUSB1";
  LogMessage(&log, 10, "QuilBSL", "BSLConnect connected");
  LogMessage(&log, 40, "ttyUSB1", "QSWrite wrote %d bytes", 5);
  LogMessage(&log, 1, "ErrorOK Told User:", "text");
  EXPECT_EQ(ReadWholeFile(log.fileName),
            "22 Feb 2013 9:05:07 - [ttyUSB1] QuilBSL: BSLConnect connected\r\n"
            "22 Feb 2013 9:05:07 - [ttyUSB1]: QSWrite wrote 5 bytes\r\n"
            "22 Feb 2013 9:05:07 - [ttyUSB1] ErrorOK Told User:: text\r\n");
}

// Threads writing at once never mix their lines.
TEST_F(LogTest, LinesOfSeveralThreadsStayWhole) {
  // Each thread has its own QuilLog on the shared file. Body lengths of 200 + 37·t make each
  // thread's lines distinct, so a mixed line cannot match.
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      QuilLog log = MakeLog(40);
      log.device = "dev" + std::to_string(t);
      const std::string body(200 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) LogMessage(&log, 40, "QuilBSL", "%d %s", i, body.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  const std::string text = ReadWholeFile(dir.File("Vapora MTQ Firmware Updater.errors.txt"));
  std::vector<int> next(kThreads, 0);
  size_t start = 0, records = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    ++records;
    const std::string head = "22 Feb 2013 9:05:07 - [dev";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line.substr(0, 60);
    // A single character is enough for the thread index, because kThreads is 8.
    const int t = line[head.size()] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // next[t] also checks that each thread's lines appear in the order they were written.
    const std::string expected = head + std::to_string(t) + "] QuilBSL: " + std::to_string(next[t]++) +
                                 " " + std::string(200 + t * 37, static_cast<char>('a' + t));
    ASSERT_EQ(line, expected);
  }
  EXPECT_EQ(records, static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogTest, MonthNamesAreEnglishWhateverTheLocale) {
  // A German locale is set to show that stamps stay English. The C locale is set again afterwards.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  for (int m = 0; m < 12; ++m) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = m;
    tm.tm_mday = 3;
    tm.tm_hour = 14;
    // tm_year 126 gives 2026, and hour 14 gives "14:00:00".
    std::string stamp = LogTimeStamp(timegm(&tm));
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    EXPECT_EQ(stamp, std::string("3 ") + names[m] + " 2026 14:00:00");
  }
  std::setlocale(LC_ALL, "C");
  unsetenv("LC_ALL");
}

TEST_F(LogTest, LevelFilter) {
  // The cases show how level filtering works. Log 1 writes 1 but not 30, and log 0 writes 0 but
  // not 1. Log 30 writes 30 but not 40. Equal levels are always written.
  struct Case {
    uint32_t logLevel, messageLevel;
    bool written;
  } cases[] = {
      {1, 30, false}, {1, 1, true},   {0, 1, false},  {0, 0, true},
      {30, 30, true}, {30, 40, false}, {40, 40, true}, {10, 10, true},
  };
  for (const Case& c : cases) {
    QuilLog log = MakeLog(c.logLevel);
    // The shared file is removed so each case starts empty. Otherwise lines from earlier cases
    // would break the emptiness check.
    std::remove(log.fileName.c_str());
    int n = LogMessage(&log, c.messageLevel, "QuilBSL", "line");
    EXPECT_EQ(n > 0, c.written) << "log " << c.logLevel << " message " << c.messageLevel;
    EXPECT_EQ(ReadWholeFile(log.fileName).empty(), !c.written);
  }
}

TEST_F(LogTest, InvalidLevelBecomesOne) {
  // 20 becomes 1, while 30 and 0 are kept as given.
  EXPECT_EQ(QuilLog("x", 20).level, 1u);
  EXPECT_EQ(QuilLog("x", 30).level, 30u);
  EXPECT_EQ(QuilLog("x", 0).level, 0u);
}

TEST_F(LogTest, FileIsReadableByItsOwnerOnly) {
  QuilLog log = MakeLog(1);
  ASSERT_GT(LogMessage(&log, 1, "QuilBSL", "x"), 0);
  // Only the owner's read and write bits are set: mode 0600.
  struct stat st {};
  ASSERT_EQ(stat(log.fileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogTest, UnwritableLogReturnsZeroAndSizeIsNegative) {
  // The folder does not exist, so the write fails and returns 0, and the size is negative. A null
  // log also gives 0.
  QuilLog log(dir.File("missing-folder/log.txt"), 40);
  EXPECT_EQ(LogMessage(&log, 1, "QuilBSL", "x"), 0);
  EXPECT_LT(LogFileSize(&log), 0);
  EXPECT_EQ(LogMessage(nullptr, 1, "QuilBSL", "x"), 0);
}

// Every line is exactly width bytes: the line number padded with dots to width − 2, then "\r\n".
void WriteLines(const std::string& path, int lines, int width) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < lines; ++i) {
    std::string body = std::to_string(i);
    body.resize(static_cast<size_t>(width - 2), '.');
    out << body << "\r\n";
  }
}

TEST_F(LogTest, KeepTailLeavesShortFileAlone) {
  QuilLog log = MakeLog(1);
  // 100 lines of 100 bytes make 10000 bytes, below the 32768 limit.
  WriteLines(log.fileName, 100, 100);  // 10000 bytes
  std::string before = ReadWholeFile(log.fileName);
  EXPECT_TRUE(KeepTail(&log, 32768));
  EXPECT_EQ(ReadWholeFile(log.fileName), before);
  EXPECT_EQ(LogFileSize(&log), 10000);
}

TEST_F(LogTest, KeepTailKeepsWholeLinesOfTheLastPart) {
  QuilLog log = MakeLog(1);
  WriteLines(log.fileName, 983, 100);  // 98300 bytes, three times the limit
  std::string before = ReadWholeFile(log.fileName);
  EXPECT_TRUE(KeepTail(&log, 32768));
  std::string after = ReadWholeFile(log.fileName);
  ASSERT_LE(after.size(), 32768u);
  // The lines that begin within the last 32768 bytes, whole.
  size_t cut = before.find('\n', before.size() - 32768) + 1;
  EXPECT_EQ(after, before.substr(cut));
  EXPECT_EQ(after.substr(0, 3), "656");
}

TEST_F(LogTest, KeepTailWithoutLineFeedInTailLeavesEmptyFile) {
  QuilLog log = MakeLog(1);
  // The last 1000 bytes are all 'y' with no '\n', so no whole line fits and nothing is kept.
  std::ofstream(log.fileName, std::ios::binary) << "x\n" << std::string(5000, 'y');
  EXPECT_TRUE(KeepTail(&log, 1000));
  EXPECT_EQ(ReadWholeFile(log.fileName), "");
}

// A leftover ".temp" file must not leak into the result, and it is gone after the cut.
TEST_F(LogTest, KeepTailReplacesAWorkFileLeftByAFailedCut) {
  QuilLog log = MakeLog(1);
  std::ofstream(log.fileName + ".temp", std::ios::binary) << "stale text of an earlier cut\r\n";
  WriteLines(log.fileName, 50, 100);
  std::string before = ReadWholeFile(log.fileName);
  EXPECT_TRUE(KeepTail(&log, 1000));
  std::string after = ReadWholeFile(log.fileName);
  EXPECT_EQ(after.find("stale"), std::string::npos);
  // The cut starts at 4000, a line start, and drops that line too: the rest begins at 4100.
  EXPECT_EQ(after, before.substr(4100));
  EXPECT_FALSE(std::ifstream(log.fileName + ".temp").good());
}

// With no log file at all, KeepTail returns false.
TEST_F(LogTest, KeepTailOfMissingFileFails) {
  QuilLog log = MakeLog(1);
  EXPECT_FALSE(KeepTail(&log, 100));
}

}  // namespace
