// The two time windows of an MLS measurement and the calculation that turns the reference and
// measured impulses of the last run into the current driver's SPL and phase curves.
//
// The reference impulse (loop-back channel) measures the sound card; its spectrum, expressed as
// a correction below its own maximum, is removed from the measured spectrum, and the microphone
// and preamplifier calibrations are divided out. Results go into the current DriverRecord on the
// logarithmic grid (3,100 points) and the linear grid (131,072 bins) and into the next pair of
// the ten SPL and ten phase display curves of gMlsCurves.
#pragma once

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

enum MlsWindowType : int {
  kWindowBlackmanHarris = 0,      // "Blackmann-Harris"
  kWindowHanning = 1,
  kWindowRectangular = 2,
  kWindowKaiserBessel = 3,
  kWindowSemiRectangular = 4,
  kWindowBlackmanHarrisSymm = 5,  // types 5..9: two-sided measurement window
  kWindowHanningSymm = 6,
  kWindowKaiserBesselSymm = 7,
  kWindowSemiRectangularSymm = 8,
  kWindowRectangularSymm = 9,
};
inline constexpr int kMlsWindowTypeCount = 10;
inline constexpr int kTimeWindowEntries = 268000;   // entries every build clears
inline constexpr int kMlsSpectrumEntries = 268000;  // used entries of the spectrum arrays
inline constexpr int kImpulseLead = 50;             // the reference impulse is read from entry 50
inline constexpr int kSplRingSlots = 10;
inline constexpr int kSplPhaseRingFirst = 10;       // gMlsCurves slot of phase ring position 0
inline constexpr double kDegreesPerRadian = 57.288; // the program's own constant
inline constexpr double kSymmAdvanceSamples = 9.86;
inline constexpr int kMaxComplexSmoothingLevel = 8;
inline constexpr double kMinTimeWindowWidth = 2.0;   // narrower windows are refused

// ---- Shared state -------------------------------------------------------------------------------

extern float gRefLogCorrectionDb[3100];     // reference correction per log-grid point, dB
extern float gRefCorrectionDb[131072];      // reference correction per linear bin, dB
extern float gRefPhaseRad[131072];          // reference phase per linear bin, radians
extern int gTimeWindowStart;                // first sample of the measurement window (50)
extern int gSplSmoothingPasses;             // P of the SPL smoothing (set by the MLS page)
extern int gMlsSplSlot;                     // next SPL ring position 0..9
extern int gMlsPhaseSlot;                   // next phase ring position 0..9
extern int gRefPeakIndex;                   // 0 until a run or an import produced the impulses
extern int gInPeakIndex;

// ---- Kernels (no globals; each can be tested alone) ----------------------------------------------

// One-sided window shape of type 0..4 at sample i for the window end E (0 from E on, and 0 for
// any other type).
double oneSidedWindowShape(int type, int i, double end);
// Builds both windows into a and b (each at least kTimeWindowEntries floats, cleared first) for
// transform length n (a power of two), width and type. A type outside 0..9 or a width below 2
// samples leaves both cleared.
void buildTimeWindowPair(int n, double width, int type, float* a, float* b);
// Width w(k) of bin k for a complex-smoothing level 0..8 (0 outside that range).
int complexSmoothingWidth(int level, int k);
// Smooths values[0..) in place with the level's widths: bin k (while k < n - w of the bin before)
// becomes the mean of the 2w(k) + 1 input values around it. scratch holds at least n + the
// largest width + 1 floats. Returns the first bin not smoothed; bins from there keep their input.
int complexSmoothing(int level, int n, float* values, float* scratch);
// For every bin k < n: the first log-grid point whose frequency lies above k df and below the
// Nyquist frequency receives values[k] (a later bin overwrites); out has a stride in floats.
void mapBinsToLogGrid(const float* grid, int points, const float* values, int n, double df, double nyquist,
                      float* out, int stride);
// Gap filling on a log curve with a stride: level (known above -160) or phase (known when not 0).
void fillLevelGaps(float* values, int points, int stride);
void fillPhaseGaps(float* values, int points, int stride);
// Moving mean over 2 half + 1 values for half <= j < count - half, from `from` into `to`.
void movingMean(const float* from, float* to, int count, int half);
// The same mean for phases in the curves' degrees (radians x kDegreesPerRadian), taken over the
// window unwrapped outwards from its middle (each step between neighbours the short way round,
// within half a turn), then wrapped back into the half-open turn around 0: a wrap inside the
// window changes nothing. Where no wrap lies within the window it is the plain mean of movingMean.
void movingPhaseMean(const float* from, float* to, int count, int half);

// ---- Operations on the shared buffers -------------------------------------------------------------

// Rebuilds gWindowWorkA and gWindowWorkB from gMlsOrder, gTimeWindowWidthText and
// gMlsWindowType. Returns 0.
int buildTimeWindows();

// "Calculate SPL" on the current driver: the reference's spectrum and corrections, the measured
// spectrum, the driver's curves on both grids, calibration and smoothing, the display ring; the
// boxes are owned by `owner`. The
// measurement bins go onto the project's linear grid every D-th bin, D from the step table or,
// beyond it, the ratio of the grid step to the bin step when that is a power of two; any other
// combination is refused with a box before a curve changes, as is a window narrower than 2
// samples (after the presets, as a window too wide).
// Returns 0 when the curves were calculated, 1 when a box stopped it (or the shared buffers are
// missing).
int calculateMlsSpl(HWND owner);
