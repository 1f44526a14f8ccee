/*
 * Sets up the service client and its requests, then waits for one reply in a nested QEventLoop
 * while two single-shot timers watch it. The idle timer restarts on every upload or download
 * progress signal, while the deadline timer runs once from the start. Either timer firing, or a
 * body growing past maxBody, aborts the reply and sets a flag that later chooses the error
 * message. AwaitReply accepts any reply, reads its status and body, and schedules it for deletion.
 */
#include "web/http_exchange.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

void ConfigureHttpClient(QNetworkAccessManager& http) {
  http.setProxy(QNetworkProxy::NoProxy);
  // The jar is parented to the manager, so it is deleted with it, and cookies carry across every
  // request made through this manager.
  http.setCookieJar(new QNetworkCookieJar(&http));
  http.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkRequest ServiceRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "text/html, */*");
  // The service's scripts have always seen this agent; keep it.
  request.setHeader(QNetworkRequest::UserAgentHeader, "Mozilla/3.0 (compatible; Indy Library)");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

namespace {

// Shows milliseconds as seconds with at most three significant digits: 1500 gives 1.5, 30000 gives
// 30, and 12345 gives 12.3.
QString Seconds(int ms) { return QString::number(ms / 1000.0, 'g', 3); }

}  // namespace

HttpOutcome AwaitReply(QNetworkReply* reply, int idleTimeoutMs, int deadlineMs, qint64 maxBody,
                       const UploadProgress& uploadProgress) {
  HttpOutcome outcome;
  if (reply == nullptr) {
    outcome.error = "No request was made.";
    return outcome;
  }
  bool timedOut = false;
  bool pastDeadline = false;
  bool tooLarge = false;
  QEventLoop loop;
  QTimer idle;
  idle.setSingleShot(true);
  idle.setInterval(idleTimeoutMs);
  // A server that sends a byte now and then keeps the idle timer from firing; this one is
  // never restarted.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setInterval(deadlineMs);

  // The reply is the context of the connection, so the lambda is dropped if the reply is
  // destroyed; it captures locals by reference, which stay alive because the loop runs inside this
  // call.
  QObject::connect(&idle, &QTimer::timeout, reply, [&] {
    timedOut = true;
    reply->abort();
  });
  QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
    pastDeadline = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
    idle.start();
    // The tooLarge guard stops a later progress signal from aborting a second time.
    if (received > maxBody && !tooLarge) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
    idle.start();
    if (uploadProgress && total > 0) uploadProgress(sent, total);
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

  // A reply that has already finished will not emit finished again, so the loop runs only when the
  // reply is still open.
  if (!reply->isFinished()) {
    idle.start();
    deadline.start();
    loop.exec();
  }
  idle.stop();
  deadline.stop();

  outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The flags are checked before reply->error() because an abort leaves Qt's cancellation error,
  // which would hide the real cause.
  if (timedOut) {
    outcome.error =
        QString("The service did not answer within %1 seconds.").arg(Seconds(idleTimeoutMs));
  } else if (pastDeadline) {
    outcome.error =
        QString("The service did not finish its reply within %1 seconds.").arg(Seconds(deadlineMs));
  } else if (tooLarge) {
    outcome.tooLarge = true;
    outcome.error = QString("The service's reply is larger than %1 bytes.").arg(maxBody);
  } else if (reply->error() != QNetworkReply::NoError) {
    outcome.error = reply->errorString();
  } else if (outcome.status < 200 || outcome.status > 299) {
    outcome.error =
        QString("The service answered with HTTP status %1 %2.")
            .arg(outcome.status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  } else {
    outcome.body = reply->readAll();
    // The size is checked again here because a reply that finished before the loop ran never
    // delivered progress signals to the size check.
    outcome.ok = outcome.body.size() <= maxBody;
    if (!outcome.ok) {
      outcome.tooLarge = true;
      outcome.body.clear();
      outcome.error = QString("The service's reply is larger than %1 bytes.").arg(maxBody);
    }
  }
  reply->deleteLater();
  return outcome;
}
