// The feedback script's reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/feedback_reply.h"

// Hands each input, as bytes that keep any NULs, to the feedback reply check and ignores its
// result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeedbackReplyAccepted(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
