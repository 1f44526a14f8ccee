#pragma once
// The service record: one JSON line per update attempt, window's and quilbsl-cli's alike, in
// updates.jsonl of the data folder. Lines are appended under a lock, so updates running at
// once never interleave; nothing in the program deletes or rewrites the file.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "update/updater_state.h"

inline constexpr const char* kServiceRecordName = "updates.jsonl";

// folder + "/updates.jsonl".
std::string ServiceRecordPath(const std::string& folder);

// The program's own version ("1.14.0.6").
const char* ProgramVersion();

// Sum of the image text's characters: the figure the build checks its built-in image by.
uint32_t ImageByteSum(const std::string& imageText);

// The attempt's line: time, port, type, serial number, firmware before and after, image,
// result, whether the settings came back, seconds, program version.
nlohmann::ordered_json ServiceRecordEntry(const UpdaterState& s, int32_t result, uint32_t seconds);

// Appends line and a line end to the file at path under an exclusive lock; a line left
// unfinished by a killed writer is ended first, so that the new one stands alone. 0, or the
// system's error number.
int AppendLockedLine(const std::string& path, const std::string& line);

// Appends the attempt's line to the record in s.dataFolder; a failure is logged, never fatal.
void RecordUpdateAttempt(const UpdaterState& s, int32_t result, uint32_t seconds);

// Once the unit's serial number is known to the update (read, or from its settings file):
// keeps it for the record and tells the user interface.
void NoteUnitIdentity(UpdaterState& s);

struct ServiceHistory {
  std::vector<nlohmann::ordered_json> entries;  // in the file's order
  std::vector<size_t> damagedLines;             // 1-based numbers of lines that were skipped
  int error = 0;                                // errno when the file exists but can't be read
};

// Reads the record at path: a missing file is an empty history; a damaged or partly written
// line is skipped and counted, never fatal.
ServiceHistory ReadServiceRecord(const std::string& path);

// The latest attempt in folder's record that brought a unit of type to version but left it
// without its settings (the user let them go, or some failed to come back). Such a unit, on the
// new firmware and blank, looks like one whose update was interrupted.
std::optional<nlohmann::ordered_json> LastUpdateLeftWithoutSettings(const std::string& folder,
                                                                    DeviceType type, uint32_t version);
