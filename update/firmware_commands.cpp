/*
 * Opens a TI-Text firmware file as the host's image and writes that image back out, telling the
 * user through s.ui. Opening loads the file first and touches the state only on success: it
 * records the path, takes name, version and settings file name from the image's type, then
 * refreshes the progress values.
 */
#include "update/firmware_commands.h"

#include "update/update_texts.h"

// Cuts after the last "/" or "\", so "C:\fw\a.txt" gives "a.txt"; a path without either comes back
// whole.
std::string FileNameOnly(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

int32_t OpenFirmwareFile(UpdaterState& s, const std::string& path) {
  QuilBSLHost& host = *s.host;
  const std::string file = FileNameOnly(path);
  int32_t r = BSLLoadTIFile(host, path.c_str());
  if (r < 0) {
    s.ui->Tell(FileOpenErrorText(s.caption, file, r), "File Error", MessageKind::Error);
    return r;
  }
  s.firmwareFile = path;
  // No type from the file: the build's type is set so the image still has one, and deviceName,
  // firmwareVersion and settingsFileName keep their earlier values.
  if (host.imageType == DT_UNKNOWN) {
    host.imageType = kBuildDeviceType;
    s.ui->Tell(FileNameWarningText(s.caption, file, host.imageType), "File Name Error",
               MessageKind::Warning);
  } else {
    s.deviceName = DeviceTypeName(host.imageType);
    s.firmwareVersion = static_cast<uint32_t>(host.imageVersion);
    // Computed only after deviceName and firmwareVersion change, since it is given the whole
    // state.
    s.settingsFileName = SettingsFileNameFor(s);
  }
  SetProgressValues(s);
  s.ui->Beep();
  return r;
}

int32_t DumpFirmwareImage(UpdaterState& s, const std::string& path) {
  int32_t r = BSLWriteTIFile(*s.host, path.c_str());
  if (r < 0) s.ui->Tell(DumpErrorText(r), "Error", MessageKind::Warning);
  return r;
}
