#include "update/update_sequence.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "update/kept_settings_file.h"
#include "update/service_record.h"
#include "update/update_sequence_settings.h"
#include "update/update_texts.h"
#include "bsl/image_layout.h"
#include "serial/timing.h"

namespace {

constexpr uint8_t kConnectBaudIndex = 2;  // 9600 baud
constexpr uint32_t kConnectTries = 3;
constexpr int kReconnectAttempts = 3;
constexpr uint32_t kReconnectPauseMs = 1500;  // times the failed attempt's index
constexpr uint32_t kBootRetries = 3;
constexpr int kBatteryMinimum = 10;  // per cent

void Tell(UpdaterState& s, const std::string& text, const std::string& title,
          MessageKind kind = MessageKind::Error) {
  s.ui->Tell(text, title, kind);
}

void Tell(UpdaterState& s, const UpdateText& t, MessageKind kind = MessageKind::Error) {
  Tell(s, t.text, t.title, kind);
}

bool Ask(UpdaterState& s, const UpdateText& t) { return s.ui->AskOkCancel(t.text, t.title); }

void Status(UpdaterState& s, const std::string& text) { s.ui->SetStatus(text); }

// Once the device has begun to change, its settings may live only in their file: a failure
// from then on names it, so the user knows where they are.
std::string WaitingFileNote(const UpdaterState& s) {
  return s.deviceChanging && s.settingsFileInUse ? SettingsKeptText(s.settingsFileName) : "";
}

// Tells an operation's failure in the bootloader phase; a cancel by the user adds how to resume.
int32_t OperationFailed(UpdaterState& s, int32_t r, const char* title) {
  std::string text = OperationFailureText(s, r);
  if (r == kBSLCancelled && !(s.keepGoing && s.ui->KeepGoing())) text += ResumeAdviceText(s);
  Tell(s, text + WaitingFileNote(s), title);
  return r;
}

// A unit that doesn't answer may be one whose update was cut: until it says who it is, any
// waiting file of its type may hold its only settings.
std::string WaitingFilesOfType(const UpdaterState& s, DeviceType type) {
  std::vector<std::string> paths;
  for (const PendingSettingsFile& f : FindPendingSettingsFiles(s.dataFolder, s.deviceName, type)) {
    paths.push_back(f.path);
  }
  return WaitingFilesOfTypeText(s, paths);
}

}  // namespace

bool UpdateProgressTick(UpdaterState& s, char kind) {
  if (kind == 'W') {
    s.progressValue += s.progressStep;
    SetProgressBar(s, static_cast<int>(static_cast<double>(s.progressValue) + 0.5));
  } else if (kind == 'X') {
    SetProgressBar(s, s.progressPosition + s.progressMode);
  }
  s.ui->ProcessMessages();
  return s.keepGoing && s.ui->KeepGoing();
}

bool CheckFirmwareWindow(UpdaterState& s, const DeviceInfo& info) {
  if (!info.hasVersionWindow) return true;
  UpdateText t;
  if (info.version > info.maxVersion) {
    t = VersionWindowText(s, info.version, info.maxVersion, true);
  } else if (info.version >= info.minVersion) {
    return true;
  } else {
    t = VersionWindowText(s, info.version, info.minVersion, false);
  }
  return Ask(s, t);
}

void ShowCalibrationNotice(UpdaterState& s, int type) {
  UpdateText t = CalibrationNoticeText(type);
  if (!t.title.empty()) Tell(s, t, MessageKind::Warning);
}

int32_t UpdateInstrument(UpdaterState& s) {
  Quil_protocol& qp = *s.protocol;
  QuilBSLHost& host = *s.host;
  const char* port = s.commPortName.c_str();

  // Connect.
  int32_t r = QPConnect(qp, port, kConnectBaudIndex, kConnectTries, &s.targetInfo);
  const bool loaderListening = r == kBSLAlreadyActive || r == kBSLWaiting;
  if (r < 0 && !loaderListening) {
    UpdateText t = ConnectFailureText(s, r);
    Tell(s, t.text + WaitingFilesOfType(s, host.imageType), t.title);
    return -20;
  }
  if (!loaderListening) s.versionBefore = s.targetInfo.version;
  // A bootloader already listening (an interrupted update): straight to programming.
  StepProgressBar(s);
  if (loaderListening) {
    FillDeviceInfo(host.imageType, 999, 0, &s.targetInfo);
    r = FindSettingsForLoader(s);
    if (r < 0) return r;
    s.deviceChanging = true;
  } else {
    // The right device.
    if (s.targetInfo.type != host.imageType && !Ask(s, WrongDeviceText(s))) return -121;
    // Firmware new enough.
    if (!s.targetInfo.updatable) {
      Tell(s, FirmwareTooOldText(s));
      return -120;
    }
    // Inside the version window.
    if (!CheckFirmwareWindow(s, s.targetInfo)) return -120;
    // Battery: only a reading below the minimum stops; a failed reading does not.
    if (s.targetInfo.checkBattery) {
      Status(s, kStatusBattery);
      int32_t percent = -1;
      if (QPCheckBattery(qp, &percent) > 0 && percent < kBatteryMinimum) {
        Tell(s, BatteryTooLowText());
        return -130;
      }
    }
    StepProgressBar(s);
    // Save the settings.
    if (s.targetInfo.hasSettings) {
      Status(s, SavingSettingsStatus(s));
      r = SaveSettingsStep(s);
      if (r < 0) return r;
    }
  }

  NoteUnitIdentity(s);
  // A device forced past "Wrong Device" may not hold this image: stop before anything is
  // erased rather than leave it without firmware.
  if (!loaderListening && !ImageFitsLayout(host.imageText, s.targetInfo)) {
    Tell(s, ImageLayoutText(s));
    return kBSLImageOutsideLayout;
  }
  // Hand the port over to the bootloader, unless a cancel came first: the device is still
  // untouched then.
  QPLogout(qp, false);
  if (!(s.keepGoing && s.ui->KeepGoing())) {
    Tell(s, CancelledBeforeLoaderText(s));
    return kBSLCancelled;
  }
  // From here on the device changes: the unit's settings go to their file first.
  r = WriteSettingsFile(s);
  if (r < 0) return r;
  s.deviceChanging = true;
  SetProgressBar(s, 6);
  Status(s, kStatusStartingLoader);
  host.progress = [&s](uint32_t, uint32_t, int, char kind) { return UpdateProgressTick(s, kind); };
  s.ui->BootloaderPhase(true);
  r = BSLConnect(host, port, s.targetInfo.bootBaud, true, kBootRetries);
  if (r < 0) {
    if (r == kBSLNoBootloader) UnwriteSettingsFile(s);
    UpdateText failure = LoaderFailureText(s, r);
    failure.text += WaitingFileNote(s);
    Tell(s, failure);
    return r == kBSLNoBootloader ? kBSLNoBootloader : kBSLDeviceError;
  }
  // Erase the INFO memory.
  StepProgressBar(s);
  Status(s, kStatusErasing);
  const DeviceInfo& t = s.targetInfo;
  r = BSLEraseINFO(host, t.infoStart, t.infoSegments, t.infoSegmentSize, t.wideAddresses);
  if (r < 0) return OperationFailed(s, r, "INFO Memory Erase Error");
  // Erase the flash.
  r = BSLEraseFlash(host, t.flashStart, t.flashEnd, t.wideAddresses);
  if (r < 0) return OperationFailed(s, r, "Firmware Erase Error");
  // Upload.
  s.progressValue = 21.0f;
  SetProgressBar(s, 21);
  Status(s, kStatusUploading);
  r = BSLSendFirmware(host, t.wideAddresses);
  if (r < 0) return OperationFailed(s, r, "Firmware Upload Error");
  // The vectors, and the device restarts.
  MarkSettingsFileFlashed(s);
  Status(s, RestartingStatus(s));
  r = BSLSendVectors(host);
  if (r < 0) return OperationFailed(s, r, "Firmware Upload Error");
  // Leave the bootloader and give the device its restart time.
  BSLDisconnect(host);
  s.ui->BootloaderPhase(false);
  PumpedSleep(s.targetInfo.restartMs);
  SetProgressBar(s, 92);
  s.ui->ProcessMessages();

  // Reconnect: 0, 1500 and 3000 ms after the first, second and third failure.
  for (int i = 0; i < kReconnectAttempts; ++i) {
    r = QPConnect(qp, port, kConnectBaudIndex, kConnectTries, &s.targetInfo);
    if (r > 0) break;
    PumpedSleep(static_cast<uint32_t>(i) * kReconnectPauseMs);
  }
  if (r < 0) return OperationFailed(s, r, "Connection Error");

  // The device checks its new code.
  StepProgressBar(s);
  Status(s, kStatusChecking);
  r = QPCheckFirmware(qp, s.targetInfo.postInit);
  if (r < 0) {
    UpdateText failure = CorruptFirmwareText(s);
    failure.text += WaitingFileNote(s);
    Tell(s, failure);
    return r;
  }
  // Restore the settings.
  StepProgressBar(s);
  Status(s, kStatusRestoring);
  RestoreSettings(s);
  // The clock.
  if (s.targetInfo.hasClock) QPSetTime(qp);
  StepProgressBar(s);
  // Erase old data.
  if (s.targetInfo.eraseOldData && !s.dontEraseData) {
    Status(s, kStatusErasingData);
    r = QPEraseData(qp);
    if (r < 0) {
      Tell(s, EraseDataFailureText(s, r));
      return r;
    }
  }
  // A calibration notice when the converter values are missing or the placeholder.
  std::string_view adc = TextOf(qp.instrumentSettings.adc);
  if (adc.empty() || adc.find("50.98") != std::string_view::npos) {
    s.targetInfo.calibrationNotice = true;
  }
  // Log out, letting the device run.
  QPLogout(qp, true);
  return 1;
}

UpdateOutcome RunUpdate(UpdaterState& s) {
  UpdateUI& ui = *s.ui;
  s.updateRunning = true;
  s.keepGoing = true;
  SetProgressBar(s, 0);
  ui.SetInstruction(DoNotDisconnectInstruction(s.deviceName));
  s.settingsFileName = SettingsFileNameFor(s);
  QPForgetSettings(*s.protocol);
  s.targetInfo = DeviceInfo{};
  s.settingsNotRetrieved = false;
  s.keptSettingsFile.clear();
  s.settingsFileInUse = false;
  s.settingsRestored = false;
  s.versionBefore = 0;
  s.unitSerialNumber.clear();
  s.saveTo.clear();
  s.supersededFiles.clear();
  s.declinedFiles.clear();
  s.settingsFileTaken.clear();
  s.ownSettingsBackup.clear();
  s.settingsFileOutside = false;
  s.deviceChanging = false;
  ui.SetStatus(ConnectingStatus(s));

  UpdateOutcome out;
  const uint32_t start = MillisecondClock();
  out.result = UpdateInstrument(s);
  if (out.result < 0) {
    ui.HideStatus();
    SetProgressBar(s, 0);
    BSLDisconnect(*s.host);
    ui.BootloaderPhase(false);
    QPLogout(*s.protocol, false);
    ui.SetInstruction(ConnectInstruction(s.deviceName));
    // The unit's settings wait in their file: the outcome names it, as the message did.
    if (!WaitingFileNote(s).empty()) out.settingsFileUsed = s.settingsFileName;
  } else {
    out.seconds = (MillisecondClock() - start) / 1000;
    if (s.targetInfo.calibrationNotice) ShowCalibrationNotice(s, s.targetInfo.type);
    if (!s.settingsFileTaken.empty() && s.settingsRestored) {
      Tell(s, SettingsFileTakenText(s, s.settingsFileTaken), MessageKind::Information);
    }
    SetProgressBar(s, 100);
    ui.SetStatus(SuccessStatus(out.seconds));
    ui.Beep();
    ui.ProcessMessages();
    LogMessage(s.log.get(), 1, "QuilBSL Host", "Finished updating device in %d seconds",
               static_cast<int>(out.seconds));
    // The file goes only once its settings are back on their unit; a kept file stays where
    // the message said, and a file the user named outside the data folder is theirs.
    if (s.settingsFileInUse && s.settingsRestored && s.keptSettingsFile.empty()) {
      if (!s.settingsFileOutside) std::remove(s.settingsFileName.c_str());
      for (const std::string& path : s.supersededFiles) std::remove(path.c_str());
      if (!s.ownSettingsBackup.empty()) std::remove(s.ownSettingsBackup.c_str());
    }
    ui.SetInstruction(MayDisconnectInstruction(s.deviceName));
    if (s.targetInfo.hasSettings) out.settingsRestored = s.settingsRestored;
    out.settingsFileUsed = s.settingsFileTaken;
  }
  s.claims.ReleaseAll();
  RecordUpdateAttempt(s, out.result, (MillisecondClock() - start) / 1000);
  s.newSerialNumber.clear();
  s.updateRunning = false;
  return out;
}
