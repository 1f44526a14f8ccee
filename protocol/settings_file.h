#pragma once
// The settings file: a plain 8-bit text file of key="value" lines ended by "\r\n", after the
// header "***** Auto-Generated Settings File -- DO NOT EDIT *****". One writer and one reader
// per device family (data logger, instrument, digital sensor). The file holds passwords and
// keys in clear text, so it is created readable and writable by its owner only, and it is
// written to a temporary file beside it that is renamed over the old one: a failed write
// never leaves a half-written file in place of a good one.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/quil_protocol.h"

inline constexpr const char* kSettingsFileHeader =
    "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";

// A system error of the settings file: -(4000 + errno), clear of every device layer's codes.
inline constexpr int32_t kSettingsFileErrorBase = 4000;
inline constexpr const char* kSettingsTempSuffix = ".new";
inline int32_t SettingsFileErrorCode(int err) { return -(kSettingsFileErrorBase + err); }
// The errno of such a code; 0 for any other code.
inline int SettingsFileErrno(int32_t code) {
  return code <= -kSettingsFileErrorBase ? -code - kSettingsFileErrorBase : 0;
}

// Lines of the file that older versions never wrote. The format line follows the type line;
// the held line carries the mask of the values the save collected (hexadecimal); the check line
// ends the file with the byte count and the CRC-32 of everything before it:
//   format="2"   held="0000A802"   check="1234 89ABCDEF"
// A file with a format line is complete only with its check line. A file without both (an
// older version's) counts as complete when it holds every line of its family and ends with a
// line end.
inline constexpr const char* kSettingsFormatKey = "format";
inline constexpr const char* kSettingsHeldKey = "held";
inline constexpr const char* kSettingsCheckKey = "check";
inline constexpr int kSettingsFormat = 2;

// Writes the held settings of qp's device type. 1; -10 no path; -13 no settings for this type;
// SettingsFileErrorCode(errno).
int32_t WriteInfoFile(Quil_protocol& qp, const char* path);
// Reads the file into qp's settings for qp's device type; a file that is not complete loads
// nothing. 1; -10 no path; -13 no settings for this type; -30 the type line is another
// device's; -60; -102 missing; -105 denied; -106 bad handle; kSettingsFileIncomplete;
// SettingsFileErrorCode(errno).
int32_t ReadInfoFile(Quil_protocol& qp, const char* path);

// The file at path checked without touching a device. 1: complete, of type's family and type;
// -30 not a settings file of this type; -102 missing; -105 not readable (permissions);
// kSettingsFileIncomplete: cut, edited or damaged; SettingsFileErrorCode(errno) otherwise.
// sn (optional) receives its serial-number line ("" when none).
// flashed (optional) receives whether the file may be that of a unit running its new firmware:
// marked so (MarkInfoFileFlashed), or an older version's file, which has no such mark.
int32_t CheckInfoFile(const char* path, DeviceType type, std::string* sn = nullptr,
                      bool* flashed = nullptr);
inline constexpr int32_t kSettingsFileIncomplete = -107;

// The line an updater adds to its unit's file just before the unit's new firmware can start:
// from then on the unit may run that firmware without its settings. A file without it was left
// by an update that stopped earlier, with its unit still in its bootloader or its old firmware.
inline constexpr const char* kSettingsFlashedKey = "flashed";
// Adds flashed="1" before the check line of a complete file of this version, which stays
// complete (written beside it and put in its place). 1 added or there already; 0 an older
// version's file, left as it is; kSettingsFileIncomplete; or the read or write error's code.
int32_t MarkInfoFileFlashed(const char* path);

// The whole text of a file checked as CheckInfoFile does: 1, -30 or kSettingsFileIncomplete.
int32_t CheckInfoText(std::string_view text, DeviceType type);
// The check line that ends a file whose text before it is content.
std::string SettingsCheckLine(std::string_view content);

// The family writers and readers (text is the whole file). The writers append the value lines
// from the type line on; WriteInfoFile adds the header and the check line. The readers take
// what they find and check nothing but the type line.
int32_t WriteLoggerInfo(const Quil_protocol& qp, std::string& out);
int32_t WriteInstInfo(const Quil_protocol& qp, std::string& out);
int32_t WriteSensorInfo(const Quil_protocol& qp, std::string& out);
int32_t ReadLoggerInfo(Quil_protocol& qp, std::string_view text);
int32_t ReadInstInfo(Quil_protocol& qp, std::string_view text);
int32_t ReadSensorInfo(Quil_protocol& qp, std::string_view text);

// Whether the text holds, at the start of a line, a type line that the reader accepts for type.
bool HasTypeLine(std::string_view text, DeviceType type);

// Key lookup: a key counts only at the start of a line and directly followed by "=", so a key
// text inside another line's value is never taken for it. Returns the position just after the
// double quote that opens the value, or npos when the key or the quote is missing.
size_t FindFileValue(std::string_view text, std::string_view key);

// Text value: dest is emptied first; up to the last double quote of its line (a line ends at
// "\r\n"), or the whole rest of the line without one, at most width - 1 characters. Values may
// hold double quotes of their own. True when the value is not empty.
bool GetFileString(std::string_view text, std::string_view key, char* dest, size_t width);
template <size_t N>
bool GetFileString(std::string_view text, std::string_view key, std::array<char, N>& dest) {
  return GetFileString(text, key, dest.data(), N);
}
// Signed decimal number; no digits give 0. True when key and quote exist; dest untouched
// otherwise.
bool GetFileLong(std::string_view text, std::string_view key, int32_t& dest);
// Decimal floating-point number (C locale); like GetFileLong.
bool GetFileDouble(std::string_view text, std::string_view key, double& dest);
// Five unsigned numbers separated by white space, stored as bytes only when all five are read.
bool GetFileBytes5(std::string_view text, std::string_view key, std::array<uint8_t, 5>& dest);
// Hexadecimal number (the held mask); false and dest untouched when the key or digits are
// missing.
bool GetFileHex(std::string_view text, std::string_view key, uint32_t& dest);
// The value of key as it stands (empty when missing); found tells whether the key is there.
std::string_view FileValue(std::string_view text, std::string_view key, bool* found = nullptr);
