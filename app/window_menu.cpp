// The menu commands: firmware files, the options, help and about, and the two web commands.

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "update/firmware_commands.h"
#include "app/window_main.h"
#include "app/window_texts.h"
#include "ui_window_main.h"
#include "web/deployment.h"
#include "web/frm_web.h"

#ifndef QUILBSL_VERSION
#define QUILBSL_VERSION "Unknown"
#endif

void TfrmMain::OpenFirmwareFile1Click() {
  OpenDialog1->setDirectory(QDir::currentPath());
  const QString path = RunFileDialog(*OpenDialog1);
  if (path.isEmpty()) return;

  lastToldTitle_.clear();
  if (OpenFirmwareFile(s, QFile::encodeName(path).toStdString()) < 0) return;  // told; nothing changed
  // A file whose name names no device was loaded as the build's type, with a warning; the
  // labels then keep what they said.
  if (lastToldTitle_ != "File Name Error") {
    ui->userText2->setText(QString::fromStdString(s.host->modelText));
    ShowDeviceLabels(s.deviceName);
  }
  TellWebBuildIdentity();
  // The last update's outcome belongs to the image before: the window starts afresh.
  ui->statusText->hide();
  ui->statusText->clear();
  SetProgressBar(s, 0);
  ui->btnClose->setDefault(false);
  ui->btnStart->setDefault(true);
  ui->btnStart->setEnabled(true);
  ui->UpdateFirmware1->setEnabled(true);
  FitToLongestTexts();  // the new image's model text may be longer
}

void TfrmMain::DumpFirmwareImage1Click() {
  const QString path = RunFileDialog(*SaveDialog1);
  if (path.isEmpty()) return;
  DumpFirmwareImage(s, QFile::encodeName(path).toStdString());
}

void TfrmMain::ForceFindAllCommPorts1Click() {
  findAllComms = ui->ForceFindAllCommPorts1->isChecked();
}

void TfrmMain::DontEraseData1Click() {
  s.dontEraseData = ui->DontEraseData1->isChecked();
}

void TfrmMain::PromptforSerialNumber1Click() {
  s.replaceSerialNumber = ui->PromptforSerialNumber1->isChecked();
  ui->newSN->setVisible(s.replaceSerialNumber);
  ui->newSNstr->setVisible(s.replaceSerialNumber);
  if (s.replaceSerialNumber) ui->newSNstr->setFocus();
}

// Help and About may be read while an update runs: they are shown beside the window.
void TfrmMain::Help2Click() {
  ShowAside(helpBox_,
            QString::fromStdString(
                HelpText(s.caption, s.deviceName, DeviceTypeWarnsDataLoss(kBuildDeviceType))),
            "Help", MessageKind::Custom);
}

void TfrmMain::About1Click() {
  ShowAside(aboutBox_, QString::fromStdString(AboutText(s.caption, QUILBSL_VERSION)),
            QString::fromStdString(AboutTitle(s.deviceName)), MessageKind::Information);
}

void TfrmMain::SendFeedbacktoQuillon1Click() {
  if (web_ == nullptr) return;
  WEB_FORM_INFO_TYPE info;
  info.programName = QString::fromStdString(s.caption);
  info.programVersion = ui->userText2->text();
  info.defaultEmailTo = QString::fromUtf8(kSupportEmail);
  info.attachment1 = QString::fromStdString(s.logFileName);
  info.browseFolder = QCoreApplication::applicationDirPath();
  web_->SetFormInfo(info);
  web_->LaunchFeedback(s.log.get(), QString::fromStdString(s.caption));
}

void TfrmMain::CheckforUpdates1Click() {
  if (web_ == nullptr) return;
  TellWebBuildIdentity();
  web_->StartVersionCheck(true);
}
