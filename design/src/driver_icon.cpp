// The driver icon: model 1 is nine bands between two rings each, built per instance from its
// scale R and drawn back to front so the cone and frame cover the magnet when seen face-on.
#include "design/driver_icon.h"

#include <cmath>

#include "core/frame_gdi.h"

// A scale still at zero makes every radius and depth zero, so the bands built from it collapse to
// a single point.
float gDriverIconScale[kDriverIconInstances] = {};
int gDriverIconRingSize = 32;
DriverIconBand gDriverIconBands[kDriverIconModel1Bands] = {};
// Scratch space shared by the instances: each band overwrites both arrays before its quads are
// drawn, so nothing here outlasts one band.
float gDriverIconScreenX[kDriverIconBandPoints] = {};
float gDriverIconScreenY[kDriverIconBandPoints] = {};

namespace {

constexpr int kRing = 32;
constexpr float kDegreesToRadians = 3.1416f / 180.0f;
// 32 steps of 11.25 degrees make 360, so point 31 is followed by point 0 again.
constexpr float kStepDegrees = 11.25f;
constexpr float kProjection = 500.0f;

bool validCall(int model, int instance) {
  return model == 1 && instance >= 0 && instance < kDriverIconInstances;
}

// Ring A of radius rho at depth zA; ring B scales x and y by `scaleB` and sits at depth zB.
void setBand(int band, int instance, float rho, float zA, float scaleB, float zB) {
  DriverIconBand& b = gDriverIconBands[band];
  for (int n = 0; n < kRing; ++n) {
    const float alpha = static_cast<float>(n) * kStepDegrees * kDegreesToRadians;
    const float x = -rho * std::cos(alpha);
    const float y = -rho * std::sin(alpha);
    b.x[instance][n] = x;
    b.y[instance][n] = y;
    b.z[instance][n] = zA;
    // Ring B keeps the angle of ring A, so points n and n + kRing always face each other. The
    // renderer relies on this pairing to form its quads.
    b.x[instance][n + kRing] = x * scaleB;
    b.y[instance][n + kRing] = y * scaleB;
    b.z[instance][n + kRing] = zB;
  }
}

HBRUSH bandBrush(int band) {
  switch (band) {
    case 1:
    case 2: return gBrushDarkGrey;   // magnet and its face
    case 4: return gBrushMidGrey;    // cone
    default: return gBrushGrey;
  }
}

}  // namespace

void buildDriverIconMesh(HDC, int model, int instance) {
  if (!validCall(model, instance)) return;
  // The scale is read only here. A changed scale shows after this function has run again for that
  // instance.
  const float r = gDriverIconScale[instance];
  setBand(0, instance, r / 3.0f, 0.4f * r + 0.2f * r + 0.1f * r, 1.0f, 0.8f * r);  // magnet back
  setBand(1, instance, r / 2.0f, 0.5f * r, 1.0f, 0.7f * r);                      // magnet
  // Equal depths make a flat annulus. Its inner radius is 0.533 x r/2 = 0.267 r, less than the
  // pole's 0.333 r, so no gap opens between them.
  setBand(2, instance, r / 2.0f, 0.5f * r, 0.533f, 0.5f * r);                    // magnet face
  setBand(3, instance, r / 3.0f, 0.4f * r, 1.0f, 0.5f * r);                      // pole
  // The cone narrows from r to r/3 at depth 0.4 r, exactly where the pole's first ring lies.
  setBand(4, instance, r, 0.0f, 1.0f / 3.0f, 0.4f * r);                          // cone
  setBand(5, instance, 1.2f * r / 3.0f, r / 3.0f, 0.05f, r / 3.0f - 0.05f * r);  // dust cap
  setBand(6, instance, 1.2f * r, 0.0f, 0.833f, 0.0f);                            // frame face
  setBand(7, instance, 1.2f * r, 0.0f, 1.0f, -0.05f * r);                        // frame rim
  setBand(8, instance, 1.2f * r, -0.05f * r, 0.833f, -0.05f * r);                // front ring
}

void renderDriverIcon(HDC dc, float a, float b, float c, float screenX, float screenY, float distance, int model,
                      int instance) {
  if (!validCall(model, instance) || dc == nullptr) return;
  const float ra = a * kDegreesToRadians, rb = b * kDegreesToRadians, rc = c * kDegreesToRadians;
  const float sa = std::sin(ra), ca = std::cos(ra);
  const float sb = std::sin(rb), cb = std::cos(rb);
  const float sc = std::sin(rc), cc = std::cos(rc);
  HGDIOBJ previous = nullptr;
  for (int band = 0; band < kDriverIconModel1Bands; ++band) {
    const DriverIconBand& mesh = gDriverIconBands[band];
    for (int p = 0; p < kDriverIconBandPoints; ++p) {
      const float x = mesh.x[instance][p], y = mesh.y[instance][p], z = mesh.z[instance][p];
      const float xr = (ca * cc + sa * sb * sc) * x + (-ca * sc + sb * cc * sa) * y + (sa * cb) * z;
      const float yr = (sc * cb) * x + (cc * cb) * y - sb * z;
      float zr = distance + (-cc * sa + sc * ca * sb) * x + (sa * sc + ca * cc * sb) * y + (ca * cb) * z;
      // A point at or behind the eye would divide by zero or come out mirrored, so its depth is
      // held at 1 or more.
      if (zr < 1.0f) zr = 1.0f;
      // At depth 500 one model unit is one pixel; at depth 1000 it is half a pixel.
      gDriverIconScreenX[p] = screenX + kProjection * xr / zr;
      gDriverIconScreenY[p] = screenY + kProjection * yr / zr;
    }
    HGDIOBJ old = SelectObject(dc, bandBrush(band));
    // Only the first selection returns the caller's brush; later ones return a brush of the band
    // before. It goes back at the end.
    if (band == 0) previous = old;
    for (int n = 0; n < kRing; ++n) {
      const int next = (n + 1) % kRing;
      // The corners run forward along ring A and back along ring B. Any crossing order would draw
      // a bow tie.
      const int corners[4] = {n, next, next + kRing, n + kRing};
      POINT quad[4];
      for (int k = 0; k < 4; ++k) {
        quad[k].x = static_cast<LONG>(gDriverIconScreenX[corners[k]]);
        quad[k].y = static_cast<LONG>(gDriverIconScreenY[corners[k]]);
      }
      Polygon(dc, quad, 4);
    }
  }
  SelectObject(dc, previous);
}
