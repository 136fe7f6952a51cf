// Minimum phase from magnitude by the Hilbert-Bode gain-phase integral.
//
// For output point i the phase is
//   phi[i] = P_low(i) + 4 f[i] S[i] + P_high(i),
//   S[i]   = sum over intervals j of c (w[j+1] - w[j]) [(a[j+1] - a[i]) / (w[j+1]^2 - w[i]^2)
//                                                     + (a[j] - a[i]) / (w[j]^2 - w[i]^2)],
// the trapezoid rule of (2 w/pi) times the integral of (a(w) - a[i]) / (w^2 - w[i]^2), a in dB and
// c = 0.5 / 8.686 (half the dB-to-neper factor); 4 f is 2 w / pi with w = 6.284 f and pi = 3.142.
// The two intervals touching point i, where a quotient would divide by zero, have that end moved
// just above w[i] (HbtIntegralShape). P_low and P_high are the integral's closed-form shares below
// the first and above the last grid point of a magnitude that is a straight line in (ln w, nepers).
//
// Every w is single precision before it is squared; the moved ends, quotients, terms and the
// running sum are single precision, summed in interval order (analysis/gain_phase_sums.h).
#include "design/hilbert_bode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/gain_phase_sums.h"
#include "analysis/parallel_for.h"
#include "core/curve_buffer.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "text_number.h"

// The single-precision rounding of every product and sum is part of the result: no fused
// multiply-adds here.
#pragma GCC optimize("fp-contract=off")

float gRoomHbtWork[kRoomHbtWorkFloats];

namespace {

constexpr double kAngularFactor = 6.284;                        // the design's 2 pi
constexpr double kPiApprox = 3.142;
constexpr double kInversePiApprox = 0.3182686187141948;         // 1 / 3.142
constexpr double kNeperPerDb = 0.11512779184895233;             // 1 / 8.686
constexpr double kTailStepHz = 6.355;                           // a tail's fall per bin is s * 6.355 / f_mid
constexpr double kSpeedOfSound = 344.0;
constexpr float kDriverReferenceDb = 90.0f;                     // a driver's 90 dB is magnitude 1
constexpr int kTailSpanHigh = 4096;                             // linear grids: points between H0 and H1
constexpr int kBlockPoints = 4096;                              // output points between two progress calls
constexpr int kGrainPoints = 64;                                // output points per worker chunk
constexpr const char* kCaption = "OV MEssage";

// Linear-grid tail constants per sample rate: the divisor of the high-pass and low-pass slope.
constexpr double kHighPassStepDivisor[kSampleRateCount] = {0.411, 0.375, 0.1875};
constexpr double kLowPassStepDivisor[kSampleRateCount] = {0.413, 0.375, 0.1875};
constexpr double kRoomStepDivisor = 0.375;

// Angular frequencies of the grid, c times each interval's width and the moved ends of the two
// intervals touching each point; rebuilt by every call.
float sOmega[kHbtMaxPoints];
float sOmega2[kHbtMaxPoints];
float sWeight[kHbtMaxPoints];
float sLeftW[kHbtMaxPoints];
float sLeftD[kHbtMaxPoints];
float sRightW[kHbtMaxPoints];
float sRightD[kHbtMaxPoints];
// The level's flat runs (the room curves are flat beyond their band): pairs of intervals.
int sFlatRuns[2 * (kHbtMaxPoints / kGainPhaseMinFlatRun + 1)];

// Intercept at ln w = 0 of the line through (ln w, alpha) at points p and q.
double lineAtUnity(const float* a, int p, int q)
{
  const double lp = std::log(static_cast<double>(sOmega[p]));
  const double lq = std::log(static_cast<double>(sOmega[q]));
  return (lq * a[p] * kNeperPerDb - lp * a[q] * kNeperPerDb) / (lq - lp);
}

// ---- Inputs of the driver and room variants ---------------------------------------------------


// The last of points 0..n-1 at or below x: the point before the first that exceeds x, point 0
// when point 0 already does, point n - 1 when none does.
int lastPointAtOrBelow(const float* grid, int n, double x)
{
  for (int k = 0; k < n; ++k)
    if (grid[k] > x) return k == 0 ? 0 : k - 1;
  return n - 1;
}

// Raised to the lower limit first, then lowered to the upper one.
double clampFrequency(double f, double low, double high)
{
  if (!(f >= low)) f = low;
  if (f > high) f = high;
  return f;
}

// Linear grid frequency of bin k; beyond the grid's last bin it continues by the bin step.
double linearBinHz(int k)
{
  if (k < kLinearFreqBins) return gLinearFreqGrid[k];
  return gLinearFreqGrid[kLinearFreqBins - 1] + static_cast<double>(k - kLinearFreqBins + 1) * gLinearFreqGrid[1];
}

// One bin's share of a tail slope at the interval's mid frequency.
float tailStep(double slope, int k)
{
  return static_cast<float>(slope * kTailStepHz / ((linearBinHz(k) + linearBinHz(k + 1)) / 2.0));
}

int rateIndex()
{
  const int index = pr_file != nullptr ? pr_file->settings.OV_Sampling : kRate48000;
  return index >= 0 && index < kSampleRateCount ? index : kRate48000;
}

int blockScale() { return 1 << std::clamp(OV_Buffer_Size, 0, kBufferSizeCount - 1); }

// N as the grids were built for; 0 before there is one.
int blockSize() { return gBlockSize >= 512 && gBlockSize <= 4096 ? gBlockSize : 0; }

bool readInputPower(double& power)
{
  power = textSlotNumber(gCurrentDriver->inputPowerText);
  if (power > 0.0) return true;
  MessageBoxA(gHbtEditorWindow, "Input Power Error", kCaption, MB_ICONWARNING | MB_OK);
  return false;
}

// Scales and stores the driver variants' points: magnitude relative to 90 dB with the phase, times
// sqrt(P), over the distance when asked, rotated by the distance delay when asked.
struct DriverStore {
  const float* f;
  const float* levelDb;
  const float* phase;
  float* re;
  float* im;
  double rootPower;
  double distance;
  bool amplitude;
  bool delay;

  void store(int i) const
  {
    const double m = std::pow(10.0, (levelDb[i] - kDriverReferenceDb) / 20.0);
    double x = rootPower * m * std::cos(static_cast<double>(phase[i]));
    double y = rootPower * m * std::sin(static_cast<double>(phase[i]));
    if (amplitude) {
      x /= distance;
      y /= distance;
    }
    if (delay) {
      const double theta = kAngularFactor * distance / (kSpeedOfSound / f[i]);
      const double c = std::cos(theta);
      const double s = std::sin(theta);
      const double rx = x * c + y * s;
      y = y * c - x * s;
      x = rx;
    }
    re[i] = static_cast<float>(x);
    im[i] = static_cast<float>(y);
  }
};

DriverStore driverStore(const float* grid, float* re, float* im, double power, const float* phase)
{
  const DriverRecord& d = *gCurrentDriver;
  // The editor keeps 1e-6 m for a distance of 0; a record holding 0, a negative or no number
  // gets the same, so the amplitude option never divides by zero.
  const double distance = d.hbtDistanceM > 0.0f && std::isfinite(d.hbtDistanceM) ? d.hbtDistanceM : 1e-6f;
  return {grid, gHbtWork, phase, re, im, std::sqrt(power), distance, d.includeDistanceInAmplitude == 1,
          d.includeDistanceInPhase == 1};
}

// The phases of the variants (radians), beside the work arrays.
float sPhase[kHbtMaxPoints + 1];

// Room variants: magnitude in dB (reference 0) into gMinimumPhaseScratch entries 0..n-1.
void storeRoomResult(int n)
{
  for (int i = 0; i < n; ++i) {
    const double m = std::pow(10.0, gRoomHbtWork[i] / 20.0);
    gMinimumPhaseScratch[2 * i] = static_cast<float>(m * std::cos(static_cast<double>(sPhase[i])));
    gMinimumPhaseScratch[2 * i + 1] = static_cast<float>(m * std::sin(static_cast<double>(sPhase[i])));
  }
}

HbtIntegralShape roomShape(int n, float lowSlope)
{
  return {0, 10, lowSlope, n - kTailSpanHigh, n - 1, 0.0f, 0.1508f, 0.1508f, 0.02f};
}

}  // namespace

void hilbertBodePhase(const float* gridHz, const float* levelDb, int n, const HbtIntegralShape& shape,
                      float* phase, HbtBlockDone blockDone, void* context, HbtKernel kernel)
{
  const auto inside = [n](int k) { return k >= 0 && k < n; };
  if (n < 2 || n > kHbtMaxPoints || !inside(shape.lowPoint0) || !inside(shape.lowPoint1) ||
      !inside(shape.highPoint0) || !inside(shape.highPoint1) || shape.lowPoint0 == shape.lowPoint1 ||
      shape.highPoint0 == shape.highPoint1)
    return;
  for (int k = 0; k < n; ++k) {
    sOmega[k] = static_cast<float>(kAngularFactor * gridHz[k]);
    sOmega2[k] = sOmega[k] * sOmega[k];
  }
  for (int k = 0; k + 1 < n; ++k) {
    sWeight[k] = kGainPhaseTrapezoidWeight * (sOmega[k + 1] - sOmega[k]);
    const float stepHz = gridHz[k + 1] - gridHz[k];
    const float change = levelDb[k + 1] - levelDb[k];
    sLeftW[k] = sOmega[k] + shape.rightShift * stepHz;
    sLeftD[k] = levelDb[k] + shape.levelShift * change;
    sRightW[k + 1] = sOmega[k + 1] + shape.leftShift * stepHz;
    sRightD[k + 1] = levelDb[k + 1] + shape.levelShift * change;
  }
  GainPhaseIntegral integral{n, levelDb, sOmega, sOmega2, sWeight, sLeftW, sLeftD, sRightW, sRightD};
  integral.flatRuns = sFlatRuns;
  integral.flatRunCount = findFlatRuns(integral, sFlatRuns, kHbtMaxPoints / kGainPhaseMinFlatRun + 1);

  const double lowLine = lineAtUnity(levelDb, shape.lowPoint0, shape.lowPoint1);
  const double lowH = lowLine + (std::log(static_cast<double>(sOmega[shape.lowPoint0])) - 1.0) * shape.lowSlope;
  const double lowFactor = 2.0 * sOmega[shape.lowPoint0] * kInversePiApprox;
  const double highLine = lineAtUnity(levelDb, shape.highPoint0, shape.highPoint1);
  const double highW = highLine - (std::log(static_cast<double>(sOmega[shape.highPoint1])) + 1.0) * shape.highSlope;
  const double highFactor = 2.0 / (kPiApprox * sOmega[shape.highPoint1]);

  struct Chunk {
    const GainPhaseIntegral* integral;
    const float* f;
    float* phase;
    HbtKernel kernel;
    int blockBegin;
    double lowH, lowFactor, highW, highFactor;
  } chunk{&integral, gridHz, phase, kernel, 0, lowH, lowFactor, highW, highFactor};
  const ParallelRangeBody body = [](void* context, int begin, int end) {
    const Chunk& c = *static_cast<const Chunk*>(context);
    const GainPhaseIntegral& g = *c.integral;
    begin += c.blockBegin;
    end += c.blockBegin;
    float sums[kGrainPoints];
    gainPhaseSums(g, begin, end, sums, c.kernel == HbtKernel::kVectorised);
    for (int i = begin; i < end; ++i) {
      const double alpha = g.db[i] * kNeperPerDb;
      const double low = -(c.lowFactor / sOmega[i]) * (c.lowH - alpha);
      const double high = c.highFactor * kAngularFactor * c.f[i] * (c.highW - alpha);
      c.phase[i] = static_cast<float>(low + 4.0 * c.f[i] * sums[i - begin] + high);
    }
  };
  for (int begin = 0; begin < n; begin += kBlockPoints) {
    const int end = std::min(begin + kBlockPoints, n);
    chunk.blockBegin = begin;
    parallelForRanges(end - begin, kGrainPoints, body, &chunk);
    if (blockDone != nullptr) blockDone(context, begin, end);
  }
}

int computeLogGridHbt()
{
  if (gCurrentDriver == nullptr) return 1;
  DriverRecord& d = *gCurrentDriver;
  constexpr int n = kLogGridPoints;
  const double fmin = kPlotRangeStartHz[std::clamp(gPlotRangeStart, 0, kPlotRangeCount - 1)];
  const double fmax = kPlotRangeEndHz[std::clamp(gPlotRangeEnd, 0, kPlotRangeCount - 1)];

  // Points per octave of the plot range (2,000 points from fmin to fmax).
  double g = fmin;
  int q = 0;
  while (2.0 * g <= fmax) {
    g *= 2.0;
    ++q;
  }
  const double pointsPerOctave = 2000.0 / (q + (fmax - g) / g);

  double power = 0.0;
  if (!readInputPower(power)) return 1;
  std::copy(d.logSplDb, d.logSplDb + n, gHbtWork);

  const double highPassSlope = textSlotNumber(d.hbtTailTexts[2]);
  const double lowPassSlope = textSlotNumber(d.hbtTailTexts[0]);
  float* a = gHbtWork;
  const double stop = clampFrequency(textSlotNumber(d.hbtTailTexts[3]), 1.02 * fmin, 0.98 * fmax);
  for (int k = lastPointAtOrBelow(gLogFreqGrid, n, stop); k >= 0; --k)
    a[k] = static_cast<float>(a[k + 1] - highPassSlope / pointsPerOctave);
  const double start = clampFrequency(textSlotNumber(d.hbtTailTexts[1]), 1.02 * fmin, 0.98 * fmax);
  for (int k = std::max(lastPointAtOrBelow(gLogFreqGrid, n, start), 1); k < n; ++k)
    a[k] = static_cast<float>(a[k - 1] - lowPassSlope / pointsPerOctave);

  const HbtIntegralShape shape{0,    164,   static_cast<float>(highPassSlope / 6.0), 2935, 3099,
                               static_cast<float>(lowPassSlope / 6.0), 0.08f, 0.08f, 0.02f};
  hilbertBodePhase(gLogFreqGrid, a, n, shape, sPhase);
  const DriverStore out = driverStore(gLogFreqGrid, d.logHbtRe, d.logHbtIm, power, sPhase);
  for (int i = 0; i < n; ++i) out.store(i);
  d.hbtComputed = 1;
  return 0;
}

int computeLinearGridHbt(HWND dialog)
{
  if (gCurrentDriver == nullptr || blockSize() == 0) return 1;
  DriverRecord& d = *gCurrentDriver;
  const int n = 32 * blockSize();

  double power = 0.0;
  if (!readInputPower(power)) return 1;
  std::copy(d.linSplDb, d.linSplDb + kLinearGridBins, gHbtWork);

  const double highPassSlope = textSlotNumber(d.hbtTailTexts[2]);
  const double lowPassSlope = textSlotNumber(d.hbtTailTexts[0]);
  const double highPassStep = highPassSlope / (blockScale() * kHighPassStepDivisor[rateIndex()]);
  const double lowPassStep = lowPassSlope / (blockScale() * kLowPassStepDivisor[rateIndex()]);
  float* a = gHbtWork;
  const double stop = clampFrequency(textSlotNumber(d.hbtTailTexts[3]), 1.02, 49000.0);
  for (int k = lastPointAtOrBelow(gLinearFreqGrid, n, stop); k >= 0; --k) a[k] = a[k + 1] - tailStep(highPassStep, k);
  const double start = clampFrequency(textSlotNumber(d.hbtTailTexts[1]), 1.02, 49000.0);
  for (int k = lastPointAtOrBelow(gLinearFreqGrid, n, start); k < n; ++k) a[k + 1] = a[k] - tailStep(lowPassStep, k);

  const HbtIntegralShape shape{0,    20,    static_cast<float>(highPassSlope / 6.0), n - kTailSpanHigh, n - 1,
                               static_cast<float>(lowPassSlope / 6.0), 0.06f, 0.12f, 0.01f};
  struct Progress {
    DriverStore out;
    HWND dialog;
    int n;
  } progress{driverStore(gLinearFreqGrid, d.linHbtRe, d.linHbtIm, power, sPhase), dialog, n};
  hilbertBodePhase(
      gLinearFreqGrid, a, n, shape, sPhase,
      [](void* context, int begin, int end) {
        const Progress& p = *static_cast<const Progress*>(context);
        char text[40];
        for (int i = begin; i < end; ++i) {
          p.out.store(i);
          if (p.dialog != nullptr) {
            std::snprintf(text, sizeof text, "Run: %d of %d", i, p.n);
            SetDlgItemTextA(p.dialog, kHbtProgressControl, text);
          }
        }
      },
      &progress);
  d.hbtComputed = 1;
  return 0;
}

int computeRoomMinimumPhase(int slot)
{
  if (blockSize() == 0) return 0;
  const int n = 16 * blockSize();
  float* a = gRoomHbtWork;
  std::copy(gRoomEqCurves[32], gRoomEqCurves[32] + kLinearGridBins, a);

  const bool selected = gSelectedComponent >= 0 && gSelectedComponent < kMaxComponents;
  const double projectedSlope = selected ? gWorkComponentValues[gSelectedComponent].projectedSlopeDb : 0.0;
  const double step = projectedSlope / (blockScale() * kRoomStepDivisor);
  for (int k = lastPointAtOrBelow(gLinearFreqGrid, n, 12.0); k >= 0; --k) a[k] = a[k + 1] - tailStep(step, k);
  for (int k = std::max(lastPointAtOrBelow(gLinearFreqGrid, n, 498.0), 1); k < kLinearGridBins; ++k) a[k] = a[k - 1];

  hilbertBodePhase(gLinearFreqGrid, a, n, roomShape(n, static_cast<float>(projectedSlope / 6.0)), sPhase);
  storeRoomResult(n);
  return 0;
}

int computeEqMinimumPhase(int slot)
{
  if (slot < 0 || slot >= kMaxComponents) return 1;
  const ComponentValues& values = gWorkComponentValues[slot];
  if (!(values.f1Hz < values.f2Hz)) return 1;
  if (blockSize() == 0) return 0;
  const int n = 16 * blockSize();
  float* a = gRoomHbtWork;
  std::copy(gRoomEqCurves[24], gRoomEqCurves[24] + kLinearGridBins, a);

  const double from = clampFrequency(values.f1Hz, 1.02, 49000.0);
  const double to = clampFrequency(values.f2Hz, 1.02, 49000.0);
  for (int k = lastPointAtOrBelow(gLinearFreqGrid, n, from); k >= 0; --k) a[k] = a[k + 1];
  for (int k = std::max(lastPointAtOrBelow(gLinearFreqGrid, n, to), 1); k < kLinearGridBins; ++k) a[k] = a[k - 1];

  hilbertBodePhase(gLinearFreqGrid, a, n, roomShape(n, 0.0f), sPhase);
  storeRoomResult(n);
  return 0;
}
