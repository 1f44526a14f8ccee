#pragma once
// Whether an image can be programmed into a device's memory as it is: checked when an image is
// loaded and again before an update, never first found out with the flash already erased.

#include <string_view>

#include "bsl/device_types.h"

// True when every section of imageText ("@%05X" then four hex digits per word) lies wholly in
// the device's INFO memory or application flash, outside the bootloader's area 0xFA00-0xFFFF,
// and within the addresses its bootloader can name (0xFFFF with four digits, 0xFFFFF with five).
// A malformed image text does not fit.
bool ImageFitsLayout(std::string_view imageText, const DeviceInfo& device);

// The layout an image of type is checked against: the type's own, the build's for type 0 (the
// type the window then assumes).
DeviceInfo ImageLayoutFor(int type);
