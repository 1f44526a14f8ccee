#pragma once
// The settings around an update. Before the device changes: collect them, or find the file an
// interrupted update left for this unit; write the unit's file when the bootloader is about to
// start. After the restart: write them back. A settings file stays until its settings are back.

#include <cstdint>

#include "update/updater_state.h"

// The device with settings is connected and checked. 0 to go on; -40 the user cancelled;
// kUpdateChooseSettingsFile; kUpdateSettingsFileShared (in use by another updater);
// kUpdateOtherUnitsFile; -30 the named file holds no settings of this type; a file that can't be
// used (CheckSettingsFile's code); or the settings file's write error (all told to the user).
int32_t SaveSettingsStep(UpdaterState& s);
// The device was found in its bootloader: it can't say who it is, so the settings come from
// the named file, or the one pending file of its type. 0 to go on, -30 or
// kUpdateChooseSettingsFile (told).
int32_t FindSettingsForLoader(UpdaterState& s);
// The bootloader is about to start: the settings read from the unit go to their file now
// (flushed), and files the user declined move aside. 0, or the write error (told).
int32_t WriteSettingsFile(UpdaterState& s);
// The new firmware is in place and about to start: the unit's file notes it, so that a unit
// found later running that firmware without its settings may take it. A failure is logged
// (such a unit is then asked, or refused, instead).
void MarkSettingsFileFlashed(UpdaterState& s);
// The bootloader never started (the device has none): the unit still holds what the file
// written for it holds, so the file goes.
void UnwriteSettingsFile(UpdaterState& s);
// Writes the settings back; failures are told and do not stop the update.
void RestoreSettings(UpdaterState& s);

// Several pending settings files and no choice of the user.
inline constexpr int32_t kUpdateChooseSettingsFile = -41;
// Another device updated at the same time would write the same settings file (two units that
// can't be told apart by a serial number).
// (Also: another updater uses the file.)
inline constexpr int32_t kUpdateSettingsFileShared = -42;
// The file named to restore from holds another unit's settings (another serial number).
inline constexpr int32_t kUpdateOtherUnitsFile = -43;
