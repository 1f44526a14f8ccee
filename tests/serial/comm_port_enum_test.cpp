/*
 * Runs CommPortEnum against a fake sysfs tree and device folder built in a temporary directory,
 * and against simulator announcements. SysfsFixture creates class/tty entries whose device links
 * point into UART or USB device folders, writes empty files as device nodes, and points port lock
 * files into its own folder. Enumerate then passes the fixture's paths through
 * CommPortEnumOptions. The tests check display text and order, the capacity limit, argument
 * errors, and busy marking by flock or by an open port. They also check force-all listing,
 * simulators announced in the default folder with and without XDG_RUNTIME_DIR, and a stale link
 * left by a killed simulator.
 */
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "serial/comm_port_enum.h"
#include "serial/port_lock.h"
#include "sim/pty_server.h"
#include "tests/support/sim_fixture.h"
#include "sim/model_factory.h"

// posix_spawn needs the environment passed explicitly, so the simulator inherits the test's
// environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// A fixture sysfs tree with device nodes beside it, built per test.
class SysfsFixture {
 public:
  // The tty class, dev and announce folders must exist before ports are added.
  SysfsFixture() {
    fs::create_directories(sys() + "/class/tty");
    fs::create_directories(dev());
    fs::create_directories(announce());
    // Lock files of the fixture's nodes stay in the fixture.
    QSSetPortLockDir(dir_.path());
  }
  // The lock-folder setting is cleared here, before dir_, a member, is destroyed after this body
  // runs.
  ~SysfsFixture() { QSSetPortLockDir(""); }
  std::string sys() const { return dir_.path() + "/sys"; }
  std::string dev() const { return dir_.path() + "/dev"; }
  std::string announce() const { return dir_.path() + "/announce"; }

  // A UART port; type 0 makes it a phantom.
  void AddSerial(const std::string& name, int uartType) {
    // UART devices sit under the platform serial8250 folder. The type file goes into the class/tty
    // entry, not into the device folder.
    std::string device = sys() + "/devices/platform/serial8250/" + name;
    fs::create_directories(device);
    AddTty(name, device);
    Write(sys() + "/class/tty/" + name + "/type", std::to_string(uartType));
  }
  // A USB adapter with the given attributes.
  void AddUsb(const std::string& name, const std::string& product, const std::string& idProduct,
              const std::string& serial) {
    // The vendor, product and serial attributes sit on the USB device folder. The tty sits one
    // interface folder below it, and the vendor is always 0403.
    std::string usb = sys() + "/devices/pci0000:00/usb1/1-" + name;
    std::string iface = usb + "/1-1:1.0/" + name;
    fs::create_directories(iface);
    Write(usb + "/idVendor", "0403");
    Write(usb + "/idProduct", idProduct);
    // An empty product or serial leaves the attribute out entirely. That is why ttyUSB2 falls back
    // to "USB Serial Port".
    if (!product.empty()) Write(usb + "/product", product);
    if (!serial.empty()) Write(usb + "/serial", serial);
    AddTty(name, iface);
  }
  // A virtual terminal: no device behind it.
  void AddVirtual(const std::string& name) { fs::create_directories(sys() + "/class/tty/" + name); }
  std::string Node(const std::string& name) const { return dev() + "/" + name; }

  // count goes in as the capacity and comes back as the number of entries filled, and the list is
  // trimmed to it. A fresh QuilSerial is used on every call.
  std::vector<CommPortEntry> Enumerate(bool forceAll, int32_t capacity = 16) {
    std::vector<CommPortEntry> list(static_cast<size_t>(capacity));
    int32_t count = capacity;
    CommPortEnumOptions o{sys(), dev(), announce()};
    QuilSerial port;
    EXPECT_GE(CommPortEnum(&port, list.data(), &count, forceAll, o), 0);
    list.resize(static_cast<size_t>(count));
    return list;
  }

 private:
  // The node is a regular file holding "\n". That is enough for open and flock in the busy test.
  void AddTty(const std::string& name, const std::string& device) {
    fs::create_directories(sys() + "/class/tty/" + name);
    fs::create_directory_symlink(device, sys() + "/class/tty/" + name + "/device");
    Write(Node(name), "");
  }
  // A newline follows every text written, so attributes read back as, for example, "4\n".
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
  }
  TempDir dir_;
};

std::vector<std::string> Texts(const std::vector<CommPortEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.displayText);
  return out;
}

// The expected order is ttyUSB by number (10 after 4), then ttyACM, then ttyS. The phantoms of
// type 0 and the virtual tty1 are dropped. ttyUSB4's text does not come from its product
// attribute.
TEST(CommPortEnumTest, NamesOrdersAndSkipsPorts) {
  SysfsFixture f;
  f.AddSerial("ttyS0", 4);
  f.AddSerial("ttyS1", 0);  // phantom
  f.AddSerial("ttyS3", 0);  // phantom
  f.AddVirtual("tty1");
  f.AddUsb("ttyUSB10", "FT232R USB UART", "6001", "A1B2");
  f.AddUsb("ttyUSB2", "", "6001", "");
  f.AddUsb("ttyUSB0", "Quillon USB Serial", "6b2e", "QUILLON_QCX[QCX-1234]");
  f.AddUsb("ttyUSB1", "Quillon USB Serial", "6b2e", "QUILLON_QCX");
  f.AddUsb("ttyUSB3", "Quillon USB Serial", "6b2e", "AB12");
  f.AddUsb("ttyUSB4", "Digi PKG-U Modem", "6001", "");
  f.AddUsb("ttyACM0", "Pico", "000a", "");
  std::vector<std::string> expected = {
      "ttyUSB0 Quillon QCX [QCX-1234]",
      "ttyUSB1 Quillon QCX",
      "ttyUSB2 USB Serial Port",
      "ttyUSB3 Quillon USB Serial",
      "ttyUSB4 Quillon USB Qr7",
      "ttyUSB10 FT232R USB UART",
      "ttyACM0 Pico",
      "ttyS0 Communications Port",
  };
  EXPECT_EQ(Texts(f.Enumerate(false)), expected);
}

// Twenty adapters with a capacity of 16 keep the first 16 in order, ttyUSB0 through ttyUSB15, and
// a capacity of 3 keeps 3.
TEST(CommPortEnumTest, CapacityLimitsTheList) {
  SysfsFixture f;
  for (int i = 0; i < 20; ++i) f.AddUsb("ttyUSB" + std::to_string(i), "Adapter", "6001", "");
  auto list = f.Enumerate(false);
  ASSERT_EQ(list.size(), 16u);
  EXPECT_EQ(list.front().portName, "ttyUSB0");
  EXPECT_EQ(list.back().portName, "ttyUSB15");
  EXPECT_EQ(f.Enumerate(false, 3).size(), 3u);
}

// A null list or count pointer gives -10. When both are present but the count is 0, the result is
// -11.
TEST(CommPortEnumTest, ArgumentErrors) {
  CommPortEntry list[2];
  int32_t count = 0;
  EXPECT_EQ(CommPortEnum(nullptr, list, &count, false), -11);
  EXPECT_EQ(CommPortEnum(nullptr, nullptr, &count, false), -10);
  EXPECT_EQ(CommPortEnum(nullptr, list, nullptr, false), -10);
}

// An exclusive flock held on ttyUSB1's node during enumeration adds "(busy)" to that port alone.
TEST(CommPortEnumTest, HeldPortIsMarkedBusy) {
  SysfsFixture f;
  f.AddUsb("ttyUSB0", "Adapter", "6001", "");
  f.AddUsb("ttyUSB1", "Adapter", "6001", "");
  int holder = open(f.Node("ttyUSB1").c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  auto list = f.Enumerate(false);
  close(holder);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"ttyUSB0 Adapter", "ttyUSB1 Adapter (busy)"}));
}

// Without force-all, only the sysfs-listed port appears. With force-all, the bare nodes follow,
// ttyACM before ttyS.
TEST(CommPortEnumTest, ForceAllAddsNodesSysfsDidNotList) {
  SysfsFixture f;
  f.AddUsb("ttyUSB3", "Adapter", "6001", "");
  std::ofstream(f.Node("ttyS1")) << "";
  std::ofstream(f.Node("ttyACM2")) << "";
  EXPECT_EQ(f.Enumerate(false).size(), 1u);
  EXPECT_EQ(Texts(f.Enumerate(true)),
            (std::vector<std::string>{"ttyUSB3 Adapter", "ttyACM2 Communications Port",
                                      "ttyS1 Communications Port"}));
}

// The simulator comes after the hardware port. Its portName is the announcement link, while its
// display text uses the pty name.
TEST(CommPortEnumTest, AnnouncedSimulatorFollowsHardwareAndShowsBusy) {
  SysfsFixture f;
  f.AddUsb("ttyUSB0", "Adapter", "6001", "");
  SimOptions o = MakeTestOptions("MTQ", "3.50");
  o.announce = true;
  o.announceDir = f.announce();
  auto sim = StartSim(o);
  ASSERT_TRUE(sim);
  // A dangling announcement of a simulator that died is skipped.
  fs::create_symlink("/dev/pts/999999", f.announce() + "/Simulated Kt30");

  auto list = f.Enumerate(false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].portName, f.announce() + "/Simulated Vapora MTQ");
  // substr(5) drops "/dev/", turning "/dev/pts/N" into "pts/N".
  std::string pts = sim->slavePath().substr(5);
  EXPECT_EQ(list[1].displayText, pts + " Simulated Vapora MTQ");

  // Opening the port through the link is enough to mark it busy on the next enumeration.
  QuilSerial holder;
  ASSERT_EQ(QSOpen(holder, list[1].portName.c_str(), 9600), 1);
  list = f.Enumerate(false);
  EXPECT_EQ(list[1].displayText, pts + " Simulated Vapora MTQ (busy)");
}

// Without options, the simulator and the list meet in the same folder, with or without a
// runtime folder of the session (without one, /tmp must not be shared between users).
TEST(CommPortEnumTest, SimulatorAndListMeetInTheDefaultFolder) {
  // The value is copied into keep because a later setenv may overwrite the string getenv returned.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  TempDir runtime;
  for (bool withRuntime : {true, false}) {
    if (withRuntime) {
      setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    SimOptions o = MakeTestOptions("KT30", "2.02");
    o.announce = true;
    // The process id in the name keeps runs by different processes from announcing under the same
    // name in the shared default folder.
    o.friendlyName = "Simulated Kt30 " + std::to_string(getpid());
    auto sim = StartSim(o);
    ASSERT_TRUE(sim);
    EXPECT_EQ(fs::path(sim->announcePath()).parent_path().string(), SimAnnounceDir());
    if (!withRuntime) {
      // Without a runtime folder, the default is a per-user folder under /tmp keyed by uid.
      EXPECT_EQ(SimAnnounceDir(), "/tmp/quilbsl-" + std::to_string(getuid()) + "/ports");
    }
    std::vector<CommPortEntry> list(16);
    int32_t count = 16;
    // The return value is ignored; the test only checks whether the announcement path is listed.
    CommPortEnum(nullptr, list.data(), &count, false);
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) listed |= list[i].portName == sim->announcePath();
    EXPECT_TRUE(listed) << "with runtime folder: " << withRuntime;
  }
  if (saved) {
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

// A simulator killed without cleaning up leaves its link behind; once its pty number serves
// another program, the link must not be offered as the simulator's port.
TEST(CommPortEnumTest, KilledSimulatorIsNotListed) {
  SysfsFixture f;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {std::string(QUILBSL_BIN_DIR) + "/quilbsl-sim", "--type", "KT30",
                                   "--version", "2.02", "--announce-dir", f.announce()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t sim = -1;
  const int spawned = posix_spawn(&sim, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << argv[0];
  // The write end is closed here, so a read returns 0 and ends the loop if the simulator exits
  // before announcing.
  close(out[1]);
  // Its second line says the announcement is in place.
  std::string said;
  char c;
  // Reads one byte at a time until "announced as" has appeared and the line has ended.
  while (said.find("announced as") == std::string::npos || said.back() != '\n') {
    if (read(out[0], &c, 1) != 1) break;
    said += c;
  }
  close(out[0]);
  const std::string link = f.announce() + "/Simulated Kt30";
  auto names = [&] {
    std::vector<std::string> n;
    for (const CommPortEntry& e : f.Enumerate(false)) n.push_back(e.portName);
    return n;
  };
  EXPECT_EQ(names(), std::vector<std::string>{link}) << said;

  // SIGKILL gives the simulator no chance to remove its link. waitpid reaps the process before the
  // link is checked.
  kill(sim, SIGKILL);
  waitpid(sim, nullptr, 0);
  ASSERT_TRUE(fs::is_symlink(link));
  // Its pty number now serves another program.
  int master = -1, slave = -1;
  char other[128] = {};
  // A new pty is opened and the link is pointed at it, so the link names a live pty that is not
  // the simulator's, and it must not be listed.
  ASSERT_EQ(openpty(&master, &slave, other, nullptr, nullptr), 0);
  fs::remove(link);
  fs::create_symlink(other, link);
  EXPECT_TRUE(names().empty());

  // A simulator started again under the name takes the announcement over.
  SimOptions o = MakeTestOptions("KT30", "2.02");
  o.announce = true;
  o.announceDir = f.announce();
  auto again = StartSim(o);
  ASSERT_TRUE(again);
  EXPECT_EQ(names(), std::vector<std::string>{link});
  close(slave);
  close(master);
}

}  // namespace
