#pragma once
// Serves a device model on a pseudo-terminal: notices the host opening and closing the port,
// follows the host's baud rate, applies the line faults and, with --realtime, the wire time.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/announcement_life.h"
#include "sim/protocol_watch.h"
#include "sim/sim_link.h"

class PtyServer {
 public:
  PtyServer(SimOptions options, std::unique_ptr<DeviceModel> model);
  virtual ~PtyServer();  // stops and removes the announcement

  // Opens the pty and announces it. False (with error()) when that fails.
  bool Open();
  // Serves until Stop() (from another thread or a signal handler).
  void Run();
  // Open() then Run() on a thread of its own (tests).
  bool Start();
  void Stop();
  // Cuts the device's power (tests): it takes effect before the device hears another byte.
  void CutPower();
  // Runs fn on the model between the server's own turns (tests: read or change the unit,
  // cycle its power), so that it never races the device's thread.
  void WithModel(const std::function<void(DeviceModel&, SimLink&)>& fn);
  // The device hangs (tests): it hears nothing and says nothing until released.
  void SetHung(bool hung);
  // The port is gone, as with an unplugged adapter: serving stops, the pty closes under the
  // host, and the model comes back to be served on another pty. Until this object goes, the
  // pty's name stays taken, so that a host reopening it never reaches another process's pty.
  std::unique_ptr<DeviceModel> Unplug();

  // Where the host broke the protocol, so far (any thread).
  std::vector<ProtocolViolation> Violations() const;
  // Called on the server's thread for each violation as it happens; set before Start().
  void ReportViolations(ProtocolWatch::Reporter reporter);

  const std::string& slavePath() const { return slavePath_; }    // /dev/pts/N
  const std::string& announcePath() const { return announcePath_; }  // symlink, or ""
  const std::string& error() const { return error_; }

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::string slavePath_, announcePath_, error_;
  AnnouncementLife life_;  // says the announcement's simulator still runs
  std::thread thread_;
};
