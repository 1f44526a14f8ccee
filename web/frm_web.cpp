/*
 * Sets up the web form and runs the newer-version check. The constructor builds the UI, the
 * network manager and a 500 ms single-shot timer. ArmVersionCheck starts that timer, and its
 * handler either runs a silent check at once or, while an update runs, sets checkPending_ so that
 * SetUpdateRunning starts the check when the update ends. CheckForNewerVersion blocks in
 * RunVersionCheck with requestRunning_ set, then shows the dialog that VersionCheckDialog picks
 * and may hand the offered address to the browser. Message boxes and the browser go through
 * replaceable hooks.
 */
#include "web/frm_web.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include "ui_frm_web.h"
#include "web/deployment.h"
#include "web/http_exchange.h"
#include "web/version_check.h"
#include "web/version_finder_paths.h"
#include "web/version_texts.h"

namespace {

// Maps a DialogKind to a message-box icon; an unknown kind shows as a warning.
QMessageBox::Icon IconFor(int kind) {
  switch (kind) {
    case kDialogWarning:
      return QMessageBox::Warning;
    case kDialogError:
      return QMessageBox::Critical;
    case kDialogInformation:
      return QMessageBox::Information;
    case kDialogConfirmation:
      return QMessageBox::Question;
    default:
      return QMessageBox::Warning;
  }
}

}  // namespace

TfrmWeb::TfrmWeb(QWidget* mainWindow)
    : QDialog(mainWindow),
      ui(std::make_unique<Ui::TfrmWeb>()),
      requestTimeoutMs_(kRequestTimeoutMs),
      requestDeadlineMs_(kRequestDeadlineMs) {
  ui->setupUi(this);
  // Only the title, the system menu and the close button are kept in the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->edEmailTo->setToolTip(QString("Enter your representative's email address here (%1)")
                                .arg(QString::fromUtf8(kExampleEmail)));

  HTTP = new QNetworkAccessManager(this);
  ConfigureHttpClient(*HTTP);

  tWebCheck = new QTimer(this);
  tWebCheck->setObjectName("tWebCheck");
  // Single-shot, so each ArmVersionCheck yields at most one automatic check.
  tWebCheck->setSingleShot(true);
  tWebCheck->setInterval(500);
  connect(tWebCheck, &QTimer::timeout, this, &TfrmWeb::tWebCheckTimer);

  connect(ui->btnSend, &QPushButton::clicked, this, &TfrmWeb::btnSendClick);
  connect(ui->btnSendFile, &QPushButton::clicked, this, &TfrmWeb::btnSendFileClick);
  connect(ui->cbFeedbackType, &QComboBox::currentIndexChanged, this,
          &TfrmWeb::cbFeedbackTypeChange);
  connect(ui->reDescription, &QPlainTextEdit::textChanged, this, &TfrmWeb::LimitDescription);
}

TfrmWeb::~TfrmWeb() = default;

void TfrmWeb::SetVersionFinderPath(int deviceType) {
  versionFinderPath_ = QString::fromUtf8(::VersionFinderPath(deviceType));
}

void TfrmWeb::SetBuildIdentity(uint32_t version, const QString& productText) {
  buildVersion_ = version;
  productText_ = productText;
}

bool TfrmWeb::ShowMessageDialog(const QString& text, const QString& caption, bool yesNo, int kind) {
  // With a hook set, no box is shown and the hook's answer stands in for the user's.
  if (dialogHook_) return dialogHook_(text, caption, yesNo, kind);
  // The box is centred on the main window when one was given, else on the form.
  QWidget* centre = parentWidget() != nullptr ? parentWidget() : this;
  QMessageBox box(IconFor(kind), caption, text,
                  yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, centre);
  box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
  QApplication::beep();
  // An OK box never returns Yes, so it always gives false.
  return box.exec() == QMessageBox::Yes;
}

bool TfrmWeb::OpenInBrowser(const QString& address) {
  // StrictMode makes a malformed address invalid instead of repairing it, so it fails the check
  // below.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // The address comes from the network: hand nothing but a web address to the desktop.
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
    return false;
  return urlOpener_ ? urlOpener_(url) : QDesktopServices::openUrl(url);
}

int32_t TfrmWeb::CheckForNewerVersion(uint32_t thisVersion, const QString& path, bool silent,
                                      const QString& productText) {
  // Example: a build version of 0, an empty path or a request already running returns 0 without
  // touching the network.
  if (path.isEmpty() || thisVersion == 0 || requestRunning_) return 0;
  requestRunning_ = true;
  const VersionCheckResult result = RunVersionCheck(*HTTP, thisVersion, path, requestTimeoutMs_, requestDeadlineMs_);
  requestRunning_ = false;

  const std::string product = productText.toStdString();
  if (const auto dialog = VersionCheckDialog(result, product, silent)) {
    const bool yes =
        ShowMessageDialog(QString::fromStdString(dialog->text),
                          QString::fromStdString(dialog->caption), dialog->yesNo, dialog->kind);
    // Only a newer version whose offer the user accepted leads to the browser; an address the
    // browser refuses, or one that is not a web address, gets its own error dialog.
    if (result.outcome == kVersionNewer && yes &&
        !OpenInBrowser(QString::fromStdString(result.reply.webAddress))) {
      const DialogText failure = BrowserLaunchErrorDialog(product, result.reply.webAddress);
      ShowMessageDialog(QString::fromStdString(failure.text),
                        QString::fromStdString(failure.caption), failure.yesNo, failure.kind);
    }
  }
  // Outcomes ranking above kVersionNoCheck report the version the service gave, even when it is
  // not newer.
  return result.outcome > kVersionNoCheck ? static_cast<int32_t>(result.reply.version) : 0;
}

void TfrmWeb::StartVersionCheck(bool fromMenu) {
  CheckForNewerVersion(buildVersion_, versionFinderPath_, !fromMenu, productText_);
}

void TfrmWeb::ArmVersionCheck() {
  tWebCheck->start();
}

void TfrmWeb::tWebCheckTimer() {
  tWebCheck->stop();
  // An update in progress postpones the check instead of dropping it.
  if (updateRunning_) {
    checkPending_ = true;
    return;
  }
  StartVersionCheck(false);
}

void TfrmWeb::SetUpdateRunning(bool running) {
  updateRunning_ = running;
  // Send stays disabled while either an update or a submission runs.
  ui->btnSend->setEnabled(!updateRunning_ && !submitting_);
  if (!running && checkPending_) {
    checkPending_ = false;
    // Run from the event loop, not inside the update's own handler.
    QTimer::singleShot(0, this, [this] { StartVersionCheck(false); });
  }
}

void TfrmWeb::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, so only the program's own show refills the form.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmWeb::done(int result) {
  // Every way of closing the dialog passes here, so a running upload is aborted before the dialog
  // closes.
  FormClose();
  QDialog::done(result);
}
