// The readers of a command interpreter's answers: numbers, words, labels and values, on
// exactly the bytes received (NULs included).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/answer_parsing.h"
#include "protocol/answer_values.h"

// Feeds the fuzzer's bytes, as one view that keeps any NULs, to every answer reader, discarding
// the results, so that only crashes or out-of-bounds reads stand out. The consuming readers run in
// sequence on one shared view, each starting where the previous one stopped. ReadInt, ReadHex and
// ReadDouble then run again, each on a fresh copy of the whole answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);

  std::string value;
  ValueFromAnswer(answer, 64, value);
  LongFromAnswer(answer);
  ReadLeadingNumber(answer);

  UpToNul(answer);
  SkipLeadingCR(answer);
  AfterFirstCR(answer);
  AfterLabel(answer, "ver");
  TextLine(answer, 32);
  IsHexDigits(answer, 4);
  Contains(answer, "ERROR");

  std::string_view rest = answer;
  ReadWord(rest, 31);
  ReadInt(rest);
  ReadUnsigned(rest);
  ReadHex(rest);
  ReadDouble(rest);
  ReadDigit(rest);
  for (auto reader : {+[](std::string_view& t) { return ReadInt(t).has_value(); },
                      +[](std::string_view& t) { return ReadHex(t).has_value(); },
                      +[](std::string_view& t) { return ReadDouble(t).has_value(); }}) {
    std::string_view t = answer;
    reader(t);
  }
  std::array<int32_t, 8> ints{};
  ReadInts(answer, ints);
  std::array<uint32_t, 8> unsigneds{};
  ReadUnsigneds(answer, unsigneds);
  return 0;
}
