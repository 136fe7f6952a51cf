// Minimum phase from magnitude: the Hilbert-Bode gain-phase integral over a frequency grid with
// straight-line tails in (ln w, nepers) below the first and above the last grid point. Four
// callers: the HBT editor's two driver transforms and the room equaliser's two curves.
#pragma once

#include "platform/win32.h"

inline constexpr int kRoomHbtWorkFloats = 131080;
inline constexpr int kHbtMaxPoints = 131072;       // the longest grid: 32N bins at N = 4096
inline constexpr int kHbtProgressControl = 150;    // the editor dialog's "Run: %d of %d" text

// The room variants' magnitude in dB with its tails (131,072 values used).
extern float gRoomHbtWork[kRoomHbtWorkFloats];

// Where the integral's tails lie and how the two intervals touching each output point are bent
// away from the singular end. Slopes are in nepers per unit of ln w (a slope in dB/oct over 6).
struct HbtIntegralShape {
  int lowPoint0, lowPoint1;     // the low tail's line through these two grid points
  float lowSlope;               // rise of the magnitude below lowPoint0
  int highPoint0, highPoint1;   // the high tail's line
  float highSlope;              // fall of the magnitude above highPoint1
  float rightShift;             // c_R: the interval right of point i starts c_R * step(Hz) above w[i]
  float leftShift;              // c_L: the interval left of point i ends c_L * step(Hz) above w[i]
  float levelShift;             // d: the moved end's level moves by d times the interval's change
};

// The summation: the scalar loop is the reference; the vectorised one runs several output points
// per vector, each summing its terms in the same order with the same rounding.
enum class HbtKernel { kScalarReference, kVectorised };

// Phase in radians at every point of the magnitude levelDb[0..n) on gridHz[0..n) (2 <= n <=
// kHbtMaxPoints, frequencies above 0 and rising; the tail points distinct and inside the grid,
// otherwise nothing is written). Runs the output points on the analysis worker pool in blocks; after each block
// the calling thread gets blockDone(context, begin, end) with phase[begin..end) final (blockDone
// may be null). Allocates nothing.
using HbtBlockDone = void (*)(void* context, int begin, int end);
void hilbertBodePhase(const float* gridHz, const float* levelDb, int n, const HbtIntegralShape& shape,
                      float* phase, HbtBlockDone blockDone = nullptr, void* context = nullptr,
                      HbtKernel kernel = HbtKernel::kVectorised);

// The current driver's SPL on the logarithmic grid with its high-pass and low-pass tails, scaled
// by input power and distance, into DriverRecord.logHbtRe/logHbtIm. Returns 0, or 1 after "Input
// Power Error" (nothing written).
int computeLogGridHbt();

// The same on the first 32N bins of the linear grid into DriverRecord.linHbtRe/linHbtIm; control
// 150 of `dialog` (may be 0) shows "Run: %d of %d" after every bin.
int computeLinearGridHbt(HWND dialog);

// The room equaliser's averaged response (gRoomEqCurves slot 32, dB) with the projected slope of
// the selected component below 12 Hz and a flat continuation from 498 Hz, into entries 0..16N-1 of
// gMinimumPhaseScratch. Returns 0.
int computeRoomMinimumPhase(int slot);

// The room equaliser's curve (gRoomEqCurves slot 24, dB), flat outside the component's From..To
// band, into entries 0..16N-1 of gMinimumPhaseScratch. Returns 1, writing nothing, when From is
// not below To; else 0.
int computeEqMinimumPhase(int slot);
