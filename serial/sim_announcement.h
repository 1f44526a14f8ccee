#pragma once
// Whether the simulator behind a port-list announcement (a link in the announcement folder) still
// runs: it holds a lock on ".NAME.lock" beside the link "NAME" for as long as it lives.

#include <string>

bool QSAnnouncementLives(const std::string& linkPath);
