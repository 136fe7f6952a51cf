// The number a fixed text slot of a record holds, as the design tools read it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The leading decimal number of a text slot (0 when there is none or it is not finite). The slot
// is read only up to its size, whether or not it holds a terminator.
template <std::size_t N>
double textSlotNumber(const char (&slot)[N]) {
  char text[N + 1];
  std::memcpy(text, slot, N);
  text[N] = '\0';
  const double value = std::strtod(text, nullptr);
  return std::isfinite(value) ? value : 0.0;
}
