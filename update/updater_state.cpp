/*
 * Fills the shared state at start-up: names first, then the data folder and log, then the protocol
 * and bootloader host, and only after the host exists, the values read from it (progress step,
 * image version). The settings file name needs deviceName and dataFolder set first. The progress
 * helpers keep the position in the state and forward it to the interface when one is attached.
 */
#include "update/updater_state.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "update/update_texts.h"

namespace fs = std::filesystem;

std::string SettingsFileNameFor(const UpdaterState& s) {
  return s.dataFolder + "/" + s.deviceName + ".settings.txt";
}

uint32_t ImageVersionOf(const QuilBSLHost& host) {
  // A positive file version wins; otherwise the model text is parsed, and 0 means neither gave
  // one.
  if (host.imageVersion > 0) return static_cast<uint32_t>(host.imageVersion);
  DeviceInfo info;
  if (ParseDeviceIdentity(host.modelText.c_str(), &info) == 1) return info.version;
  return 0;
}

void SetProgressValues(UpdaterState& s) {
  s.progressMode = 1;
  uint32_t length = s.host ? s.host->imageLength : 0;
  // An image of 35328 bytes gives a step of 1.0, and 70656 gives 0.5; a zero length gives 0 rather
  // than dividing by zero.
  s.progressStep = length > 0 ? kProgressSpan / static_cast<float>(length) : 0.0f;
}

int32_t UpdaterStartup(UpdaterState& s, const std::string& dataFolder) {
  s.deviceName = DeviceTypeName(kBuildDeviceType);
  s.caption = s.deviceName + " Firmware Updater";
  s.verboseLog = true;
  s.dataFolder = dataFolder;
  if (!s.dataFolder.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed create from throwing.
    fs::create_directories(s.dataFolder, ec);
    s.logFileName = s.dataFolder + "/" + s.caption + ".errors.txt";
    s.log = std::make_unique<QuilLog>(s.logFileName, s.verboseLog ? 30u : 1u);
  }
  // With no data folder the log stays null, so these objects get nullptr.
  s.protocol = std::make_unique<Quil_protocol>(s.log.get());
  s.host = std::make_unique<QuilBSLHost>(s.log.get());
  s.settingsFileName = SettingsFileNameFor(s);
  SetProgressValues(s);
  s.firmwareVersion = ImageVersionOf(*s.host);
  return s.host->constructStatus;
}

void LogToldUser(const QuilLog* log, const std::string& text) {
  if (log != nullptr) LogMessage(log, 1, "ErrorOK Told User:", "%s", text.c_str());
}

void ReportConstructionError(UpdaterState& s) {
  int32_t status = s.host ? s.host->constructStatus : -60;
  if (s.ui != nullptr) {
    s.ui->Tell(ConstructionErrorText(s.caption, status), "Application Launch Error",
               MessageKind::Error);
  }
  if (s.log) {
    LogMessage(s.log.get(), 1, "QuilBSL frmMain", "HostBSL class got an constructor error (%d)",
               status);
  }
}

void SetProgressBar(UpdaterState& s, int position) {
  s.progressPosition = std::clamp(position, 0, 100);
  if (s.ui != nullptr) s.ui->SetProgress(s.progressPosition);
}

// From 99 this asks for 101, which the clamp turns into 100.
void StepProgressBar(UpdaterState& s) { SetProgressBar(s, s.progressPosition + 2); }
