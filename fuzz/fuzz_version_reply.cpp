// The version-finder file the web service sends.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/version_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VersionReply reply;
  ParseVersionReply(std::string_view(reinterpret_cast<const char*>(data), size), &reply);
  return 0;
}
