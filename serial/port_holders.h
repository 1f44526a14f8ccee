#pragma once
// Other processes that have a device node open, found through /proc/<pid>/fd. Only processes
// whose descriptors we may read are seen (our own user's, or all of them for root).

#include <string>
#include <vector>

// For each path: true when a process other than this one has that device node open.
std::vector<bool> QSOtherHolders(const std::vector<std::string>& devicePaths);

inline bool QSHeldByOtherProcess(const std::string& devicePath) {
  return QSOtherHolders({devicePath}).front();
}
