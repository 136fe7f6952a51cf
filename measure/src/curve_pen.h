// A pen for a curve from the pen words of its trailer (colour 0..255, width, style 0/1 solid,
// 2 dotted, 3 dashed). The caller deletes it.
#pragma once

#include <algorithm>

#include "app/curve_buffer.h"
#include "platform/win32.h"

inline int trailerWord(float value) {
  return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : 0;
}

inline COLORREF trailerColour(const float* trailer) {
  return RGB(trailerWord(trailer[kCurveRed]) & 0xFF, trailerWord(trailer[kCurveGreen]) & 0xFF,
             trailerWord(trailer[kCurveBlue]) & 0xFF);
}

inline HPEN createTrailerPen(const float* trailer, int width) {
  int style = PS_SOLID;
  if (trailerWord(trailer[kCurveStyle]) == 2) style = PS_DOT;
  if (trailerWord(trailer[kCurveStyle]) == 3) style = PS_DASH;
  return CreatePen(style, std::max(0, width), trailerColour(trailer));
}

inline HPEN createTrailerPen(const float* trailer) {
  return createTrailerPen(trailer, trailerWord(trailer[kCurveWidth]));
}
