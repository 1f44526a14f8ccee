// Other programs on the port: processes that hold the node open, UUCP lock files (live, stale,
// unreadable), the exclusive mode after a close, and the port list's busy marks for each; all on
// real pseudo-terminals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "serial/comm_port_enum.h"
#include "serial/port_lock.h"
#include "serial/quil_serial.h"
#include "tests/support/sim_fixture.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// A process of its own that keeps running; with a path, it holds that node open as its stdin,
// the way a terminal program holds a port, without any lock.
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& holdPath = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!holdPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, holdPath.c_str(), O_RDWR | O_NOCTTY,
                                       0);
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {sleepPath, seconds, nullptr};
    if (posix_spawn(&pid_, sleepPath, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~OtherProcess() { End(); }
  pid_t pid() const { return pid_; }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A PID no process has: one that has just ended.
pid_t GonePid() {
  OtherProcess p;
  pid_t pid = p.pid();
  p.End();
  return pid;
}

std::string PidText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// The cases' set-up functions use its helpers: they are public.
class PortClaimTest : public ::testing::Test {
 public:
  void SetUp() override {
    char name[128] = {};
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    close(slave);
    path_ = name;
    fs::create_directories(locks());
    fs::create_directories(announce());
    QSSetPortLockDir(locks());
    port.log = &log;
  }
  void TearDown() override {
    QSClose(port);
    QSSetPortLockDir("");
    if (announceLock_ >= 0) close(announceLock_);
    if (master_ >= 0) close(master_);
  }

  std::string locks() const { return dir.File("lock"); }
  std::string announce() const { return dir.File("announce"); }
  std::string LockFile() const {
    return locks() + "/LCK.." + path_.substr(5, 3) + "_" + path_.substr(9);
  }
  void WriteLock(const std::string& content) { std::ofstream(LockFile()) << content; }
  // The pty announced as a running simulator's port, so that the port list shows it.
  std::string DisplayedInList() {
    const std::string link = announce() + "/Simulated Kt30";
    if (!fs::is_symlink(link)) {
      fs::create_symlink(path_, link);
      announceLock_ = open((announce() + "/.Simulated Kt30.lock").c_str(), O_RDWR | O_CREAT, 0644);
      flock(announceLock_, LOCK_EX);
    }
    std::vector<CommPortEntry> list(4);
    int32_t count = 4;
    CommPortEnumOptions o{dir.File("sys"), dir.File("dev"), announce()};
    CommPortEnum(nullptr, list.data(), &count, false, o);
    return count == 1 ? list[0].displayText : "<" + std::to_string(count) + " entries>";
  }

  TempDir dir;
  QuilLog log{dir.File("serial.errors.txt"), 40};
  QuilSerial port;
  std::string path_;  // /dev/pts/N

 private:
  int master_ = -1;
  int announceLock_ = -1;
};

struct ClaimCase {
  const char* name;
  std::function<void(PortClaimTest&, std::vector<std::unique_ptr<OtherProcess>>&)> setUp;
  int32_t open;  // QSOpen's result
};

class Claims : public PortClaimTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(Claims, OpenAndListAgree) {
  std::vector<std::unique_ptr<OtherProcess>> others;
  GetParam().setUp(*this, others);
  const std::string shown = DisplayedInList();
  const std::string pts = path_.substr(5) + " Simulated Kt30";
  const int32_t r = QSOpen(port, path_.c_str(), 9600);
  EXPECT_EQ(r, GetParam().open);
  EXPECT_EQ(shown, r == kQSErrInUse ? pts + " (busy)" : pts);
  if (r == 1) {
    // Ours while open, in the form every serial program reads; gone after the close.
    EXPECT_EQ(ReadWholeFile(LockFile()), PidText(getpid()));
    QSClose(port);
    EXPECT_FALSE(fs::exists(LockFile()));
  } else {
    const std::string log = ReadWholeFile(dir.File("serial.errors.txt"));
    EXPECT_NE(log.find("QSOpen failed to open comm port (error 5)"), std::string::npos);
    // The log names the other program, where it is one the test started.
    if (!others.empty()) {
      const std::string pid = std::to_string(others.back()->pid());
      EXPECT_NE(log.find("process " + pid + " (sleep)"), std::string::npos) << log;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Port, Claims,
    ::testing::Values(
        ClaimCase{"Free", [](PortClaimTest&, auto&) {}, 1},
        ClaimCase{"HeldOpenByAnotherProcess",
                  [](PortClaimTest& t, auto& others) {
                    others.push_back(std::make_unique<OtherProcess>(t.path_));
                  },
                  kQSErrInUse},
        ClaimCase{"LockOfALiveProcess",
                  [](PortClaimTest& t, auto& others) {
                    others.push_back(std::make_unique<OtherProcess>());
                    t.WriteLock(PidText(others.back()->pid()));
                  },
                  kQSErrInUse},
        ClaimCase{"LockOfAnotherUsersProcess",  // init: alive, but not ours to signal
                  [](PortClaimTest& t, auto&) { t.WriteLock(PidText(1)); }, kQSErrInUse},
        ClaimCase{"StaleLockIsRemoved",
                  [](PortClaimTest& t, auto&) { t.WriteLock(PidText(GonePid())); }, 1},
        ClaimCase{"LockBeingWritten",  // no PID yet: another program is still writing it
                  [](PortClaimTest& t, auto&) { t.WriteLock(""); }, kQSErrInUse},
        ClaimCase{"EmptyLeftoverLock",
                  [](PortClaimTest& t, auto&) {
                    t.WriteLock("");
                    utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
                    utime(t.LockFile().c_str(), &old);
                  },
                  1}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

TEST_F(PortClaimTest, NoExclusiveModeOutlivesTheUpdater) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(QSOpen(port, path_.c_str(), 9600), 1) << "round " << round;
    ASSERT_EQ(QSClose(port), 1);
    if (round == 2) {
      // An updater killed while it holds the port never gets to close it.
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        QuilSerial other;
        _exit(QSOpen(other, path_.c_str(), 9600) == 1 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The pty lives on (the test holds its other end): nothing of the exclusive mode may stay.
    int fd = open(path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    int exclusive = -1;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    close(fd);
    EXPECT_EQ(exclusive, 0);
  }
}

TEST_F(PortClaimTest, WithoutALockFolderThePortStillOpensAndOthersLocksStillCount) {
  QSSetPortLockDir(dir.File("no-such-folder"));
  ASSERT_EQ(QSOpen(port, path_.c_str(), 9600), 1);
  EXPECT_NE(
      ReadWholeFile(dir.File("serial.errors.txt")).find("QSOpen could not take the lock file "),
      std::string::npos);
  QSClose(port);

  // A folder we may read but not write (as root every folder is writable: then we take the
  // lock and meet the other's anyway).
  QSSetPortLockDir(locks());
  WriteLock(PidText(1));
  chmod(locks().c_str(), 0555);
  EXPECT_EQ(QSOpen(port, path_.c_str(), 9600), kQSErrInUse);
  chmod(locks().c_str(), 0755);
}

TEST_F(PortClaimTest, EveryNameOfANodeMeetsTheSameLock) {
  const std::string link = dir.File("by-id");
  fs::create_symlink(path_, link);
  EXPECT_EQ(QSPortLockPath(link), LockFile());
  ASSERT_EQ(QSOpen(port, link.c_str(), 9600), 1);
  EXPECT_EQ(ReadWholeFile(LockFile()), PidText(getpid()));
}

}  // namespace
