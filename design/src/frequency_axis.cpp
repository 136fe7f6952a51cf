/*
 * Picks the label for a grid frequency by testing ranges in hertz and then in kilohertz, and
 * leaves the text buffer untouched when no range matches.
 */
#include "frequency_axis.h"

#include <cmath>
#include <cstdio>

namespace frequency_axis {

bool gridFrequencyLabel(double f, char* text, std::size_t size) {
  // The tolerance is relative, so rounding in mantissa times unit cannot lose a match.
  const auto is = [f](double v) { return std::abs(f - v) < 1e-6 * v; };
  if (f < 7.0 || is(8.0)) {
    std::snprintf(text, size, "%.1f", f);
    return true;
  }
  if ((f >= 10.0 && f < 50.0) || is(60.0) || is(80.0) || (f >= 100.0 && f < 500.0) || is(600.0)) {
    std::snprintf(text, size, "%.0f", f);
    return true;
  }
  if ((f >= 1000.0 && f < 5000.0) || is(6000.0) || is(8000.0) || (f >= 10000.0 && f <= 50000.0 * (1 + 1e-9)) ||
      is(60000.0) || is(80000.0) || is(100000.0) || is(200000.0)) {
    std::snprintf(text, size, "%.0fk", f / 1000.0);
    return true;
  }
  return false;
}

}  // namespace frequency_axis
