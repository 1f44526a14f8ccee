/*
 * Derives an image's model text, device type and version from a firmware file's name. It takes the
 * base name up to its first ".txt", upper-cases the first word and looks it up as a device code,
 * and gathers every digit after the first blank or dash into one number. ApplyImageFileName copies
 * the three results onto the host.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "bsl/ascii_case.h"
#include "bsl/quil_bsl_host.h"

namespace {

constexpr size_t kCodeWordMax = 39;
constexpr int kVersionDigitsMax = 11;

std::string BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;  // names from Windows keep their backslashes
  }
  // Copies at most kBSLModelTextMax characters, so modelText stays within 64.
  return std::string(base, strnlen(base, kBSLModelTextMax));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ImageFileName ReadImageFileName(const char* path) {
  if (path == nullptr) return {};
  std::string model = BaseName(path);
  // Cuts at the first ".txt" anywhere in the name, not only at its end.
  if (const size_t ext = model.find(".txt"); ext != std::string::npos) model.resize(ext);

  const size_t wordEnd = model.find_first_of(" -_");
  std::string word = model.substr(0, wordEnd);
  DeviceType type = DT_UNKNOWN;
  // An empty first word, or one over 39 characters, stays DT_UNKNOWN without a lookup.
  if (!word.empty() && word.size() <= kCodeWordMax) {
    word = AsciiUpperCopy(word);
    type = DeviceTypeFromCode(word.c_str());
  }

  // Every digit after the first blank or "-": "3-61" gives 361, "1-12" gives 112.
  int64_t version = 0;
  if (const size_t sep = model.find_first_of(" -"); sep != std::string::npos) {
    int digits = 0;
    // At most 11 digits are read, so the sum fits int64_t before the INT32_MAX test below.
    for (size_t i = sep + 1; i < model.size() && digits < kVersionDigitsMax; ++i) {
      if (IsDigit(model[i])) {
        version = version * 10 + (model[i] - '0');
        ++digits;
      }
    }
  }
  if (version > INT32_MAX) version = 0;  // no version a device could have

  // Only the last dash, and only between two digits, becomes a point: "MTQ-3-61" reads "MTQ-3.61".
  if (const size_t dash = model.rfind('-');
      dash != std::string::npos && dash > 0 && dash + 1 < model.size() && IsDigit(model[dash - 1]) &&
      IsDigit(model[dash + 1])) {
    model[dash] = '.';
  }

  return {model, type, static_cast<int32_t>(version)};
}

void ApplyImageFileName(QuilBSLHost& host, const char* path) {
  if (path == nullptr) return;
  ImageFileName name = ReadImageFileName(path);
  host.modelText = std::move(name.modelText);
  host.imageType = name.imageType;
  host.imageVersion = name.imageVersion;
}
