/*
 * Decides on POSIX whether a port may be claimed: first the UUCP lock file is taken, then other
 * processes holding the device node open are looked for. When a holder is found, the lock just
 * taken is released, so a refused port leaves no lock behind. The list check asks the same two
 * questions without taking any lock.
 */
#include <cerrno>

#include "serial/port_claim.h"
#include "serial/port_holders.h"
#include "serial/port_lock.h"

int QSClaimPort(const std::string& devicePath, std::string& lockPath, QuilLog* log,
                const char* source) {
  int err = 0;
  switch (QSTakePortLock(devicePath, lockPath, err)) {
    case PortLockResult::HeldByOther: {
      // Who it is helps the user more than the bare "in use".
      int pid = QSPortLockPid(devicePath);
      LogMessage(log, 1, source, "QSOpen found the port locked by process %d (%s) in %s", pid,
                 QSProcessName(pid).c_str(), QSPortLockPath(devicePath).c_str());
      return EBUSY;
    }
    case PortLockResult::NotTaken:
      LogMessage(log, 30, source, "QSOpen could not take the lock file %s (error %d)",
                 QSPortLockPath(devicePath).c_str(), err);
      break;
    case PortLockResult::Taken:
      break;
  }
  // After NotTaken, lockPath is empty, and QSReleasePortLock returns at once on an empty path.
  if (pid_t holder = QSHeldByOtherProcess(devicePath); holder != 0) {
    LogMessage(log, 1, source, "QSOpen found the port open in process %d (%s)",
               static_cast<int>(holder), QSProcessName(holder).c_str());
    QSReleasePortLock(lockPath);
    return EBUSY;
  }
  return 0;
}

void QSReleaseClaim(std::string& lockPath) {
  QSReleasePortLock(lockPath);
}

std::vector<bool> QSClaimedByOthers(const std::vector<std::string>& devicePaths) {
  std::vector<pid_t> holders = QSOtherHolders(devicePaths);
  std::vector<bool> busy(devicePaths.size(), false);
  // holders has one entry per path, so the indexes line up.
  for (size_t i = 0; i < devicePaths.size(); ++i)
    busy[i] = holders[i] != 0 || QSPortLockedByOther(devicePaths[i]);
  return busy;
}
