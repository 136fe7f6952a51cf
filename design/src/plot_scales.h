// The scales the design tools' SPL / phase plots (HBT editor, diffraction plot) draw at their
// left edge.
#pragma once

#include "platform/win32.h"

namespace plot_scales {

// 19 rows from y = 10, `rowStep` pixels apart: the level in dB at x = 3, falling from `topDb` by
// `dbStep` a row, and the phase in degrees at x = 30, falling from 180 by 20 a row; the units
// "dB" and "deg" below them at y = `unitsY`. Drawn with the font, colour and mode selected in dc.
void drawLevelPhaseScales(HDC dc, double rowStep, double topDb, double dbStep, int unitsY);

}  // namespace plot_scales
