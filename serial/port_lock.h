#pragma once
// The UUCP lock files that serial programs share (/var/lock/LCK..ttyUSB0 holding the owner's PID
// in ASCII): honoured before a port is opened, taken while it is open, removed when stale.

#include <cstdint>
#include <string>

// Result of QSTakePortLock.
enum class PortLockResult {
  Taken,        // lockPath names our lock file
  HeldByOther,  // a live process holds the lock: the port is in use
  NotTaken,     // the lock folder is not writable for us; nobody else holds a lock
};

// The lock file's path for a device node (links resolved, so that every name of a node meets
// the same lock): <dir>/LCK..ttyUSB0, <dir>/LCK..pts_4.
std::string QSPortLockPath(const std::string& devicePath);

// Takes the lock for devicePath, removing a stale one first. err holds the errno when NotTaken.
PortLockResult QSTakePortLock(const std::string& devicePath, std::string& lockPath, int& err);

// Removes our lock file (only while it still names this process) and clears lockPath.
void QSReleasePortLock(std::string& lockPath);

// True when a live process other than this one holds the lock of devicePath.
bool QSPortLockedByOther(const std::string& devicePath);

// The PID the lock file of devicePath names; 0 when there is none or it names none.
int QSPortLockPid(const std::string& devicePath);

// The lock folder: /var/lock unless set (tests use a folder of their own); "" restores it.
void QSSetPortLockDir(const std::string& dir);
