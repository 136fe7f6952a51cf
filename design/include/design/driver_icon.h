// The small shaded 3-D picture of a loudspeaker driver seen from the front, drawn on the baffle
// view: frame ring, cone, dust cap and, behind them, the magnet. A mesh of rings of 32 points,
// rotated, projected with a simple perspective and filled band by band, the far bands first.
// Decoration only: nothing is computed from it.
#pragma once

#include "platform/win32.h"

inline constexpr int kDriverIconInstances = 10;
inline constexpr int kDriverIconBandPoints = 64;  // ring A: points 0..31, ring B: 32..63
inline constexpr int kDriverIconModel1Bands = 9;

// One band of the mesh for every instance.
struct DriverIconBand {
  float x[kDriverIconInstances][kDriverIconBandPoints];
  float y[kDriverIconInstances][kDriverIconBandPoints];
  float z[kDriverIconInstances][kDriverIconBandPoints];
};

extern float gDriverIconScale[kDriverIconInstances];  // R, the size of the picture in pixels
extern int gDriverIconRingSize;                       // points per ring, 32
extern DriverIconBand gDriverIconBands[kDriverIconModel1Bands];  // model 1, in drawing order
// Projected screen points of the band being drawn.
extern float gDriverIconScreenX[kDriverIconBandPoints];
extern float gDriverIconScreenY[kDriverIconBandPoints];

// Fills the bands of `model` for `instance` from its scale. The device context is not used.
// Only model 1 exists; another model or an instance out of range does nothing.
void buildDriverIconMesh(HDC dc, int model, int instance);
// Rotates the mesh by the angles a, b, c (degrees), projects it from `distance` onto
// (screenX, screenY) and fills the bands with the grey brushes, outlined by the current pen.
// The brush selected before is selected again. Another model or instance draws nothing.
void renderDriverIcon(HDC dc, float a, float b, float c, float screenX, float screenY, float distance, int model,
                      int instance);
