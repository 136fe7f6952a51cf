/*
 * Writes an unsigned integer in decimal with commas between groups of three digits, so 1234567
 * gives 1,234,567.
 */
#include "core/grouped_digits.h"

std::string groupedDigits(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}
