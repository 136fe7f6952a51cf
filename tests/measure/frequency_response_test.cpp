// Time windows against their closed forms, the smoothing, mapping and gap-filling kernels against
// plain re-implementations, and the whole SPL calculation of known impulses (a delayed unit
// impulse, a first-order low-pass) against a plain double-precision DFT and the closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/fft.h"
#include "core/curve_buffer.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "measure/frequency_response.h"
#include "measure/mls.h"
#include "testkit/counting_new.h"  // counts allocations while armed
#include "testkit/testkit.h"

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// ---- Windows -------------------------------------------------------------------------------------

// The one-sided shapes written with cos(x + pi) = -cos x.
double closedForm(int type, double i, double e) {
  const double x = i * 2 * kPi / (2 * e - 1);
  switch (type) {
    case 0: return 0.64125 + 0.48829 * std::cos(x) - 0.14128 * std::cos(2 * x) + 0.01168 * std::cos(3 * x);
    case 1: return std::pow(std::cos(x / 2), 2);
    case 2: return 1.0;
    case 3: return (1 + 1.24 * std::cos(x) + 0.244 * std::cos(2 * x)) / 2;
    case 4: return i < std::floor(0.875 * e) ? 1.0 : std::pow(std::sin(i * 8 * kPi / (2 * e - 1)), 2);
  }
  return 0;
}

int support(const std::vector<float>& w) {
  int last = -1;
  for (int i = 0; i < static_cast<int>(w.size()); ++i)
    if (w[i] != 0.0f) last = i;
  return last + 1;
}

struct WindowCase {
  int type;
  double width;
  int supportA;
  int supportB;
};

TEST(TimeWindows, ShapesAndLengthsPerType) {
  constexpr int n = 4096;   // N/4 - 1 = 1023 limits the half width
  const WindowCase cases[] = {
      {0, 300, 300, 300},  {1, 300, 300, 300},  {2, 300, 300, 300},   {3, 300, 300, 300},
      {4, 300, 300, 300},  {5, 300, 300, 600},  {6, 300, 300, 600},   {7, 300, 300, 600},
      {8, 400, 400, 749},  {9, 300, 300, 600},  {9, 5000, 4095, 2046}, {2, 10000, 4095, 4095},
      {1, 0, 0, 0},        {6, 0, 0, 0},        {11, 300, 0, 0},
  };
  std::vector<float> a(kTimeWindowEntries, 7.0f), b(kTimeWindowEntries, 7.0f);
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
    buildTimeWindowPair(n, c.width, c.type, a.data(), b.data());
    EXPECT_EQ(support(a), c.supportA);
    EXPECT_EQ(support(b), c.supportB);
    if (c.type > 9) continue;
    const double e = std::min<double>(n - 1, c.width);
    const int oneSided = c.type < 5 ? c.type : std::array{0, 1, 3, 4, 2}[c.type - 5];
    for (int i = 0; i < e; ++i) ASSERT_NEAR(a[i], closedForm(oneSided, i, e), 1e-5) << i;
    const int half = std::min(static_cast<int>(c.width), n / 4 - 1);
    if (c.type < 5) {
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    } else if (c.type <= 7) {
      // Two-sided: the shape with y(i) = i 4pi / (4b - 1), i.e. the one-sided form with E = b + 1/4,
      // falling from its peak at b and rising before it.
      for (int i = 0; i < 2 * half; ++i) {
        const int at = i >= half ? i - half : i + half;
        ASSERT_NEAR(b[i], closedForm(oneSided, at, half + 0.25), 1e-5) << i;
      }
      if (half > 0) {
        EXPECT_FLOAT_EQ(b[half], static_cast<float>(closedForm(oneSided, 0, 1)));
      }
    } else if (c.type == 8) {
      const int eighth = half / 8;
      for (int j = 0; j < 2 * half; ++j) {
        double expected = j < 2 * half - eighth ? 1.0 : 0.0;
        if (j < eighth) expected = std::pow(std::sin(j * 8 * kPi / (2.0 * half - 1)), 2);
        if (j >= 15 * half / 8 - eighth && j < 2 * half - eighth)
          expected = std::pow(std::sin((j + eighth) * 8 * kPi / (2.0 * half - 1)), 2);
        if (j >= 15 * half / 8) expected = 0;
        ASSERT_NEAR(b[j], expected, 1e-5) << j;
      }
    } else {
      for (int i = 0; i < 2 * half; ++i) ASSERT_EQ(b[i], 1.0f);
    }
  }
}

TEST(TimeWindows, EndPointsOfTheShapes) {
  EXPECT_NEAR(oneSidedWindowShape(kWindowBlackmanHarris, 0, 1000), 0.99994, 1e-9);
  EXPECT_NEAR(oneSidedWindowShape(kWindowKaiserBessel, 0, 1000), 1.242, 1e-6);
  EXPECT_NEAR(oneSidedWindowShape(kWindowBlackmanHarris, 999, 1000), 0.0, 1e-4);
  EXPECT_EQ(oneSidedWindowShape(kWindowHanning, 1000, 1000), 0.0);
}

// ---- Kernels --------------------------------------------------------------------------------------

TEST(ComplexSmoothing, EqualsThePlainMeanAndStopsWhereTheWidthReachesTheEnd) {
  constexpr int n = 1 << 16;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> input(n);
  for (float& v : input) v = u(random);
  std::vector<float> scratch(2 * n);
  for (int level : {0, 1, 5, 8}) {
    SCOPED_TRACE(level);
    std::vector<float> values = input;
    const int end = complexSmoothing(level, n, values.data(), scratch.data());
    int k = 0;
    for (int w = 0; k < n - w; ++k) {
      const int p = level == 0 ? 0 : std::array{0, 3, 4, 4, 4, 4, 4, 5, 5}[level];
      const int m = level == 0 ? 0 : std::array{0, 1, 1, 2, 3, 4, 5, 5, 8}[level];
      w = static_cast<int>(m * std::pow(std::log10(0.025 * k + 1), p));
      ASSERT_EQ(complexSmoothingWidth(level, k), w);
      double sum = 0;
      for (int i = k - w; i <= k + w; ++i) sum += i < n ? input[i] : 0.0;
      ASSERT_NEAR(values[k], sum / (2 * w + 1), 1e-5) << k;
    }
    EXPECT_EQ(end, k);
    for (int i = end; i < n; ++i) ASSERT_EQ(values[i], input[i]);
  }
}

TEST(LogGridMapping, LastBinBelowEachPointAndGapsInterpolated) {
  const float grid[8] = {0.5f, 1.5f, 1.7f, 1.9f, 4.5f, 5.5f, 7.5f, 9.0f};
  const float bins[8] = {-10, -20, -30, -40, -50, -60, -70, -80};
  std::vector<float> curve(16);
  for (int j = 0; j < 8; ++j) curve[2 * j] = -160, curve[2 * j + 1] = 0;
  // df 1, Nyquist 8: bin 0 -> point 0, bin 1 -> 1, 2..4 -> 4, 5 -> 5, 6, 7 -> 6, point 7 above Nyquist.
  mapBinsToLogGrid(grid, 8, bins, 8, 1.0, 8.0, curve.data(), 2);
  const float mapped[8] = {-10, -20, -160, -160, -50, -60, -80, -160};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(curve[2 * j], mapped[j]) << j;
  fillLevelGaps(curve.data(), 8, 2);
  const float filled[8] = {-10, -20, -30, -40, -50, -60, -80, -160};
  for (int j = 0; j < 8; ++j) EXPECT_FLOAT_EQ(curve[2 * j], filled[j]) << j;

  // Before the first known point the level ramps up from point 0; the phase from 0.
  float level[5] = {-160, -160, -160, -100, -160};
  fillLevelGaps(level, 5, 1);
  EXPECT_FLOAT_EQ(level[1], -140);
  EXPECT_FLOAT_EQ(level[2], -120);
  EXPECT_FLOAT_EQ(level[4], -160);
  float phase[5] = {0, 0, 0, 90, 0};
  fillPhaseGaps(phase, 5, 1);
  EXPECT_FLOAT_EQ(phase[1], 30);
  EXPECT_FLOAT_EQ(phase[2], 60);
  EXPECT_FLOAT_EQ(phase[4], 0);

  // A gap between two known phases either side of a wrap is bridged the short way round, through
  // +-180, not through 0; a gap from a known phase to the same one stays put.
  float wrapped[7] = {170, 0, 0, 0, -170, 0, -170};
  fillPhaseGaps(wrapped, 7, 1);
  const double turn = 2 * kPi * 57.288;
  const double across[7] = {170, 170 + 0.25 * (turn - 340), 170 + 0.5 * (turn - 340), 170 + 0.75 * (turn - 340),
                            -170, -170, -170};
  for (int j = 0; j < 7; ++j) {
    double apart = std::fmod(std::abs(wrapped[j] - across[j]), turn);
    apart = std::min(apart, turn - apart);
    EXPECT_LT(apart, 1e-3) << j << ": " << wrapped[j];
    EXPECT_TRUE(wrapped[j] > -turn / 2 && wrapped[j] <= turn / 2) << j << ": " << wrapped[j];
  }
}

// Phases are radians x 57.288, so a full turn is 2 pi x 57.288 of these degrees.
constexpr double kTurn = 2 * kPi * 57.288;
double wrapDegrees(double d) {
  d = std::fmod(d, kTurn);
  if (d > kTurn / 2) d -= kTurn;
  if (d <= -kTurn / 2) d += kTurn;
  return d;
}

double degreesApart(double a, double b) { return std::abs(wrapDegrees(a - b)); }

// A phase that falls by 13 degrees a bin and bends (a delay and a filter's curvature), stored
// wrapped as the calculation stores it: its moving mean is the mean of the unwrapped phase,
// wrapped again, also for windows that hold a wrap or span more than half a turn; and whole
// turns added to any value change nothing.
TEST(PhaseSmoothing, AWrapInsideTheWindowChangesNothing) {
  constexpr int kCount = 400;
  std::vector<double> unwrapped(kCount);
  std::vector<float> wrapped(kCount), turned(kCount);
  for (int i = 0; i < kCount; ++i) {
    unwrapped[i] = 170.0 - 13.0 * i + 0.01 * i * i;
    wrapped[i] = static_cast<float>(wrapDegrees(unwrapped[i]));
    turned[i] = wrapped[i] + static_cast<float>(kTurn * ((i % 3) - 1));
  }
  for (int half : {0, 1, 4, 16}) {
    SCOPED_TRACE(half);
    std::vector<float> smoothed(kCount, 999.0f), fromTurned(kCount, 999.0f);
    movingPhaseMean(wrapped.data(), smoothed.data(), kCount, half);
    movingPhaseMean(turned.data(), fromTurned.data(), kCount, half);
    int windowsWithAWrap = 0;
    for (int j = half; j < kCount - half; ++j) {
      double sum = 0;
      for (int i = j - half; i <= j + half; ++i) sum += unwrapped[i];
      ASSERT_NEAR(degreesApart(smoothed[j], sum / (2 * half + 1)), 0, 1e-3) << j;
      ASSERT_LE(std::fabs(smoothed[j]), kTurn / 2 + 1e-3) << j;
      ASSERT_NEAR(degreesApart(fromTurned[j], smoothed[j]), 0, 1e-3) << j;
      windowsWithAWrap += std::fabs(wrapped[j + half] - wrapped[j - half]) > 180;
    }
    if (half > 0) {
      EXPECT_GT(windowsWithAWrap, 10);
      // The ends keep what the target held, as the level's moving mean does.
      EXPECT_EQ(smoothed[half - 1], 999.0f);
    }
  }
}

// ---- The calculation --------------------------------------------------------------------------------

class SplCalculation : public ::testing::Test {
 protected:
  static constexpr int kOrder = 18;
  static constexpr int kN = 1 << kOrder;
  static constexpr double kFs = 48000;
  static constexpr double kDf = kFs / kN;
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    ASSERT_TRUE(prepareComplexFft(2 * kN));
  }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override {
    ui.start();
    gMlsOrder = kOrder;
    gMlsRateIndex = kRate48000;
    gMlsWindowType = kWindowRectangular;
    std::strcpy(gTimeWindowWidthText, "30000");
    std::strcpy(gPulseDelayText, "0.0");
    std::strcpy(gMlsAddDbText, "0.0");
    std::strcpy(gCurrentDriver->efficiencyText, "90.0");
    gTimeWindowStart = 50;
    gComplexSmoothingLevel = 0;
    gSplSmoothingPasses = 0;
    gUseMikeCal = gUsePreampCal = 0;
    gRefPeakIndex = gInPeakIndex = 1;
    gMlsSplSlot = gMlsPhaseSlot = 0;
    // Driver grid of a 48 kHz project with N = 1024: step 5.859 Hz, every 32nd measurement bin.
    gLinearFreqGrid[0] = 0.01f;
    for (int k = 1; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k * kFs / 8192);
    gPlotRangeStart = 3;
    gPlotRangeEnd = 6;
    buildLogFreqGrid();
    std::memset(gRefImpulse, 0, sizeof(float) * kImpulseFloats);
    std::memset(gInImpulse, 0, sizeof(float) * kImpulseFloats);
    gRefImpulse[kImpulseLead] = 32500;
  }
  void TearDown() override {
    ui.expectScriptsUsed();
    ui.stop();
  }
  int calculate() {
    int result = -1;
    ui.run([&] { result = calculateMlsSpl(nullptr); });
    return result;
  }
  // The bin whose value a log point holds when a bin maps to it: the last bin below its frequency.
  static int binOfPoint(int j) { return static_cast<int>(std::ceil(gLogFreqGrid[j] / kDf)) - 1; }
  // Points that receive a bin of their own (the grid is sparser than the bins there), below 20 kHz.
  static std::vector<int> mappedPoints() {
    std::vector<int> points;
    for (int j = 1; j < kLogFreqPoints; ++j)
      if (gLogFreqGrid[j] < 20000 && binOfPoint(j) > binOfPoint(j - 1)) points.push_back(j);
    return points;
  }
  // A plain DFT of the measured impulse as the calculation windows it (rectangular, from the start).
  static Complex plainDft(int bin, int length) {
    Complex sum = 0;
    for (int i = 0; i < length; ++i) {
      const double x = gInImpulse[gTimeWindowStart + i];
      if (x != 0) sum += x * std::polar(1.0, -2 * kPi * bin * i / kN);
    }
    return sum;
  }

  testkit::UiThread ui;
};

TEST_F(SplCalculation, DelayedUnitImpulseIsFlatWithALinearPhase) {
  constexpr int kDelay = 7;
  gInImpulse[gTimeWindowStart + kDelay] = 3250;   // 20 dB below the reference
  std::strcpy(gMlsAddDbText, "94.0");
  ASSERT_EQ(calculate(), 0);
  const DriverRecord& dr = *gCurrentDriver;
  for (int j : mappedPoints()) {
    const double f = binOfPoint(j) * kDf;
    ASSERT_NEAR(dr.logSplDb[j], 94.0 + 20 * std::log10(3250.0), 1e-3) << j;
    ASSERT_NEAR(degreesApart(dr.logPhaseDeg[j], -2 * kPi * f * kDelay / kFs * 57.288), 0, 0.05) << j;
  }
  // The linear grid holds every 32nd bin up to 131,072: 4,096 values, the rest stays preset.
  for (int q = 0; q < 4096; q += 13) {
    const Complex x = plainDft(32 * q, 30000);
    ASSERT_NEAR(dr.linSplDb[q], 94.0 + 20 * std::log10(std::abs(x)), 1e-3) << q;
    ASSERT_NEAR(degreesApart(dr.linPhaseDeg[q], std::arg(x) * 57.288), 0, 0.05) << q;
  }
  EXPECT_EQ(dr.linSplDb[4096], -160.0f);
  EXPECT_EQ(dr.linPhaseDeg[4096], 0.0f);
  // Reference corrections: a flat reference lies nowhere below its maximum.
  EXPECT_NEAR(gRefCorrectionDb[1000], 0, 1e-4);
  EXPECT_NEAR(gRefLogCorrectionDb[1500], 0, 1e-4);
  // Display ring slot 0: SPL less the efficiency with pen 1, phase with pen 2.
  EXPECT_EQ(gMlsCurves[0][100], dr.linSplDb[100] - 90.0f);
  EXPECT_EQ(gMlsCurves[10][100], dr.linPhaseDeg[100]);
  EXPECT_EQ(gMlsCurves[0][kLinearCurvePoints + kCurveVisible], 1.0f);
  EXPECT_EQ(gMlsCurves[0][kLinearCurvePoints + kCurveRed], static_cast<float>(gPenTable[1].red));
  EXPECT_EQ(gMlsCurves[10][kLinearCurvePoints + kCurveGreen], static_cast<float>(gPenTable[2].green));
  EXPECT_EQ(gMlsSplSlot, 1);
  EXPECT_EQ(gMlsPhaseSlot, 1);
}

// "Symm" windows read the measurement from the width + 1 samples before the window start and advance
// the reference by 9.86 samples: an impulse at the start comes out delayed by width + 1 + 9.86.
TEST_F(SplCalculation, SymmetricWindowShiftsTheMeasurementAndAdvancesTheReference) {
  gMlsWindowType = kWindowRectangularSymm;
  std::strcpy(gTimeWindowWidthText, "1000");
  gTimeWindowStart = 2000;
  gInImpulse[2000] = 3250;
  ASSERT_EQ(calculate(), 0);
  for (int j : mappedPoints()) {
    const double f = binOfPoint(j) * kDf;
    ASSERT_NEAR(gCurrentDriver->logSplDb[j], 20 * std::log10(3250.0), 1e-3) << j;
    const double expected = std::arg(std::polar(1.0, -2 * kPi * f * (1001 + 9.86) / kFs)) * 57.288;
    ASSERT_NEAR(degreesApart(gCurrentDriver->logPhaseDeg[j], expected), 0, 0.05) << j;
  }
}

TEST_F(SplCalculation, FirstOrderLowPassMatchesItsClosedFormAndThePlainDft) {
  constexpr double a = 0.95;
  for (int i = 0; i < 2000; ++i) gInImpulse[gTimeWindowStart + i] = static_cast<float>(32500 * (1 - a) * std::pow(a, i));
  // The reference arrives 3 samples late and 6 dB low: its correction and phase are removed.
  gRefImpulse[kImpulseLead] = 0;
  gRefImpulse[kImpulseLead + 3] = 16250;
  ASSERT_EQ(calculate(), 0);
  const DriverRecord& dr = *gCurrentDriver;
  auto closed = [&](double f) {
    const Complex h = (1 - a) / (1.0 - a * std::polar(1.0, -2 * kPi * f / kFs));
    return h * std::polar(1.0, 2 * kPi * f * 3 / kFs);   // the reference's delay removed
  };
  for (int j : mappedPoints()) {
    const double f = binOfPoint(j) * kDf;
    const Complex h = closed(f);
    // Level relative to the reference's maximum (16,250, i.e. the 6 dB are not corrected).
    ASSERT_NEAR(dr.logSplDb[j], 20 * std::log10(32500 * std::abs(h)), 2e-3) << j;
    ASSERT_NEAR(degreesApart(dr.logPhaseDeg[j], std::arg(h) * 57.288), 0, 0.05) << j;
  }
  for (int q = 1; q < 4096; q += 17) {
    const int b = 32 * q;
    const Complex x = plainDft(b, 30000) * std::polar(1.0, 2 * kPi * b * 3.0 / kN);
    ASSERT_NEAR(dr.linSplDb[q], 20 * std::log10(std::abs(x)), 2e-3) << q;
    ASSERT_NEAR(degreesApart(dr.linPhaseDeg[q], std::arg(x) * 57.288), 0, 0.05) << q;
  }
}

TEST_F(SplCalculation, CalibrationAndSmoothingAct) {
  for (int i = 0; i < 2000; ++i) gInImpulse[gTimeWindowStart + i] = static_cast<float>(1000 * std::pow(0.9, i));
  ASSERT_EQ(calculate(), 0);
  const std::vector<float> logSpl(gCurrentDriver->logSplDb, gCurrentDriver->logSplDb + kLogFreqPoints);
  const std::vector<float> logPhase(gCurrentDriver->logPhaseDeg, gCurrentDriver->logPhaseDeg + kLogFreqPoints);
  const std::vector<float> linSpl(gCurrentDriver->linSplDb, gCurrentDriver->linSplDb + kLinearFreqBins);

  // A microphone that reads 6 dB high and 30 degrees early is divided out.
  for (CalibrationPoint& p : gMikeCalibration->points) p = {6.0f, 30.0f};
  gUseMikeCal = 1;
  ASSERT_EQ(calculate(), 0);
  for (int j = 700; j < 2450; j += 50) {   // below the Nyquist frequency
    EXPECT_NEAR(gCurrentDriver->logSplDb[j], logSpl[j] - 6, 1e-3) << j;
    EXPECT_NEAR(degreesApart(gCurrentDriver->logPhaseDeg[j], logPhase[j] - 30), 0, 1e-2) << j;
  }
  EXPECT_NEAR(gCurrentDriver->linSplDb[200], linSpl[200] - 6, 1e-3);
  gUseMikeCal = 0;

  // P passes of widening means (1, 3, 5, ... points) on both grids; the phase in one pass.
  gSplSmoothingPasses = 3;
  ASSERT_EQ(calculate(), 0);
  auto passes = [](std::vector<float> v, int count) {
    for (int p = 0; p < 3; ++p) {
      const std::vector<float> w = v;
      for (int j = p; j < count - p; ++j) {
        double s = 0;
        for (int i = j - p; i <= j + p; ++i) s += w[i];
        v[j] = static_cast<float>(s / (2 * p + 1));
      }
    }
    return v;
  };
  const std::vector<float> logExpected = passes(logSpl, kLogFreqPoints);
  for (int j = 0; j < kLogFreqPoints; j += 7) ASSERT_NEAR(gCurrentDriver->logSplDb[j], logExpected[j], 1e-3) << j;
  for (int j = 3; j < kLogFreqPoints - 3; j += 7) {
    double s = 0;
    for (int i = j - 3; i <= j + 3; ++i) s += logPhase[i];
    ASSERT_NEAR(gCurrentDriver->logPhaseDeg[j], s / 7, 1e-3) << j;
  }
  const std::vector<float> linExpected = passes(linSpl, kLinearFreqBins);
  for (int l = 0; l < kLinearFreqBins; l += 101) ASSERT_NEAR(gCurrentDriver->linSplDb[l], linExpected[l], 1e-3) << l;
}

TEST_F(SplCalculation, RefusalsLeaveThePresets) {
  gInImpulse[gTimeWindowStart] = 1000;
  gRefPeakIndex = 0;
  ui.expectMessageBox(IDOK, "Please Generate Impulse Response First");
  EXPECT_EQ(calculate(), 1);
  gRefPeakIndex = 1;

  gCurrentDriver->logSplDb[5] = 3;
  std::strcpy(gTimeWindowWidthText, "262144");
  ui.expectMessageBox(IDOK, "Please reduce Timw Window Length");
  EXPECT_EQ(calculate(), 1);
  EXPECT_EQ(gCurrentDriver->logSplDb[5], -160.0f);

  // "Hanning Symm" needs the window start beyond the width.
  std::strcpy(gTimeWindowWidthText, "30000");
  gMlsWindowType = kWindowHanningSymm;
  ui.expectMessageBox(IDOK, "Please reduce Time Window Length\n OR Re-position the Time Window");
  EXPECT_EQ(calculate(), 1);
  for (const testkit::MessageBoxRecord& box : ui.messageBoxes()) {
    EXPECT_EQ(box.caption, "OV Message");
    EXPECT_EQ(box.flags & MB_ICONWARNING, UINT(MB_ICONWARNING));
  }
  EXPECT_EQ(gMlsSplSlot, 0);

  // A window start far beyond the impulse array reads zeros instead of past it.
  gMlsWindowType = kWindowRectangular;
  gTimeWindowStart = kImpulseFloats - 10;
  EXPECT_EQ(calculate(), 0);
}

TEST_F(SplCalculation, GridStepsBeyondTheTableArePowersOfTwoAndAnyOtherIsRefused) {
  gInImpulse[gTimeWindowStart] = 1000;
  gComplexSmoothingLevel = 8;
  gSplSmoothingPasses = 16;
  ASSERT_EQ(calculate(), 0);   // the first run builds what is shared once
  // A 96 kHz project with N = 512: its step of 23.44 Hz is 128 bins of 0.183 Hz, beyond the table.
  for (int k = 1; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k * 96000.0 / 4096);
  gForeignAllocations = 0;
  gArmed = true;
  const int result = calculateMlsSpl(nullptr);   // no box on this path: run on this thread
  gArmed = false;
  ASSERT_EQ(result, 0);
  EXPECT_EQ(gForeignAllocations.load(), 0);
  // A unit impulse of 1000 under the window's first sample: 60 dB flat, every 128th bin.
  for (int l = 0; l < kLinearFreqBins / 128 - 130; l += 50) EXPECT_NEAR(gCurrentDriver->linSplDb[l], 60.0, 0.05) << l;
  EXPECT_EQ(gCurrentDriver->linSplDb[kLinearFreqBins / 128 + 200], -160.0f);   // beyond the smoothing

  // A 44.1 kHz project with N = 1024: 5.38 Hz is 29.4 bins, no power of two: refused with a
  // box, and the curves of the last calculation stay.
  for (int k = 1; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k * 44100.0 / 8192);
  gCurrentDriver->linSplDb[7] = 12.5f;
  gCurrentDriver->logSplDb[7] = 13.5f;
  const int ring = gMlsSplSlot;
  ui.expectMessageBox(IDOK, "The MLS Sampling Rate Does Not Fit");
  EXPECT_EQ(calculate(), 1);
  EXPECT_EQ(gCurrentDriver->linSplDb[7], 12.5f);
  EXPECT_EQ(gCurrentDriver->logSplDb[7], 13.5f);
  EXPECT_EQ(gMlsSplSlot, ring);
}

TEST_F(SplCalculation, WindowsNarrowerThanTwoSamplesAreRefused) {
  gInImpulse[gTimeWindowStart] = 1000;
  for (const char* width : {"0", "0.5", "1.9", "-3"}) {
    SCOPED_TRACE(width);
    std::strcpy(gTimeWindowWidthText, width);
    ui.run([] { buildTimeWindows(); });
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(gWindowWorkA[i], 0.0f);
      ASSERT_EQ(gWindowWorkB[i], 0.0f);
    }
    ui.expectMessageBox(IDOK, "Please reduce Timw Window Length");
    EXPECT_EQ(calculate(), 1);
  }
  std::strcpy(gTimeWindowWidthText, "2");
  EXPECT_EQ(calculate(), 0);
}

TEST_F(SplCalculation, EleventhCalculationOverwritesTheFirstPair) {
  gInImpulse[gTimeWindowStart] = 1000;
  for (int run = 0; run < 10; ++run) ASSERT_EQ(calculate(), 0);
  EXPECT_EQ(gMlsSplSlot, 0);
  gMlsCurves[0][50] = 1234;
  gMlsCurves[10][50] = 1234;
  ASSERT_EQ(calculate(), 0);
  EXPECT_EQ(gMlsCurves[0][50], gCurrentDriver->linSplDb[50] - 90.0f);
  EXPECT_EQ(gMlsCurves[10][50], gCurrentDriver->linPhaseDeg[50]);
  EXPECT_EQ(gMlsSplSlot, 1);
}

}  // namespace
