// Numbers typed into the component dialogs' edits and printed back into them. Both directions use
// the C conventions whatever the process locale is: a decimal point, no digit grouping.
#pragma once

#include <cstddef>
#include <span>

// Size of every kept text and scratch text of the dialogs: "%f" of the largest float needs 47
// characters, so any value a word can hold fits.
inline constexpr std::size_t kNumberTextSize = 64;

// Decimal value of the number at the start of `text`:
// [blanks][sign](digits[.digits] | .digits | digits.)[e[sign]digits] ('e' or 'E'). Reading stops at
// the first character that does not fit that pattern, and a text that does not start with it gives
// 0, so "nan", "inf", "0x1p3" and "." give 0, ".707" gives 0.707 and "3.5e" gives 3.5. A value beyond the float range reads as the largest float of its sign: whatever a dialog
// stores from a text is a finite float.
double decimalValue(const char* text);

// Integer value of [blanks][sign]digits at the start of `text`; 0 without digits; limited to
// the int range.
int integerValue(const char* text);

// Writes `value` with `decimals` digits after the point, as "%.*f" prints it in the C locale,
// NUL-terminated into `out`; a text longer than out has room for is cut. A NaN prints as "0" with
// the decimals. Returns the length written.
std::size_t formatFixed(std::span<char> out, double value, int decimals);

// `text` cut to at most `length` characters (in place).
void cutText(std::span<char> text, std::size_t length);
