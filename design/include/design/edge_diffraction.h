// Edge-diffraction model: the complex pressure one point source on the front baffle produces at
// the microphone at one frequency, the direct sound plus secondary sources at every edge element
// of the baffle outline, their number and strength set by the edge profile (square, bevel, round).
//
// Units: baffle points are grid units of `BaffleSetup.rasterText` cm; paths are metres; the
// angular frequency is 6.284 f; sound travels at 344 m/s. The direct sound of one source at 1 m
// has the magnitude 2.
#pragma once

#include <cstdint>

#include "core/baffle_record.h"

enum EdgeProfile : std::int32_t { kEdgeSquare = 0, kEdgeBevel = 1, kEdgeRound = 2 };

// One edge element seen from the last source point the model prepared.
struct EdgePath {
  float length;          // m, the element's length
  float weight;          // rad, the angle the element subtends at the source point
  float micDistance;     // m, element midpoint to microphone
  float sourceDistance;  // m, source point to element midpoint
};
static_assert(sizeof(EdgePath) == 16);

extern EdgePath gEdgePathTable[kEdgeCapacity];
// Real and imaginary part of the accumulated pressure; the caller clears and reads it.
extern float gDiffractionSum[2];

// Model settings, stored by the calculator dialog (not saved anywhere).
extern int gEdgeProfile;               // `EdgeProfile`; any other value: direct sound only
extern float gEdgeDimensions[3];       // bevel a, bevel b, round radius r, cm
extern int gDiffractionDirectivity;    // 1: phases absolute, so the piston's own directivity shows
extern int gDiffractionDipole;         // 1: every secondary source twice as strong

// Adds the pressure of a point source at (x, y) (grid units) at linear bin `bin` to
// gDiffractionSum; returns 0. Reads `gBaffleSetup` (microphone, raster), the first
// gEdgePointCount entries of gEdgeElements, `DriverRecord.micDistanceCm` of gCurrentDriver,
// gLinearFreqGrid and the settings above. A raster that is not above 0 sets the sum to (1, 0);
// a microphone at the source point (distance 0) adds nothing, and so does a bin outside the grid
// or a direct path beyond 1,000 km (secondary paths beyond it are left out); an element whose weight is undefined for the
// point (the point on its midpoint, or an element of no length) adds no secondary source.
// Callers run prepareBaffleEdges first, clear the sum before the first source point of a bin and
// pass every source point of a bin, in the same order, before the next bin, starting at bin 0:
// what does not depend on frequency is prepared per source point at bin 0 and reused above it.
int addDiffractionContribution(float x, float y, std::int32_t bin);
// The same operation, called by the MLS post-processing page.
int addDiffractionContributionMls(float x, float y, std::int32_t bin);
