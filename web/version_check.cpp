/*
 * Runs the version check as one GET to the service and maps every way it can end to a
 * VersionOutcome in the result, so callers only need to turn result.outcome into text.
 */
#include "web/version_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "web/http_exchange.h"
#include "web/service_address.h"

namespace {
// A version-finder file is a line; anything near this size is not one.
constexpr qint64 kMaxVersionReplyBytes = kMaxVersionReplySize;
}  // namespace

VersionCheckResult RunVersionCheck(QNetworkAccessManager& http, uint32_t thisVersion,
                                   const QString& path, int timeoutMs, int deadlineMs) {
  VersionCheckResult result;
  // Returns the default result, kVersionNoCheck, without touching the network.
  if (path.isEmpty() || thisVersion == 0) return result;

  QString addressError;
  const QUrl url = ServiceUrl(path, &addressError);
  if (!url.isValid()) {
    result.outcome = kVersionConnectError;
    result.errorText = addressError.toStdString();
    return result;
  }
  const HttpOutcome reply =
      AwaitReply(http.get(ServiceRequest(url)), timeoutMs, deadlineMs, kMaxVersionReplyBytes);
  if (!reply.ok) {
    // Only an oversized reply gets its own code; a timeout, a non-2xx status or a transport error
    // all become kVersionConnectError with the text from AwaitReply.
    result.outcome = reply.tooLarge ? kVersionReplyTooLarge : kVersionConnectError;
    result.errorText = reply.error.toStdString();
    return result;
  }
  if (ParseVersionReply(std::string_view(reply.body.constData(), reply.body.size()),
                        &result.reply) < 0) {
    result.outcome = kVersionParseError;
    return result;
  }
  result.outcome = CompareVersions(result.reply.version, thisVersion);
  return result;
}
