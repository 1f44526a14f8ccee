#pragma once
// Every text the update sequence shows the user, byte for byte as users and their logs know
// them (misspellings included). caption is the window caption, name the device name being
// updated, found the connected device's display name, port the port's display text.

#include <cstdint>
#include <string>
#include <vector>

#include "bsl/device_types.h"

struct UpdaterState;

// A message or question: its title and text.
struct UpdateText {
  std::string title;
  std::string text;
};

// The first connection failed with r.
UpdateText ConnectFailureText(const UpdaterState& s, int32_t r);
// A device of another type (a question).
UpdateText WrongDeviceText(const UpdaterState& s);
// After an override: the image does not fit the connected device's memory.
UpdateText ImageLayoutText(const UpdaterState& s);
// Firmware too old to be updated.
UpdateText FirmwareTooOldText(const UpdaterState& s);
// The battery too low.
UpdateText BatteryTooLowText();
// The settings could not be read (a question).
UpdateText SettingsRetrieveText(const UpdaterState& s);
// The settings file could not be written (code r of WriteInfoFile); nothing was changed.
UpdateText SettingsFileErrorText(const UpdaterState& s, const std::string& path, int32_t r);
// Another device updated at the same time would write the same settings file.
UpdateText SharedSettingsFileText(const UpdaterState& s, const std::string& path);
// Several pending settings files and a device that can't say which is its own.
UpdateText SeveralSettingsFilesText(const UpdaterState& s, const std::vector<std::string>& paths);
// Several waiting files of one unit (serial number sn) that differ: the user picks one.
UpdateText SeveralOwnSettingsFilesText(const UpdaterState& s, const std::string& sn,
                                       const std::vector<std::string>& paths);
// The file named to restore from holds no settings of this device type.
UpdateText NotASettingsFileText(const UpdaterState& s, const std::string& path);
// A settings file that can't be used (not readable, cut or damaged): r is CheckSettingsFile's.
UpdateText UnusableSettingsFileText(const UpdaterState& s, const std::string& path, int32_t r);
// Another updater uses the file.
UpdateText SettingsFileInUseText(const UpdaterState& s, const std::string& path);
// --restore-from named a file of another unit.
UpdateText OtherUnitsFileText(const UpdaterState& s, const std::string& path,
                              const std::string& fileSn, const std::string& unitSn);
// What the question can tell of the update that left the file: nothing; it stopped before the
// unit changed (the unit's present settings are likely the newer ones); it got as far as the
// new firmware the unit runs now (the unit's present settings are likely what the erase left).
enum class FileHistory { Unknown, StoppedBefore, ReachedTheFirmware };
// The question when a unit's complete read and its own waiting file differ (OK: the file).
UpdateText SettingsDifferText(const UpdaterState& s, const std::string& path, const std::string& sn,
                              FileHistory history = FileHistory::Unknown);
// A unit that can't say who it is, with waiting files, among several devices of one run.
// A unit that can't say who it is runs the new firmware without its settings; the one waiting
// file is of an update that stopped before its unit's firmware could start.
UpdateText UnflashedSettingsFileText(const UpdaterState& s, const std::string& path);
// One waiting file, and the record shows a unit of this type updated to the same firmware on
// when (record time) at port but left without its settings: the blank unit may be that one.
UpdateText LeftWithoutSettingsFileText(const UpdaterState& s, const std::string& path,
                                       const std::string& when, const std::string& port);
// Why the window asks the user to choose among waiting files (shown above the list).
std::string SeveralFilesReason();
std::string UnflashedFileReason();
std::string LeftWithoutSettingsReason(const UpdaterState& s, const std::string& when,
                                      const std::string& port);
UpdateText WaitingFileInRunText(const UpdaterState& s, const std::vector<std::string>& paths);
// The settings of a unit that can't say who it is came from the one waiting file.
UpdateText SettingsFileTakenText(const UpdaterState& s, const std::string& path);
// The data folder can't hold the log and the settings files (err an errno).
UpdateText DataFolderErrorText(const std::string& folder, int err, bool created);
// Settings the device has but that could not be read (a question, before anything changes).
UpdateText SettingsNotReadText(const UpdaterState& s, const std::vector<std::string>& names);
// The bootloader could not be reached (r = -112, or anything else).
UpdateText LoaderFailureText(const UpdaterState& s, int32_t r);
// A bootloader operation or the reconnection failed with r.
std::string OperationFailureText(const UpdaterState& s, int32_t r);
// Said after the operation-failure text when the user cancelled the bootloader phase.
std::string ResumeAdviceText(const UpdaterState& s);
// A cancel that came before the bootloader phase began (quilbsl-cli with several devices).
UpdateText CancelledBeforeLoaderText(const UpdaterState& s);
// The device reports its new code corrupt.
UpdateText CorruptFirmwareText(const UpdaterState& s);
// The restore's messages for r (one, or two for -102), title "Settings Error".
std::string RestoreFileMissingText(const UpdaterState& s);
std::string RestoreFileUnreadableText(const UpdaterState& s, int32_t r);
std::string RestorePartialText(const UpdaterState& s);
std::string RestoreFailedText(const UpdaterState& s, int32_t r);
// Added to a restore failure's message when the settings file was kept.
std::string SettingsKeptText(const std::string& path);
// Added to a failure before the unit could say who it is: the files that interrupted updates
// of this device type left waiting (one of them may be this unit's only copy). "" for none.
std::string WaitingFilesOfTypeText(const UpdaterState& s, const std::vector<std::string>& paths);
// Erasing the old data failed with r.
UpdateText EraseDataFailureText(const UpdaterState& s, int32_t r);
// CheckFirmwareWindow's question for a version above the window (tooNew) or below it.
UpdateText VersionWindowText(const UpdaterState& s, uint32_t version, uint32_t limit,
                             bool tooNew);
// ShowCalibrationNotice's message for type; empty title for a type without a notice.
UpdateText CalibrationNoticeText(int type);

// The status line's texts.
std::string ConnectingStatus(const UpdaterState& s);
std::string SavingSettingsStatus(const UpdaterState& s);
std::string RestartingStatus(const UpdaterState& s);
std::string SuccessStatus(uint32_t seconds);
inline constexpr const char* kStatusBattery = "Checking battery power...";
inline constexpr const char* kStatusStartingLoader = "Starting the firmware loader...";
inline constexpr const char* kStatusErasing = "Erasing firmware memory...";
inline constexpr const char* kStatusUploading = "Uploading new firmware code...";
inline constexpr const char* kStatusChecking = "Checking new firmware...";
inline constexpr const char* kStatusRestoring = "Restoring settings...";
inline constexpr const char* kStatusErasingData = "Erasing old data...";

// The instruction line.
std::string ConnectInstruction(const std::string& name);
std::string DoNotDisconnectInstruction(const std::string& name);
std::string MayDisconnectInstruction(const std::string& name);

// The quit guard's warning (title "Don't Quit Now!").
std::string QuitGuardText(const UpdaterState& s);
inline constexpr const char* kQuitGuardTitle = "Don't Quit Now!";

// The construction error report for the host's constructStatus.
std::string ConstructionErrorText(const std::string& caption, int32_t status);

// Open Firmware File: the failure (title "File Error") and the unknown-type warning
// (title "File Name Error"); file is the name without its folder.
std::string FileOpenErrorText(const std::string& caption, const std::string& file, int32_t r);
std::string FileNameWarningText(const std::string& caption, const std::string& file, int type);
// Dump Firmware Image's failure (title "Error").
std::string DumpErrorText(int32_t r);

// The web address of the maker's literature page (end of the Stomagraph notice).
inline constexpr const char* kLiteraturePage = "http://www.example.com/literature";
