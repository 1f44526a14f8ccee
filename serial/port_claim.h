#pragma once
// Whether a port is free for us beyond what the open itself tells: another process that has the
// node open (a terminal program, a modem manager) or a live UUCP lock makes it in use.

#include <string>
#include <vector>

#include "serial/quil_log.h"

// 0 when the port is ours, EBUSY when another process holds it or its lock. Takes the lock
// file (lockPath) when the lock folder lets us; without one the open goes on (logged).
int QSClaimPort(const std::string& devicePath, std::string& lockPath, QuilLog* log,
                const char* source);

// Gives up the lock file taken by QSClaimPort.
void QSReleaseClaim(std::string& lockPath);

// For the port list: for each path, whether another process holds the node or its lock.
std::vector<bool> QSClaimedByOthers(const std::vector<std::string>& devicePaths);
