#pragma once
// Proof that the simulator behind a port-list announcement still runs: beside the link "NAME"
// lies ".NAME.lock", holding the simulator's PID and locked (flock) for as long as it lives. A
// killed simulator leaves both behind, but nobody holds the lock any more, so the port list
// leaves the link out even when its pty number has since gone to another program.

#include <string>

class AnnouncementLife {
 public:
  AnnouncementLife() = default;
  ~AnnouncementLife();  // removes the lock file while it is still ours
  AnnouncementLife(const AnnouncementLife&) = delete;
  AnnouncementLife& operator=(const AnnouncementLife&) = delete;

  // Takes the lock file for the link at linkPath (replacing a leftover). False with error.
  bool Hold(const std::string& linkPath, std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
};
