// Drawing helpers the MLS views share: a pen made from a curve's trailer, texts, the dotted grid
// pixel colour and the clamp every curve point goes through.
#pragma once

#include <algorithm>
#include <cstring>

#include "core/curve_buffer.h"
#include "platform/win32.h"

namespace mlsplot {

inline constexpr COLORREF kGridColour = RGB(0, 128, 0);

// A trailer word as an int; words outside the int range (a slot never written) read as 0.
inline int trailerWord(float value) {
  return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : 0;
}

// Style 0 or 1 solid, 2 dotted, 3 dashed; any other style draws solid. The caller deletes it.
inline HPEN trailerPen(const float* trailer) {
  int style = PS_SOLID;
  if (trailerWord(trailer[kCurveStyle]) == 2) style = PS_DOT;
  if (trailerWord(trailer[kCurveStyle]) == 3) style = PS_DASH;
  return CreatePen(style, std::max(0, trailerWord(trailer[kCurveWidth])),
                   RGB(trailerWord(trailer[kCurveRed]) & 0xFF, trailerWord(trailer[kCurveGreen]) & 0xFF,
                       trailerWord(trailer[kCurveBlue]) & 0xFF));
}

inline void text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

// Curve points stay inside the plot frame: 19 <= y <= H - 21.
inline int clampY(double y, int height) {
  const double clamped = std::clamp(y, 19.0, static_cast<double>(height - 21));
  return static_cast<int>(clamped);
}

inline void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace mlsplot
