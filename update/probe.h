#pragma once
// A look at the device on a port before anything is changed: what it is, what it runs, who
// it is, whether the loaded image would update it, and which waiting settings files are its
// own or could go to it. Only reads: it logs in only where a reading needs the access code,
// logs out again, and never starts the bootloader or writes a setting. A device found in its
// bootloader is left waiting there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/updater_state.h"

// Why the loaded image would not update the device (the update would stop, or ask first).
enum class ProbeObstacle {
  WrongDevice,    // the image is for another type (the update asks "Wrong Device")
  FirmwareTooOld, // the device's firmware can't be updated by this program
  VersionWindow,  // the firmware lies outside the type's version window (the update asks)
  ImageDoesNotFit // the image's sections lie outside this device's memory
};

struct ProbeReport {
  std::string port;
  // 1 the device answered; kBSLAlreadyActive / kBSLWaiting its bootloader listens; otherwise
  // the connection's code (nothing was read).
  int32_t result = 0;
  bool inBootloader = false;
  DeviceType type = DT_UNKNOWN;  // DT_UNKNOWN in its bootloader, or when nothing answered
  std::string code;              // "MTQ"
  std::string displayName;       // "Vapora MTQ"
  uint32_t version = 0;          // 361 for 3.61; 0 when unknown
  bool hasSerialNumber = false;  // the type keeps one
  std::string serialNumber;      // "" when it has none or it could not be read
  int32_t serialNumberResult = 0;  // QPReadSerialNumber's, 0 when not asked
  std::optional<int32_t> battery;  // per cent, where the type reports it
  bool loggedIn = false;           // the access code was needed for a reading

  // The loaded image.
  std::string imageModel;  // "MTQ 3.61"
  DeviceType imageType = DT_UNKNOWN;
  uint32_t imageVersion = 0;
  bool wouldUpdate = false;
  std::vector<ProbeObstacle> obstacles;

  // Waiting settings files: this unit's own (by serial number), and those the update would
  // offer it (the unit can't say who it is).
  std::vector<std::string> ownSettingsFiles;
  std::vector<std::string> possibleSettingsFiles;
};

// Probes the device on port with the image and data folder of s (after UpdaterStartup and an
// optional OpenFirmwareFile). Uses s.protocol; nothing reaches s.ui.
ProbeReport ProbeDevice(UpdaterState& s, const std::string& port);

// "2.06" for 206.
std::string VersionText(uint32_t version);
// A short English reason: "the image is for a Vapora MTQ".
std::string ObstacleText(const ProbeReport& r, ProbeObstacle o);
// "wrong-device", "firmware-too-old", "version-window", "image-does-not-fit".
const char* ObstacleKey(ProbeObstacle o);
