// The enclosure diffraction calculator's curves. The buffers are allocated with the other shared
// buffers (core/shared.cpp); core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// `CurveBuffer` slots, five runs of each kind in a ring: 0..4 SPL, 5..9 phase, 10..14 the coupling
// of two drivers. Filled by "Plot" and drawn by the diffraction window (both design/diffraction.cpp).
extern float* gDiffractionCurves[kDiffractionCurveSlots];
