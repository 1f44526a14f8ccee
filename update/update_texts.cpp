/*
 * Builds every user-facing title and message of the updater from the updater state, an error code
 * or a few plain values, and does no I/O of its own. Functions returning an UpdateText give a
 * title with its text, for a message box shown through s.ui; those returning a plain string give
 * either a whole text whose title the caller picks, or a fragment that starts with blank lines and
 * is meant to be appended to another text. The settings and update sequences choose which builder
 * to call; this file only maps codes and flags to wording.
 */
#include "update/update_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "update/settings_file_check.h"

#include "update/updater_state.h"
#include "protocol/settings_file.h"
#include "serial/quil_serial.h"

namespace {

// Plain decimal with its sign kept, so -105 reads "[Error -105]" where callers wrap it.
std::string Signed(int32_t r) { return std::to_string(r); }

// A version number as "0.00": 201 gives "2.01".
std::string Hundredths(uint32_t v) {
  // 16 bytes hold the longest result: UINT32_MAX gives "42949672.95", 11 characters plus the
  // terminator.
  char buf[16];
  // %02u keeps two digits after the point, so 5 gives "0.05" and 1200 gives "12.00".
  std::snprintf(buf, sizeof buf, "%u.%02u", v / 100, v % 100);
  return buf;
}

std::string Found(const UpdaterState& s) {
  // strnlen stops at the array's size, so a display name that fills the whole array without a
  // terminating NUL is still cut at the array's end.
  return std::string(s.targetInfo.displayName,
                     strnlen(s.targetInfo.displayName, sizeof s.targetInfo.displayName));
}

}  // namespace

// Every code shares the "Connection Error" title; any code without its own case, including ones
// not listed, falls to the default login text.
UpdateText ConnectFailureText(const UpdaterState& s, int32_t r) {
  const std::string& caption = s.caption;
  const std::string& name = s.deviceName;
  const std::string& port = s.portDisplayText;
  std::string text;
  switch (r) {
    case -5:
      text = "Comm Port \"" + port + "\" is already in use by another application.\n" +
             "Please choose a new Comm Port to use or quit the application using this port.";
      break;
    case -2:
      text = "Comm Port \"" + port + "\" isn't available.\nPlease choose a new Comm Port to use.";
      break;
    case -20:
      text = "The " + caption + " is unable to connect to your " + name + "\n on Comm Port \"" +
             port + "\".\n\nPlease check your serial cable and Comm Port choice.";
      break;
    case -120:
      // -120 names the found device only when it identified itself (a nonzero version and a known
      // type); otherwise the unknown-device text is used. The version here is the raw integer, so
      // 201 prints as "201", unlike VersionWindowText's "2.01".
      if (s.targetInfo.version != 0 && s.targetInfo.type != DT_UNKNOWN) {
        text = "The " + caption + " does not support your " + Found(s) + "\n" +
               "running version " + std::to_string(s.targetInfo.version) + ".";
      } else {
        text = "The " + caption + " is unable to connect to your unknown device" +
               "\n on Comm Port \"" + port +
               "\".\n\nPlease check your serial cable and Comm Port choice.\n\n" +
               "Please verify the device connected is a \"" + name + "\" and has a version of\n" +
               "firmware that supports updates.";
      }
      break;
    // Uses commPortName rather than the display text the other cases quote, since the permission
    // text is built from the device node itself.
    case -200:
      // Opening the device node was refused: say which group grants access.
      text = QSPermissionMessage(s.commPortName);
      break;
    default:
      text = "The " + caption + " is unable to log into to your " + name + "\n on Comm Port \"" +
             port + "\".\n\nPlease try again or contact your Quillon representative.";
      break;
  }
  return {"Connection Error", text};
}

// Same title as ImageLayoutText, but this text also offers the factory override through OK.
UpdateText WrongDeviceText(const UpdaterState& s) {
  std::string found = Found(s);
  return {"Wrong Device", "The " + s.caption + " expected to find a " + s.deviceName +
                              ";\nhowever, it found a " + found + ".\n\n" +
                              "This updater can not update a " + found + "." +
                              "\n\n[Factory Mode Override: Click OK to load FW anyway]"};
}

// No override line here: an image that doesn't fit the device's memory offers no way to go on.
UpdateText ImageLayoutText(const UpdaterState& s) {
  std::string found = Found(s);
  return {"Wrong Device", "The firmware of the " + s.caption + " does not fit the memory\n" +
                              "of the connected " + found + ".\n\n" +
                              "This updater can not update a " + found + "."};
}

UpdateText FirmwareTooOldText(const UpdaterState& s) {
  return {"Firmware Too Old", "The firmware in the connected " + s.deviceName +
                                  "\nis too old.\n\nThis updater can not update this device."};
}

UpdateText BatteryTooLowText() {
  return {"Batteries Too Low", std::string("The battery power is too low!\n\n") +
                                   "Please replace the batteries before running this updater."};
}

// Shown through Ask in SaveSettingsStep and UseNamedFile: OK goes on without saved settings
// (settingsNotRetrieved in SaveSettingsStep), CANCEL returns -40.
UpdateText SettingsRetrieveText(const UpdaterState& s) {
  return {"Settings Retrieve Error",
          "The " + s.caption + " could not retrieve the settings from your " + s.deviceName +
              ".\nThis can happen when an intrument is new or doesn't have " +
              "a serial number set yet.\n\nClick OK to continue loading new firmware." +
              "\nClick CANCEL to try retrieving the settings again."};
}

// SettingsFileErrno maps the write code to an errno; when it gives 0 the numeric code is shown
// instead, so -7 with no errno reads "[Error -7]". The text says nothing changed because
// WriteSettingsFile and UseNamedFile return this error before the bootloader starts.
UpdateText SettingsFileErrorText(const UpdaterState& s, const std::string& path, int32_t r) {
  const int err = SettingsFileErrno(r);
  const std::string reason = err != 0 ? std::string(std::strerror(err)) : "[Error " + Signed(r) + "]";
  return {"Settings File Error",
          "The " + s.caption + " could not save the settings of your " + s.deviceName +
              " to the file\n\"" + path + "\":\n" + reason + ".\n\nNothing on your " +
              s.deviceName + " has been changed. Make room on the disk, or make the folder " +
              "writable, then try again."};
}

UpdateText SharedSettingsFileText(const UpdaterState& s, const std::string& path) {
  return {"Settings File Error",
          "Another device being updated at the same time would keep its settings in the same "
          "file\n\"" + path + "\"\nas your " + s.deviceName + " (no serial number tells the two "
          "apart).\n\nNothing on your " + s.deviceName + " has been changed. Update it "
          "on its own."};
}

// Each path goes on its own quoted line. ChooseAmong tells this as the refusal when the user picks
// no file among several, and the update returns kUpdateChooseSettingsFile.
UpdateText SeveralSettingsFilesText(const UpdaterState& s, const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += "\n\"" + path + "\"";
  return {"Settings Files",
          "Settings of several " + s.deviceName + " units are waiting to be restored:" + list +
              "\n\nYour " + s.deviceName + " can't tell which of them is its own. Choose the " +
              "file of this unit (quilbsl-cli: update --restore-from FILE) and run the update " +
              "again. Nothing on your " + s.deviceName + " has been changed."};
}

// The same list for a unit that named its serial number, shown when several of its own files
// differ from what it holds or it can't give all its settings.
UpdateText SeveralOwnSettingsFilesText(const UpdaterState& s, const std::string& sn,
                                       const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += "\n\"" + path + "\"";
  return {"Settings Files",
          "Several settings files of this " + s.deviceName + " (serial number " + sn +
              ") are waiting to be restored, and they hold different settings:" + list +
              "\n\nChoose the file to restore (quilbsl-cli: update --restore-from FILE) and run " +
              "the update again. Nothing on your " + s.deviceName + " has been changed."};
}

// UseNamedFile tells this for a named file whose check gives -30 or -102 and then returns -30.
UpdateText NotASettingsFileText(const UpdaterState& s, const std::string& path) {
  return {"Settings Files", "The file\n\"" + path + "\"\nholds no settings of a " + s.deviceName +
                                ". Nothing on your " + s.deviceName + " has been changed."};
}

// The reason is picked in order: -105 always uses EACCES's text, whatever SettingsFileErrno would
// give; the damaged code gets a fixed phrase; any other code uses its errno when there is one,
// else the number itself.
UpdateText UnusableSettingsFileText(const UpdaterState& s, const std::string& path, int32_t r) {
  std::string reason;
  if (r == -105) {
    reason = std::strerror(EACCES);
  } else if (r == kSettingsFileDamaged) {
    reason = "it is incomplete or damaged";
  } else if (const int err = SettingsFileErrno(r); err != 0) {
    reason = std::strerror(err);
  } else {
    reason = "[Error " + Signed(r) + "]";
  }
  return {"Settings File Error",
          "The settings file\n\"" + path + "\"\ncan't be used: " + reason + ".\n\nIt may hold the " +
              "only copy of a " + s.deviceName + "'s settings, so it is kept. Nothing on your " +
              s.deviceName + " has been changed. Make the file readable for your account (a " +
              "file left by a run as another user, for example with sudo, belongs to that user), " +
              "or move it out of the folder, then try again."};
}

// Told when another updater holds the claim on the file, before kUpdateSettingsFileShared is
// returned.
UpdateText SettingsFileInUseText(const UpdaterState& s, const std::string& path) {
  return {"Settings File Error",
          "The settings file\n\"" + path + "\"\nis in use by another update running now.\n\n" +
              "Nothing on your " + s.deviceName + " has been changed. Wait for the other update " +
              "to finish, then try again."};
}

// fileSn is the serial number read from the file, unitSn the one the connected unit reported.
UpdateText OtherUnitsFileText(const UpdaterState& s, const std::string& path,
                              const std::string& fileSn, const std::string& unitSn) {
  return {"Settings Files",
          "The file\n\"" + path + "\"\nholds the settings of the " + s.deviceName +
              " with serial number " + fileSn + ", not of this one (serial number " + unitSn +
              ").\n\nNothing on your " + s.deviceName + " has been changed."};
}

// WaitingFilesOfUnit picks history: file not flashed and unit not on the new image gives
// StoppedBefore; flashed and on the image gives ReachedTheFirmware; a mixed pair gives Unknown,
// which adds no hint.
UpdateText SettingsDifferText(const UpdaterState& s, const std::string& path, const std::string& sn,
                              FileHistory history) {
  std::string hint;
  if (history == FileHistory::StoppedBefore) {
    hint = " That update stopped before anything on the " + s.deviceName +
           " changed, so the settings it holds now are most likely the newer ones.";
  } else if (history == FileHistory::ReachedTheFirmware) {
    hint = " That update got as far as the new firmware the " + s.deviceName + " runs now, which " +
           "starts with its settings erased, so unless you changed them since, the settings it " +
           "holds now are its factory settings or a part of the file's.";
  }
  return {"Settings Differ",
          "The settings file\n\"" + path + "\"\nwas left by an earlier update of this " +
              s.deviceName + " (serial number " + sn + "), but its settings differ from the " +
              "ones the " + s.deviceName + " holds now." + hint +
              "\n\nClick OK to restore the settings " +
              "from the file.\nClick CANCEL to keep the settings the " + s.deviceName +
              " holds now; the file is kept as\n\"" + path + ".declined\"."};
}

// Refusal text for ChooseAmong when a unit of unknown identity already runs the new image and the
// single waiting file was never marked flashed.
UpdateText UnflashedSettingsFileText(const UpdaterState& s, const std::string& path) {
  return {"Settings Files",
          "Settings of a " + s.deviceName + " are waiting to be restored:\n\"" + path + "\"\n\n" +
              "Your " + s.deviceName + " can't say which unit it is. It already runs the new " +
              "firmware, but the update that left this file stopped before its unit's new " +
              "firmware could start, so the file is most likely another unit's. If it is this " +
              "unit's, choose it (quilbsl-cli: update --restore-from FILE) and run the update " +
              "again. Nothing on your " + s.deviceName + " has been changed."};
}

namespace {
// "2026-12-14T04:44:21+10:30" as "2026-12-14 04:44".
std::string RecordTimeText(const std::string& when) {
  // substr takes at most 16 characters; a shorter string is kept whole, since position 0 is always
  // valid.
  std::string t = when.substr(0, 16);
  // The 'T' is replaced only at position 10, so a plain "2026-12-14" or any other layout passes
  // through unchanged.
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  return t;
}
}  // namespace

// when and port come from the service record entry, read with an empty default, so a missing field
// leaves an empty gap in the text.
UpdateText LeftWithoutSettingsFileText(const UpdaterState& s, const std::string& path,
                                       const std::string& when, const std::string& port) {
  return {"Settings Files",
          "Settings of a " + s.deviceName + " are waiting to be restored:\n\"" + path + "\"\n\n" +
              "Your " + s.deviceName + " can't say which unit it is, and it runs the new " +
              "firmware without its settings. So does the " + s.deviceName + " updated on " +
              RecordTimeText(when) + " at " + port + ", whose settings were not restored, so " +
              "the file may well be another unit's. If it is this unit's, choose it " +
              "(quilbsl-cli: update --restore-from FILE) and run the update again. Nothing on " +
              "your " + s.deviceName + " has been changed."};
}

// The reason strings go to ChooseSettingsFile as the question's explanation; the matching
// UpdateText builders are the refusals told when nothing is chosen.
std::string SeveralFilesReason() { return "Several settings files are waiting to be restored."; }

std::string UnflashedFileReason() {
  return "A settings file is waiting to be restored, but its update stopped before that unit's "
         "new firmware could start, and the connected unit already runs it: the file is most "
         "likely another unit's.";
}

// Same record values as LeftWithoutSettingsFileText, so the question and the refusal name the same
// earlier update.
std::string LeftWithoutSettingsReason(const UpdaterState& s, const std::string& when,
                                      const std::string& port) {
  return "A settings file is waiting to be restored, but the connected unit, which can't say "
         "which unit it is, may be the " + s.deviceName + " updated on " + RecordTimeText(when) +
         " at " + port + " and left without its settings.";
}

// Used when more than one unit is in the run: no choice is offered, and the update returns
// kUpdateChooseSettingsFile.
UpdateText WaitingFileInRunText(const UpdaterState& s, const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += "\n\"" + path + "\"";
  return {"Settings Files",
          "Settings of a " + s.deviceName + " are waiting to be restored:" + list + "\n\nYour " +
              s.deviceName + " can't say which unit it is, and other devices are updated at the " +
              "same time: the settings could be any one's. Update this " + s.deviceName +
              " on its own and choose its file (quilbsl-cli: update --restore-from FILE). " +
              "Nothing on your " + s.deviceName + " has been changed."};
}

// For the one waiting file a unit of unknown identity took on its own (settingsFileTaken), so the
// user knows to check the result.
UpdateText SettingsFileTakenText(const UpdaterState& s, const std::string& path) {
  return {"Settings Restored",
          "Your " + s.deviceName + " could not say which unit it is. Its settings were restored " +
              "from the one settings file waiting for a " + s.deviceName + ":\n\"" + path +
              "\"\n\nPlease check the settings after this updater is finished."};
}

// created tells whether the folder exists: true gives "is not writable", false "can't be created";
// err is an errno shown through strerror.
UpdateText DataFolderErrorText(const std::string& folder, int err, bool created) {
  return {"Data Folder Error", "The data folder \"" + folder + "\" " +
                                   (created ? "is not writable: " : "can't be created: ") +
                                   std::strerror(err) + "."};
}

UpdateText SettingsNotReadText(const UpdaterState& s, const std::vector<std::string>& names) {
  std::string list;
  // The separator goes before every name but the first, so {"A", "B"} becomes "A, B".
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  // Shown through Ask when the read was partial (code -35): OK saves what was read, CANCEL returns
  // -40.
  return {"Settings Not Read",
          "The " + s.caption + " could not read these settings from your " + s.deviceName +
              ":\n" + list + "\n\nThe update would lose them." +
              "\n\nClick OK to continue loading new firmware without them." +
              "\nClick CANCEL to stop; nothing has been changed."};
}

// -112 means the device has no working bootloader and gets a fixed text; every other code, -110
// among them, gets the try-again text without the number.
UpdateText LoaderFailureText(const UpdaterState& s, int32_t r) {
  if (r == -112) {
    return {"Firmware Loader Error", "This " + s.deviceName +
                                         " does not have a working firmware loader." +
                                         "\n\nPlease contact Quillon for help."};
  }
  return {"Firmware Loader Error", "The " + s.caption +
                                       " is unable to connect to the firmware loader in your " +
                                       s.deviceName + ".\n\nPlease try again."};
}

// No title is attached here; the number is shown so the failing operation's code reaches the user.
std::string OperationFailureText(const UpdaterState& s, int32_t r) {
  return "The " + s.caption + " encountered an error working with your " + s.deviceName +
         ".\n\nPlease try again.\n\n[Error " + Signed(r) + "]";
}

// Starts with blank lines so it can be appended to a failure text when the device is left in its
// bootloader.
std::string ResumeAdviceText(const UpdaterState& s) {
  return "\n\nThe update was cancelled. Your " + s.deviceName +
         " waits in its firmware loader:\nrun the update again to resume it.";
}

UpdateText CancelledBeforeLoaderText(const UpdaterState& s) {
  return {"Update Cancelled", "The update of your " + s.deviceName +
                                  " was cancelled before the firmware loader started.\n"
                                  "Its firmware and settings are unchanged."};
}

UpdateText CorruptFirmwareText(const UpdaterState& s) {
  return {"Firmware Error", "The new firmware for your " + s.deviceName +
                                " is corrupt!\n\nPlease try again or contact Quillon."};
}

// RestoreSettings shows this for -102, followed by RestoreFailedText as a second message.
std::string RestoreFileMissingText(const UpdaterState& s) {
  return "The " + s.caption + " couldn't find the settings file for your " + s.deviceName +
         ".\n\nPlease try again or contact Quillon for help.";
}

// RestoreSettings uses this for -105 and -106, appending SettingsKeptText when the file was kept.
std::string RestoreFileUnreadableText(const UpdaterState& s, int32_t r) {
  return "The " + s.caption + " failed to read the settings file for your " + s.deviceName +
         ".\n\nPlease try again or contact Quillon for help." + "\n\nError: " + Signed(r);
}

// For -35 from the restore: some values went back, some did not.
std::string RestorePartialText(const UpdaterState& s) {
  return "The " + s.caption + " failed to restore some of the settings for your " +
         s.deviceName + ".\n\nPlease check the settings after this updater is finished.";
}

std::string RestoreFailedText(const UpdaterState& s, int32_t r) {
  return "The " + s.caption + " failed to restore the settings for your " + s.deviceName +
         ".\n\nPlease try again.\n\n[Error " + Signed(r) + "]";
}

// Appended only when KeepSettingsFile returned a new path; leading blank lines separate it from
// the failure text.
std::string SettingsKeptText(const std::string& path) {
  return "\n\nThe saved settings are kept in the file\n\"" + path + "\".";
}

// An empty list gives an empty string, so a caller can append the result unconditionally.
std::string WaitingFilesOfTypeText(const UpdaterState& s, const std::vector<std::string>& paths) {
  if (paths.empty()) return "";
  std::string list;
  for (const std::string& path : paths) list += "\n\"" + path + "\"";
  return "\n\nSettings that an interrupted update of a " + s.deviceName +
         " left to be restored are kept in:" + list +
         "\nThey go back to their unit when it is updated again.";
}

// -65 gets the storage-chip text with no number; every other code shows its number.
UpdateText EraseDataFailureText(const UpdaterState& s, int32_t r) {
  if (r == -65) {
    return {"Data Erase Error",
            "The " + s.caption + " was unable to erase the data in your " + s.deviceName + " " +
                "because the data storage chip is reporting errors.\n\nPlease contact Quillon for help."};
  }
  return {"Data Erase Error", "The " + s.caption + " was unable to erase the data in your " +
                                  s.deviceName + ".\nPlease try again.\n[Error: " + Signed(r) + "]"};
}

// limit is the window's bound: tooNew marks it as an upper bound ("or older"), otherwise a lower
// one ("or newer"). Both go through Hundredths, so version 150 against limit 201 reads "1.50" and
// "2.01 (or newer)". CheckFirmwareWindow treats OK as going on anyway.
UpdateText VersionWindowText(const UpdaterState& s, uint32_t version, uint32_t limit,
                             bool tooNew) {
  std::string text = "The " + s.caption + " doesn't support this " + s.deviceName +
                     "\nrunning version " + Hundredths(version) +
                     ".\n\nThis updater only works with firmware version " + Hundredths(limit) +
                     (tooNew ? " (or older)." : " (or newer).");
  text += "\n\nClick OK to force the update anyway.";
  text += "\nClick CANCEL to quit the updater.";
  return {"Wrong Firmware Version", text};
}

// Only three device types have a notice; any other type returns a value-initialized UpdateText.
UpdateText CalibrationNoticeText(int type) {
  switch (type) {
    case DT_TQ:
      return {"Tempra Q2 Calibration",
              std::string("The calibration of your Tempra Q2 is outdated or missing.\n\n") +
                  "Please contact Quillon or your authorized Quillon representative\n" +
                  "to have your Tempra Q2 calibrated."};
    case DT_RD60:
      return {"Please Calibrate Your RD-60",
              std::string("Updating the firmware in your Lumora RD-60 requires you to calibrate\n") +
                  "the internal sensors using the external sensor as a reference.\n\n" +
                  "Please see your RD-60 user manual for probe calibration instructions.\n\n" +
                  "Please also reset the Daylight Savings setting in your Lumora RD-60."};
    case DT_SG:
      return {"Please Calibrate Your Stomagraph",
              std::string("Updating the firmware in your Stomagraph requires you to calibrate\n") +
                  "the the sensor head using the Quillon-supplied calibration plate.\n\n" +
                  "Please see the Stomagraph user manual (version 7 or newer) for\n" +
                  "calibration instructions. The latest user manual is available for download from:\n" +
                  kLiteraturePage};
    default:
      return {};
  }
}

// The status lines go to the window's status area while the sequence runs; they carry no title.
std::string ConnectingStatus(const UpdaterState& s) {
  return "Connecting to " + s.deviceName + "...";
}

std::string SavingSettingsStatus(const UpdaterState& s) {
  return "Saving settings for this " + s.deviceName + "...";
}

std::string RestartingStatus(const UpdaterState& s) {
  return "Restarting the " + s.deviceName + ", please wait...";
}

// seconds is the elapsed time of a successful update, so 42 gives "Successfully updated firmware
// in 42 seconds."
std::string SuccessStatus(uint32_t seconds) {
  return "Successfully updated firmware in " + std::to_string(seconds) + " seconds.";
}

// These instruction lines take the name directly rather than the state, so they can be built from
// any device name.
std::string ConnectInstruction(const std::string& name) {
  return "Connect " + name + " to computer comm port.";
}

std::string DoNotDisconnectInstruction(const std::string& name) {
  return "Do NOT disconnect " + name + " until finished.";
}

std::string MayDisconnectInstruction(const std::string& name) {
  return "You may disconnect your " + name + " now.";
}

// Shown when quitting is attempted during an update; the text invites OK to carry on with the
// update.
std::string QuitGuardText(const UpdaterState& s) {
  return "The " + s.caption + " is updating your " + s.deviceName +
         "!\nThis process should NOT be interrupted.\n\n" + "Your " + s.deviceName +
         " may be unusable or have missing settings\n" +
         "until you complete the firmware update process.\n\n" +
         "Click OK to continue updating your" + " " + s.deviceName + ".\n";
}

// -60 is an allocation failure and -101 a corrupt built-in firmware file, as the texts say; any
// other status is shown by number.
std::string ConstructionErrorText(const std::string& caption, int32_t status) {
  if (status == -60) {
    return "The " + caption + " ran out of memory while allocating internal buffers.\n\n" +
           "Please restart this application and try again.";
  }
  if (status == -101) {
    return "The internal firware file for this " + caption + " is corrupt.\n\n" +
           "Please restart this application and try again.";
  }
  return "The " + caption + " got an unexpected error starting up.\n" + "[Error: " +
         Signed(status) + "]\n\n" + "Please restart this application and try again.";
}

// Codes are tested in order: invalid file, layout mismatch, oversized file, folder, out of memory;
// anything else falls to the generic text with its number.
std::string FileOpenErrorText(const std::string& caption, const std::string& file, int32_t r) {
  if (r == -100) {
    return "The file \"" + file + "\" is not a valid firmware file.\n" +
           "Please choose a new firmware file to open.";
  }
  if (r == kBSLImageOutsideLayout) {
    return "The file \"" + file + "\" does not fit the memory of the instrument.\n" +
           "Please choose a new firmware file to open.";
  }
  if (r == kBSLFileTooLarge) {
    return "The file \"" + file + "\" is too big to be a firmware file.\n" +
           "Please choose a new firmware file to open.";
  }
  if (r == kBSLFileIsFolder) {
    return "\"" + file + "\" is a folder, not a firmware file.\n" +
           "Please choose a new firmware file to open.";
  }
  if (r == -60) {
    return "The " + caption + " ran out of memory opening \"" + file + "\".\n" +
           "Please restart this application and try again.";
  }
  return "The " + caption + " could not opening \"" + file + "\".\n" + "Please try again.\nError " +
         Signed(r);
}

// type is turned into its name by DeviceTypeName, the default this build uses when the file name
// gives no type.
std::string FileNameWarningText(const std::string& caption, const std::string& file, int type) {
  return "The " + caption + " could not detirmine the instrument type\nfrom the " + "file name \"" +
         file + "\".\n\n" + "Instrument type set to the default (for this build): \"" +
         DeviceTypeName(type) + "\".";
}

// A bare line with the code, for saving the loaded firmware image to a file.
std::string DumpErrorText(int32_t r) { return "Error saving firmware image: " + Signed(r); }
