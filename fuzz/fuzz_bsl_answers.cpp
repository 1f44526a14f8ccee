// The bootloader's answers ("+", "-", "?", "+%d+", anything a broken line gives).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bsl/bsl_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  BSLClassifyAnswer(answer);
  int32_t version = 0;
  BSLParseVersion(answer, version);
  BSLChecksum(answer);
  return 0;
}
