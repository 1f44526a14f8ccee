// The settings file as a complete record, for every device type with settings: seeded random
// values (double quotes, "Error", "?", full field lengths, empty texts) written and read back
// come back equal; a file cut at any byte is recognised as incomplete; a file
// with any single byte changed is refused or reads back equal.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "protocol/quil_protocol.h"
#include "protocol/settings_file.h"
#include "protocol/settings_types.h"

namespace {

// Walks every enum value strictly between DT_UNKNOWN and DT_END and keeps those whose family is
// not None. This list parameterises every property test below.
std::vector<DeviceType> TypesWithSettings() {
  std::vector<DeviceType> types;
  for (int t = DT_UNKNOWN + 1; t < DT_END; ++t) {
    const auto type = static_cast<DeviceType>(t);
    if (SettingsTypeOf(type).family != SettingsFamily::None) types.push_back(type);
  }
  return types;
}

// Texts a device may hold: never a carriage return (answers end there) nor a NUL.
class Values {
 public:
  // The seed fixes the whole sequence, so a failing seed printed by a test reproduces the same
  // values.
  explicit Values(uint32_t seed) : rng_(seed) {}

  // Draws uniformly from [0, n-1]. The callers pass at least 1; Below(1) is always 0.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
  // Reinterprets a raw 32-bit draw as signed, so negative numbers and both extremes can occur.
  int32_t Any() { return static_cast<int32_t>(rng_()); }
  bool Coin() { return Below(2) == 0; }

  // Up to chars characters; often one of the texts that fooled earlier readers.
  std::string Text(size_t chars) {
    static const char* const kTricky[] = {
        "",           "?",       "Error", "Errors Gully", "\"",     "a\"b",
        "\"quoted\"", "x=\"y\"", "ERROR", "pass\"word\"", "\"\"\"", "sn=\"1\""};
    std::string text;
    // A quarter of the draws pick a tricky text, a quarter a random text of exactly chars
    // characters, and half a random length from 0 to chars. The final substr cuts tricky texts to
    // the field, e.g. "Errors Gully" becomes "Errors G" for 8 characters.
    switch (Below(4)) {
      case 0:
        text = kTricky[Below(sizeof kTricky / sizeof *kTricky)];
        break;
      case 1:
        text = Random(chars);
        break;  // full length
      default:
        text = Random(Below(static_cast<uint32_t>(chars) + 1));
        break;
    }
    return text.substr(0, chars);
  }
  std::string NonEmpty(size_t chars) {
    std::string text = Text(chars);
    // An empty draw becomes a single double quote, so record values and cal entries are never
    // empty.
    return text.empty() ? std::string(1, '"') : text;
  }

 private:
  std::string Random(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      // Each character has a one in ten chance of being a double quote, a byte from 0x80 to 0xFF,
      // or one of space, "=", "?", LF, tab and ">". Otherwise it is '0' plus 0..74, which runs
      // from '0' to 'z'. No branch yields CR or NUL.
      const uint32_t pick = Below(10);
      char c;
      if (pick == 0)
        c = '"';
      else if (pick == 1)
        c = static_cast<char>(0x80 + Below(0x80));  // 8-bit text
      else if (pick == 2)
        c = " =?\n\t>"[Below(6)];
      else
        c = static_cast<char>('0' + Below(75));
      text += c;
    }
    return text;
  }
  std::mt19937 rng_;
};

template <size_t N>
void Fill(FixedText<N>& field, std::string_view text) {
  SetText(field, text);
}

// ---- loggers ----

struct LoggerField {
  // The mask bit that governs the field, a setter that draws a random value, and a test comparing
  // that field between written and read settings. Differences compares a field only when its bit
  // is set.
  uint32_t bit;
  std::function<void(LoggerSettings&, Values&)> set;
  std::function<bool(const LoggerSettings&, const LoggerSettings&)> same;
};

// LTEXT fills a text of up to n characters, LNUMBER assigns expr (which may use v), and LBYTES
// fills every byte of an array member.
#define LTEXT(bit, f, n)                                                            \
  LoggerField {                                                                     \
    bit, [](LoggerSettings& s, Values& v) { Fill(s.f, v.Text(n)); },                \
        [](const LoggerSettings& a, const LoggerSettings& b) { return a.f == b.f; } \
  }
#define LNUMBER(bit, f, expr)                                                       \
  LoggerField {                                                                     \
    bit, [](LoggerSettings& s, Values& v) { s.f = expr; },                          \
        [](const LoggerSettings& a, const LoggerSettings& b) { return a.f == b.f; } \
  }
#define LBYTES(bit, f)                                                              \
  LoggerField {                                                                     \
    bit,                                                                            \
        [](LoggerSettings& s, Values& v) {                                          \
          for (auto& b : s.f) b = static_cast<uint8_t>(v.Below(256));               \
        },                                                                          \
        [](const LoggerSettings& a, const LoggerSettings& b) { return a.f == b.f; } \
  }

// Degrees as the file writes them: five decimals.
double Degrees(Values& v) {
  // Below(36000001) gives 0..36000000. After subtracting 18000000 and dividing by 1e5, the range
  // is -180 to +180 in steps of 0.00001. For example 18004600 gives 0.046, so five decimals hold
  // the whole value and the read-back double can compare equal.
  return (static_cast<int32_t>(v.Below(36000001)) - 18000000) / 1e5;
}

const std::vector<LoggerField>& LoggerFields() {
  // Both adc15 arrays share kMaskAdc15 and both adc30 arrays share kMaskAdc30, so one bit governs
  // two comparisons. radioMode, reportMode and ipPort are drawn below 16, 1000 and 65536.
  static const std::vector<LoggerField> fields = {
      LTEXT(kMaskDeviceId, deviceId, 8),
      LTEXT(kMaskName, deviceName, 8),
      LTEXT(kMaskSerialNumber, serialNumber, 15),
      LNUMBER(kMaskTrait, trait, v.Any()),
      LNUMBER(kMaskWake, wakeInterval, v.Any()),
      LNUMBER(kMaskPadc, samplingRate, v.Any()),
      LBYTES(kMaskPorts, ports),
      LBYTES(kMaskDepth, depths),
      LBYTES(kMaskAdc15, adc15Slopes),
      LBYTES(kMaskAdc15, adc15Offsets),
      LBYTES(kMaskAdc30, adc30Slopes),
      LBYTES(kMaskAdc30, adc30Offsets),
      LNUMBER(kMaskRadioMode, radioMode, v.Below(16)),
      LNUMBER(kMaskRch, rch, v.Any()),
      LNUMBER(kMaskRsch, rsch, v.Any()),
      LNUMBER(kMaskDataParameter, dataParameter, v.Any()),
      LTEXT(kMaskSite, site, 25),
      LNUMBER(kMaskLatitude, latitude, Degrees(v)),
      LNUMBER(kMaskLongitude, longitude, Degrees(v)),
      LNUMBER(kMaskTimeZone, timeZone, v.Any()),
      LNUMBER(kMaskReport, reportMode, static_cast<int32_t>(v.Below(1000))),
      LTEXT(kMaskApn, apn, 35),
      LTEXT(kMaskApnUser, apnUser, 35),
      LTEXT(kMaskApnPassword, apnPassword, 35),
      LTEXT(kMaskHost, host, 63),
      LTEXT(kMaskAuthKey, authKey, 32),
      LNUMBER(kMaskIpPort, ipPort, v.Below(65536)),
      LTEXT(kMaskBuildInfo, buildInfo, 16),
  };
  return fields;
}

// ---- instruments ----

struct InstField {
  // Same shape as LoggerField, for instrument settings and their mask bits.
  uint32_t bit;
  std::function<void(InstrumentSettings&, Values&)> set;
  std::function<bool(const InstrumentSettings&, const InstrumentSettings&)> same;
};

#define ITEXT(bit, f, n)                                                                    \
  InstField {                                                                               \
    bit, [](InstrumentSettings& s, Values& v) { Fill(s.f, v.Text(n)); },                    \
        [](const InstrumentSettings& a, const InstrumentSettings& b) { return a.f == b.f; } \
  }
#define INUMBER(bit, f)                                                                     \
  InstField {                                                                               \
    bit, [](InstrumentSettings& s, Values& v) { s.f = v.Any(); },                           \
        [](const InstrumentSettings& a, const InstrumentSettings& b) { return a.f == b.f; } \
  }

// The widths are those of the values' get commands.
const std::vector<InstField>& InstFields() {
  // hadj and tau share kInstHadjTau. fvals and uvals are drawn again under kInstPPv, so the later
  // draw wins, and each is compared when either of its bits is set.
  static const std::vector<InstField> fields = {
      ITEXT(kInstName, name, 8),
      ITEXT(kInstSn, sn, 15),
      INUMBER(kInstLang, lang),
      INUMBER(kInstContr, contr),
      ITEXT(kInstConfig, config, 64),
      ITEXT(kInstFvals, fvals, 128),
      ITEXT(kInstUvals, uvals, 128),
      INUMBER(kInstUnits, units),
      ITEXT(kInstAdc, adc, 16),
      ITEXT(kInstAdccal, adccal, 63),
      ITEXT(kInstRvUnits, rvUnits, 128),
      ITEXT(kInstSample, sample, 128),
      ITEXT(kInstAdc15, adc15, 128),
      ITEXT(kInstAdc30, adc30, 128),
      ITEXT(kInstLocation, location, 128),
      ITEXT(kInstChai, chai, 16),
      ITEXT(kInstExt, ext, 16),
      ITEXT(kInstTadj, tadj, 128),
      ITEXT(kInstHadjTau, hadj, 128),
      INUMBER(kInstHadjTau, tau),
      ITEXT(kInstWtoffset, wtoffset, 63),
      ITEXT(kInstP1offset, p1offset, 63),
      ITEXT(kInstAuto, autoSec, 63),
      ITEXT(kInstWtfactory, wtfactory, 63),
      ITEXT(kInstSys, sys, 128),
      INUMBER(kInstInt, intValue),
      ITEXT(kInstPPv, fvals, 128),
      ITEXT(kInstPPv, uvals, 128),
  };
  return fields;
}

// Every bit a save of type may collect.
uint32_t CollectedBits(DeviceType type) {
  // Starts from the type's saveMask and adds the extra masks for RD60 and V8X, so those samples
  // can also set these bits.
  uint32_t bits = SettingsTypeOf(type).saveMask;
  if (type == DT_RD60) bits |= kRd60NewerMask;
  if (type == DT_V8X) bits |= kV8xPvuserMask;
  return bits;
}

int CalEntries(DeviceType type) {
  // RV has kInstCalEntries cal entries, TRNK6 has nine, and every other type has none.
  return type == DT_RV ? kInstCalEntries : type == DT_TRNK6 ? 9 : 0;
}

void RandomRecords(RecordSet& set, int most, Values& v) {
  // Draws 0 to most records, each with a non-empty value of up to 100 characters; most = 0 always
  // leaves the set empty.
  set.records.resize(v.Below(static_cast<uint32_t>(most) + 1));
  for (InstRecord& r : set.records) SetText(r.recordValue, v.NonEmpty(100));
}

std::vector<std::string> RecordValues(const RecordSet& set) {
  std::vector<std::string> values;
  for (const InstRecord& r : set.records) values.emplace_back(TextOf(r.recordValue));
  return values;
}

// ---- one device of each type, its values random ----

struct Sample {
  // The object's deviceType is set at construction, so the writers called from File see the
  // sample's type.
  explicit Sample(DeviceType type) : type(type) { qp.deviceType = type; }

  void Randomize(uint32_t seed) {
    Values v(seed);
    const uint32_t bits = CollectedBits(type);
    switch (SettingsTypeOf(type).family) {
      case SettingsFamily::Logger: {
        LoggerSettings& s = qp.loggerSettings;
        SetText(s.typeName, SettingsTypeOf(type).typeNames[0]);
        for (const LoggerField& f : LoggerFields()) f.set(s, v);
        s.capabilities = static_cast<uint32_t>(v.Any());
        // The mask is a random subset of the collectible bits, or all of them on a coin flip. With
        // bits 0b1011 and a draw of 0b0110 it is 0b0010, or 0b1011 after a heads. kMaskVersion is
        // then always cleared.
        s.validMask = (bits & static_cast<uint32_t>(v.Any())) | (v.Coin() ? bits : 0);
        s.validMask &= ~kMaskVersion;
        break;
      }
      case SettingsFamily::Instrument: {
        InstrumentSettings& s = qp.instrumentSettings;
        s.type = type;
        for (const InstField& f : InstFields()) f.set(s, v);
        const int entries = static_cast<int>(v.Below(static_cast<uint32_t>(CalEntries(type)) + 1));
        for (int j = 0; j < entries; ++j) SetText(s.cal[static_cast<size_t>(j)], v.NonEmpty(128));
        RandomRecords(qp.userRecords, kMaxUserRecords, v);
        RandomRecords(qp.eqnRecords, type == DT_V8X ? kMaxEqnRecords : 0, v);
        // Same choice as for loggers, with kInstType always included.
        s.mask = kInstType | (bits & static_cast<uint32_t>(v.Any())) | (v.Coin() ? bits : 0);
        break;
      }
      case SettingsFamily::Sensor: {
        QuilSDI12& sdi = *qp.sensor;
        // The address is '0' plus 0..74, matching Random's plain-character range.
        sdi.sensorAddress = static_cast<char>('0' + v.Below(75));
        SetText(sdi.sensorIdent, v.Text(36));
        SetText(sdi.calibration, v.Text(256));
        SetText(sdi.calibration2, v.Text(256));
        SetText(sdi.serialNumber, v.Text(32));
        sdi.sensorType = static_cast<uint8_t>(v.Below(256));
        sdi.sensorVersion = v.Below(1000);
        break;
      }
      case SettingsFamily::None:
        break;
    }
  }

  std::string File() {
    // Writes the header, lets the family's writer append its lines, then appends the check line
    // computed over all of that. A None family yields the header and check line only.
    std::string content = kSettingsFileHeader;
    switch (SettingsTypeOf(type).family) {
      case SettingsFamily::Logger:
        WriteLoggerInfo(qp, content);
        break;
      case SettingsFamily::Instrument:
        WriteInstInfo(qp, content);
        break;
      case SettingsFamily::Sensor:
        WriteSensorInfo(qp, content);
        break;
      case SettingsFamily::None:
        break;
    }
    return content + SettingsCheckLine(content);
  }

  DeviceType type;
  Quil_protocol qp{nullptr};
};

// What read back differs from what was written, as readable lines ("" when nothing).
std::string Differences(Sample& written, Quil_protocol& read) {
  // Lists every difference rather than stopping at the first. Logger fields and instrument fields
  // are compared only under set bits. Cal entries are compared only up to CalEntries, and record
  // lists as whole value lists, so count and order both matter.
  std::string out;
  const DeviceType type = written.type;
  switch (SettingsTypeOf(type).family) {
    case SettingsFamily::Logger: {
      const LoggerSettings& w = written.qp.loggerSettings;
      const LoggerSettings& r = read.loggerSettings;
      // The read object's heldMask must equal the written validMask exactly, including bits whose
      // fields have no comparer.
      if (read.heldMask != w.validMask) out += "held mask\n";
      if (r.capabilities != w.capabilities) out += "capabilities\n";
      for (const LoggerField& f : LoggerFields()) {
        if ((w.validMask & f.bit) != 0 && !f.same(w, r))
          out += "logger bit " + std::to_string(f.bit) + "\n";
      }
      break;
    }
    case SettingsFamily::Instrument: {
      const InstrumentSettings& w = written.qp.instrumentSettings;
      const InstrumentSettings& r = read.instrumentSettings;
      if (r.mask != w.mask) out += "mask\n";
      for (const InstField& f : InstFields()) {
        if ((w.mask & f.bit) != 0 && !f.same(w, r))
          out += "instrument bit " + std::to_string(f.bit) + "\n";
      }
      if ((w.mask & kInstCal) != 0) {
        for (int j = 0; j < CalEntries(type); ++j) {
          if (w.cal[static_cast<size_t>(j)] != r.cal[static_cast<size_t>(j)])
            out += "cal " + std::to_string(j) + "\n";
        }
      }
      if ((w.mask & kInstUserRecords) != 0 &&
          RecordValues(written.qp.userRecords) != RecordValues(read.userRecords)) {
        out += "user records\n";
      }
      if ((w.mask & kInstEqnRecords) != 0 &&
          RecordValues(written.qp.eqnRecords) != RecordValues(read.eqnRecords)) {
        out += "eqn records\n";
      }
      break;
    }
    case SettingsFamily::Sensor: {
      const QuilSDI12& w = *written.qp.sensor;
      const QuilSDI12& r = *read.sensor;
      if (w.sensorAddress != r.sensorAddress) out += "address\n";
      if (w.calibration != r.calibration) out += "calibration\n";
      if (w.calibration2 != r.calibration2) out += "calibration2\n";
      if (w.serialNumber != r.serialNumber) out += "sn\n";
      if (w.sensorType != r.sensorType || w.sensorVersion != r.sensorVersion)
        out += "sensor type\n";
      break;
    }
    case SettingsFamily::None:
      break;
  }
  return out;
}

int32_t ReadText(Quil_protocol& qp, const std::string& text) {
  // Dispatches on the read object's deviceType, which callers set before reading; a None family
  // returns -13 without reading.
  switch (SettingsTypeOf(qp.deviceType).family) {
    case SettingsFamily::Logger:
      return ReadLoggerInfo(qp, text);
    case SettingsFamily::Instrument:
      return ReadInstInfo(qp, text);
    case SettingsFamily::Sensor:
      return ReadSensorInfo(qp, text);
    case SettingsFamily::None:
      break;
  }
  return -13;
}

class SettingsFileProperty : public ::testing::TestWithParam<DeviceType> {};

TEST_P(SettingsFileProperty, RandomValuesComeBackEqual) {
  // Sixty samples per type. The seed is seed * 7919 plus the type's enum value, so each type gets
  // its own sequence.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Sample sample(GetParam());
    sample.Randomize(seed * 7919 + static_cast<uint32_t>(GetParam()));
    const std::string file = sample.File();
    // The freshly written file must pass CheckInfoText with 1 before it is read; on failure the
    // seed and the file are printed.
    ASSERT_EQ(CheckInfoText(file, GetParam()), 1) << "seed " << seed << "\n" << file;
    Quil_protocol read{nullptr};
    read.deviceType = GetParam();
    ASSERT_EQ(ReadText(read, file), 1);
    EXPECT_EQ(Differences(sample, read), "") << "seed " << seed << "\n" << file;
  }
}

TEST_P(SettingsFileProperty, FileCutAtAnyByteIsIncomplete) {
  Sample sample(GetParam());
  sample.Randomize(11);
  const std::string file = sample.File();
  // Every proper prefix, from 0 bytes to one short of the end, must give kSettingsFileIncomplete,
  // never 1 and never another code.
  for (size_t n = 0; n < file.size(); ++n) {
    ASSERT_EQ(CheckInfoText(std::string_view(file).substr(0, n), GetParam()),
              kSettingsFileIncomplete)
        << "cut after " << n << " of " << file.size() << " bytes\n"
        << file.substr(0, n);
  }
}

TEST_P(SettingsFileProperty, AnySingleByteChangedIsRefusedOrReadsEqual) {
  Sample sample(GetParam());
  sample.Randomize(23);
  const std::string file = sample.File();
  for (size_t i = 0; i < file.size(); ++i) {
    // Tries three replacements per byte: its low bit flipped, a double quote and a carriage
    // return, skipping any that equals the byte. A refused change passes. An accepted one must
    // read back with no difference, or the test stops at that byte.
    for (char to : {static_cast<char>(file[i] ^ 0x01), '"', '\r'}) {
      if (to == file[i]) continue;
      std::string changed = file;
      changed[i] = to;
      if (CheckInfoText(changed, GetParam()) != 1) continue;
      Quil_protocol read{nullptr};
      read.deviceType = GetParam();
      ASSERT_EQ(ReadText(read, changed), 1);
      ASSERT_EQ(Differences(sample, read), "") << "byte " << i << " changed to " << int(to);
    }
  }
}

std::string TypeName(const ::testing::TestParamInfo<DeviceType>& info) {
  // The type code with every "-" removed, since gtest parameter names allow only letters, digits
  // and underscores; "SOLIX-KA" becomes "SOLIXKA".
  std::string name = DeviceTypeCode(info.param);
  std::erase(name, '-');
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryType, SettingsFileProperty, ::testing::ValuesIn(TypesWithSettings()),
                         TypeName);

}  // namespace
