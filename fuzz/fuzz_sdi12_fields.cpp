// Fields of a digital sensor's SDI-12 answers, and the calibration text converted on save.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdi12/quil_sdi12.h"
#include "sdi12/sdi_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  std::array<char, 257> calibration{};
  SDISetText(calibration, SDIAnswerField(answer));
  SDIConvertCalibration(calibration);
  std::array<char, 257> raw{};
  std::copy_n(answer.begin(), std::min(answer.size(), raw.size()), raw.begin());
  SDIConvertCalibration(raw);
  return 0;
}
