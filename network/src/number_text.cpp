// Decimal text of the component dialogs: a parser that takes nothing but plain decimal numbers and a
// fixed-point printer that ignores the process locale.
#include "network/number_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const char* skipDigits(const char* p)
{
  while (isDigit(*p)) ++p;
  return p;
}

}  // namespace

double decimalValue(const char* text)
{
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (isBlank(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  // The mantissa: digits[.digits], .digits or digits. (".707" is how many people type a Q).
  if (isDigit(*p)) {
    p = skipDigits(p);
    if (*p == '.' && isDigit(p[1])) p = skipDigits(p + 1);
  } else if (*p == '.' && isDigit(p[1])) {
    p = skipDigits(p + 1);
  } else {
    return 0.0;
  }
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (isDigit(*exponent)) p = skipDigits(exponent);
  }
  // from_chars takes no '+' of its own; the matched text is otherwise exactly its format.
  const bool negative = *start == '-';
  if (*start == '+' || *start == '-') ++start;
  double value = 0.0;
  const auto [end, error] = std::from_chars(start, p, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one, the exponent's sign and the digits tell.
    const char* e = std::find_if(start, p, [](char c) { return c == 'e' || c == 'E'; });
    const bool tiny = e != p && e[1] == '-';
    value = tiny ? 0.0 : DBL_MAX;
  } else if (end != p) {
    return 0.0;
  }
  value = std::min(value, static_cast<double>(FLT_MAX));
  return negative ? -value : value;
}

int integerValue(const char* text)
{
  if (text == nullptr) return 0;
  const char* p = text;
  while (isBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  long long value = 0;
  for (; isDigit(*p); ++p) value = std::min<long long>(value * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::size_t formatFixed(std::span<char> out, double value, int decimals)
{
  if (out.empty()) return 0;
  if (std::isnan(value)) value = 0.0;
  char text[400];  // "%.*f" of the largest double with up to 30 decimals
  decimals = std::clamp(decimals, 0, 30);
  if (std::isinf(value)) value = std::copysign(DBL_MAX, value);
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  const std::size_t length = std::min(static_cast<std::size_t>(result.ptr - text), out.size() - 1);
  std::memcpy(out.data(), text, length);
  out[length] = '\0';
  return length;
}

void cutText(std::span<char> text, std::size_t length)
{
  if (length < text.size()) text[length] = '\0';
}
