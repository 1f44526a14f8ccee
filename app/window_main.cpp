/*
 * Builds the main window, loads the stored choices and the port list when it is first shown, and
 * writes the choices back when it closes. Start disables the controls and arms a single-shot
 * timer, whose slot runs RunUpdate to the end and then restores the controls. While RunUpdate
 * runs, the sequence calls back through the UpdateUI overrides for status, progress, questions and
 * event pumping, and reads KeepGoing, which closing clears. Messages go through an optional hook
 * before a real box is shown, and the quit guard keeps the window open while s.updateRunning is
 * set.
 */
#include "app/window_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>

#include "update/update_sequence.h"
#include "update/update_texts.h"
#include "app/window_choices.h"
#include "app/window_icon.h"
#include "app/window_message_box.h"
#include "app/window_settings_choice.h"
#include "app/window_texts.h"
#include "ui_window_main.h"
#include "web/frm_web.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Custom and any unlisted kind get no icon.
QMessageBox::Icon IconFor(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Information:
      return QMessageBox::Information;
    case MessageKind::Confirmation:
      return QMessageBox::Question;
    case MessageKind::Custom:
      break;
  }
  return QMessageBox::NoIcon;
}

// The separators of a menu get the form's component names, in order.
void NameSeparators(QMenu* menu, const char* name) {
  // Only the first separator still unnamed gets the name, so the calls for "N1" and "N2" each name
  // one separator.
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() && action->objectName().isEmpty()) {
      action->setObjectName(name);
      return;
    }
  }
}

}  // namespace

TfrmMain::TfrmMain(WindowOptions options, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), options_(std::move(options)) {
  ui->setupUi(this);
  // A single-line border with the system menu and the close box alone.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  ui->Image1->setPixmap(WindowIconPixmap(48));
  setWindowIcon(QIcon(WindowIconPixmap(64)));
  NameSeparators(ui->File1, "N1");
  NameSeparators(ui->Help1, "N2");
  // The dump has no menu entry; its action belongs to the window so that its shortcut answers.
  addAction(ui->DumpFirmwareImage1);

  // Both timers fire once, 100 ms after start, so their work runs from the event loop after the
  // triggering handler has returned.
  timerStart = new QTimer(this);
  timerStart->setObjectName("timerStart");
  timerStart->setSingleShot(true);
  timerStart->setInterval(100);
  timerConstructorErrors = new QTimer(this);
  timerConstructorErrors->setObjectName("timerConstructorErrors");
  timerConstructorErrors->setSingleShot(true);
  timerConstructorErrors->setInterval(100);

  OpenDialog1 = new QFileDialog(this, "Please select a firmware file");
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilters({"Firmware File (*.txt)", "Any File (*)"});
  OpenDialog1->setDefaultSuffix("txt");
  SaveDialog1 = new QFileDialog(this, "Save Firmware Image");
  SaveDialog1->setObjectName("SaveDialog1");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setDefaultSuffix("txt");

  // The update state points back at this window for as long as it lives; the destructor clears the
  // pointer.
  s.ui = this;
  // With no web form yet, the two web commands start disabled.
  SetWebForm(nullptr);
  ConnectHandlers();
}

TfrmMain::~TfrmMain() {
  s.ui = nullptr;
}

void TfrmMain::SetWebForm(TfrmWeb* web) {
  web_ = web;
  ui->SendFeedbacktoQuillon1->setEnabled(web_ != nullptr && !s.updateRunning);
  ui->CheckforUpdates1->setEnabled(web_ != nullptr && !s.updateRunning);
}

void TfrmMain::ConnectHandlers() {
  connect(ui->btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
  connect(timerStart, &QTimer::timeout, this, &TfrmMain::timerStartTimer);
  connect(timerConstructorErrors, &QTimer::timeout, this, &TfrmMain::timerConstructorErrorsTimer);
  connect(ui->cbCommPort, &CommPortBox::aboutToDropDown, this, &TfrmMain::cbCommPortDropDown);
  connect(ui->cbCommPort, &QComboBox::activated, this, &TfrmMain::cbCommPortChange);
  connect(ui->newSNstr, &QLineEdit::textChanged, this,
          [this](const QString& text) { s.newSerialNumber = text.toStdString(); });

  connect(ui->OpenFirmwareFile1, &QAction::triggered, this, &TfrmMain::OpenFirmwareFile1Click);
  connect(ui->UpdateFirmware1, &QAction::triggered, this, &TfrmMain::UpdateFirmware1Click);
  connect(ui->DumpFirmwareImage1, &QAction::triggered, this, &TfrmMain::DumpFirmwareImage1Click);
  connect(ui->Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);
  connect(ui->ForceFindAllCommPorts1, &QAction::triggered, this,
          &TfrmMain::ForceFindAllCommPorts1Click);
  connect(ui->DontEraseData1, &QAction::triggered, this, &TfrmMain::DontEraseData1Click);
  connect(ui->PromptforSerialNumber1, &QAction::triggered, this,
          &TfrmMain::PromptforSerialNumber1Click);
  connect(ui->Help2, &QAction::triggered, this, &TfrmMain::Help2Click);
  connect(ui->About1, &QAction::triggered, this, &TfrmMain::About1Click);
  connect(ui->SendFeedbacktoQuillon1, &QAction::triggered, this,
          &TfrmMain::SendFeedbacktoQuillon1Click);
  connect(ui->CheckforUpdates1, &QAction::triggered, this, &TfrmMain::CheckforUpdates1Click);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  // Start is the default button and Close the cancel button, as in a dialog. These keys come
  // here only when the focused control left them: an open port list takes its own, and the
  // serial-number edit keeps them, so that typing a number never starts or ends anything.
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // The keypad modifier alone is allowed, so keypad Enter counts as Enter. Any other modifier, or
  // any other key, goes to the base class.
  if ((!enter && key != Qt::Key_Escape) || (event->modifiers() & ~Qt::KeypadModifier) != 0) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  event->accept();
  if (focusWidget() == ui->newSNstr) return;
  if (enter) {
    // Whichever of Start and Close is the default button and enabled is clicked; timerStartTimer
    // moves the default to Close after an update.
    for (QPushButton* button : {ui->btnStart, ui->btnClose}) {
      if (button->isDefault() && button->isEnabled()) button->animateClick();
    }
  } else if (ui->btnClose->isEnabled()) {
    ui->btnClose->animateClick();
  }
}

// ---- Start-up and closing ----

void TfrmMain::showEvent(QShowEvent* event) {
  // The choices are read, the window sized and centred only on the first show the program asked
  // for. FormClose relies on shownOnce_ to know that something was read.
  if (!shownOnce_ && !event->spontaneous()) {
    shownOnce_ = true;
    FormShow();
    FitToLongestTexts();
    if (const QScreen* screen = this->screen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  QMainWindow::showEvent(event);
}

void TfrmMain::FormShow() {
  // The version-finder path of the build's device type.
  if (web_ != nullptr) web_->SetVersionFinderPath(kBuildDeviceType);
  // Names.
  s.deviceName = DeviceTypeName(kBuildDeviceType);
  s.caption = s.deviceName + " Firmware Updater";
  setWindowTitle(Q(s.caption));
  QCoreApplication::setApplicationName(Q(s.deviceName + " Updater"));
  ui->About1->setText(Q(AboutTitle(s.deviceName)));
  // The commands shown at start.
  ui->OpenFirmwareFile1->setEnabled(true);
  ui->PromptforSerialNumber1->setVisible(true);
  ui->DontEraseData1->setVisible(true);
  // The stored choices.
  {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    const StoredChoices stored = ReadStoredChoices(settings);
    findAllComms = stored.findAllComms;
    ui->ForceFindAllCommPorts1->setChecked(findAllComms);
    // The verbose log is switched on at every start, whatever was stored.
    s.verboseLog = true;
    ui->VerboseErrorFile1->setChecked(true);
    storedPortExists = stored.commPortExists;
    s.commPortName = stored.commPortExists ? stored.commPort : std::string();
  }
  // The data folder, the log and the device objects with the image's values.
  UpdaterStartup(s, QFile::encodeName(WindowDataFolder()).toStdString());
  // The port list.
  enumPort.log = s.log.get();
  // UpdaterStartup runs first so that s.log exists when the enumeration's port borrows it.
  EnumeratePorts();
  int32_t chosen = 0;
  // The stored port is chosen when it is still listed; otherwise index 0 is used. For example, a
  // stored "COM3" found third in the list gives 2.
  if (storedPortExists) {
    for (int32_t i = 0; i < portCount; ++i) {
      if (portList[i].portName == s.commPortName) {
        chosen = i;
        break;
      }
    }
  }
  selectedPort = chosen;
  if (portCount > 0) {
    ui->cbCommPort->setCurrentIndex(chosen);
    ChoosePort(chosen);
  } else {
    // With no ports, the placeholder entry stands in the list and Start stays disabled.
    ui->cbCommPort->addItem("No Comm Ports Found");
    s.commPortName.clear();
    s.portDisplayText.clear();
    ui->btnStart->setEnabled(false);
  }
  // Labels.
  ShowDeviceLabels(s.deviceName);
  ui->userText2->setText(Q(s.host->modelText));
  // The automatic version check, 500 ms from now.
  if (web_ != nullptr) {
    TellWebBuildIdentity();
    web_->ArmVersionCheck();
  }
  // A broken embedded image is reported, and the program ends.
  if (s.host->constructStatus < 0) timerConstructorErrors->start();
}

void TfrmMain::FormClose() {
  if (!shownOnce_) return;  // nothing was read, so nothing is written back
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  WriteStoredChoices(settings, findAllComms, s.verboseLog, s.commPortName);
}

void TfrmMain::ShowDeviceLabels(const std::string& name) {
  ui->userText1->setText(Q("This utility updates " + name + " firmware to"));
  ui->commLabel->setText(Q("Connect to " + name + " with Comm Port"));
  ui->lblConnect->setText(Q(ConnectInstruction(name)));
}

void TfrmMain::TellWebBuildIdentity() {
  if (web_ != nullptr)
    web_->SetBuildIdentity(s.firmwareVersion, Q(s.deviceName + " Firmware Updater"));
}

void TfrmMain::timerConstructorErrorsTimer() {
  timerConstructorErrors->stop();
  ReportConstructionError(s);
  close();
}

// ---- The quit guard ----

bool TfrmMain::QuitGuardHolds() {
  if (!s.updateRunning) return false;
  QApplication::beep();
  const QString text = Q(QuitGuardText(s));
  if (messageHook_) {
    const auto answer = messageHook_({text, kQuitGuardTitle, MessageKind::Warning, false});
    // A hook answer other than NoButton decides alone: only Ok keeps the window open.
    if (answer != QMessageBox::NoButton) return answer == QMessageBox::Ok;
  }
  // One guard box at a time: it deletes itself on close, and the QPointer then reads null, so a
  // new one is made next time.
  if (quitGuardBox_ == nullptr) {
    quitGuardBox_ = new FittedMessageBox(QMessageBox::Warning, kQuitGuardTitle, text,
                                         QMessageBox::Ok, this);
    quitGuardBox_->setObjectName("quitGuardBox");
    quitGuardBox_->setAttribute(Qt::WA_DeleteOnClose);
    quitGuardBox_->setDefaultButton(QMessageBox::Ok);
    quitGuardBox_->open();
  } else {
    quitGuardBox_->raise();
    quitGuardBox_->activateWindow();
  }
  return true;
}

void TfrmMain::Exit1Click() {
  if (QuitGuardHolds()) return;
  s.keepGoing = false;
  // quitChecked_ tells closeEvent that the guard has already been asked, and it is cleared again
  // once close returns.
  quitChecked_ = true;
  close();
  quitChecked_ = false;
}

void TfrmMain::btnCloseClick() {
  close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The close box, Alt+F4 and the window manager's Close come here.
  if (!quitChecked_ && QuitGuardHolds()) {
    event->ignore();
    return;
  }
  s.keepGoing = false;
  // Stopping timerStart keeps an armed start from running after the window closes.
  timerStart->stop();
  FormClose();
  // The program ends with this window, whatever other window is open.
  if (web_ != nullptr) web_->close();
  for (QMessageBox* box : {helpBox_.data(), aboutBox_.data(), quitGuardBox_.data()}) {
    if (box != nullptr) box->close();
  }
  event->accept();
}

// ---- Messages ----

void TfrmMain::ErrorOK(const QString& text, const QString& title, MessageKind kind) {
  QApplication::beep();
  // The real box is shown when there is no hook or the hook answers NoButton. Either way the text
  // is logged.
  if (!messageHook_ || messageHook_({text, title, kind, false}) == QMessageBox::NoButton) {
    FittedMessageBox box(IconFor(kind), title, text, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  }
  LogToldUser(s.log.get(), text.toStdString());
}

QMessageBox::StandardButton TfrmMain::AppMessageBox(const QString& text, const QString& title,
                                                    bool okCancel) {
  QApplication::beep();
  if (messageHook_) {
    const auto answer = messageHook_({text, title, MessageKind::Warning, okCancel});
    if (answer != QMessageBox::NoButton) return answer;
  }
  FittedMessageBox box(QMessageBox::Warning, title, text,
                  okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
  box.setDefaultButton(QMessageBox::Ok);
  // exec returns the pressed button, so Cancel comes back as QMessageBox::Cancel.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TfrmMain::ShowAside(QPointer<QMessageBox>& box, const QString& text, const QString& title,
                         MessageKind kind) {
  QApplication::beep();
  LogToldUser(s.log.get(), text.toStdString());
  // Logged before the hook, so a hooked box is logged too.
  if (messageHook_ && messageHook_({text, title, kind, false}) != QMessageBox::NoButton) return;
  if (box == nullptr) {
    box = new FittedMessageBox(IconFor(kind), title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setDefaultButton(QMessageBox::Ok);
  } else {
    box->setText(text);
  }
  box->show();
  box->raise();
  box->activateWindow();
}

QString TfrmMain::RunFileDialog(QFileDialog& dialog) {
  if (fileDialogHook_) return fileDialogHook_(dialog);
  if (dialog.exec() != QDialog::Accepted) return QString();
  // An empty string stands for Cancel or for no file selected.
  return dialog.selectedFiles().value(0);
}

// ---- An update ----

void TfrmMain::btnStartClick() {
  SetUpdateControls(true);
  timerStart->start();
}

void TfrmMain::UpdateFirmware1Click() {
  btnStartClick();
}

void TfrmMain::SetUpdateControls(bool running) {
  for (QWidget* control : {static_cast<QWidget*>(ui->btnStart), static_cast<QWidget*>(ui->btnClose),
                           static_cast<QWidget*>(ui->cbCommPort)}) {
    control->setEnabled(!running);
  }
  // Nothing reachable may replace the image under the transfer or hold the sequence in a
  // dialog; Help and About are shown without holding it, so they stay.
  for (QAction* action : {ui->UpdateFirmware1, ui->OpenFirmwareFile1, ui->DumpFirmwareImage1}) {
    action->setEnabled(!running);
  }
  // The web commands need both a web form and no update running.
  ui->SendFeedbacktoQuillon1->setEnabled(!running && web_ != nullptr);
  ui->CheckforUpdates1->setEnabled(!running && web_ != nullptr);
  if (web_ != nullptr) web_->SetUpdateRunning(running);
}

void TfrmMain::timerStartTimer() {
  timerStart->stop();
  ui->cbCommPort->setEnabled(false);
  // updateRunning arms the quit guard and keepGoing lets the sequence go on, both before
  // RunUpdate, which returns only when the update has ended.
  s.updateRunning = true;
  s.keepGoing = true;
  ui->statusBar->setValue(0);
  // Busy over the window's controls only: the boxes that ask something keep the arrow.
  ui->clientArea->setCursor(Qt::WaitCursor);
  s.newSerialNumber = ui->newSNstr->text().toStdString();

  const UpdateOutcome out = RunUpdate(s);

  // After an update Enter presses Close, and the serial-number prompt is reset and hidden.
  ui->btnStart->setDefault(false);
  ui->btnClose->setDefault(true);
  ui->PromptforSerialNumber1->setChecked(false);
  ui->newSNstr->hide();
  ui->newSN->hide();
  ui->newSNstr->clear();
  SetUpdateControls(false);
  ui->clientArea->unsetCursor();
  s.updateRunning = false;
  // The guard's warning is moot now.
  if (quitGuardBox_ != nullptr) quitGuardBox_->close();
  emit UpdateFinished(out.result);
}

// ---- The sequence's user interface ----

void TfrmMain::SetStatus(const std::string& text) {
  ui->statusText->setText(Q(text));
  ui->statusText->show();
  // The repaint and the event pump show the text even while the sequence keeps the event loop
  // busy.
  ui->statusText->repaint();
  ProcessMessages();
}

void TfrmMain::HideStatus() {
  ui->statusText->hide();
}

void TfrmMain::SetInstruction(const std::string& text) {
  ui->lblConnect->setText(Q(text));
}

void TfrmMain::SetProgress(int position) {
  ui->statusBar->setValue(position);
}

void TfrmMain::StepProgress() {
  // Adds 2 and stops at 100, so 99 becomes 100.
  ui->statusBar->setValue(std::min(ui->statusBar->value() + 2, 100));
}

void TfrmMain::Tell(const std::string& text, const std::string& title, MessageKind kind) {
  // The title is kept so that a command can see which message the last call produced, as
  // OpenFirmwareFile1Click does with "File Name Error".
  lastToldTitle_ = title;
  ErrorOK(Q(text), Q(title), kind);
}

bool TfrmMain::AskOkCancel(const std::string& text, const std::string& title) {
  // Any answer but Cancel counts as OK, including any answer a hook gives.
  return AppMessageBox(Q(text), Q(title), true) != QMessageBox::Cancel;
}

void TfrmMain::ProcessMessages() {
  repaint();
  // Handlers can run from here during an update; SetUpdateControls has already disabled what must
  // not be reached.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int TfrmMain::ChooseSettingsFile(const std::vector<std::string>& paths, const std::string& why) {
  return AskWhichSettingsFile(this, paths, why);
}

bool TfrmMain::KeepGoing() {
  // Cleared by closeEvent and Exit1Click, so a close during an update tells the sequence to stop.
  return s.keepGoing;
}

void TfrmMain::Beep() {
  QApplication::beep();
}

void TfrmMain::BootloaderPhase(bool running) {
  emit BootloaderPhaseChanged(running);
}
