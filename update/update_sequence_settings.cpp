// Which settings file exists when, and which unit gets it. In the order an update meets them:
//
// - A file that can't be read, or is cut or damaged, may be a unit's only copy: it stops the
//   update before the device changes, named with the reason, and stays.
// - Every file an update uses is claimed first: a lock that other updaters (threads of this
//   process or other processes) respect and that dies with the process. Claiming is checking.
// - A unit that says who it is gets only a file with its serial number. Its complete read is
//   saved afresh: its own waiting file is superseded when it holds the same values, and the
//   user chooses when it holds others. With an incomplete read, or one that holds a part of
//   the file and nothing else (a restore cut short), its own file is used, as for an
//   interrupted update.
// - A unit that can't say who it is gets a waiting file only when it shows that its update was
//   interrupted: found in its bootloader, or already running the image being loaded without
//   its settings (a value missing or empty; a unit updated before holds them all). One file
//   is used and named; several files, or other devices in the same run, need the user's
//   choice. So does, for a unit on the new firmware, a file whose update stopped before its
//   firmware could start, or one found while the record shows a unit of the type brought to
//   this firmware without its settings. Otherwise it is saved afresh; a failed read is a
//   failed save, never a reason to take a file.
// - --restore-from: the unit's own settings are saved first; a file of another serial number is
//   refused; a file outside the data folder is never deleted.
// - The fresh file is written when the bootloader is about to start, not before: a run that
//   stops earlier leaves no waiting file, and the unit still holds its settings.

#include "update/update_sequence_settings.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/kept_settings_file.h"
#include "update/service_record.h"
#include "update/settings_file_check.h"
#include "update/update_texts.h"

namespace {

constexpr const char* kLogSource = "QuilBSL Host";
constexpr int32_t kNothingFound = 1;  // no waiting file for this unit: save afresh

void Tell(UpdaterState& s, const UpdateText& t) { s.ui->Tell(t.text, t.title, MessageKind::Error); }
bool Ask(UpdaterState& s, const UpdateText& t) { return s.ui->AskOkCancel(t.text, t.title); }

int32_t Unusable(UpdaterState& s, const std::string& path, int32_t check) {
  Tell(s, UnusableSettingsFileText(s, path, check));
  return check < 0 ? check : -105;
}

// The settings come from the claimed file at path, read at the restore.
int32_t UsePendingFile(UpdaterState& s, const std::string& path) {
  QPForgetSettings(*s.protocol);
  s.settingsNotRetrieved = false;
  s.saveTo.clear();
  s.settingsFileName = path;
  s.settingsFileInUse = true;
  LogMessage(s.log.get(), 1, kLogSource, "Restoring the settings of an interrupted update from %s",
             path.c_str());
  return 0;
}

// Claims every waiting file of type and checks it again under the claim (another updater may
// have used and removed it meanwhile). Files another updater holds are left out; the first
// file that can't be used stops (its code in *stop).
std::vector<PendingSettingsFile> ClaimWaitingFiles(UpdaterState& s, DeviceType type,
                                                   int32_t* stop) {
  std::vector<PendingSettingsFile> claimed;
  *stop = 0;
  for (PendingSettingsFile f : FindPendingSettingsFiles(s.dataFolder, s.deviceName, type)) {
    if (!s.claims.Claim(f.path)) continue;
    f.check = CheckSettingsFile(f.path, type, &f.serialNumber, &f.flashed);
    f.flashed |= f.check != 1;
    if (f.check == -102 || f.check == -30) {
      s.claims.Release(f.path);
      continue;
    }
    if (f.check != 1 && *stop == 0) *stop = Unusable(s, f.path, f.check);
    claimed.push_back(f);
  }
  return claimed;
}

// Releases the claimed files but keep.
void ReleaseOthers(UpdaterState& s, const std::vector<PendingSettingsFile>& files,
                   const std::string& keep) {
  for (const PendingSettingsFile& f : files) {
    if (f.path != keep) s.claims.Release(f.path);
  }
}

std::vector<std::string> PathsOf(const std::vector<PendingSettingsFile>& files) {
  std::vector<std::string> paths;
  for (const PendingSettingsFile& f : files) paths.push_back(f.path);
  return paths;
}

// The user's choice among files: the window asks, saying why, quilbsl-cli refuses with
// `refusal`.
int32_t ChooseAmong(UpdaterState& s, const std::vector<PendingSettingsFile>& files,
                    const std::string& why, const UpdateText& refusal) {
  const std::vector<std::string> paths = PathsOf(files);
  const int chosen = s.ui->ChooseSettingsFile(paths, why);
  if (chosen >= 0 && static_cast<size_t>(chosen) < paths.size()) {
    const std::string path = paths[static_cast<size_t>(chosen)];
    ReleaseOthers(s, files, path);
    return UsePendingFile(s, path);
  }
  ReleaseOthers(s, files, "");
  Tell(s, refusal);
  return kUpdateChooseSettingsFile;
}

// A unit that can't say who it is and shows an interrupted update: its waiting file, if one.
// onImage: it runs the new firmware already, so a file whose update stopped before the firmware
// could start is another unit's, as far as can be told.
int32_t WaitingFileOfUnknownUnit(UpdaterState& s, DeviceType type, bool onImage) {
  if (s.unitsInRun > 1) {
    // Another unit of this run may be the file's owner, and may be looking at it right now:
    // whatever the claims say, no file is taken without the user's choice.
    std::vector<std::string> paths;
    for (const PendingSettingsFile& f : FindPendingSettingsFiles(s.dataFolder, s.deviceName, type)) {
      paths.push_back(f.path);
    }
    if (paths.empty()) return kNothingFound;
    Tell(s, WaitingFileInRunText(s, paths));
    return kUpdateChooseSettingsFile;
  }
  int32_t stop = 0;
  const std::vector<PendingSettingsFile> files = ClaimWaitingFiles(s, type, &stop);
  if (stop != 0) {
    ReleaseOthers(s, files, "");
    return stop;
  }
  if (files.empty()) return kNothingFound;
  if (files.size() > 1) {
    return ChooseAmong(s, files, SeveralFilesReason(), SeveralSettingsFilesText(s, PathsOf(files)));
  }
  if (onImage) {
    const std::string& path = files.front().path;
    if (!files.front().flashed) {
      return ChooseAmong(s, files, UnflashedFileReason(), UnflashedSettingsFileText(s, path));
    }
    // A completed update that left a unit of this type blank on this firmware: that unit and
    // the file's own are alike on the wire.
    if (auto e = LastUpdateLeftWithoutSettings(s.dataFolder, type, ImageVersionOf(*s.host))) {
      const std::string when = e->value("time", ""), port = e->value("port", "");
      return ChooseAmong(s, files, LeftWithoutSettingsReason(s, when, port),
                         LeftWithoutSettingsFileText(s, path, when, port));
    }
  }
  s.settingsFileTaken = files.front().path;
  return UsePendingFile(s, files.front().path);
}

bool RunsTheImage(const UpdaterState& s) {
  return s.targetInfo.type == s.host->imageType && s.targetInfo.version == ImageVersionOf(*s.host);
}

// The waiting files of the unit with serial number sn. complete: the unit's read lacks nothing.
int32_t WaitingFilesOfUnit(UpdaterState& s, const std::string& sn, bool complete) {
  Quil_protocol& qp = *s.protocol;
  const std::string sharedName = UnitSettingsFileName(s.dataFolder, s.deviceName, "");
  const std::string ownName = UnitSettingsFileName(s.dataFolder, s.deviceName, sn);
  const std::string ownStem = ownName.substr(0, ownName.size() - std::string_view(".settings.txt").size());
  std::vector<PendingSettingsFile> own;
  for (const PendingSettingsFile& f : FindPendingSettingsFiles(s.dataFolder, s.deviceName, qp.deviceType)) {
    if (f.check == 1 && f.serialNumber != sn) continue;
    // A file that can't be read counts when its name could be this unit's.
    if (f.check != 1 && f.path != ownName && !f.path.starts_with(ownStem + " (") &&
        f.path != sharedName) {
      continue;
    }
    if (!s.claims.Claim(f.path)) {
      ReleaseOthers(s, own, "");
      Tell(s, SettingsFileInUseText(s, f.path));
      return kUpdateSettingsFileShared;
    }
    PendingSettingsFile again = f;
    again.check = CheckSettingsFile(f.path, qp.deviceType, &again.serialNumber, &again.flashed);
    if (again.check == -102 || (again.check == 1 && again.serialNumber != sn)) {
      s.claims.Release(f.path);
      continue;
    }
    if (again.check != 1) {
      ReleaseOthers(s, own, "");
      s.claims.Release(f.path);
      return Unusable(s, f.path, again.check);
    }
    own.push_back(again);
  }
  if (own.empty()) return kNothingFound;
  if (!complete) {
    // The unit can't give all its settings: its file is the better copy.
    if (own.size() == 1) return UsePendingFile(s, own.front().path);
    return ChooseAmong(s, own, SeveralFilesReason(), SeveralOwnSettingsFilesText(s, sn, PathsOf(own)));
  }
  std::vector<PendingSettingsFile> differing, completing;
  for (const PendingSettingsFile& f : own) {
    switch (CompareWithFile(qp, f.path)) {
      case FileAgainstUnit::Same: s.supersededFiles.push_back(f.path); break;
      case FileAgainstUnit::Completes: completing.push_back(f); break;
      case FileAgainstUnit::Differs: differing.push_back(f); break;
    }
  }
  // The unit holds only part of one file (its restore was cut short): no choice to make, the
  // unit's own values are all in the file.
  if (completing.size() == 1 && differing.empty()) return UsePendingFile(s, completing.front().path);
  differing.insert(differing.end(), completing.begin(), completing.end());
  if (differing.empty()) return kNothingFound;
  if (differing.size() > 1) {
    return ChooseAmong(s, differing, SeveralFilesReason(),
                       SeveralOwnSettingsFilesText(s, sn, PathsOf(differing)));
  }
  const std::string path = differing.front().path;
  const bool flashed = differing.front().flashed, onImage = RunsTheImage(s);
  const FileHistory history = !flashed && !onImage ? FileHistory::StoppedBefore
                              : flashed && onImage ? FileHistory::ReachedTheFirmware
                                                   : FileHistory::Unknown;
  if (Ask(s, SettingsDifferText(s, path, sn, history))) return UsePendingFile(s, path);
  s.declinedFiles.push_back(path);
  return kNothingFound;
}

// The file the unit's own settings go to: its name, or the next free one. 0, or a stop.
int32_t ChooseSaveTarget(UpdaterState& s, const std::string& sn) {
  std::string unreadable;
  const std::string path =
      FreeUnitSettingsFileName(s.dataFolder, s.deviceName, s.protocol->deviceType, sn, &unreadable);
  if (path.empty()) return Unusable(s, unreadable, CheckSettingsFile(unreadable, s.protocol->deviceType));
  if (!s.claims.Claim(path)) {
    Tell(s, SettingsFileInUseText(s, path));
    return kUpdateSettingsFileShared;
  }
  s.saveTo = path;
  s.settingsFileName = path;
  return 0;
}

bool InsideDataFolder(const UpdaterState& s, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(s.dataFolder, ec);
  const fs::path parent = fs::weakly_canonical(fs::path(path).parent_path(), ec);
  return !ec && parent == folder;
}

// The file the user named. A running unit's own settings are saved first, and a file of another
// serial number is refused.
int32_t UseNamedFile(UpdaterState& s, DeviceType type, bool running) {
  std::string fileSn;
  const std::string& path = s.restoreFrom;
  const int32_t check = CheckSettingsFile(path, type, &fileSn);
  if (check == -30 || check == -102) {
    Tell(s, NotASettingsFileText(s, path));
    return -30;
  }
  if (check != 1) return Unusable(s, path, check);
  if (!s.claims.Claim(path)) {
    Tell(s, SettingsFileInUseText(s, path));
    return kUpdateSettingsFileShared;
  }
  if (running) {
    Quil_protocol& qp = *s.protocol;
    const int32_t r = QPCollectInfo(qp);
    const bool collected = r >= 0 || r == -35;
    const std::string sn = collected ? QPHeldSerialNumber(qp) : "";
    if (!sn.empty() && !fileSn.empty() && sn != fileSn) {
      Tell(s, OtherUnitsFileText(s, path, fileSn, sn));
      return kUpdateOtherUnitsFile;
    }
    if (!collected) {
      if (!Ask(s, SettingsRetrieveText(s))) return -40;
    } else {
      std::string own = FreeUnitSettingsFileName(s.dataFolder, s.deviceName, type, sn);
      if (own.empty() || own == path) own = DatedSettingsFileName(s.dataFolder, s.deviceName, std::time(nullptr));
      if (!s.claims.Claim(own)) {
        Tell(s, SettingsFileInUseText(s, own));
        return kUpdateSettingsFileShared;
      }
      const int32_t w = QPWriteInfo(qp, own.c_str());
      if (w < 0) {
        Tell(s, SettingsFileErrorText(s, own, w));
        return w;
      }
      s.ownSettingsBackup = own;
    }
  }
  UsePendingFile(s, path);
  s.settingsFileOutside = !InsideDataFolder(s, path);
  return 0;
}

}  // namespace

int32_t SaveSettingsStep(UpdaterState& s) {
  Quil_protocol& qp = *s.protocol;
  if (!s.restoreFrom.empty()) return UseNamedFile(s, qp.deviceType, true);

  int32_t r = QPCollectInfo(qp);
  const bool collected = r >= 0 || r == -35;
  const std::vector<std::string> unread = r == -35 ? QPUnreadSettings(qp) : std::vector<std::string>{};
  const bool complete = collected && unread.empty();
  const std::string sn = collected ? QPHeldSerialNumber(qp) : "";

  // A waiting file, where this unit may have one. A unit that runs the image already but holds
  // every value it was asked for was updated before, or stopped after its restore: its
  // settings are in place, and a waiting file may well be another unit's. One that holds
  // nothing at all is what an interrupted update leaves. A unit whose reads failed (refused,
  // unanswered) has shown nothing about itself, so it is never given a file for it. An empty
  // serial number counts for nothing here: a unit without one never had one to lose.
  const bool holdsNothing = QPHoldsNoSettings(qp, r);
  const bool emptyValues = (qp.emptyValues & qp.requestedMask & ~kInstSn) != 0;
  int32_t w = kNothingFound;
  if (!sn.empty()) {
    w = WaitingFilesOfUnit(s, sn, complete);
  } else if (RunsTheImage(s) && (holdsNothing || (collected && !(complete && !emptyValues)))) {
    w = WaitingFileOfUnknownUnit(s, qp.deviceType, true);
  }
  if (w != kNothingFound) return w;

  // Saved afresh.
  if (!collected) {
    if (!Ask(s, SettingsRetrieveText(s))) return -40;
    s.settingsNotRetrieved = true;
    return 0;
  }
  if (!unread.empty() && !Ask(s, SettingsNotReadText(s, unread))) return -40;
  return ChooseSaveTarget(s, sn);
}

int32_t FindSettingsForLoader(UpdaterState& s) {
  if (!s.restoreFrom.empty()) return UseNamedFile(s, s.host->imageType, false);
  const int32_t w = WaitingFileOfUnknownUnit(s, s.host->imageType, false);
  return w == kNothingFound ? 0 : w;
}

int32_t WriteSettingsFile(UpdaterState& s) {
  if (s.saveTo.empty()) return 0;
  for (const std::string& path : s.declinedFiles) {
    const std::string moved = DeclineSettingsFile(path);
    LogMessage(s.log.get(), 1, kLogSource, "Declined settings file %s kept as %s", path.c_str(),
               moved.c_str());
  }
  s.declinedFiles.clear();
  const int32_t r = QPWriteInfo(*s.protocol, s.saveTo.c_str());
  if (r < 0) {
    // Without the file the settings would live only in this process: stop before the device
    // changes.
    Tell(s, SettingsFileErrorText(s, s.saveTo, r));
    return r;
  }
  s.settingsFileName = s.saveTo;
  s.settingsFileInUse = true;
  s.saveTo.clear();
  for (const std::string& path : s.supersededFiles) {
    if (path != s.settingsFileName) std::remove(path.c_str());
  }
  s.supersededFiles.clear();
  return 0;
}

void MarkSettingsFileFlashed(UpdaterState& s) {
  if (!s.settingsFileInUse || s.settingsFileOutside) return;
  const int32_t r = MarkInfoFileFlashed(s.settingsFileName.c_str());
  if (r < 0) {
    LogMessage(s.log.get(), 1, kLogSource, "Could not mark %s as flashed (error %d)",
               s.settingsFileName.c_str(), r);
  }
}

void UnwriteSettingsFile(UpdaterState& s) {
  if (!s.ownSettingsBackup.empty()) std::remove(s.ownSettingsBackup.c_str());
  s.ownSettingsBackup.clear();
  // Only a file written from the unit's read this time: it holds what the unit still holds.
  if (!s.settingsFileInUse || !s.protocol->settingsHeld) return;
  std::remove(s.settingsFileName.c_str());
  s.settingsFileInUse = false;
}

void RestoreSettings(UpdaterState& s) {
  Quil_protocol& qp = *s.protocol;
  const bool newSn = s.replaceSerialNumber && !s.newSerialNumber.empty();
  const bool nothingSaved = s.settingsNotRetrieved;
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

  // No file was given to this unit: nothing else may be read in its place.
  const bool anything = s.settingsFileInUse || qp.settingsHeld;
  int32_t r = anything ? QPRestoreInfo(qp, s.settingsFileName.c_str(),
                                       newSn ? s.newSerialNumber.c_str() : nullptr)
                       : -102;
  if (r >= 0) {
    s.settingsRestored = !nothingSaved;
    return;
  }

  // The file may be the only copy of the settings now: keep it where the next save can't
  // overwrite it, and say where. A file the user named outside the data folder stays put.
  std::string keptText;
  if (s.settingsFileInUse && !s.settingsFileOutside) {
    std::string kept = KeepSettingsFile(s.settingsFileName, s.dataFolder, s.deviceName,
                                        std::time(nullptr));
    if (!kept.empty()) {
      s.claims.Claim(kept);
      s.keptSettingsFile = kept;
      keptText = SettingsKeptText(kept);
    }
  } else if (s.settingsFileOutside) {
    s.keptSettingsFile = s.settingsFileName;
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
