// A device's identity text ("KT30 1.12") as it comes off the wire.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bsl/device_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DeviceInfo info;
  ParseDeviceIdentity(text.c_str(), &info);
  DeviceTypeFromCode(text.c_str());
  return 0;
}
