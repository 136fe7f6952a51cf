// Plot curves: n float values followed directly by a trailer of floats (visible flag, pen
// colour, width, style, kind). Three layouts share the same slots.
#pragma once

#include <span>

#include "core/record_types.h"

inline constexpr int kLinearCurvePoints = 131073;  // linear-grid curve
inline constexpr int kLogCurvePoints = 3100;       // logarithmic-grid curve
inline constexpr int kImpulseCurvePoints = 2000;   // impulse-display curve
inline constexpr int kCurveTrailerFloats = 7;
inline constexpr int kCurveSlotFloats = 131080;  // one linear curve with its whole trailer
inline constexpr int kIrPlotSlotFloats = 3110;   // a log-grid curve of the IR SPL window

// Word of the trailer, counted from the first word after the n values.
enum CurveTrailerWord : int {
  kCurveVisible = 0,  // 1.0 = drawn, anything else = not drawn
  kCurveRed = 1,      // pen colour 0..255
  kCurveGreen = 2,
  kCurveBlue = 3,
  kCurveWidth = 4,  // pixels
  kCurveStyle = 5,  // 0 or 1 solid, 2 dotted, 3 dashed
  kCurveKind = 6,   // used by the measurement views only
};
static_assert(kLinearCurvePoints + kCurveTrailerFloats == kCurveSlotFloats);

// Writes the trailer of a curve of `valueCount` values: the pen's colour, width and style and
// the visible word. The slot must hold valueCount + 6 floats.
inline void writeCurveTrailer(std::span<float> slot, int valueCount, const PenStyle& pen, float visible) {
  float* trailer = slot.data() + valueCount;
  trailer[kCurveVisible] = visible;
  trailer[kCurveRed] = static_cast<float>(pen.red);
  trailer[kCurveGreen] = static_cast<float>(pen.green);
  trailer[kCurveBlue] = static_cast<float>(pen.blue);
  trailer[kCurveWidth] = static_cast<float>(pen.thickness);
  trailer[kCurveStyle] = static_cast<float>(pen.type);
}
