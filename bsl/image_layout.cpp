#include "bsl/image_layout.h"

#include <cstdint>

namespace {

constexpr uint64_t kProtectedStart = 0xFA00;
constexpr uint64_t kProtectedEnd = 0x10000;  // one past the bootloader and the vectors
constexpr uint64_t kFlashPage = 0x100;
constexpr size_t kAddressDigits = 5;

bool Within(uint64_t start, uint64_t end, uint64_t lo, uint64_t hi) {
  return start >= lo && end <= hi;
}

bool SectionFits(uint64_t start, uint64_t end, const DeviceInfo& d) {
  const uint64_t reach = d.wideAddresses ? 0x100000 : 0x10000;
  if (end > reach) return false;
  if (start < kProtectedEnd && end > kProtectedStart) return false;
  const uint64_t infoEnd = uint64_t{d.infoStart} + uint64_t{d.infoSegments} * d.infoSegmentSize;
  // The table names the top page by its last address (0xF9FF) or its start (0x1FF00); either
  // way the whole page is erased and programmable.
  const uint64_t flashLimit = (uint64_t{d.flashEnd} + kFlashPage) / kFlashPage * kFlashPage;
  return Within(start, end, d.infoStart, infoEnd) || Within(start, end, d.flashStart, flashLimit);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ImageFitsLayout(std::string_view text, const DeviceInfo& device) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '@' || text.size() - pos < 1 + kAddressDigits) return false;
    uint64_t start = 0;
    for (size_t i = 1; i <= kAddressDigits; ++i) {
      const int v = HexValue(text[pos + i]);
      if (v < 0) return false;
      start = start * 16 + static_cast<uint64_t>(v);
    }
    pos += 1 + kAddressDigits;
    size_t next = text.find('@', pos);
    if (next == std::string_view::npos) next = text.size();
    const uint64_t bytes = (next - pos) / 2;
    // An empty section still names its address to the device.
    if (!SectionFits(start, start + (bytes > 0 ? bytes : 1), device)) return false;
    pos = next;
  }
  return true;
}

DeviceInfo ImageLayoutFor(int type) {
  DeviceInfo info;
  FillDeviceInfo(type == DT_UNKNOWN ? kBuildDeviceType : type, 999, 0, &info);
  return info;
}
