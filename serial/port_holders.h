#pragma once
// Other processes that have a device node open, found through /proc/<pid>/fd. Only processes
// whose descriptors we may read are seen (our own user's, or all of them for root).

#include <sys/types.h>

#include <string>
#include <vector>

// For each path: the PID of a process other than this one that has that device node open, or 0.
std::vector<pid_t> QSOtherHolders(const std::vector<std::string>& devicePaths);

inline pid_t QSHeldByOtherProcess(const std::string& devicePath) {
  return QSOtherHolders({devicePath}).front();
}

// The program name of a process ("minicom"), for the log; "" when it cannot be read.
std::string QSProcessName(pid_t pid);
