#pragma once
// The newer-version check without its dialogs: fetch this build's version-finder file and
// compare the version it names with this build's.

#include <QString>
#include <cstdint>

#include "web/deployment.h"
#include "web/version_texts.h"

class QNetworkAccessManager;

// No request at all when path is empty or thisVersion is 0 (outcome kVersionNoCheck).
// A failed request gives kVersionConnectError with its message, a reply too large to be a
// version-finder file kVersionReplyTooLarge, an unreadable file kVersionParseError; otherwise
// the comparison's outcome with the file's contents. The request is given up after timeoutMs
// without a byte or deadlineMs in all. Waits in a local event loop; requires a QCoreApplication.
VersionCheckResult RunVersionCheck(QNetworkAccessManager& http, uint32_t thisVersion,
                                   const QString& path, int timeoutMs,
                                   int deadlineMs = kRequestDeadlineMs);
