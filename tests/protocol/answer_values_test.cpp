// Values read out of answers, and the clock's device seconds.

#include <gtest/gtest.h>

#include <string>

#include "protocol/answer_values.h"
#include "protocol/quil_protocol.h"

namespace {

// One row of the string table: the raw answer, the character limit passed to ValueFromAnswer, the
// verdict it must return and, only for Found, the value it must leave in the output string.
struct StringCase {
  const char* answer;
  uint32_t maxChars;
  ValueVerdict verdict;
  const char* value;
};

class StringValues : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringValues, FirstLineOfTheAnswer) {
  std::string value;
  EXPECT_EQ(ValueFromAnswer(GetParam().answer, GetParam().maxChars, value), GetParam().verdict);
  // The value is compared only for Found, so the rows with other verdicts say nothing about what
  // the output string holds afterwards.
  if (GetParam().verdict == ValueVerdict::Found) {
    EXPECT_EQ(value, GetParam().value);
  }
}

// The rows cut the value to maxChars ("MTQ104826" with 4 gives "MTQ1"). A bare prompt is
// LeadingPrompt and an empty first line is Empty. A line that is just "Error" or "ERROR", or
// starts "Error:", is ErrorText. Lines that merely contain the word stay Found.
INSTANTIATE_TEST_SUITE_P(
    Answers, StringValues,
    ::testing::Values(StringCase{"\rMTQ104826\r>", 15, ValueVerdict::Found, "MTQ104826"},
                      StringCase{"\r\nMTQ104826\r\n>", 15, ValueVerdict::Found, "MTQ104826"},
                      StringCase{"\rMTQ104826\r>", 4, ValueVerdict::Found, "MTQ1"},
                      StringCase{"4 1 0 300 2\r>", 64, ValueVerdict::Found, "4 1 0 300 2"},
                      StringCase{"\r>", 15, ValueVerdict::LeadingPrompt, ""},
                      StringCase{"\r\r>", 15, ValueVerdict::Empty, ""},
                      StringCase{"\rError: no such value\r>", 15, ValueVerdict::ErrorText, ""},
                      StringCase{"\rError\r>", 15, ValueVerdict::ErrorText, ""},
                      StringCase{"\rERROR\r>", 15, ValueVerdict::ErrorText, ""},
                      // The word inside a value is a value: a location, a password.
                      StringCase{"\rErrors Gully\r>", 128, ValueVerdict::Found, "Errors Gully"},
                      StringCase{"\rNo Error here\r>", 128, ValueVerdict::Found, "No Error here"},
                      StringCase{"\rError-free \"site\"\r>", 128, ValueVerdict::Found,
                                 "Error-free \"site\""},
                      StringCase{"", 15, ValueVerdict::Empty, ""}));

struct LongCase {
  const char* answer;
  std::optional<int32_t> value;
};

class LongValues : public ::testing::TestWithParam<LongCase> {};

// The rows show several rules. The number is read after the first carriage return, so "42\r>"
// gives nullopt, yet a plain "42" gives 42. Leading spaces and a plus sign are accepted and
// trailing text is ignored. A value past the int32 range gives nullopt, while INT32_MIN itself
// reads.
TEST_P(LongValues, NumberAfterTheFirstCarriageReturn) {
  EXPECT_EQ(LongFromAnswer(GetParam().answer), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LongValues,
    ::testing::Values(LongCase{"\r42\r>", 42}, LongCase{"\r\n-7\r\n>", -7}, LongCase{"42\r>", std::nullopt},
                      LongCase{"42", 42}, LongCase{"\r  +15 rest\r>", 15}, LongCase{"\rword\r>", std::nullopt},
                      LongCase{"\r99999999999\r>", std::nullopt}, LongCase{"\r-2147483648\r>", INT32_MIN}));

TEST(LeadingNumber, ReadsLikeAPercentD) {
  EXPECT_EQ(ReadLeadingNumber("\r87\r>"), 87);
  EXPECT_EQ(ReadLeadingNumber("\rLow\r>"), std::nullopt);
  // A lone minus sign has no digits after it, so nothing is read.
  EXPECT_EQ(ReadLeadingNumber("-"), std::nullopt);
}

TEST(DeviceSeconds, CountLocalTimeFrom2000) {
  // The two values differ by 946684800 seconds, the distance from the Unix epoch to the device's
  // zero. The offset argument is added on top, so -7 hours gives 410313600 - 25200.
  EXPECT_EQ(QPDeviceSeconds(1356998400, 0), 410313600);  // 2013-01-01 00:00:00 UTC
  EXPECT_EQ(QPDeviceSeconds(1356998400, -7 * 3600), 410313600 - 7 * 3600);
}

}  // namespace
