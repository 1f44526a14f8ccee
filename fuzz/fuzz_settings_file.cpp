// Settings files as the user may have edited or damaged them: the reader of each device
// family, and the key lookups they use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (DeviceType type : {DT_V8X, DT_MTQ, DT_KT30, DT_SOLIX_KA, DT_TRNK6}) {
    Quil_protocol qp{nullptr};
    qp.deviceType = type;
    HasTypeLine(text, type);
    CheckInfoText(text, type);
    ReadLoggerInfo(qp, text);
    ReadInstInfo(qp, text);
    ReadSensorInfo(qp, text);
  }
  std::array<char, 17> name{};
  GetFileString(text, "name", name);
  int32_t number = 0;
  GetFileLong(text, "interval", number);
  double real = 0;
  GetFileDouble(text, "latitude", real);
  std::array<uint8_t, 5> bytes{};
  GetFileBytes5(text, "depths", bytes);
  uint32_t mask = 0;
  GetFileHex(text, kSettingsHeldKey, mask);
  FileValue(text, "sn");
  return 0;
}
