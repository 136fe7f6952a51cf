#include "core/plot_labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int labelStride(HDC dc, double spacing) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  if (!(spacing > 0.0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(tm.tmHeight / spacing)));
}

int LabelRow::width(const char* text) const {
  SIZE extent{};
  GetTextExtentPoint32A(dc_, text, static_cast<int>(std::strlen(text)), &extent);
  return extent.cx;
}

bool LabelRow::fits(int x, const char* text) const {
  return x >= freeX_ && x + width(text) + kGap <= rightLimit_;
}

bool LabelRow::draw(int x, int y, const char* text) {
  if (!fits(x, text)) return false;
  const int cx = width(text);
  TextOutA(dc_, x, y, text, static_cast<int>(std::strlen(text)));
  freeX_ = x + cx + kGap;
  return true;
}
