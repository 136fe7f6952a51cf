/*
 * Formats each label into one reused stack buffer and paints it at once, keeping nothing between
 * calls.
 */
#include "plot_scales.h"

#include <cstdio>
#include <cstring>

namespace plot_scales {
namespace {

void text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

}  // namespace

void drawLevelPhaseScales(HDC dc, double rowStep, double topDb, double dbStep, int unitsY) {
  char label[8];
  for (int row = 0; row <= 18; ++row) {
    // Multiplied afresh per row, so truncation never accumulates: rowStep 12.5 puts row 3 at 47.
    const int y = static_cast<int>(10 + row * rowStep);
    // Size 5 leaves four characters: -100 fits, -1000 would be cut to -100.
    std::snprintf(label, 5, "%.0f", topDb - dbStep * row);
    text(dc, 3, y, label);
    std::snprintf(label, 5, "%.0f", 180.0 - 20.0 * row);
    text(dc, 30, y, label);
  }
  text(dc, 3, unitsY, "dB");
  text(dc, 30, unitsY, "deg");
}

}  // namespace plot_scales
