// Fields of a sensor's answers stored into the fixed text fields, empty and short answers
// included (an empty field came from a view without bytes: no copy from nowhere).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "sdi12/sdi_internal.h"

namespace {

struct FieldCase {
  std::string_view answer;
  std::string_view field;
};

TEST(SdiAnswerFields, FieldsAreCutAndStored) {
  const FieldCase cases[] = {
      {std::string_view(), ""},
      {"0", ""},
      {"0 ", ""},
      {"0 1.0 2.0\r\n", "1.0 2.0"},
      {"0QUILLON\r", "QUILLON"},
      {"0\r\n", ""},
  };
  for (const FieldCase& c : cases) {
    const std::string_view field = SDIAnswerField(c.answer);
    EXPECT_EQ(field, c.field) << c.answer;
    std::array<char, 8> stored;
    stored.fill('x');
    SDISetText(stored, field);
    EXPECT_EQ(std::string(stored.data()), std::string(c.field.substr(0, 7))) << c.answer;
    EXPECT_EQ(stored.back(), '\0');
  }
  std::array<char, 4> small;
  small.fill('x');
  SDISetText(small, std::string_view());
  EXPECT_EQ(SDIText(small), "");
  SDISetText(small, "ABCDEF");
  EXPECT_EQ(SDIText(small), "ABC");
}

}  // namespace
