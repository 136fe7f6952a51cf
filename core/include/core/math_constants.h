// Pi and its multiples, defined once for the whole program (the design tools' model keeps its own
// rounded value beside its formulas).
#pragma once

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kHalfPi = std::numbers::pi / 2.0;
