// TI-Text firmware files and their names: the reader, the layout check on every device type,
// and the file-name rule.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bsl/image_layout.h"
#include "bsl/quil_bsl_host.h"
#include "bsl/titext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  TITextImage image;
  if (ParseTIText(file, image) == TITextResult::Ok) {
    for (int type = 0; type < kDeviceTypeCount; ++type) ImageFitsLayout(image.imageText, ImageLayoutFor(type));
  }
  // The same bytes as image text and as a file name.
  ImageFitsLayout(file, ImageLayoutFor(DT_QHM));
  const std::string path(file.substr(0, file.find('\0')));
  ReadImageFileName(path.c_str());
  return 0;
}
