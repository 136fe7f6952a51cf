// Time windows and the SPL/phase calculation of the MLS page.
#include "measure/frequency_response.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/fft.h"
#include "core/curve_buffer.h"
#include "core/math_constants.h"
#include "core/shared.h"
#include "measure/mls.h"
#include "core/window_handles.h"
#include "measure/mls_windows.h"

float gRefLogCorrectionDb[3100];
float gRefCorrectionDb[131072];
float gRefPhaseRad[131072];
int gTimeWindowStart = 50;
int gSplSmoothingPasses = 0;
int gMlsSplSlot = 0;
int gMlsPhaseSlot = 0;
int gRefPeakIndex = 0;
int gInPeakIndex = 0;

namespace {

constexpr float kFloorDb = -160.0f;
constexpr int kLogPoints = kLogFreqPoints;
constexpr int kLinBins = kLinearFreqBins;
constexpr const char* kCaption = "OV Message";

// Pens of the ring positions.
constexpr int kSplRingPens[kSplRingSlots] = {1, 6, 3, 4, 5, 2, 7, 8, 9, 10};
constexpr int kPhaseRingPens[kSplRingSlots] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1};

// (p, m) of the complex-smoothing levels 1..8.
constexpr int kSmoothingPower[9] = {0, 3, 4, 4, 4, 4, 4, 5, 5};
constexpr int kSmoothingScale[9] = {0, 1, 1, 2, 3, 4, 5, 5, 8};

// Rows of the linear-grid step table: driver grid step g and bin step df (open ranges), step D
// and the small constant added to the power.
struct GridRow {
  double gLo, gHi, dfLo, dfHi;
  int step;
  double epsilon;
};
constexpr double kExtendedRowEpsilon = 1e-16;

constexpr GridRow kGridRows[] = {
    {10.5, 11, 0.155, 0.171, 64, 1e-16}, {5.3, 5.4, 0.155, 0.171, 32, 1e-19}, {2.6, 2.75, 0.155, 0.171, 16, 1e-16},
    {1.3, 1.4, 0.155, 0.171, 8, 1e-16},  {23, 23.6, 0.34, 0.38, 64, 1e-16},   {11.5, 12, 0.17, 0.19, 64, 1e-16},
    {11.5, 12, 0.34, 0.38, 32, 1e-16},   {5.8, 5.9, 0.17, 0.19, 32, 1e-16},   {5.8, 5.9, 0.34, 0.38, 16, 1e-16},
    {2.9, 2.95, 0.17, 0.19, 16, 1e-16},  {2.9, 2.95, 0.34, 0.38, 8, 1e-16},   {1.4, 1.5, 0.17, 0.19, 8, 1e-16},
};

// A decimal text of a fixed slot that may lack its NUL.
template <std::size_t Size>
double slotValue(const char (&text)[Size]) {
  char copy[Size + 1];
  std::memcpy(copy, text, Size);
  copy[Size] = '\0';
  const double v = std::atof(copy);
  return std::isfinite(v) ? v : 0.0;
}

// The width text as a number; anything not finite counts as 0.
double windowWidth() { return slotValue(gTimeWindowWidthText); }

// The integer value of a width, limited to what an int holds.
int widthInteger(double width) { return static_cast<int>(std::clamp(width, -1e9, 1e9)); }

double shapeFormula(int type, double x) {
  switch (type) {
    case kWindowBlackmanHarris:
      return 0.64125 - 0.48829 * std::cos(x + kPi) + 0.14128 * std::cos(2 * x + kPi) -
             0.01168 * std::cos(3 * x + kPi);
    case kWindowHanning:
      return (1.0 - std::cos(x + kPi)) * 0.5;
    case kWindowKaiserBessel:
      return (1.0 - 1.24 * std::cos(x + kPi) - 0.244 * std::cos(2 * x + kPi)) * 0.5;
    default:
      return 1.0;
  }
}

double power(double re, double im) { return static_cast<double>(re) * re + static_cast<double>(im) * im; }

double levelDb(float re, float im, double epsilon = 1e-16) { return 10.0 * std::log10(power(re, im) + epsilon); }

double phaseOf(double re, double im, double zeroRe) { return std::atan2(im, re == 0.0 ? zeroRe : re); }

void warn(HWND owner, const char* text) { MessageBoxA(owner, text, kCaption, MB_ICONWARNING | MB_OK); }

bool buffersReady() {
  return gRefImpulse && gInImpulse && gWindowWorkA && gWindowWorkB && gFftWork && gMlsSpectrumRe &&
         gMlsSpectrumIm && gMlsSpectrumPhase && gMlsSmoothScratch && gCurrentDriver && gMlsLogWorkCurves[0] &&
         gMlsLogWorkCurves[2] && gMikeCalibration && gPreampCalibration && gFftBitReverseTable && gFftTwiddleTable;
}

double nyquistHz(double fs) {
  switch (gMlsRateIndex) {
    case kRate44100: return 22050.0;
    case kRate48000: return 24000.0;
    case kRate96000: return 48000.0;
    default: return fs / 2;
  }
}

// Divides the curve value (dB, degrees) by a calibration point, in place.
void divideByCalibration(float& db, float& degrees, const CalibrationPoint& cal) {
  const double cm = std::pow(10.0, 0.05 * cal.db), ca = cal.degrees / kDegreesPerRadian;
  const double sm = std::pow(10.0, 0.05 * db), sa = degrees / kDegreesPerRadian;
  const double m = sm / cm, a = sa - ca;
  const double re = m * std::cos(a), im = m * std::sin(a);
  db = static_cast<float>(10.0 * std::log10(re * re + im * im + 1e-16));
  degrees = static_cast<float>(kDegreesPerRadian * phaseOf(re, im, 1e-12));
}

// The linear calibration bin nearest to a log-grid frequency.
int calibrationBinOf(float hz) {
  const double step = gLinearFreqGrid[1];
  if (!(step > 0)) return 0;
  const double bin = std::round(hz / step);
  return static_cast<int>(std::clamp(bin, 0.0, static_cast<double>(kCalibrationPoints - 1)));
}

// P passes of widening moving means over values[0..count) (pass p has half width p), using work.
void smoothInPasses(float* values, float* work, int count, int passes) {
  for (int p = 0; p < passes; ++p) {
    std::memcpy(work, values, sizeof(float) * static_cast<std::size_t>(count));
    movingMean(work, values, count, p);
  }
}

// The same passes for phases in degrees (movingPhaseMean): a wrap changes nothing.
void smoothPhaseInPasses(float* degrees, float* work, int count, int passes) {
  for (int p = 0; p < passes; ++p) {
    std::memcpy(work, degrees, sizeof(float) * static_cast<std::size_t>(count));
    movingPhaseMean(work, degrees, count, p);
  }
}

int splPasses(int count) { return std::clamp(gSplSmoothingPasses, 0, (count - 1) / 2); }

void clearSpectra(int n) {
  const std::size_t bytes = sizeof(float) * kMlsSpectrumEntries;
  std::memset(gMlsSpectrumRe, 0, bytes);
  std::memset(gMlsSpectrumIm, 0, bytes);
  std::memset(gMlsSpectrumPhase, 0, bytes);
  std::memset(gMlsSmoothScratch, 0, bytes);
  std::memset(gFftWork, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
}

}  // namespace

double oneSidedWindowShape(int type, int i, double end) {
  if (i < 0 || !(i < end)) return 0.0;
  const double x = i * 2.0 * kPi / (2.0 * end - 1.0);
  switch (type) {
    case kWindowBlackmanHarris:
    case kWindowHanning:
    case kWindowKaiserBessel:
      return shapeFormula(type, x);
    case kWindowRectangular:
      return 1.0;
    case kWindowSemiRectangular:
      if (i >= static_cast<int>(0.875 * end)) return (1.0 - std::cos(i * 16.0 * kPi / (2.0 * end - 1.0))) * 0.5;
      return 1.0;
    default:
      return 0.0;
  }
}

void buildTimeWindowPair(int n, double width, int type, float* a, float* b) {
  std::memset(a, 0, sizeof(float) * kTimeWindowEntries);
  std::memset(b, 0, sizeof(float) * kTimeWindowEntries);
  if (!std::isfinite(width)) width = 0;
  const double end = std::min(static_cast<double>(n - 1), width);
  const int half = std::min(widthInteger(width), n / 4 - 1);
  // Below two samples a shape has no samples to fall over (its divisors reach 0): both stay 0.
  if (type < 0 || type >= kMlsWindowTypeCount || !(width >= kMinTimeWindowWidth)) return;

  static constexpr int kSymmOneSided[5] = {kWindowBlackmanHarris, kWindowHanning, kWindowKaiserBessel,
                                           kWindowSemiRectangular, kWindowRectangular};
  const int oneSided = type < 5 ? type : kSymmOneSided[type - 5];
  for (int i = 0; i < end; ++i) a[i] = static_cast<float>(oneSidedWindowShape(oneSided, i, end));
  if (type < 5) {
    std::memcpy(b, a, sizeof(float) * kTimeWindowEntries);
    return;
  }
  if (type <= kWindowKaiserBesselSymm) {
    for (int i = 0; i < 2 * half; ++i) {
      const double y = i * 4.0 * kPi / (4.0 * half - 1.0);
      const float v = static_cast<float>(shapeFormula(oneSided, y));
      if (i < half) b[half + i] = v;
      else b[i - half] = v;
    }
  } else if (type == kWindowSemiRectangularSymm) {
    const int eighth = half / 8, fifteenEighths = 15 * half / 8;
    for (int j = 0; j < 2 * half - eighth; ++j) b[j] = 1.0f;
    for (int j = 0; j < 2 * half; ++j) {
      const double z = j * 16.0 * kPi / (2.0 * half - 1.0);
      const float v = static_cast<float>((1.0 - std::cos(z)) * 0.5);
      if (j < eighth) b[j] = v;
      else if (j >= fifteenEighths) b[j - eighth] = v;
    }
    for (int j = std::max(fifteenEighths, 0); j < kTimeWindowEntries; ++j) b[j] = 0.0f;
  } else {
    for (int i = 0; i < 2 * half; ++i) b[i] = 1.0f;
  }
}

int complexSmoothingWidth(int level, int k) {
  if (level < 1 || level > kMaxComplexSmoothingLevel || k < 0) return 0;
  const double l = std::log10(0.025 * k + 1.0);
  return static_cast<int>(kSmoothingScale[level] * std::pow(l, kSmoothingPower[level]));
}

int complexSmoothing(int level, int n, float* values, float* scratch) {
  if (level < 1 || level > kMaxComplexSmoothingLevel) return n;
  std::memcpy(scratch, values, sizeof(float) * static_cast<std::size_t>(n));
  // The widest window may reach just past bin n - 1: those values count as 0.
  const int tail = complexSmoothingWidth(level, n) + 2;
  std::memset(scratch + n, 0, sizeof(float) * static_cast<std::size_t>(tail));
  int lo = 0, hi = 0;   // the running sum covers scratch[lo .. hi)
  double sum = 0;
  int k = 0;
  for (int prevWidth = 0; k < n - prevWidth; ++k) {
    const int w = complexSmoothingWidth(level, k);
    const int from = std::max(k - w, 0), to = k + w + 1;
    while (hi < to) sum += scratch[hi++];
    while (hi > to) sum -= scratch[--hi];
    while (lo < from) sum -= scratch[lo++];
    while (lo > from) sum += scratch[--lo];
    values[k] = static_cast<float>(sum / (2 * w + 1));
    prevWidth = w;
  }
  return k;
}

void mapBinsToLogGrid(const float* grid, int points, const float* values, int n, double df, double nyquist,
                      float* out, int stride) {
  int j = 0;
  for (int k = 0; k < n; ++k) {
    const double f = k * df;
    while (j < points && !(grid[j] > f)) ++j;
    if (j >= points || !(grid[j] < nyquist)) break;
    out[static_cast<std::size_t>(j) * stride] = values[k];
  }
}

namespace {
template <typename Known>
void fillGaps(float* v, int points, int stride, float firstPrevious, Known known) {
  int f = 0;
  float previous = firstPrevious;
  for (int m = 0; m < points; ++m) {
    const float vm = v[static_cast<std::size_t>(m) * stride];
    if (!known(vm)) continue;
    const float start = v[static_cast<std::size_t>(f) * stride];
    for (int u = f; u < m; ++u)
      v[static_cast<std::size_t>(u) * stride] = start + static_cast<float>(u - f) * (vm - previous) / static_cast<float>(m - f);
    f = m;
    previous = vm;
  }
}
}  // namespace

void fillLevelGaps(float* values, int points, int stride) {
  fillGaps(values, points, stride, values[0], [](float v) { return v > kFloorDb; });
}

void movingMean(const float* from, float* to, int count, int half) {
  if (half < 0 || 2 * half >= count) return;
  double sum = 0;
  for (int i = 0; i < 2 * half + 1; ++i) sum += from[i];
  const double width = 2 * half + 1;
  for (int j = half; j < count - half; ++j) {
    to[j] = static_cast<float>(sum / width);
    if (j + half + 1 < count) sum += static_cast<double>(from[j + half + 1]) - from[j - half];
  }
}

namespace {
// A turn in the curves' degrees: they are radians x kDegreesPerRadian, so a turn is 359.95 of them.
constexpr double kTurnDegrees = 2.0 * kPi * kDegreesPerRadian;

// An angle in the curves' degrees moved into (-turn/2, turn/2] by whole turns.
double wrapDegrees(double d) {
  constexpr double half = kTurnDegrees / 2;
  if (d > -half && d <= half) return d;
  d = std::fmod(d, kTurnDegrees);
  if (d > half) return d - kTurnDegrees;
  if (d <= -half) return d + kTurnDegrees;
  return d;
}
}  // namespace

// As the level's gaps, but each gap is bridged the short way round: two known points either side
// of a wrap (179 and -179) are 2 degrees apart, not 358, and the points between them stay near
// +-180 instead of sweeping through every angle.
void fillPhaseGaps(float* v, int points, int stride) {
  constexpr float half = static_cast<float>(kTurnDegrees / 2);
  int f = 0;
  float previous = 0.0f;
  for (int m = 0; m < points; ++m) {
    const float vm = v[static_cast<std::size_t>(m) * stride];
    if (vm == 0.0f) continue;
    float step = vm - previous;
    if (step > half || step <= -half) step = static_cast<float>(wrapDegrees(step));
    const float start = v[static_cast<std::size_t>(f) * stride];
    for (int u = f; u < m; ++u) {
      const float value = start + static_cast<float>(u - f) * step / static_cast<float>(m - f);
      v[static_cast<std::size_t>(u) * stride] =
          value > half || value <= -half ? static_cast<float>(wrapDegrees(value)) : value;
    }
    f = m;
    previous = vm;
  }
}

void movingPhaseMean(const float* from, float* to, int count, int half) {
  if (half < 0 || 2 * half >= count) return;
  const double width = 2 * half + 1;
  for (int j = half; j < count - half; ++j) {
    // The window unwrapped outwards from its middle, each step between neighbours the short way.
    double sum = 0, up = 0, down = 0;
    for (int i = j + 1; i <= j + half; ++i) sum += up += wrapDegrees(static_cast<double>(from[i]) - from[i - 1]);
    for (int i = j - 1; i >= j - half; --i) sum += down += wrapDegrees(static_cast<double>(from[i]) - from[i + 1]);
    to[j] = static_cast<float>(wrapDegrees(from[j] + sum / width));
  }
}

// The step of the linear grid in measurement bins: the table's row, or beyond the table the
// ratio of the two steps when it is a power of two. False when no step fits.
static bool linearGridStep(double g, double df, int& step, double& epsilon) {
  for (const GridRow& row : kGridRows) {
    if (!(g > row.gLo && g < row.gHi && df > row.dfLo && df < row.dfHi)) continue;
    step = row.step;
    epsilon = row.epsilon;
    return true;
  }
  if (!(g > 0 && df > 0)) return false;
  const double ratio = g / df;
  const double rounded = std::round(ratio);
  if (!(rounded >= 1 && rounded <= kLinBins) || std::fabs(ratio - rounded) > 1e-3 * rounded) return false;
  const int d = static_cast<int>(rounded);
  if ((d & (d - 1)) != 0) return false;
  step = d;
  epsilon = kExtendedRowEpsilon;
  return true;
}

int buildTimeWindows() {
  if (!gWindowWorkA || !gWindowWorkB) return 0;
  const int order = std::clamp(gMlsOrder, kMlsMinOrder, kMlsMaxOrder);
  buildTimeWindowPair(1 << order, windowWidth(), gMlsWindowType, gWindowWorkA, gWindowWorkB);
  return 0;
}

namespace {

// What every step of one calculation reads.
struct Measurement {
  int n;            // transform length 2^order, bins
  double fs;        // MLS sampling rate, Hz
  double df;        // bin step, Hz
  double nyquist;   // Hz: log points at or above it take no bin
  bool symm;        // a two-sided measurement window ("Symm" types)
  int smoothing;    // complex-smoothing level 0..8
};

// (re, im) times e^(-jt): the phase less t radians, the level unchanged.
void turnBack(double re, double im, double t, double& outRe, double& outIm) {
  outRe = re * std::cos(t) + im * std::sin(t);
  outIm = -re * std::sin(t) + im * std::cos(t);
}

// The phase of bin (re, im) less `radians`, in the curves' degrees (a real part of 0 as 1e-12).
float degreesLess(double re, double im, double radians) {
  double r = 0, i = 0;
  turnBack(re, im, radians, r, i);
  return static_cast<float>(kDegreesPerRadian * phaseOf(r, i, 1e-12));
}

// The spectrum of an impulse of n samples read through `at`, windowed, in gFftWork.
template <class SampleAt>
void transformWindowed(int n, const float* window, SampleAt at) {
  for (int i = 0; i < n; ++i) gFftWork[2 * i] = at(i) * window[i];
  complexFft(2 * n, -1, gFftWork, gFftBitReverseTable, gFftTwiddleTable);
}

// Every curve the calculation writes, preset: -160 dB and 0 degrees, no reference correction.
void presetCurves(DriverRecord& dr, float* logRef, float* logMeas) {
  for (int j = 0; j < kLogPoints; ++j) {
    dr.logSplDb[j] = kFloorDb;
    dr.logPhaseDeg[j] = 0;
    logRef[2 * j] = logMeas[2 * j] = kFloorDb;
    logRef[2 * j + 1] = logMeas[2 * j + 1] = 0;
    gRefLogCorrectionDb[j] = 0;
  }
  for (int l = 0; l < kLinBins; ++l) {
    dr.linSplDb[l] = kFloorDb;
    dr.linPhaseDeg[l] = 0;
    gRefCorrectionDb[l] = 0;
    gRefPhaseRad[l] = 0;
  }
}

// The reference impulse's spectrum under window A, complex-smoothed, into gMlsSpectrumRe/Im; the
// "Symm" types advance it by 9.86 samples. Bins the smoothing does not reach are 0.
void referenceSpectrum(const Measurement& m) {
  transformWindowed(m.n, gWindowWorkA, [](int i) { return gRefImpulse[kImpulseLead + i]; });
  for (int k = 0; k < m.n; ++k) {
    double re = gFftWork[2 * k], im = gFftWork[2 * k + 1];
    if (m.symm) turnBack(re, im, -kSymmAdvanceSamples / m.fs * 2.0 * kPi * k * m.df, re, im);
    gMlsSpectrumRe[k] = static_cast<float>(re);
    gMlsSpectrumIm[k] = static_cast<float>(im);
  }
  const int end = complexSmoothing(m.smoothing, m.n, gMlsSpectrumRe, gMlsSmoothScratch);
  complexSmoothing(m.smoothing, m.n, gMlsSpectrumIm, gMlsSmoothScratch);
  std::fill(gMlsSpectrumRe + end, gMlsSpectrumRe + m.n, 0.0f);
  std::fill(gMlsSpectrumIm + end, gMlsSpectrumIm + m.n, 0.0f);
}

// A correction per point: how far each level (floored at 0.0001 dB) lies below the largest.
void belowLargest(float* correction, int count, const float* levels, int stride) {
  float largest = 0;
  for (int j = 0; j < count; ++j) {
    correction[j] = std::max(levels[static_cast<std::size_t>(j) * stride], 0.0001f);
    largest = j == 0 ? correction[j] : std::max(largest, correction[j]);
  }
  for (int j = 0; j < count; ++j) correction[j] = largest - correction[j];
}

// From the reference spectrum: its level and phase on the log grid (log work curve 0), the level
// corrections on both grids, the phase per bin (gMlsSpectrumPhase, for the log grid) and per
// linear bin (gRefPhaseRad).
void referenceCorrections(const Measurement& m, float* logRef) {
  float* perBin = gMlsSmoothScratch;
  for (int k = 0; k < m.n; ++k) perBin[k] = static_cast<float>(levelDb(gMlsSpectrumRe[k], gMlsSpectrumIm[k]));
  mapBinsToLogGrid(gLogFreqGrid, kLogPoints, perBin, m.n, m.df, m.nyquist, logRef, 2);
  fillLevelGaps(logRef, kLogPoints, 2);
  belowLargest(gRefLogCorrectionDb, kLogPoints, logRef, 2);
  for (int j = 0; j < kLogPoints; ++j)
    if (gLogFreqGrid[j] >= m.nyquist) gRefLogCorrectionDb[j] = 0.0f;

  for (int k = 0; k < m.n; ++k) {
    gMlsSpectrumPhase[k] = static_cast<float>(phaseOf(gMlsSpectrumRe[k], gMlsSpectrumIm[k], 1e-10));
    perBin[k] = static_cast<float>(gMlsSpectrumPhase[k] * kDegreesPerRadian);
  }
  mapBinsToLogGrid(gLogFreqGrid, kLogPoints, perBin, m.n, m.df, m.nyquist, logRef + 1, 2);
  fillPhaseGaps(logRef + 1, kLogPoints, 2);

  for (int l = 0; l < kLinBins; ++l) {
    perBin[l] = static_cast<float>(levelDb(gMlsSpectrumRe[l], gMlsSpectrumIm[l]));
    gRefPhaseRad[l] = static_cast<float>(phaseOf(gMlsSpectrumRe[l], gMlsSpectrumIm[l], 1e-10));
  }
  belowLargest(gRefCorrectionDb, kLinBins, perBin, 1);
}

// The measured impulse's spectrum under window B from the window start (a "Symm" window from the
// width + 1 samples before it), less the pulse delay, complex-smoothed, into gMlsSpectrumRe/Im;
// the bins the smoothing does not reach take the last smoothed bin. False when a "Symm" window
// would start before the impulse. Samples outside the impulse array count as 0.
bool measuredSpectrum(const Measurement& m, double width) {
  std::memset(gMlsSpectrumRe, 0, sizeof(float) * kMlsSpectrumEntries);
  std::memset(gMlsSpectrumIm, 0, sizeof(float) * kMlsSpectrumEntries);
  std::memset(gMlsSmoothScratch, 0, sizeof(float) * kMlsSpectrumEntries);
  std::memset(gFftWork, 0, sizeof(float) * 2 * static_cast<std::size_t>(m.n));
  long long first = gTimeWindowStart;
  if (m.symm) {
    const long long e = static_cast<long long>(widthInteger(width)) + 1;
    if (gTimeWindowStart < e) return false;
    first -= e;
  }
  transformWindowed(m.n, gWindowWorkB, [first](int f) {
    const long long at = first + f;
    return at >= 0 && at < kImpulseFloats ? gInImpulse[at] : 0.0f;
  });
  const double delayMs = slotValue(gPulseDelayText);
  for (int k = 0; k < m.n; ++k) {
    double re = 0, im = 0;
    turnBack(gFftWork[2 * k], gFftWork[2 * k + 1], delayMs * 0.001 * 2.0 * kPi * k * m.df, re, im);
    gMlsSpectrumRe[k] = static_cast<float>(re);
    gMlsSpectrumIm[k] = static_cast<float>(im);
  }
  const int end = complexSmoothing(m.smoothing, m.n, gMlsSpectrumRe, gMlsSmoothScratch);
  complexSmoothing(m.smoothing, m.n, gMlsSpectrumIm, gMlsSmoothScratch);
  if (end > 0) {
    std::fill(gMlsSpectrumRe + end, gMlsSpectrumRe + m.n, gMlsSpectrumRe[end - 1]);
    std::fill(gMlsSpectrumIm + end, gMlsSpectrumIm + m.n, gMlsSpectrumIm[end - 1]);
  }
  return true;
}

// The driver's linear curves from every gridStep-th measured bin: level with the reference's
// correction and the added dB, phase less the reference's.
void linearCurves(DriverRecord& dr, int gridStep, double gridEpsilon, double addDb) {
  for (int q = 0, b = 0; b < kLinBins; ++q, b = gridStep * q) {
    dr.linSplDb[q] = static_cast<float>(levelDb(gMlsSpectrumRe[b], gMlsSpectrumIm[b], gridEpsilon) +
                                        gRefCorrectionDb[b] + addDb);
    dr.linPhaseDeg[q] = degreesLess(gMlsSpectrumRe[b], gMlsSpectrumIm[b], gRefPhaseRad[b]);
  }
}

// The driver's log curves (and log work curve 2) from the measured bins, the same way.
void logCurves(DriverRecord& dr, const Measurement& m, float* logMeas, double addDb) {
  float* perBin = gMlsSmoothScratch;
  for (int k = 0; k < m.n; ++k) perBin[k] = static_cast<float>(levelDb(gMlsSpectrumRe[k], gMlsSpectrumIm[k]));
  mapBinsToLogGrid(gLogFreqGrid, kLogPoints, perBin, m.n, m.df, m.nyquist, logMeas, 2);
  fillLevelGaps(logMeas, kLogPoints, 2);
  for (int j = 0; j < kLogPoints; ++j)
    dr.logSplDb[j] = static_cast<float>(addDb + logMeas[2 * j] + gRefLogCorrectionDb[j]);

  for (int k = 0; k < m.n; ++k) perBin[k] = degreesLess(gMlsSpectrumRe[k], gMlsSpectrumIm[k], gMlsSpectrumPhase[k]);
  mapBinsToLogGrid(gLogFreqGrid, kLogPoints, perBin, m.n, m.df, m.nyquist, logMeas + 1, 2);
  fillPhaseGaps(logMeas + 1, kLogPoints, 2);
  for (int j = 0; j < kLogPoints; ++j) dr.logPhaseDeg[j] = logMeas[2 * j + 1];
}

// The calibrations in use divided out of both grids' curves (a log point takes the linear bin
// nearest its frequency), then the SPL smoothing: P passes on each level, on the linear phase
// P passes and on the log phase one of half width P, each phase mean taken so a wrap changes
// nothing. Log work curve 2 keeps the smoothed log level.
void calibrateAndSmooth(DriverRecord& dr, float* logMeas) {
  const CalibrationCurve* cals[2] = {gUseMikeCal == 1 ? gMikeCalibration : nullptr,
                                     gUsePreampCal == 1 ? gPreampCalibration : nullptr};
  for (const CalibrationCurve* cal : cals) {
    if (!cal) continue;
    for (int j = 0; j < kLogPoints; ++j)
      divideByCalibration(dr.logSplDb[j], dr.logPhaseDeg[j], cal->points[calibrationBinOf(gLogFreqGrid[j])]);
  }
  float* work = gMlsSmoothScratch;
  float* unsmoothed = gMlsSmoothScratch + kLinBins;
  int passes = splPasses(kLogPoints);
  smoothInPasses(dr.logSplDb, work, kLogPoints, passes);
  for (int j = 0; j < kLogPoints; ++j) logMeas[2 * j] = dr.logSplDb[j];
  std::memcpy(unsmoothed, dr.logPhaseDeg, sizeof dr.logPhaseDeg);
  movingPhaseMean(unsmoothed, dr.logPhaseDeg, kLogPoints, passes);

  for (const CalibrationCurve* cal : cals) {
    if (!cal) continue;
    for (int l = 0; l < kLinBins; ++l) divideByCalibration(dr.linSplDb[l], dr.linPhaseDeg[l], cal->points[l]);
  }
  passes = splPasses(kLinBins);
  smoothInPasses(dr.linSplDb, work, kLinBins, passes);
  smoothPhaseInPasses(dr.linPhaseDeg, work, kLinBins, passes);
}

// The new curves into the next SPL and phase ring slots (the SPL less the efficiency), shown
// with the pens of their ring positions; both positions advance.
void showInRing(const DriverRecord& dr) {
  if (gMlsSplSlot < 0 || gMlsSplSlot >= kSplRingSlots) gMlsSplSlot = 0;
  if (gMlsPhaseSlot < 0 || gMlsPhaseSlot >= kSplRingSlots) gMlsPhaseSlot = 0;
  float* splCurve = gMlsCurves[gMlsSplSlot];
  float* phaseCurve = gMlsCurves[kSplPhaseRingFirst + gMlsPhaseSlot];
  if (splCurve && phaseCurve) {
    const float efficiency = static_cast<float>(slotValue(dr.efficiencyText));
    for (int k = 0; k < kLinBins; ++k) {
      splCurve[k] = dr.linSplDb[k] - efficiency;
      phaseCurve[k] = dr.linPhaseDeg[k];
    }
    writeCurveTrailer({splCurve, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[kSplRingPens[gMlsSplSlot]], 1.0f);
    writeCurveTrailer({phaseCurve, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[kPhaseRingPens[gMlsPhaseSlot]],
                      1.0f);
  }
  gMlsSplSlot = (gMlsSplSlot + 1) % kSplRingSlots;
  gMlsPhaseSlot = (gMlsPhaseSlot + 1) % kSplRingSlots;
}

}  // namespace

int calculateMlsSpl(HWND owner) {
  if (gRefPeakIndex == 0 || gInPeakIndex == 0) {
    warn(owner, "Please Generate Impulse Response First");
    return 1;
  }
  if (!buffersReady() || gMlsOrder < kMlsMinOrder || gMlsOrder > kMlsMaxOrder) return 1;
  // A measurement whose bins cannot be laid on the project's linear grid is refused before any
  // curve changes.
  int gridStep = 0;
  double gridEpsilon = 0;
  if (!linearGridStep(gLinearFreqGrid[1], mlsSampleRateHz() / static_cast<double>(1 << gMlsOrder), gridStep,
                      gridEpsilon)) {
    warn(owner, "The MLS Sampling Rate Does Not Fit The Project's Sampling Rate And Buffer Size");
    return 1;
  }
  DriverRecord& dr = *gCurrentDriver;
  float* logRef = gMlsLogWorkCurves[0];
  float* logMeas = gMlsLogWorkCurves[2];
  presetCurves(dr, logRef, logMeas);
  const int n = 1 << gMlsOrder;
  const double width = windowWidth();
  if (width > n - 1 || !(width >= kMinTimeWindowWidth)) {
    warn(owner, "Please reduce Timw Window Length");
    return 1;
  }
  static const HCURSOR waitCursor = LoadCursorA(nullptr, IDC_WAIT);   // shared system cursors
  static const HCURSOR arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR previousCursor = SetCursor(waitCursor);
  buildTimeWindows();
  const double fs = mlsSampleRateHz();
  const Measurement m{n, fs, fs / n, nyquistHz(fs),
                      gMlsWindowType >= kWindowBlackmanHarrisSymm && gMlsWindowType < kMlsWindowTypeCount,
                      gComplexSmoothingLevel};
  clearSpectra(n);

  referenceSpectrum(m);
  referenceCorrections(m, logRef);
  if (!measuredSpectrum(m, width)) {
    SetCursor(previousCursor);
    warn(owner, "Please reduce Time Window Length\n OR Re-position the Time Window");
    return 1;
  }
  const double addDb = slotValue(gMlsAddDbText);
  linearCurves(dr, gridStep, gridEpsilon, addDb);
  logCurves(dr, m, logMeas, addDb);
  calibrateAndSmooth(dr, logMeas);
  showInRing(dr);
  if (gMlsSplWindow) selectMlsSplPage(0);   // the new curves on "SPL + Phase"
  SetCursor(arrowCursor);
  return 0;
}
