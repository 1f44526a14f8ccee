#include "update/probe.h"

#include <algorithm>
#include <cstdio>

#include "bsl/bsl_codes.h"
#include "bsl/image_layout.h"
#include "update/kept_settings_file.h"

namespace {

constexpr uint8_t kConnectBaudIndex = 2;  // 9600 baud, as the update connects
constexpr uint32_t kConnectTries = 3;

// The settings files the update would find for a device of type: named after the type's
// display name or the image's (the name the update writes under).
std::vector<PendingSettingsFile> WaitingFiles(const UpdaterState& s, DeviceType type) {
  std::vector<PendingSettingsFile> files =
      FindPendingSettingsFiles(s.dataFolder, DeviceTypeName(type), type);
  if (s.deviceName != DeviceTypeName(type)) {
    for (PendingSettingsFile& f : FindPendingSettingsFiles(s.dataFolder, s.deviceName, type)) {
      auto same = [&](const PendingSettingsFile& g) { return g.path == f.path; };
      if (std::none_of(files.begin(), files.end(), same)) files.push_back(std::move(f));
    }
  }
  return files;
}

void SortFiles(ProbeReport& r, const UpdaterState& s, DeviceType type) {
  for (const PendingSettingsFile& f : WaitingFiles(s, type)) {
    if (!r.serialNumber.empty() && f.serialNumber == r.serialNumber) {
      r.ownSettingsFiles.push_back(f.path);
    } else if (r.serialNumber.empty()) {
      // A unit that can't say who it is may be given any file of its type.
      r.possibleSettingsFiles.push_back(f.path);
    }
  }
}

// The checks of the update, answered without asking anybody.
void CheckImage(ProbeReport& r, const UpdaterState& s, const DeviceInfo& info) {
  const QuilBSLHost& host = *s.host;
  if (info.type != host.imageType) r.obstacles.push_back(ProbeObstacle::WrongDevice);
  if (!info.updatable) {
    r.obstacles.push_back(ProbeObstacle::FirmwareTooOld);
  } else if (info.hasVersionWindow &&
             (info.version < info.minVersion || info.version > info.maxVersion)) {
    r.obstacles.push_back(ProbeObstacle::VersionWindow);
  }
  if (!ImageFitsLayout(host.imageText, info)) r.obstacles.push_back(ProbeObstacle::ImageDoesNotFit);
  r.wouldUpdate = r.obstacles.empty();
}

void Describe(ProbeReport& r, const DeviceInfo& info) {
  r.type = info.type;
  r.code = DeviceTypeCode(info.type);
  r.displayName = DeviceTypeName(info.type);
  r.version = info.version;
  r.hasSerialNumber = QPHasSerialNumber(info.type, info.version);
}

}  // namespace

ProbeReport ProbeDevice(UpdaterState& s, const std::string& port) {
  ProbeReport r;
  r.port = port;
  r.imageModel = s.host->modelText;
  r.imageType = s.host->imageType;
  r.imageVersion = s.firmwareVersion;
  Quil_protocol& qp = *s.protocol;
  QPForgetSettings(qp);

  DeviceInfo info{};
  r.result = QPIdentify(qp, port.c_str(), kConnectBaudIndex, kConnectTries, &info);
  if (r.result == kBSLAlreadyActive || r.result == kBSLWaiting) {
    // Left as found: the next update programs it from here.
    QPLogout(qp, false);
    r.inBootloader = true;
    r.wouldUpdate = true;
    SortFiles(r, s, s.host->imageType);
    return r;
  }
  if (r.result < 0) {
    QPLogout(qp, false);
    // An identified device whose firmware this program can't update.
    if (r.result == -120 && info.type != DT_UNKNOWN) {
      Describe(r, info);
      CheckImage(r, s, info);
    }
    return r;
  }
  r.result = 1;
  Describe(r, info);
  CheckImage(r, s, info);

  // Devices that want the access code refuse every reading but the version until given it.
  if (info.needsLogin && (r.hasSerialNumber || info.checkBattery)) {
    r.loggedIn = QPLogin(qp) > 0;
  }
  if (r.hasSerialNumber && (!info.needsLogin || r.loggedIn)) {
    r.serialNumberResult = QPReadSerialNumber(qp, &r.serialNumber);
  }
  if (info.checkBattery && (!info.needsLogin || r.loggedIn)) {
    int32_t percent = -1;
    if (QPCheckBattery(qp, &percent) > 0) r.battery = percent;
  }
  QPLogout(qp, r.loggedIn);
  QPForgetSettings(qp);
  SortFiles(r, s, info.type);
  return r;
}

std::string VersionText(uint32_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
  return text;
}

const char* ObstacleKey(ProbeObstacle o) {
  switch (o) {
    case ProbeObstacle::WrongDevice: return "wrong-device";
    case ProbeObstacle::FirmwareTooOld: return "firmware-too-old";
    case ProbeObstacle::VersionWindow: return "version-window";
    case ProbeObstacle::ImageDoesNotFit: return "image-does-not-fit";
  }
  return "";
}

std::string ObstacleText(const ProbeReport& r, ProbeObstacle o) {
  switch (o) {
    case ProbeObstacle::WrongDevice:
      return std::string("wrong device: the image is for a ") + DeviceTypeName(r.imageType);
    case ProbeObstacle::FirmwareTooOld:
      return "firmware " + VersionText(r.version) + " is too old to be updated";
    case ProbeObstacle::VersionWindow: {
      DeviceInfo info{};
      FillDeviceInfo(r.type, r.version, 0, &info);
      return "version window: firmware " + VersionText(r.version) + " lies outside " +
             VersionText(info.minVersion) + " to " + VersionText(info.maxVersion);
    }
    case ProbeObstacle::ImageDoesNotFit:
      return std::string("the image does not fit the memory of a ") + r.displayName;
  }
  return "";
}
