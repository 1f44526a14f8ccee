// Quil_protocol: a device's serial number read on its own, without the rest of its settings.

#include <cstring>

#include "protocol/qp_internal.h"
#include "protocol/settings_types.h"

// Reports whether a device type keeps a serial number and reads that serial number alone, by
// settings family. QPHasSerialNumber widens an RD60 mask for newer firmware just as the full
// collection does. QPReadSerialNumber fills the string only from a fresh read.
bool QPHasSerialNumber(DeviceType type, uint32_t version) {
  const SettingsTypeRow& row = SettingsTypeOf(type);
  switch (row.family) {
    case SettingsFamily::Logger: return (row.saveMask & kMaskSerialNumber) != 0;
    case SettingsFamily::Instrument: {
      uint32_t mask = row.saveMask;
      if (type == DT_RD60 && version >= kRd60NewerVersion) mask |= kRd60NewerMask;
      return (mask & kInstSn) != 0;
    }
    case SettingsFamily::Sensor: return true;
    case SettingsFamily::None: break;
  }
  return false;
}

int32_t QPReadSerialNumber(Quil_protocol& qp, std::string* sn) {
  // sn is cleared before any read, so every failure leaves it empty.
  if (sn == nullptr) return -10;
  sn->clear();
  if (!QPHasSerialNumber(qp.deviceType, qp.identity.version)) return -13;
  int32_t r = 0;
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger: {
      uint32_t mask = kMaskSerialNumber;
      r = DeviceSettings(*qp.link, &qp.loggerSettings, mask, 0);
      if (r > 0 && (mask & kMaskSerialNumber) != 0) *sn = TextString(qp.loggerSettings.serialNumber);
      break;
    }
    case SettingsFamily::Instrument:
      // Clearing the bit first keeps an earlier read's serial number from passing as this one.
      qp.instrumentSettings.mask &= ~kInstSn;
      r = GetInstInfo(qp, kInstSn);
      if (r > 0 && (qp.instrumentSettings.mask & kInstSn) != 0) {
        *sn = std::string(TextOf(qp.instrumentSettings.sn));
      }
      break;
    case SettingsFamily::Sensor:
      r = SDIGetSensorVersion(*qp.sensor);
      // The serial number is asked for only after the version read has not failed.
      if (r >= 0) r = SDIGetSensorSN(*qp.sensor);
      if (r > 0) {
        const auto& field = qp.sensor->serialNumber;
        *sn = std::string(field.data(), strnlen(field.data(), field.size()));
      }
      break;
    case SettingsFamily::None: return -13;
  }
  if (r < 0) return r;
  // A successful read that gave no text returns 0, not 1.
  return sn->empty() ? 0 : 1;
}
