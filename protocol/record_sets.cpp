// Quil_protocol: the "eqn" and "user" record lists of an instrument.

#include <cctype>
#include <cstring>
#include <new>

#include "protocol/qp_internal.h"
#include "protocol/settings_file.h"
#include "bsl/ascii_case.h"

namespace {

// GetValueString copies at most this many characters, so each recordValue must hold one more for
// the terminating NUL.
constexpr int kRecordValueChars = 100;
constexpr int kFileRecordValueChars = kRecordValueChars;  // a value comes back whole
constexpr size_t kEqnNameChars = 20;
constexpr size_t kUserNameChars = 9;
constexpr int kUserNameTab = 3;  // the name is the field after the third tab
// Keys in the settings file have two digits: no set holds more records than that.
constexpr int kMaxRecords = 100;

// Used when the count query gets no positive answer: the reader then tries this many records and
// stops at the first read that fails.
int AssumedCount(int type) { return type == kRecordsEqn ? kMaxEqnRecords : kMaxUserRecords; }

// Allocates count zeroed records; false when there is no memory.
bool Allocate(RecordSet& set, int count) {
  // assign replaces anything already in the set; on bad_alloc the set is left empty and the caller
  // returns -60.
  try {
    set.records.assign(static_cast<size_t>(count), InstRecord{});
  } catch (const std::bad_alloc&) {
    set.records.clear();
    return false;
  }
  return true;
}

// Maps the standard Base64 alphabet to six-bit values, for example 'a' to 26 and '9' to 61.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // '=' and anything else: zero bits
}

// Decodes four characters at a time into three bytes; a short last group is filled with zero
// bits.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  // Each group of four characters gives 24 bits and always three bytes. "AAAB" gives the values
  // 0,0,0,1, so group is 1 and the bytes are 0,0,1. Padding therefore leaves zero bytes at the
  // end, which UserName cuts off.
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      group = (group << 6) | static_cast<uint32_t>(i + k < text.size() ? Base64Value(text[i + k]) : 0);
    }
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    out.push_back(static_cast<char>((group >> 8) & 0xFF));
    out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

// An eqn name is the value up to its first space, at most 20 characters, with '_' turned into a
// space and '`' into a comma. For example, "a_b`c rest" gives "a b,c".
std::string EqnName(std::string_view value) {
  std::string name;
  for (size_t i = 0; i < value.size() && value[i] != ' ' && name.size() < kEqnNameChars; ++i) {
    char c = value[i];
    if (c == '_') c = ' ';
    else if (c == '`') c = ',';
    name.push_back(c);
  }
  return name;
}

// A user value is Base64 text. Its name is the decoded field after the third tab, up to the next
// tab, cut to 9 characters. For example, "x\ty\tz\tNAME\tmore" gives "NAME".
std::string UserName(std::string_view value) {
  std::string decoded = DecodeBase64(value);
  // The decoded text ends at its first NUL.
  std::string_view text(decoded.data(), strnlen(decoded.data(), decoded.size()));
  size_t pos = 0;
  for (int tabs = 0; tabs < kUserNameTab; ++tabs) {
    size_t tab = text.find('\t', pos);
    if (tab == std::string_view::npos) return {};  // fewer than three tabs: no name
    pos = tab + 1;
  }
  std::string_view rest = text.substr(pos);
  size_t end = rest.find('\t');
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return std::string(rest.substr(0, kUserNameChars));
}

// Whether name a goes before name b: case-insensitive, a name before every longer name that
// begins with it, and before an equal name.
bool GoesBefore(const FixedText<33>& a, const FixedText<33>& b) {
  // Compares at most 32 characters. Because a NUL in a is tested first, "ab" goes before "AB" and
  // "AB" goes before "ab".
  for (size_t i = 0; i < 32; ++i) {
    if (a[i] == '\0') return true;
    if (b[i] == '\0') return false;
    const char ca = AsciiUpper(a[i]);
    const char cb = AsciiUpper(b[i]);
    if (ca != cb) return ca < cb;
  }
  // Thirty-two equal characters with no NUL: a does not go first.
  return false;
}

}  // namespace

// Gives the word used in commands and file keys. Every public function here returns -11 when this
// is null.
const char* RecordSetWord(int type) {
  if (type == kRecordsEqn) return "eqn";
  if (type == kRecordsUser) return "user";
  return nullptr;
}

int32_t GetRecords_Serial(Quil_protocol& qp, RecordSet& set, int type) {
  const char* word = RecordSetWord(type);
  if (word == nullptr) {
    QP_LOG(qp, kQPLogDone, "GetRecords_Serial found an unexpected record type \"%d\"", type);
    return -11;
  }
  if (!set.records.empty()) {
    QP_LOG(qp, kQPLogDone, "GetRecords_Serial found a non-null \"%s\" set", word);
    set.records.clear();
  }
  int count = 0;
  // The command is cut to 30 characters and ends in a carriage return, which QPExchange sends as
  // it stands.
  Exchange ex = QPExchange(qp, Printf("get -%s\r", word).substr(0, 30), kQPValueTimeoutMs);
  if (ex.result <= 0) {
    count = AssumedCount(type);
  } else if (std::optional<int32_t> n = ReadLeadingNumber(ex.answer)) {
    // The reported count is clamped to 0..100, so 250 becomes 100 and -3 becomes 0. An answer
    // without a leading number leaves count at 0, and the function returns 0.
    count = *n < 0 ? 0 : (*n > kMaxRecords ? kMaxRecords : *n);
  }
  if (count == 0) {
    QP_LOG(qp, kQPLogDone, "GetRecords_Serial found no \"%s\" records in instrument", word);
    return 0;
  }
  QP_LOG(qp, kQPLogDone, "GetRecords_Serial instrument reports %d \"%s\" records", count, word);
  if (!Allocate(set, count)) {
    QP_LOG(qp, kQPLogDone, "GetRecords_Serial couldn't allocate memory for %d records", count);
    return -60;
  }
  int read = 0;
  // The first negative read empties that record and ends the loop. The resize then drops it and
  // every later record. If 40 records are assumed and read 12 fails, the set keeps 12 records and
  // the result is still 1.
  for (; read < count; ++read) {
    std::string command = Printf("get -%s %d", word, read);
    InstRecord& record = set.records[static_cast<size_t>(read)];
    if (GetValueString(qp, command.c_str(), kQPValueTimeoutMs, record.recordValue.data(),
                       kRecordValueChars) < 0) {
      record.recordValue.fill('\0');
      break;
    }
  }
  QP_LOG(qp, kQPLogDone, "GetRecords_Serial retrieved %d of %d \"%s\" records", read, count, word);
  set.records.resize(static_cast<size_t>(read));
  return 1;
}

int32_t SetRecords_Serial(Quil_protocol& qp, RecordSet& set, int type) {
  const char* word = RecordSetWord(type);
  if (word == nullptr) {
    QP_LOG(qp, kQPLogDone, "SetRecords_Serial found an unexpected record type \"%d\"", type);
    return -11;
  }
  if (set.records.empty()) {
    QP_LOG(qp, kQPLogDone, "SetRecords_Serial found an empty \"%s\" set", word);
    return 0;
  }
  // Sorting also extracts the names, so the index sent with each record is its position in name
  // order.
  AlphabetizeRecords(qp, set, type);
  // Sending stops at the first empty value.
  for (size_t i = 0; i < set.records.size() && set.records[i].recordValue[0] != '\0'; ++i) {
    std::string value = TextString(set.records[i].recordValue);
    std::string command = Printf("set -%s %d %s\r", word, static_cast<int>(i), value.c_str());
    if (command.size() > 127) command = command.substr(0, 127);
    // An exchange that fails or lacks "OK" is only left unlogged; the loop goes on and the result
    // stays 1.
    Exchange ex = QPExchange(qp, command, kQPValueTimeoutMs);
    if (ex.Positive() && ex.Holds("OK")) {
      QP_LOG(qp, kQPLogDone, "SetRecords_Serial set \"%s\" %d to \"%s\" (%d ms)", word,
             static_cast<int>(i), value.c_str(), ex.elapsedMs);
    }
  }
  return 1;
}

int32_t GetRecords_File(Quil_protocol& qp, RecordSet& set, int type, std::string_view fileText) {
  const char* word = RecordSetWord(type);
  if (word == nullptr) {
    QP_LOG(qp, kQPLogDone, "GetRecords_File found an unexpected record type \"%d\"", type);
    return -11;
  }
  if (!set.records.empty()) {
    set.records.clear();
    QP_LOG(qp, kQPLogDone, "GetRecords_File found a non-null \"%s\" set", word);
  }
  int count = 0;
  // Counts consecutive keys from word00 on. If user00, user01 and user03 are present, count is 2.
  while (count < kMaxRecords &&
         FindFileValue(fileText, Printf("%s%02d", word, count)) != std::string_view::npos) {
    ++count;
  }
  if (count == 0) {
    QP_LOG(qp, kQPLogDone, "GetRecords_File found no \"%s\" records in instrument", word);
    return 0;
  }
  if (!Allocate(set, count)) {
    QP_LOG(qp, kQPLogDone, "GetRecords_File couldn't allocate memory for %d records", count);
    return -60;
  }
  int read = 0;
  for (; read < count; ++read) {
    InstRecord& record = set.records[static_cast<size_t>(read)];
    // The size passed is 101, the whole record value plus its NUL.
    if (!GetFileString(fileText, Printf("%s%02d", word, read), record.recordValue.data(),
                       kFileRecordValueChars + 1)) {
      break;
    }
    QP_LOG(qp, kQPLogDone, "GetRecords_File found \"%s\" %d as \"%s\"", word, read,
           record.recordValue.data());
  }
  QP_LOG(qp, kQPLogDone, "GetRecords_File retrieved %d of %d \"%s\" records", read, count, word);
  set.records.resize(static_cast<size_t>(read));
  return 1;
}

int32_t AlphabetizeRecords(Quil_protocol& qp, RecordSet& set, int type) {
  if (RecordSetWord(type) == nullptr) {
    QP_LOG(qp, kQPLogDone, "AlphabetizeRecords found an unexpected record type \"%d\"", type);
    return -11;
  }
  // ExtractNames returns -10 on an empty set; that result is ignored here, and the sort loop then
  // does nothing.
  ExtractNames(qp, set, type);
  std::vector<InstRecord>& r = set.records;
  // This is an insertion sort. Since equal names go before each other, a later record moves ahead
  // of earlier records with the same name.
  for (size_t i = 1; i < r.size(); ++i) {
    if (!GoesBefore(r[i].recordName, r[i - 1].recordName)) continue;
    InstRecord moving = r[i];
    size_t gap = i;
    while (gap > 0 && GoesBefore(moving.recordName, r[gap - 1].recordName)) {
      r[gap] = r[gap - 1];
      --gap;
    }
    r[gap] = moving;
  }
  return 1;
}

int32_t ExtractNames(Quil_protocol& qp, RecordSet& set, int type) {
  // An empty set is reported as -10 before the type is checked.
  if (set.records.empty()) {
    QP_LOG(qp, kQPLogDone, "ExtractNames found an null record pointer");
    return -10;
  }
  if (RecordSetWord(type) == nullptr) {
    QP_LOG(qp, kQPLogDone, "ExtractNames found an unexpected record type \"%d\"", type);
    return -11;
  }
  for (InstRecord& record : set.records) {
    std::string_view value = TextOf(record.recordValue);
    // eqn names come from the plain value, user names from its Base64 decoding.
    SetText(record.recordName, type == kRecordsEqn ? EqnName(value) : UserName(value));
  }
  return 1;
}
