#include <cerrno>

#include "serial/port_claim.h"
#include "serial/port_holders.h"
#include "serial/port_lock.h"

int QSClaimPort(const std::string& devicePath, std::string& lockPath, QuilLog* log,
                const char* source) {
  int err = 0;
  switch (QSTakePortLock(devicePath, lockPath, err)) {
    case PortLockResult::HeldByOther:
      return EBUSY;
    case PortLockResult::NotTaken:
      LogMessage(log, 40, source, "QSOpen could not take the lock file %s (error %d)",
                 QSPortLockPath(devicePath).c_str(), err);
      break;
    case PortLockResult::Taken:
      break;
  }
  if (QSHeldByOtherProcess(devicePath)) {
    QSReleasePortLock(lockPath);
    return EBUSY;
  }
  return 0;
}

void QSReleaseClaim(std::string& lockPath) {
  QSReleasePortLock(lockPath);
}

std::vector<bool> QSClaimedByOthers(const std::vector<std::string>& devicePaths) {
  std::vector<bool> busy = QSOtherHolders(devicePaths);
  for (size_t i = 0; i < devicePaths.size(); ++i)
    if (!busy[i] && QSPortLockedByOther(devicePaths[i])) busy[i] = true;
  return busy;
}
