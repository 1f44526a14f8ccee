// The settings file of an instrument: its lines, written from and read into the instrument
// settings record and the record sets.

#include <cstring>
#include <string>

#include "protocol/inst_value_table.h"
#include "protocol/qp_internal.h"
#include "protocol/settings_file.h"
#include "protocol/settings_types.h"

namespace {

using S = InstrumentSettings;

enum class LineKind : uint8_t { Text, Number };

struct InstLine {
  const char* key;
  LineKind kind;
  uint32_t bit;    // the mask bit the key sets when read back; 0 for lines never read
  uint16_t chars;  // most characters read back
  TextAccess text;
  NumberAccess number;
};

#define TEXT(f) [](S& s) { return FieldOf(s.f); }, nullptr
#define NUMBER(f) nullptr, [](S& s) { return &s.f; }

// The plain lines in the order they are written; calibration and record lines follow them.
constexpr InstLine kLines[] = {
    {"name", LineKind::Text, kInstName, 8, TEXT(name)},
    {"sn", LineKind::Text, kInstSn, 15, TEXT(sn)},
    {"lang", LineKind::Number, kInstLang, 0, NUMBER(lang)},
    {"QuilBuild", LineKind::Text, kInstBuild, 16, TEXT(build)},
    {"contr", LineKind::Number, kInstContr, 0, NUMBER(contr)},
    {"config", LineKind::Text, kInstConfig, 64, TEXT(config)},
    {"fvals", LineKind::Text, kInstFvals, 128, TEXT(fvals)},
    {"uvals", LineKind::Text, kInstUvals, 128, TEXT(uvals)},
    {"units", LineKind::Number, kInstUnits, 0, NUMBER(units)},
    {"adc", LineKind::Text, kInstAdc, 16, TEXT(adc)},
    {"adccal", LineKind::Text, kInstAdccal, 63, TEXT(adccal)},
    {"calprefs", LineKind::Text, 0, 128, TEXT(calprefs)},
    {"RVUnits", LineKind::Text, kInstRvUnits, 128, TEXT(rvUnits)},
    {"sample", LineKind::Text, kInstSample, 128, TEXT(sample)},
    {"adc15", LineKind::Text, kInstAdc15, 128, TEXT(adc15)},
    {"adc30", LineKind::Text, kInstAdc30, 128, TEXT(adc30)},
    {"location", LineKind::Text, kInstLocation, 128, TEXT(location)},
    {"chai", LineKind::Text, kInstChai, 16, TEXT(chai)},
    {"extCal", LineKind::Text, kInstExt, 16, TEXT(ext)},
    {"tadj", LineKind::Text, kInstTadj, 128, TEXT(tadj)},
    {"tau", LineKind::Number, kInstHadjTau, 0, NUMBER(tau)},
    {"hadj", LineKind::Text, kInstHadjTau, 128, TEXT(hadj)},
};

// Lines added after the first version, written after the calibration and record lines.
constexpr InstLine kLaterLines[] = {
    {"wtoffset", LineKind::Text, kInstWtoffset, 63, TEXT(wtoffset)},
    {"p1offset", LineKind::Text, kInstP1offset, 63, TEXT(p1offset)},
    {"auto", LineKind::Text, kInstAuto, 63, TEXT(autoSec)},
    {"wtfactory", LineKind::Text, kInstWtfactory, 63, TEXT(wtfactory)},
    {"sys", LineKind::Text, kInstSys, 128, TEXT(sys)},
    {"int", LineKind::Number, kInstInt, 0, NUMBER(intValue)},
};

#undef TEXT
#undef NUMBER

// Calibration lines: RV numbers its 20 entries from 00, TRNK6 its 9 entries from 01.
struct CalLines {
  int first;
  int entries;
};
CalLines CalLinesFor(DeviceType type) {
  if (type == DT_RV) return {0, kInstCalEntries};
  if (type == DT_TRNK6) return {1, 9};
  return {0, 0};
}

void Line(std::string& out, const std::string& key, std::string_view value) {
  out += key;
  out += "=\"";
  out += value;
  out += "\"\r\n";
}

void WriteRecords(std::string& out, const RecordSet& set, const char* word) {
  for (size_t i = 0; i < set.records.size() && set.records[i].recordValue[0] != '\0'; ++i) {
    Line(out, Printf("%s%02d", word, static_cast<int>(i)), TextOf(set.records[i].recordValue));
  }
}

std::string_view FieldText(TextField f) {
  return std::string_view(f.data, strnlen(f.data, f.width));
}

// Reads a text key into its field (emptied when the key is missing); true when not empty.
bool ReadTextKey(std::string_view text, const std::string& key, TextField field, uint16_t chars) {
  size_t width = static_cast<size_t>(chars) + 1 < field.width ? static_cast<size_t>(chars) + 1
                                                               : field.width;
  std::memset(field.data, 0, field.width);
  return GetFileString(text, key, field.data, width);
}

void WriteLine(std::string& out, const InstLine& line, S& s) {
  if (line.kind == LineKind::Text) {
    Line(out, line.key, FieldText(line.text(s)));
  } else {
    Line(out, line.key, Printf("%ld", static_cast<long>(*line.number(s))));
  }
}

// Reads the lines of the table whose bits are in keys. With the collected mask at hand
// (exact), each value counts as it was collected; otherwise a text counts when it is not empty.
template <size_t N>
void ReadLines(std::string_view text, const InstLine (&lines)[N], uint32_t keys, bool exact, S& s) {
  for (const InstLine& line : lines) {
    if (line.bit == 0 || (keys & line.bit) == 0 || line.bit == kInstHadjTau) continue;
    bool found = false;
    if (line.kind == LineKind::Text) {
      found = ReadTextKey(text, line.key, line.text(s), line.chars);
    } else {
      found = GetFileLong(text, line.key, *line.number(s));
    }
    if (found || exact) s.mask |= line.bit;
  }
}

// The keys an older file is read by: those of its type, with the values a save of that type
// collects and the file has always held. A QHM's p and pv stand in its fvals and uvals lines.
uint32_t OlderFileKeys(DeviceType type) {
  uint32_t keys = SettingsTypeOf(type).fileKeys;
  switch (type) {
    case DT_VMINI:
      return keys | kInstHadjTau;
    case DT_SG:
      return keys | kInstFvals;
    case DT_V8X:
      return keys | kInstSn;
    case DT_RD60:
      return keys | kRd60NewerMask;
    case DT_QHM:
      return (keys & ~(kInstFvals | kInstUvals)) | kInstPPv;
    default:
      return keys;
  }
}

}  // namespace

int32_t WriteInstInfo(const Quil_protocol& qp, std::string& out) {
  // The accessors take the record by reference; writing changes nothing in it.
  S s = qp.instrumentSettings;
  Line(out, "type", DeviceTypeCode(qp.deviceType));
  Line(out, kSettingsFormatKey, Printf("%d", kSettingsFormat));
  for (const InstLine& line : kLines) WriteLine(out, line, s);
  const CalLines cal = CalLinesFor(qp.deviceType);
  for (int j = 0; j < cal.entries && s.cal[static_cast<size_t>(j)][0] != '\0'; ++j) {
    Line(out, Printf("cal%02d", cal.first + j), TextOf(s.cal[static_cast<size_t>(j)]));
  }
  WriteRecords(out, qp.userRecords, "user");
  WriteRecords(out, qp.eqnRecords, "eqn");
  for (const InstLine& line : kLaterLines) WriteLine(out, line, s);
  Line(out, kSettingsHeldKey, Printf("%08X", static_cast<unsigned>(s.mask)));
  return 1;
}

int32_t ReadInstInfo(Quil_protocol& qp, std::string_view text) {
  const DeviceType type = qp.deviceType;
  if (!HasTypeLine(text, type)) return -30;
  S& s = qp.instrumentSettings;
  uint32_t held = 0;
  const bool exact = GetFileHex(text, kSettingsHeldKey, held);
  const uint32_t keys = exact ? held & ~kInstType : OlderFileKeys(type);
  s.type = type;
  s.mask = kInstType;

  ReadLines(text, kLines, keys & ~(kInstFvals | kInstUvals), exact, s);
  ReadLines(text, kLaterLines, keys, exact, s);
  // fvals and uvals carry a QHM's p and pv.
  const uint32_t pair = kInstFvals | kInstUvals;
  const uint32_t pairBits = (keys & pair) | ((keys & kInstPPv) != 0 ? pair : 0);
  for (const InstLine& line : kLines) {
    if ((pairBits & line.bit) == 0) continue;
    bool found = ReadTextKey(text, line.key, line.text(s), line.chars);
    if ((keys & line.bit) != 0 && (found || exact)) s.mask |= line.bit;
    if ((keys & kInstPPv) != 0 && (found || exact)) s.mask |= kInstPPv;
  }
  if ((keys & kInstHadjTau) != 0 && GetFileLong(text, "tau", s.tau)) {
    if (ReadTextKey(text, "hadj", FieldOf(s.hadj), 128) || exact) s.mask |= kInstHadjTau;
  }
  if (type == DT_RD60 && !exact && (s.mask & (kInstSn | kInstConfig)) == 0) {
    // An RD60 before 2.00 has no serial number, contrast or config: its file's "0" is none.
    s.mask &= ~kInstContr;
  }

  if ((keys & kInstCal) != 0) {
    const CalLines cal = CalLinesFor(type);
    for (int j = 0; j < cal.entries; ++j) {
      if (!ReadTextKey(text, Printf("cal%02d", cal.first + j), FieldOf(s.cal[static_cast<size_t>(j)]),
                       128)) {
        break;
      }
      s.mask |= kInstCal;
    }
    if (exact) s.mask |= kInstCal;
  }
  // An empty list that was collected is written back empty, as from memory.
  auto records = [&](RecordSet& set, int type, uint32_t bit) {
    if ((keys & bit) == 0) return;
    bool found = GetRecords_File(qp, set, type, text) > 0 && !set.records.empty();
    if (found || exact) s.mask |= bit;
  };
  records(qp.userRecords, kRecordsUser, kInstUserRecords);
  records(qp.eqnRecords, kRecordsEqn, kInstEqnRecords);
  return 1;
}
