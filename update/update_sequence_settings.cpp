#include "update/update_sequence_settings.h"

#include <ctime>
#include <string>
#include <vector>

#include "update/kept_settings_file.h"
#include "update/update_texts.h"

namespace {

constexpr const char* kLogSource = "QuilBSL Host";

void Tell(UpdaterState& s, const UpdateText& t) { s.ui->Tell(t.text, t.title, MessageKind::Error); }

// The settings come from the file at path, not from this run: it is read at the restore.
int32_t UsePendingFile(UpdaterState& s, const std::string& path) {
  QPForgetSettings(*s.protocol);
  s.settingsNotRetrieved = false;
  s.settingsFileName = path;
  s.settingsFileInUse = true;
  ClaimSettingsFile(path);
  LogMessage(s.log.get(), 1, kLogSource, "Restoring the settings of an interrupted update from %s",
             path.c_str());
  return 0;
}

// The device can't say who it is: the one waiting file, or the user's choice among several.
int32_t UseOnePendingFile(UpdaterState& s, const std::vector<PendingSettingsFile>& pending) {
  if (pending.size() == 1) return UsePendingFile(s, pending.front().path);
  std::vector<std::string> paths;
  for (const PendingSettingsFile& p : pending) paths.push_back(p.path);
  const int chosen = s.ui->ChooseSettingsFile(paths);
  if (chosen >= 0 && static_cast<size_t>(chosen) < paths.size()) {
    return UsePendingFile(s, paths[static_cast<size_t>(chosen)]);
  }
  Tell(s, SeveralSettingsFilesText(s, paths));
  return kUpdateChooseSettingsFile;
}

// The file the user named must hold settings of this device type: the check comes before
// anything on the device changes.
int32_t UseNamedFile(UpdaterState& s, DeviceType type) {
  if (!ReadPendingSettingsFile(s.restoreFrom, type)) {
    Tell(s, NotASettingsFileText(s, s.restoreFrom));
    return -30;
  }
  return UsePendingFile(s, s.restoreFrom);
}

}  // namespace

int32_t SaveSettingsStep(UpdaterState& s) {
  Quil_protocol& qp = *s.protocol;
  if (!s.restoreFrom.empty()) return UseNamedFile(s, qp.deviceType);

  int32_t r = QPCollectInfo(qp);
  const bool collected = r >= 0 || r == -35;
  const std::string sn = collected ? QPHeldSerialNumber(qp) : "";
  const std::vector<PendingSettingsFile> pending =
      FindPendingSettingsFiles(s.dataFolder, s.deviceName, qp.deviceType);
  if (!sn.empty()) {
    // An interrupted update of this unit left its settings: they go back, nothing replaces them.
    for (const PendingSettingsFile& p : pending) {
      if (p.serialNumber == sn) return UsePendingFile(s, p.path);
    }
  } else if (!pending.empty()) {
    return UseOnePendingFile(s, pending);
  }

  if (!collected) {
    if (!s.ui->AskOkCancel(SettingsRetrieveText(s).text, SettingsRetrieveText(s).title)) return -40;
    s.settingsNotRetrieved = true;
    return 0;
  }
  if (r == -35) {
    const std::vector<std::string> unread = QPUnreadSettings(qp);
    if (!unread.empty()) {
      const UpdateText q = SettingsNotReadText(s, unread);
      if (!s.ui->AskOkCancel(q.text, q.title)) return -40;
    }
  }
  s.settingsFileName = UnitSettingsFileName(s.dataFolder, s.deviceName, sn);
  if (!ClaimSettingsFile(s.settingsFileName)) {
    Tell(s, SharedSettingsFileText(s, s.settingsFileName));
    return kUpdateSettingsFileShared;
  }
  r = QPWriteInfo(qp, s.settingsFileName.c_str());
  if (r < 0) {
    // Without the file the settings would live only in this process: stop before the device
    // changes.
    Tell(s, SettingsFileErrorText(s, s.settingsFileName, r));
    return r;
  }
  s.settingsFileInUse = true;
  return 0;
}

int32_t FindSettingsForLoader(UpdaterState& s) {
  if (!s.restoreFrom.empty()) return UseNamedFile(s, s.host->imageType);
  const std::vector<PendingSettingsFile> pending =
      FindPendingSettingsFiles(s.dataFolder, s.deviceName, s.host->imageType);
  if (pending.empty()) return 0;  // the restore will say that there is no file
  return UseOnePendingFile(s, pending);
}

void RestoreSettings(UpdaterState& s) {
  Quil_protocol& qp = *s.protocol;
  const bool newSn = s.replaceSerialNumber && !s.newSerialNumber.empty();
  if (s.settingsNotRetrieved && newSn) {
    // Nothing was saved: the new serial number alone goes to the device.
    s.settingsNotRetrieved = false;
    qp.settingsHeld = true;
    qp.heldType = qp.deviceType;
    qp.instrumentSettings = InstrumentSettings{};
    qp.instrumentSettings.mask = kInstSn;
    qp.loggerSettings.validMask = 0x2;
  }
  if (!s.targetInfo.hasSettings || s.settingsNotRetrieved) return;

  int32_t r = QPRestoreInfo(qp, s.settingsFileName.c_str(),
                            newSn ? s.newSerialNumber.c_str() : nullptr);
  if (r >= 0) {
    s.settingsRestored = true;
    return;
  }

  // The file may be the only copy of the settings now: keep it where the next save can't
  // overwrite it, and say where.
  std::string keptText;
  if (s.settingsFileInUse) {
    std::string kept = KeepSettingsFile(s.settingsFileName, s.dataFolder, s.deviceName,
                                        std::time(nullptr));
    if (!kept.empty()) {
      s.keptSettingsFile = kept;
      keptText = SettingsKeptText(kept);
    }
  }
  const UpdaterState& c = s;
  const char* title = "Settings Error";
  auto tell = [&](const std::string& text) { s.ui->Tell(text, title, MessageKind::Error); };
  if (r == -102) {
    tell(RestoreFileMissingText(c));
    tell(RestoreFailedText(c, r) + keptText);
  } else if (r == -105 || r == -106) {
    tell(RestoreFileUnreadableText(c, r) + keptText);
  } else if (r == -35) {
    tell(RestorePartialText(c) + keptText);
  } else {
    tell(RestoreFailedText(c, r) + keptText);
  }
}
