// Quil_protocol: saving a device's settings before an update and restoring them afterwards.

#include <cstring>
#include <string>

#include "protocol/qp_internal.h"
#include "protocol/settings_file.h"
#include "protocol/settings_types.h"

namespace {

// Takes a device's settings into the Quil_protocol object, saves them to a settings file, and
// writes them back to the device, optionally under a replacement serial number. QPCollectInfo
// reads by settings family and sets settingsHeld, heldType and heldMask. QPWriteInfo writes what
// is held, and QPSaveInfo runs the two in order. QPRestoreInfo uses the held settings, or reads
// the file when none are held, and uploads them as the held type through HeldTypeScope. At most
// this many characters of a replacement serial number are used, both as the serial number and in
// the V8X config adjustment.
constexpr size_t kSnChars = 15;

// A V8X's config holds a check number that includes the character codes of its serial number.
// False when config holds no number (it is then left as it is).
bool AdjustV8xConfig(InstrumentSettings& s, std::string_view replacement) {
  // Subtracts the old serial number's characters and adds the replacement's, each taken as a
  // signed byte. Example: config 1000, old "A1" (65+49) and new "B2" (66+50) gives 1002. The
  // result is printed as unsigned 32-bit, so -1 becomes 4294967295. Setting kInstConfig makes
  // SetInstInfo write the new value.
  std::optional<int32_t> config = ReadLeadingNumber(TextOf(s.config));
  if (!config) return false;
  int64_t value = *config;
  for (char c : TextOf(s.sn)) value -= static_cast<int8_t>(c);
  for (char c : replacement.substr(0, kSnChars)) value += static_cast<int8_t>(c);
  SetText(s.config, Printf("%u", static_cast<unsigned>(static_cast<uint32_t>(value))));
  s.mask |= kInstConfig;
  return true;
}

int32_t CollectLogger(Quil_protocol& qp, uint32_t requestMask) {
  uint32_t mask = requestMask;
  // The last argument is 0 here and in the other reads in this document; QPRestoreInfo passes 1 to
  // upload.
  int32_t r = DeviceSettings(*qp.link, &qp.loggerSettings, mask, 0);
  qp.heldMask = mask;
  return r;
}

int32_t CollectInstrument(Quil_protocol& qp) {
  // The type's save mask is widened for newer RD60 firmware and, for V8X, for a logger firmware
  // version at or above kV8xPvuserVersion.
  uint32_t requestMask = SettingsTypeOf(qp.deviceType).saveMask;
  if (qp.deviceType == DT_RD60 && qp.identity.version >= kRd60NewerVersion) {
    requestMask |= kRd60NewerMask;
  }
  if (qp.deviceType == DT_V8X) {
    if (qp.loggerSettings.versionNumber >= kV8xPvuserVersion) requestMask |= kV8xPvuserMask;
    // The attached KRT4 sensor must read as type 0 while the settings are taken.
    Exchange ex = QPExchange(qp, "set -sensor 0\r", kQPValueTimeoutMs);
    // A positive exchange without "OK" counts as -30; a failed one keeps its own result. Either
    // way it is only logged, and collection goes on.
    int32_t outcome = ex.Positive() ? (ex.Holds("OK") ? 1 : -30) : ex.result;
    if (outcome > 0) {
      QP_LOG(qp, kQPLogDone, "QPSaveInfo set KRT4 sensor type to '0' (%d ms)", ex.elapsedMs);
    } else {
      QP_LOG(qp, kQPLogDone, "QPSaveInfo received error %d setting KRT4 sensor type to '0' (%d ms)",
             outcome, ex.elapsedMs);
    }
  }
  // This replaces the plain save mask that QPCollectInfo set with the widened one actually
  // requested.
  qp.requestedMask = requestMask;
  int32_t r = GetInstInfo(qp, requestMask);
  // Records whatever GetInstInfo left marked in the instrument mask as held.
  qp.heldMask = qp.instrumentSettings.mask;
  return r;
}

// Whether the collection read any value at all (the type alone is no value).
bool ReadAnything(const Quil_protocol& qp, SettingsFamily family) {
  switch (family) {
    // Example: a logger read that returned only the version bit holds nothing.
    case SettingsFamily::Logger: return (qp.heldMask & ~kMaskVersion) != 0;
    case SettingsFamily::Instrument: return (qp.heldMask & ~kInstType) != 0;
    // A sensor has no held mask, so a non-empty serial number stands for a successful read.
    case SettingsFamily::Sensor: return qp.sensor->serialNumber[0] != '\0';
    case SettingsFamily::None: break;
  }
  return false;
}

// Runs the restore as the device type whose settings are held, whatever the device runs now.
class HeldTypeScope {
 public:
  // Keeps deviceType when heldType is DT_UNKNOWN, as after QPForgetSettings.
  explicit HeldTypeScope(Quil_protocol& qp) : qp_(qp), saved_(qp.deviceType) {
    if (qp.heldType != DT_UNKNOWN) qp.deviceType = qp.heldType;
  }
  // Runs on every return from QPRestoreInfo, including the early ones, so the live device type
  // always comes back. Copying is deleted, so the restore happens only once.
  ~HeldTypeScope() { qp_.deviceType = saved_; }
  HeldTypeScope(const HeldTypeScope&) = delete;
  HeldTypeScope& operator=(const HeldTypeScope&) = delete;

 private:
  Quil_protocol& qp_;
  DeviceType saved_;
};

}  // namespace

int32_t QPCollectInfo(Quil_protocol& qp) {
  const SettingsTypeRow& row = SettingsTypeOf(qp.deviceType);
  // Cleared first, so a failed collection leaves nothing marked as held for QPRestoreInfo.
  qp.settingsHeld = false;
  qp.heldType = qp.deviceType;
  qp.requestedMask = row.saveMask;
  int32_t r = 0;
  switch (row.family) {
    case SettingsFamily::Logger:
      r = CollectLogger(qp, row.saveMask);
      // -36 is an uninitialized device; it holds nothing and ends here with its own log line.
      if (r == -36) {
        qp.heldMask = 0;
        QP_LOG(qp, kQPLogDone, "QPSaveInfo does not save data for an uninitialized device");
        return -36;
      }
      break;
    case SettingsFamily::Sensor:
      r = SDISaveInfo(*qp.sensor);
      qp.heldMask = 0;
      break;
    case SettingsFamily::Instrument:
      r = CollectInstrument(qp);
      break;
    case SettingsFamily::None:
      return -13;
  }
  // A collection that read nothing holds nothing: saving it would give an empty file.
  if ((r >= 0 || r == -35) && !ReadAnything(qp, row.family)) r = kQPNothingRead;
  if (r < 0 && r != -35) {
    QP_LOG(qp, kQPLogFailure, "QPSaveInfo received error %d trying to collect device settings", r);
    return r;
  }
  qp.settingsHeld = true;
  // A partial read stays held but is reported as -35, not 1.
  return r < 0 ? r : 1;
}

int32_t QPWriteInfo(Quil_protocol& qp, const char* path) {
  int32_t r = WriteInfoFile(qp, path);
  if (r < 0) {
    QP_LOG(qp, kQPLogFailure,
           "QPSaveInfo received error %d trying to save device settings to a temp file", r);
    return r;
  }
  QP_LOG(qp, kQPLogDone, "QPSaveInfo successfully retreived and saved device settings to a temp file");
  return 1;
}

int32_t QPSaveInfo(Quil_protocol& qp, const char* path) {
  int32_t r = QPCollectInfo(qp);
  // A partial collection (-35) is still written to the file.
  if (r < 0 && r != -35) return r;
  return QPWriteInfo(qp, path);
}

std::string QPHeldSerialNumber(const Quil_protocol& qp) {
  if (!qp.settingsHeld) return "";
  // Chooses the family by the type the settings were taken as, falling back to the current type.
  switch (SettingsTypeOf(qp.heldType != DT_UNKNOWN ? qp.heldType : qp.deviceType).family) {
    case SettingsFamily::Logger:
      return (qp.heldMask & kMaskSerialNumber) != 0 ? TextString(qp.loggerSettings.serialNumber)
                                                    : "";
    case SettingsFamily::Instrument:
      return (qp.instrumentSettings.mask & kInstSn) != 0 ? std::string(TextOf(qp.instrumentSettings.sn))
                                                          : "";
    case SettingsFamily::Sensor:
      // strnlen bounds the copy by the array, so a full field without a terminator still gives a
      // string.
      return std::string(qp.sensor->serialNumber.data(),
                         strnlen(qp.sensor->serialNumber.data(), qp.sensor->serialNumber.size()));
    case SettingsFamily::None: break;
  }
  return "";
}

int32_t QPRestoreInfo(Quil_protocol& qp, const char* path, const char* replacementSn) {
  // Without held settings, the file is read as the current device type, which then becomes the
  // held type.
  if (!qp.settingsHeld) {
    qp.heldType = qp.deviceType;
    int32_t r = ReadInfoFile(qp, path);
    if (r < 0) {
      QP_LOG(qp, kQPLogFailure, "QPRestoreInfo received error %d trying to read device settings from %s",
             r, path != nullptr ? path : "");
      return r;
    }
    qp.settingsHeld = true;
    // The logger upload below goes by validMask, so it takes the held bits.
    qp.loggerSettings.validMask = qp.heldMask;
  }
  HeldTypeScope heldType(qp);
  const std::string_view replacement =
      replacementSn != nullptr ? std::string_view(replacementSn) : std::string_view();
  // A null or empty replacement keeps the held serial number.
  const bool replace = replacementSn != nullptr && !replacement.empty();

  int32_t result = 0;
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: {
      LoggerSettings& s = qp.loggerSettings;
      if (replace) {
        SetText(s.serialNumber, replacement.substr(0, kSnChars));
        s.validMask |= kMaskSerialNumber;
      }
      // A logger with a device id keeps its serial number.
      if ((s.validMask & kMaskDeviceId) != 0) s.validMask &= ~kMaskSerialNumber;
      uint32_t mask = s.validMask;
      // A logger without a trait command has its trait worked out, not stored: nothing to write.
      if ((s.capabilities & kCapTrait) == 0 || (s.capabilities & kCapIdentity) == 0) {
        // Only the copy sent to the device loses the trait bit; validMask keeps it.
        mask &= ~kMaskTrait;
      }
      result = DeviceSettings(*qp.link, &s, mask, 1);
      // A failed upload or an empty mask returns here, with result as it stands.
      if (!((result >= 0 || result == -35) && mask != 0)) {
        QP_LOG(qp, kQPLogFailure, "QPRestoreInfo received error %d trying to upload device settings",
               result);
        return result;
      }
      break;
    }
    case SettingsFamily::Sensor:
      result = SDIRestoreInfo(*qp.sensor);
      break;
    case SettingsFamily::Instrument: {
      InstrumentSettings& s = qp.instrumentSettings;
      if (replace) {
        // Must run before the serial number is replaced, because the adjustment subtracts the old
        // one's characters.
        if (qp.deviceType == DT_V8X) AdjustV8xConfig(s, replacement);
        SetText(s.sn, replacement.substr(0, kSnChars));
        s.mask |= kInstSn;
      }
      // Nothing to write is no restore.
      result = (s.mask & ~kInstType) != 0 ? SetInstInfo(qp, s.mask) : -35;
      break;
    }
    case SettingsFamily::None:
      return -13;
  }
  // A partial restore is not reported as a success.
  if (result >= 0) {
    QP_LOG(qp, kQPLogDone, "QPRestoreInfo successfully restored device setting");
  } else {
    QP_LOG(qp, kQPLogFailure, "QPRestoreInfo received error %d trying to upload device settings",
           result);
  }
  return result;
}
