// Reading values out of a command interpreter's answers.

#include "protocol/answer_values.h"

namespace {

// Compares the start of text with word, lowering only text's A to Z; word must already be
// lower-case.
bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// An error answer is a line of its own, "Error" or "Error: why"; a value that merely holds the
// word ("Errors Gully") is a value.
bool HoldsErrorLine(std::string_view answer) {
  // Each line, split at CR or LF, loses its leading spaces and '>' marks and its trailing spaces
  // before the test. So "> Error: no value" counts, while "Errors Gully" does not, since its sixth
  // character is 's'.
  while (!answer.empty()) {
    size_t end = answer.find_first_of("\r\n");
    std::string_view line = answer.substr(0, end);
    answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '>')) line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (StartsWithNoCase(line, "error") && (line.size() == 5 || line[5] == ':')) return true;
  }
  return false;
}

}  // namespace

ValueVerdict ValueFromAnswer(std::string_view answer, uint32_t maxChars, std::string& value) {
  value.clear();
  // An error line anywhere in the answer wins before the value is looked at.
  if (HoldsErrorLine(answer)) return ValueVerdict::ErrorText;
  // Example: "\r\nabc\r>" gives "abc". A LF inside the value does not end it.
  if (!answer.empty() && answer.front() == '\r') answer.remove_prefix(1);
  if (!answer.empty() && answer.front() == '\n') answer.remove_prefix(1);
  size_t n = 0;
  while (n < answer.size() && n < maxChars && answer[n] != '\r' && answer[n] != '\0') ++n;
  value.assign(answer.substr(0, n));
  if (!value.empty() && value.front() == '>') return ValueVerdict::LeadingPrompt;
  return value.empty() ? ValueVerdict::Empty : ValueVerdict::Found;
}

std::optional<int32_t> LongFromAnswer(std::string_view answer) {
  size_t cr = answer.find('\r');
  if (cr != std::string_view::npos) answer.remove_prefix(cr + 1);
  if (!answer.empty() && answer.front() == '\n') answer.remove_prefix(1);
  return ReadLeadingNumber(answer);
}

std::optional<int32_t> ReadLeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    // Stopping just past INT32_MAX + 1 keeps the int64 from overflowing while still letting
    // "-2147483648" through; "2147483648" is refused below.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  // Empty text, or a sign without digits, gives nullopt.
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}
