// Minimum phase from magnitude: the phase derived from the magnitude of known minimum-phase
// systems against their exact phase on both driver grids and for the room curves, a
// non-minimum-phase magnitude giving its minimum-phase counterpart, power and distance scaling,
// the refused input power, what each variant leaves alone, and the vectorised integral against
// its scalar reference.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "core/window_handles.h"
#include "design/hilbert_bode.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

using Cd = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kDegPerRad = 180.0 / kPi;

using Transfer = std::function<Cd(Cd)>;

Cd at(const Transfer& h, double f) { return h(Cd(0.0, 2.0 * kPi * f)); }
double wrapDeg(double deg) { return std::remainder(deg, 360.0); }

// Analog prototypes, s in rad/s.
Transfer firstOrderHighPass(double fc)
{
  return [wc = 2 * kPi * fc](Cd s) { return s / (s + wc); };
}
Transfer firstOrderLowPass(double fc)
{
  return [wc = 2 * kPi * fc](Cd s) { return wc / (s + wc); };
}
Transfer secondOrderHighPass(double fc, double q)
{
  return [w = 2 * kPi * fc, q](Cd s) { return s * s / (s * s + s * w / q + w * w); };
}
Transfer secondOrderLowPass(double fc, double q)
{
  return [w = 2 * kPi * fc, q](Cd s) { return w * w / (s * s + s * w / q + w * w); };
}
// Fourth-order Butterworth high pass: two sections of Q 0.5412 and 1.3066.
Transfer butterworth4HighPass(double fc)
{
  return [a = secondOrderHighPass(fc, 0.5411961), b = secondOrderHighPass(fc, 1.3065630)](Cd s) { return a(s) * b(s); };
}
// Shelf: +gain dB above, from a pole at fp to a zero at fz = fp * 10^(gain/20).
Transfer highShelf(double fp, double gainDb)
{
  return [wp = 2 * kPi * fp, wz = 2 * kPi * fp * std::pow(10.0, -gainDb / 20.0)](Cd s) {
    return (s / wz + 1.0) / (s / wp + 1.0) * (wz / wp);
  };
}
Transfer product(Transfer a, Transfer b)
{
  return [a, b](Cd s) { return a(s) * b(s); };
}
// Right-half-plane zero at fz: (1 - s/wz); its minimum-phase counterpart (1 + s/wz).
Transfer rightZero(double fz)
{
  return [w = 2 * kPi * fz](Cd s) { return 1.0 - s / w; };
}
Transfer leftZero(double fz)
{
  return [w = 2 * kPi * fz](Cd s) { return 1.0 + s / w; };
}

class HilbertBode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override
  {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
    gPlotRangeStart = 3;  // 10 Hz .. 50 kHz
    gPlotRangeEnd = 6;
    setBlock(0, kRate48000);
    DriverRecord& d = *gCurrentDriver;
    setText(d.inputPowerText, "1");
    setTails("0", "0", "1e9", "0");
    d.hbtDistanceM = 1.0f;
    d.includeDistanceInAmplitude = 0;
    d.includeDistanceInPhase = 0;
    d.hbtComputed = 0;
  }
  void TearDown() override { platform::clearUiAutomation(); }

  static void setBlock(int bufferSizeIndex, int rateIndex)
  {
    OV_Buffer_Size = bufferSizeIndex;
    pr_file->settings.OV_Sampling = rateIndex;
    buildStartupGrids();
  }
  static void setTails(const char* highPassStop, const char* highPassSlope, const char* lowPassStart,
                       const char* lowPassSlope)
  {
    DriverRecord& d = *gCurrentDriver;
    setText(d.hbtTailTexts[3], highPassStop);
    setText(d.hbtTailTexts[2], highPassSlope);
    setText(d.hbtTailTexts[1], lowPassStart);
    setText(d.hbtTailTexts[0], lowPassSlope);
  }
  // The driver's SPL on both grids: 90 dB + the level of h.
  static void setDriverSpl(const Transfer& h)
  {
    DriverRecord& d = *gCurrentDriver;
    for (int j = 0; j < kLogGridPoints; ++j) d.logSplDb[j] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(at(h, gLogFreqGrid[j]))));
    for (int k = 0; k < kLinearGridBins; ++k)
      d.linSplDb[k] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(at(h, gLinearFreqGrid[k]))));
  }
  static Cd logResult(int j) { return {gCurrentDriver->logHbtRe[j], gCurrentDriver->logHbtIm[j]}; }
  static Cd linResult(int k) { return {gCurrentDriver->linHbtRe[k], gCurrentDriver->linHbtIm[k]}; }
  static Cd scratch(int k) { return {gMinimumPhaseScratch[2 * k], gMinimumPhaseScratch[2 * k + 1]}; }

  // Largest phase difference (degrees) and relative level difference between got(i) and h over
  // the grid points with fLow <= f <= fHigh.
  struct Deviation {
    double phaseDeg = 0.0;
    double level = 0.0;
  };
  static Deviation deviation(const float* grid, int n, double fLow, double fHigh, const std::function<Cd(int)>& got,
                             const Transfer& h)
  {
    Deviation worst;
    for (int i = 0; i < n; ++i) {
      if (grid[i] < fLow || grid[i] > fHigh) continue;
      const Cd exact = at(h, grid[i]);
      const Cd z = got(i);
      worst.phaseDeg = std::max(worst.phaseDeg, std::fabs(wrapDeg((std::arg(z) - std::arg(exact)) * kDegPerRad)));
      worst.level = std::max(worst.level, std::fabs(std::abs(z) / std::abs(exact) - 1.0));
    }
    return worst;
  }

  std::vector<platform::MessageBoxRequest> boxes;
};

struct KnownSystem {
  const char* name;
  Transfer h;
  const char* highPassSlope;  // dB/oct of the magnitude's fall below the band
  const char* lowPassSlope;   // and above it
};

const KnownSystem kKnownSystems[] = {
    {"first-order high pass 100 Hz", firstOrderHighPass(100.0), "6", "0"},
    {"first-order low pass 1 kHz", firstOrderLowPass(1000.0), "0", "6"},
    {"second-order high pass 100 Hz, Q 0.707", secondOrderHighPass(100.0, 0.7071), "12", "0"},
    {"second-order low pass 2 kHz, Q 0.707", secondOrderLowPass(2000.0, 0.7071), "0", "12"},
    {"fourth-order Butterworth high pass 200 Hz", butterworth4HighPass(200.0), "24", "0"},
    {"high shelf +10 dB from 300 Hz", highShelf(300.0, 10.0), "0", "0"},
};

}  // namespace

// On the logarithmic grid (10 Hz to 50 kHz, tails from 10.2 Hz down and 49 kHz up at the system's
// own asymptotic slopes) the derived phase matches the exact one within 0.6 degree from 20 Hz to
// 20 kHz and within 2 degrees over the whole plot range, where the tails' octave count (12.22 for
// 12.29 octaves) and the slope / 6 bend the level near the tail points.
TEST_F(HilbertBode, LogGridPhaseOfKnownSystems)
{
  for (const KnownSystem& c : kKnownSystems) {
    SCOPED_TRACE(c.name);
    setTails("0", c.highPassSlope, "1e9", c.lowPassSlope);
    setDriverSpl(c.h);
    ASSERT_EQ(computeLogGridHbt(), 0);
    EXPECT_EQ(gCurrentDriver->hbtComputed, 1);
    const Deviation inner = deviation(gLogFreqGrid, kLogGridPoints, 20.0, 20000.0, logResult, c.h);
    EXPECT_LT(inner.phaseDeg, 0.6);
    EXPECT_LT(inner.level, 1e-6);
    const Deviation whole = deviation(gLogFreqGrid, kLogGridPoints, 10.0, 50000.0, logResult, c.h);
    EXPECT_LT(whole.phaseDeg, 2.0);
    EXPECT_LT(whole.level, 1e-3);
  }
}

// On the linear grid (N = 512 at 48 kHz: 16,384 bins of 11.7 Hz up to 192 kHz) the low end is
// sampled coarsely: the phase matches within 0.5 degree from 200 Hz to 20 kHz and within 1.2
// degrees from 50 Hz.
TEST_F(HilbertBode, LinearGridPhaseOfKnownSystems)
{
  for (const KnownSystem& c : kKnownSystems) {
    SCOPED_TRACE(c.name);
    setTails("0", c.highPassSlope, "1e9", c.lowPassSlope);
    setDriverSpl(c.h);
    ASSERT_EQ(computeLinearGridHbt(nullptr), 0);
    const int n = 32 * gBlockSize;
    const Deviation upper = deviation(gLinearFreqGrid, n, 200.0, 20000.0, linResult, c.h);
    EXPECT_LT(upper.phaseDeg, 0.5);
    const Deviation lower = deviation(gLinearFreqGrid, n, 50.0, 20000.0, linResult, c.h);
    EXPECT_LT(lower.phaseDeg, 1.2);
    EXPECT_LT(lower.level, 1e-6);
  }
}

// A magnitude that belongs to a system with a right-half-plane zero, or to a minimum-phase
// system behind an all-pass, gives the phase of the minimum-phase system with that magnitude.
TEST_F(HilbertBode, NonMinimumPhaseMagnitudeGivesItsMinimumPhaseCounterpart)
{
  struct Case {
    const char* name;
    Transfer measured, counterpart;
    const char* highPassSlope;
    const char* lowPassSlope;
  };
  const Transfer lowPass = secondOrderLowPass(500.0, 0.7071);
  const Transfer highPass = secondOrderHighPass(100.0, 0.7071);
  const Transfer allPass = [w = 2 * kPi * 1000.0](Cd s) { return (w - s) / (w + s); };
  const Case cases[] = {
      {"low pass with a right-half-plane zero at 3 kHz", product(lowPass, rightZero(3000.0)),
       product(lowPass, leftZero(3000.0)), "0", "6"},
      {"high pass behind a 1 kHz all-pass", product(highPass, allPass), highPass, "12", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setTails("0", c.highPassSlope, "1e9", c.lowPassSlope);
    setDriverSpl(c.measured);
    ASSERT_EQ(computeLogGridHbt(), 0);
    EXPECT_LT(deviation(gLogFreqGrid, kLogGridPoints, 20.0, 20000.0, logResult, c.counterpart).phaseDeg, 0.6);
    EXPECT_GT(deviation(gLogFreqGrid, kLogGridPoints, 20.0, 20000.0, logResult, c.measured).phaseDeg, 45.0);
    ASSERT_EQ(computeLinearGridHbt(nullptr), 0);
    EXPECT_LT(deviation(gLinearFreqGrid, 32 * gBlockSize, 200.0, 20000.0, linResult, c.counterpart).phaseDeg, 0.5);
  }
}

// The linear tails fall by about their slope per octave at every rate and block size (the step
// constants per rate and the 2^index scaling), and the curve is only replaced below the stop.
TEST_F(HilbertBode, LinearTailsFallByTheirSlopePerOctave)
{
  const int settings[][2] = {{0, kRate44100}, {1, kRate48000}, {2, kRate96000}};
  for (const auto& [sizeIndex, rate] : settings) {
    SCOPED_TRACE(testing::Message() << "N index " << sizeIndex << ", rate index " << rate);
    setBlock(sizeIndex, rate);
    setTails("2000", "12", "8000", "18");
    setDriverSpl([](Cd) { return Cd(1.0, 0.0); });
    ASSERT_EQ(computeLinearGridHbt(nullptr), 0);
    const auto levelAt = [](double f) {
      int k = 0;
      while (gLinearFreqGrid[k + 1] <= f) ++k;
      return 20.0 * std::log10(std::abs(linResult(k)));
    };
    EXPECT_NEAR(levelAt(1000.0) - levelAt(2000.0), -12.0, 0.2);
    EXPECT_NEAR(levelAt(500.0) - levelAt(2000.0), -24.0, 0.3);
    EXPECT_NEAR(levelAt(16000.0) - levelAt(8000.0), -18.0, 0.3);
    EXPECT_NEAR(levelAt(4000.0), 0.0, 1e-5);
  }
}

// Room average (N = 1024 at 48 kHz, 16N bins of 5.9 Hz): a room rolling off below 40 Hz at 12
// dB/oct, given with that projected slope, becomes the spectrum of the minimum-phase high pass.
// Values from 498 Hz up are replaced by the one below, so they have no influence.
TEST_F(HilbertBode, RoomAverageBecomesMinimumPhaseSpectrum)
{
  setBlock(1, kRate48000);
  const int n = 16 * gBlockSize;
  const Transfer room = secondOrderHighPass(40.0, 0.7071);
  for (int k = 0; k < kLinearGridBins; ++k)
    gRoomEqCurves[32][k] = static_cast<float>(20.0 * std::log10(std::abs(at(room, gLinearFreqGrid[k]))));
  gSelectedComponent = 3;
  gWorkComponentValues[3].projectedSlopeDb = 12.0f;
  for (int k = 0; k < kLinearGridBins; ++k) gMinimumPhaseScratch[2 * k] = 1.0f, gMinimumPhaseScratch[2 * k + 1] = 0.0f;
  EXPECT_EQ(computeRoomMinimumPhase(3), 0);
  const Deviation d = deviation(gLinearFreqGrid, n, 30.0, 400.0, scratch, room);
  EXPECT_LT(d.phaseDeg, 0.35);
  EXPECT_LT(d.level, 1e-6);
  const std::vector<float> first(gMinimumPhaseScratch, gMinimumPhaseScratch + 2 * n);
  for (int k = n; k < kLinearGridBins; ++k) ASSERT_EQ(scratch(k), Cd(1.0, 0.0)) << k;

  for (int k = 0; k < kLinearGridBins; ++k)
    if (gLinearFreqGrid[k] > 498.0f) gRoomEqCurves[32][k] = static_cast<float>(k % 7);
  EXPECT_EQ(computeRoomMinimumPhase(3), 0);
  EXPECT_EQ(std::vector<float>(gMinimumPhaseScratch, gMinimumPhaseScratch + 2 * n), first);
}

// A room with modes: a 25 Hz roll-off and three resonances between 45 and 160 Hz (N = 2048, bins
// of 2.9 Hz) becomes the spectrum of the minimum-phase system with that response. The phase
// swings by up to 100 degrees within a few bins at the modes; it is followed within 2.5 degrees.
TEST_F(HilbertBode, RoomWithModesBecomesMinimumPhaseSpectrum)
{
  setBlock(2, kRate48000);
  const int n = 16 * gBlockSize;
  const auto peak = [](double f0, double gainDb, double q) -> Transfer {
    const double a = std::pow(10.0, gainDb / 40.0);
    return [w = 2 * kPi * f0, a, q](Cd s) { return (s * s + s * (a / q) * w + w * w) / (s * s + s / (a * q) * w + w * w); };
  };
  const Transfer room = product(product(secondOrderHighPass(25.0, 0.8), peak(45.0, 8.0, 4.0)),
                                product(peak(90.0, -10.0, 6.0), peak(160.0, 5.0, 3.0)));
  for (int k = 0; k < kLinearGridBins; ++k)
    gRoomEqCurves[32][k] = static_cast<float>(20.0 * std::log10(std::abs(at(room, gLinearFreqGrid[k]))));
  gSelectedComponent = 0;
  gWorkComponentValues[0].projectedSlopeDb = 12.0f;
  EXPECT_EQ(computeRoomMinimumPhase(0), 0);
  const Deviation d = deviation(gLinearFreqGrid, n, 20.0, 300.0, scratch, room);
  EXPECT_LT(d.phaseDeg, 2.5);
  EXPECT_LT(d.level, 1e-6);
}

// The equaliser curve: a band lift between shelves at 100 Hz and 1 kHz becomes its minimum-phase
// spectrum; a constant curve a dB gives 10^(a/20) with no phase; From not below To writes nothing.
TEST_F(HilbertBode, EqualiserCurveBecomesMinimumPhaseSpectrum)
{
  setBlock(1, kRate48000);
  const int n = 16 * gBlockSize;
  const Transfer lift = product(highShelf(100.0, 6.0), highShelf(1000.0, -6.0));
  for (int k = 0; k < kLinearGridBins; ++k)
    gRoomEqCurves[24][k] = static_cast<float>(20.0 * std::log10(std::abs(at(lift, gLinearFreqGrid[k]))));
  gWorkComponentValues[5].f1Hz = 2.0f;
  gWorkComponentValues[5].f2Hz = 20000.0f;
  EXPECT_EQ(computeEqMinimumPhase(5), 0);
  const Deviation d = deviation(gLinearFreqGrid, n, 30.0, 10000.0, scratch, lift);
  EXPECT_LT(d.phaseDeg, 0.2);
  EXPECT_LT(d.level, 1e-6);

  for (int k = 0; k < kLinearGridBins; ++k) gRoomEqCurves[24][k] = -4.5f;
  EXPECT_EQ(computeEqMinimumPhase(5), 0);
  const double m = std::pow(10.0, -4.5 / 20.0);
  for (int k = 0; k < n; ++k) {
    ASSERT_NEAR(scratch(k).real(), m, 1e-6) << k;
    ASSERT_NEAR(scratch(k).imag(), 0.0, 1e-6) << k;
  }

  // A band wholly below the lowest limit: both edges become 1.02 Hz and every bin takes the
  // value of bin 1.
  for (int k = 0; k < kLinearGridBins; ++k) gRoomEqCurves[24][k] = k == 1 ? 6.0f : -3.0f;
  gWorkComponentValues[5].f1Hz = 0.2f;
  gWorkComponentValues[5].f2Hz = 0.9f;
  EXPECT_EQ(computeEqMinimumPhase(5), 0);
  for (int k = 0; k < n; ++k) ASSERT_NEAR(std::abs(scratch(k) - Cd(std::pow(10.0, 0.3), 0.0)), 0.0, 1e-5) << k;

  for (int k = 0; k < kLinearGridBins; ++k) gMinimumPhaseScratch[2 * k] = 1.0f, gMinimumPhaseScratch[2 * k + 1] = 0.0f;
  gWorkComponentValues[5].f1Hz = 300.0f;
  gWorkComponentValues[5].f2Hz = 300.0f;
  EXPECT_EQ(computeEqMinimumPhase(5), 1);
  for (int k = 0; k < kLinearGridBins; ++k) ASSERT_EQ(scratch(k), Cd(1.0, 0.0)) << k;
}


// A flat 90 dB curve with flat tails is 1 + 0j; the input power scales by its root, the amplitude
// option divides by the distance, the phase option turns each point back by the distance delay.
TEST_F(HilbertBode, PowerAndDistance)
{
  setDriverSpl([](Cd) { return Cd(1.0, 0.0); });
  struct Case {
    const char* power;
    float distance;
    int amplitude, phase;
    double magnitude;
  };
  const Case cases[] = {{"1", 1.0f, 0, 0, 1.0}, {"4", 1.0f, 0, 0, 2.0}, {"4", 2.0f, 1, 0, 1.0}, {"4", 1.5f, 0, 1, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "P " << c.power << ", d " << c.distance << ", options " << c.amplitude << c.phase);
    DriverRecord& d = *gCurrentDriver;
    setText(d.inputPowerText, c.power);
    d.hbtDistanceM = c.distance;
    d.includeDistanceInAmplitude = c.amplitude;
    d.includeDistanceInPhase = c.phase;
    const auto expected = [&](double f) {
      const double theta = c.phase ? 6.284 * c.distance / (344.0 / f) : 0.0;
      return Cd(c.magnitude * std::cos(theta), -c.magnitude * std::sin(theta));
    };
    ASSERT_EQ(computeLogGridHbt(), 0);
    for (int j = 0; j < kLogGridPoints; ++j) {
      ASSERT_NEAR(logResult(j).real(), expected(gLogFreqGrid[j]).real(), 2e-5) << j;
      ASSERT_NEAR(logResult(j).imag(), expected(gLogFreqGrid[j]).imag(), 2e-5) << j;
    }
    ASSERT_EQ(computeLinearGridHbt(nullptr), 0);
    for (int k = 0; k < 32 * gBlockSize; ++k) {
      ASSERT_NEAR(linResult(k).real(), expected(gLinearFreqGrid[k]).real(), 2e-5) << k;
      ASSERT_NEAR(linResult(k).imag(), expected(gLinearFreqGrid[k]).imag(), 2e-5) << k;
    }
  }
}

// An input power that is 0, missing or negative is refused with a box before anything is
// written; the results and the computed flag stay.
TEST_F(HilbertBode, InputPowerErrorWritesNothing)
{
  setDriverSpl(firstOrderLowPass(1000.0));
  DriverRecord& d = *gCurrentDriver;
  for (const char* power : {"0", "", "-2", "W"}) {
    SCOPED_TRACE(power);
    boxes.clear();
    setText(d.inputPowerText, power);
    d.hbtComputed = 0;
    std::fill(std::begin(d.logHbtRe), std::end(d.logHbtRe), 7.0f);
    std::fill(std::begin(d.linHbtIm), std::end(d.linHbtIm), 7.0f);
    EXPECT_EQ(computeLogGridHbt(), 1);
    EXPECT_EQ(computeLinearGridHbt(nullptr), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Input Power Error");
    EXPECT_EQ(boxes[0].caption, "OV MEssage");
    EXPECT_EQ(boxes[0].flags & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(d.hbtComputed, 0);
    for (float v : d.logHbtRe) ASSERT_EQ(v, 7.0f);
    for (float v : d.linHbtIm) ASSERT_EQ(v, 7.0f);
  }
}

// Tail frequencies are only clamped: a stop at or below 0 acts as 1.02 fmin (1.02 Hz on the
// linear grid), a start beyond the range as 0.98 fmax (49 kHz).
TEST_F(HilbertBode, TailFrequenciesAreClamped)
{
  setDriverSpl(secondOrderLowPass(3000.0, 1.0));
  const auto logRun = [](const char* stop, const char* start) {
    setTails(stop, "12", start, "12");
    EXPECT_EQ(computeLogGridHbt(), 0);
    return std::vector<float>(gCurrentDriver->logHbtIm, gCurrentDriver->logHbtIm + kLogGridPoints);
  };
  EXPECT_EQ(logRun("-5", "1e6"), logRun("10.2", "49000"));
  const auto linearRun = [](const char* stop, const char* start) {
    setTails(stop, "12", start, "12");
    EXPECT_EQ(computeLinearGridHbt(nullptr), 0);
    return std::vector<float>(gCurrentDriver->linHbtIm, gCurrentDriver->linHbtIm + 32 * gBlockSize);
  };
  EXPECT_EQ(linearRun("0", "60000"), linearRun("1.02", "49000"));
}

// The linear transform writes bins 0..32N-1 only, and its progress text ends at the last bin.
TEST_F(HilbertBode, LinearTransformWritesItsBinsAndShowsProgress)
{
  setDriverSpl(firstOrderLowPass(2000.0));
  DriverRecord& d = *gCurrentDriver;
  std::fill(std::begin(d.linHbtRe), std::end(d.linHbtRe), 3.0f);
  std::fill(std::begin(d.linHbtIm), std::end(d.linHbtIm), 3.0f);
  const HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHbtProgressControl)), nullptr, nullptr),
            nullptr);
  ASSERT_EQ(computeLinearGridHbt(dialog), 0);
  const int n = 32 * gBlockSize;
  char text[64] = {};
  GetDlgItemTextA(dialog, kHbtProgressControl, text, sizeof text);
  EXPECT_EQ(std::string(text), "Run: " + std::to_string(n - 1) + " of " + std::to_string(n));
  EXPECT_NE(d.linHbtRe[n - 1], 3.0f);
  for (int k = n; k < kLinearGridBins; ++k) {
    ASSERT_EQ(d.linHbtRe[k], 3.0f) << k;
    ASSERT_EQ(d.linHbtIm[k], 3.0f) << k;
  }
  DestroyWindow(dialog);
}

// The vectorised integral sums each point's terms in the reference's order with its rounding, and
// where it leaves out the runs of a flat level the phase is still the reference's bit for bit:
// flat ends at one level (as the room curves are beyond their band), a flat stretch at another
// level between varying ones, a run shorter than a vector, a level flat everywhere; on the log
// grid and on the room curves' linear grid.
TEST_F(HilbertBode, VectorisedKernelEqualsScalarReference)
{
  const auto wavy = [](int j) { return static_cast<float>(80.0 + 6.0 * std::sin(j / 37.0) - j / 200.0); };
  struct Case {
    const char* name;
    std::function<float(int)> level;
  };
  const Case cases[] = {
      {"varying", wavy},
      {"flat ends at one level",
       [&](int j) { return j < 300 || j >= 2000 ? 70.0f : (j >= 900 && j < 1000 ? 70.0f : wavy(j)); }},
      {"flat stretch at another level",
       [&](int j) { return j < 300 || j >= 2000 ? 70.0f : (j >= 1200 && j < 1700 ? 81.5f : wavy(j)); }},
      {"short runs", [&](int j) { return j % 40 < 5 ? 75.0f : wavy(j); }},
      {"flat everywhere", [](int) { return -3.0f; }},
  };
  const HbtIntegralShape logShape{0, 164, 2.0f, 2935, 3099, 1.0f, 0.08f, 0.08f, 0.02f};
  setBlock(1, kRate48000);
  const int linear = 16 * gBlockSize;
  const HbtIntegralShape linearShape{0, 10, 0.0f, linear - 4096, linear - 1, 0.0f, 0.1508f, 0.1508f, 0.02f};
  for (const Case& c : cases) {
    for (const bool logGrid : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (logGrid ? ", log grid" : ", linear grid"));
      const int n = logGrid ? kLogGridPoints : linear;
      std::vector<float> level(n);
      // The linear grid's points stretched over the same pattern.
      for (int j = 0; j < n; ++j) level[j] = c.level(logGrid ? j : j * kLogGridPoints / n);
      std::vector<float> vectorised(n), reference(n);
      const float* grid = logGrid ? gLogFreqGrid : gLinearFreqGrid;
      const HbtIntegralShape& shape = logGrid ? logShape : linearShape;
      hilbertBodePhase(grid, level.data(), n, shape, vectorised.data());
      hilbertBodePhase(grid, level.data(), n, shape, reference.data(), nullptr, nullptr, HbtKernel::kScalarReference);
      EXPECT_EQ(std::memcmp(vectorised.data(), reference.data(), n * sizeof(float)), 0);
      EXPECT_EQ(vectorised, reference);
    }
  }
}

// At N = 4,096 the 32N bins are the whole linear grid: the low-pass tail's last step, which
// writes the work slot beyond the last bin, continues the grid by one bin step instead of
// reading past it. Every stored point stays finite and falls with the tail.
TEST_F(HilbertBode, LinearTransformAtTheLargestBlock)
{
  setBlock(3, kRate48000);
  setTails("0", "0", "20000", "12");
  setDriverSpl([](Cd) { return Cd(1.0, 0.0); });
  ASSERT_EQ(computeLinearGridHbt(nullptr), 0);
  ASSERT_EQ(32 * gBlockSize, kLinearGridBins);
  for (int k = 0; k < kLinearGridBins; ++k) ASSERT_TRUE(std::isfinite(std::abs(linResult(k)))) << k;
  EXPECT_NEAR(std::abs(linResult(kLinearGridBins / 2)) / std::abs(linResult(kLinearGridBins - 1)), 4.0, 0.1);
}

// Values only a damaged record or network can bring: a distance of 0 or below with the amplitude
// option acts as the editor's 1e-6 m instead of dividing by zero, and a selected component
// outside the network gives the room average no projected slope.
TEST_F(HilbertBode, DamagedDistanceAndSelection)
{
  setDriverSpl(firstOrderLowPass(1000.0));
  DriverRecord& d = *gCurrentDriver;
  d.includeDistanceInAmplitude = 1;
  d.hbtDistanceM = 1e-6f;
  ASSERT_EQ(computeLogGridHbt(), 0);
  const std::vector<float> editorZero(d.logHbtRe, d.logHbtRe + kLogGridPoints);
  for (float distance : {0.0f, -1.0f, NAN}) {
    d.hbtDistanceM = distance;
    ASSERT_EQ(computeLogGridHbt(), 0);
    EXPECT_EQ(std::vector<float>(d.logHbtRe, d.logHbtRe + kLogGridPoints), editorZero) << distance;
  }

  const int n = 16 * gBlockSize;
  for (int k = 0; k < kLinearGridBins; ++k)
    gRoomEqCurves[32][k] = static_cast<float>(20.0 * std::log10(std::abs(at(secondOrderHighPass(60.0, 0.7), gLinearFreqGrid[k]))));
  gSelectedComponent = 0;
  gWorkComponentValues[0].projectedSlopeDb = 0.0f;
  ASSERT_EQ(computeRoomMinimumPhase(0), 0);
  const std::vector<float> noSlope(gMinimumPhaseScratch, gMinimumPhaseScratch + 2 * n);
  gSelectedComponent = -1;
  ASSERT_EQ(computeRoomMinimumPhase(-1), 0);
  EXPECT_EQ(std::vector<float>(gMinimumPhaseScratch, gMinimumPhaseScratch + 2 * n), noSlope);
}
