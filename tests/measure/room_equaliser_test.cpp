// The room equaliser against independent results: the cut-only level rules on flat averages, a
// room with one resonance equalised to its inverse inside the band, the equaliser's phase against
// a plain cepstral minimum phase of its magnitude in double precision, the transfer table solved
// through a channel network, the excess phase of a pure delay with its group delay, the unwrapping
// rules and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <tuple>
#include <vector>

#include "analysis/solver.h"
#include "core/channel_network.h"
#include "core/curve_buffer.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "measure/room_equaliser.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"
#include "testkit/counting_new.h"  // counts allocations while armed

namespace {

using Cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 57.288;                      // the curves' degrees per radian
constexpr double kLoadDivider = 10.0 / 10.0001;      // an element's output into the port's load
constexpr int kEq = 1;                               // the room equaliser's component slot

void fft(std::vector<Cd>& a, int sign)
{
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const Cd w = std::polar(1.0, sign * 2.0 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      Cd wk = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const Cd u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Minimum phase (radians) of the magnitude mag[0..P/2] on the P-point circle by the folded real
// cepstrum, all in double precision.
std::vector<double> cepstralMinimumPhase(const std::vector<double>& mag, int points)
{
  std::vector<Cd> c(points);
  for (int k = 0; k < points; ++k) c[k] = std::log(mag[k <= points / 2 ? k : points - k]);
  fft(c, +1);
  for (auto& v : c) v /= points;
  for (int n = 1; n < points / 2; ++n) c[n] *= 2.0;
  for (int n = points / 2 + 1; n < points; ++n) c[n] = 0.0;
  fft(c, -1);
  std::vector<double> phase(points / 2 + 1);
  for (int k = 0; k <= points / 2; ++k) phase[k] = c[k].imag();
  return phase;
}

// A room mode: a minimum-phase peak of gainDb at f0 Hz with quality q, s in rad/s.
Cd peak(double f, double f0, double gainDb, double q)
{
  const Cd s(0.0, 2.0 * kPi * f);
  const double a = std::pow(10.0, gainDb / 40.0), w = 2.0 * kPi * f0;
  return (s * s + s * (a / q) * w + w * w) / (s * s + s / (a * q) * w + w * w);
}

double wrapDeg(double deg) { return std::remainder(deg, 360.0); }

class RoomEqualiser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override
  {
    platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
    setBlock(kBlock512);
    resetAllChannelNetworks();
    resetWorkingNetwork();
    gOutputMode = kOutputs16;
    // Input (net 0) -> room equaliser (slot 1, nets 0-1) -> port 1 (nets 1-2) -> ground (net 2).
    gNetCount = 3;
    place(0, kKindInputTerminal, 0, 0);
    place(kEq, kKindRoomEqualiser, 0, 1);
    place(2, kKindOutputPort, 1, 2);
    place(3, kKindGround, 2, 2);
    gWorkComponentValues[0].inputPort = 1.0f;
    gWorkComponentValues[2].outputPort = 1.0f;
    gWorkComponentValues[2].outputGainDb = 0.0f;
    ComponentValues& v = values();
    v.f1Hz = 20.0f;
    v.f2Hz = 250.0f;
    v.projectedSlopeDb = 0.0f;
    v.scalarAverage = 0.0f;
    v.amplitudeOnly = 0.0f;
    v.bypass = 0.0f;
    gSelectedComponent = kEq;
    gRoomEqThresholdPos = 70;
    for (int s = 24; s <= 33; ++s) std::fill(gRoomEqCurves[s], gRoomEqCurves[s] + kCurveSlotFloats, 0.0f);
  }
  void TearDown() override { platform::clearUiAutomation(); }

  static void setBlock(int bufferSizeIndex)
  {
    OV_Buffer_Size = bufferSizeIndex;
    pr_file->settings.OV_Sampling = kRate48000;
    buildStartupGrids();
  }
  static void place(int slot, int kind, int netA, int netB)
  {
    gWorkComponents[slot].kind = kind;
    gWorkComponents[slot].netA = netA;
    gWorkComponents[slot].netB = netB;
    gComponentCount = std::max(gComponentCount, slot + 1);
  }
  static ComponentValues& values() { return gWorkComponentValues[kEq]; }
  static float* curve(int s) { return gRoomEqCurves[s]; }
  static Cd table(int k) { return {gWorkTransferTables[kEq].bins[k].re, gWorkTransferTables[kEq].bins[k].im}; }
  static Cd target(int bin) { return {gOutputTargetResponses[0][2 * bin], gOutputTargetResponses[0][2 * bin + 1]}; }
  static int binAt(double hz)
  {
    int k = 1;
    while (gLinearFreqGrid[k + 1] <= hz) ++k;
    return k;
  }
  // The average: level (dB - 90) and phase (degrees) of h at every bin.
  template <class H>
  static void setAverage(H h)
  {
    for (int k = 0; k < kLinearFreqBins; ++k) {
      const Cd r = h(static_cast<double>(gLinearFreqGrid[k]));
      curve(32)[k] = static_cast<float>(20.0 * std::log10(std::abs(r)));
      curve(33)[k] = static_cast<float>(std::arg(r) * kDeg);
    }
  }

  std::vector<platform::MessageBoxRequest> boxes;
};

}  // namespace

// Flat averages against the threshold T = 70 - position inside From < f <= To: the cut is T minus
// the average above the threshold, nothing elsewhere; the equalised level is the average plus it.
TEST_F(RoomEqualiser, CutsAboveTheThresholdInsideTheBandOnly)
{
  struct Case {
    const char* name;
    float average;
    int position;
    float expectedCut;   // inside the band
  };
  const Case cases[] = {
      {"3 dB over threshold 0", 3.0f, 70, -3.0f},
      {"below threshold 35", 3.0f, 35, 0.0f},
      {"threshold -55", 3.0f, 125, -58.0f},
      {"at the threshold", 0.0f, 70, 0.0f},
  };
  const int from = binAt(20.0), to = binAt(200.0);
  values().f1Hz = gLinearFreqGrid[from];   // a bin exactly at From is left, one exactly at To cut
  values().f2Hz = gLinearFreqGrid[to];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gRoomEqThresholdPos = c.position;
    std::fill(curve(32), curve(32) + kLinearFreqBins, c.average);
    ASSERT_EQ(computeRoomEqualiser(), 0);
    for (int k = 0; k < kLinearFreqBins; ++k) {
      const float expected = k > from && k <= to ? c.expectedCut : 0.0f;
      ASSERT_EQ(curve(24)[k], expected) << k;
      ASSERT_EQ(curve(26)[k], c.average + expected) << k;
    }
    EXPECT_EQ(curve(24)[binAt(100.0)], c.expectedCut);
    EXPECT_EQ(curve(24)[binAt(300.0)], 0.0f);
    EXPECT_EQ(curve(24)[kLinearCurvePoints + kCurveVisible], 1.0f);
    EXPECT_EQ(curve(24)[kLinearCurvePoints + kCurveRed], static_cast<float>(gPenTable[13].red));
    EXPECT_EQ(curve(26)[kLinearCurvePoints + kCurveGreen], static_cast<float>(gPenTable[12].green));
    EXPECT_EQ(curve(25)[kLinearCurvePoints + kCurveBlue], static_cast<float>(gPenTable[14].blue));
  }
}

// Nothing to cut, or From not below To: level and phase 0 everywhere, and "Done" writes (1, 0).
TEST_F(RoomEqualiser, NoCutGivesAFlatEqualiserAndAUnityTable)
{
  for (const auto& [from, to, average] : {std::tuple{20.0f, 250.0f, -1.0f}, std::tuple{100.0f, 100.0f, 6.0f},
                                          std::tuple{200.0f, 100.0f, 6.0f}}) {
    SCOPED_TRACE(testing::Message() << from << ".." << to << " average " << average);
    values().f1Hz = from;
    values().f2Hz = to;
    std::fill(curve(32), curve(32) + kLinearFreqBins, average);
    std::fill(curve(25), curve(25) + kLinearFreqBins, 7.0f);
    ASSERT_EQ(computeRoomEqualiser(), 0);
    for (int k = 0; k < kLinearFreqBins; ++k) {
      ASSERT_EQ(curve(24)[k], 0.0f) << k;
      ASSERT_NEAR(curve(25)[k], 0.0f, 1e-4) << k;
    }
    ASSERT_EQ(writeRoomEqTransferTable(), 0);
    for (int k = 0; k < kTransferBins; ++k) ASSERT_NEAR(std::abs(table(k) - Cd(1.0, 0.0)), 0.0, 1e-6) << k;
  }
}

// A room with one mode (+8 dB, Q 4 at 60 Hz; N = 2048 at 48 kHz, bins of 2.9 Hz), threshold at
// 0 dB, band 20..250 Hz. The equaliser cuts exactly the average inside the band and never boosts;
// its phase is the minimum phase of its magnitude, as the folded cepstrum in double precision
// gives it; the table is the room's inverse in the band in level and phase; a solved channel
// carries it, so the room times the channel is flat; the minimum-phase room has no excess phase;
// with "EQ Amplitude Only" the phase is gone.
TEST_F(RoomEqualiser, RoomModeIsCutToItsMinimumPhaseInverse)
{
  setBlock(kBlock2048);
  const auto room = [](double f) { return peak(f, 60.0, 8.0, 4.0); };
  setAverage(room);
  ASSERT_EQ(computeRoomEqualiser(), 0);
  for (int k = 0; k < kLinearFreqBins; ++k) {
    const bool inBand = gLinearFreqGrid[k] > 20.0f && gLinearFreqGrid[k] <= 250.0f;
    ASSERT_LE(curve(24)[k], 0.0f) << k;
    if (inBand) {
      ASSERT_EQ(curve(24)[k], curve(32)[k] > 0.0f ? -curve(32)[k] : 0.0f) << k;
    }
  }
  ASSERT_EQ(writeRoomEqTransferTable(), 0);
  for (int k = 0; k < kTransferBins; ++k) ASSERT_LE(std::abs(table(k)), 1.0 + 1e-6) << k;

  // Minimum phase: the table's phase against the cepstral phase of the table's magnitude on the
  // 8N-point circle of the grid.
  const int points = 8 * gBlockSize;
  std::vector<double> mag(points / 2 + 1);
  for (int k = 0; k <= points / 2; ++k) mag[k] = std::abs(table(k));
  const std::vector<double> cepstral = cepstralMinimumPhase(mag, points);
  double worstPhase = 0.0, worstInverse = 0.0, maxPhase = 0.0;
  for (int k = binAt(10.0); k <= binAt(1000.0); ++k) {
    worstPhase = std::max(worstPhase, std::abs(wrapDeg((std::arg(table(k)) - cepstral[k]) * 180.0 / kPi)));
    maxPhase = std::max(maxPhase, std::abs(std::arg(table(k))) * 180.0 / kPi);
  }
  for (int k = binAt(25.0); k <= binAt(200.0); ++k)
    worstInverse = std::max(worstInverse, std::abs(table(k) * room(gLinearFreqGrid[k]) - 1.0));
  EXPECT_GT(maxPhase, 20.0);        // a mode of 8 dB turns the phase by tens of degrees
  EXPECT_LT(worstPhase, 1.5);       // the gain-phase sum's accuracy at the mode's steep phase
  EXPECT_LT(worstInverse, 0.03);    // about 0.25 dB or 1.7 degrees

  // The room is minimum phase: its excess phase stays near 0 where the transform sees it.
  for (int k = binAt(20.0); k <= binAt(400.0); ++k) ASSERT_NEAR(curve(28)[k], 0.0f, 2.0f) << k;

  // The channel solved with the equaliser: the target is the table times the load divider, and
  // the room through it is flat in the band; by-passed the channel passes the input.
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_TRUE(boxes.empty());
  double worstSolved = 0.0;
  for (int k = 0; k <= 4 * gBlockSize; ++k)
    ASSERT_NEAR(std::abs(target(k) - kLoadDivider * table(k)), 0.0, 2e-6) << k;
  for (int k = binAt(25.0); k <= binAt(200.0); ++k)
    worstSolved = std::max(worstSolved, std::abs(target(k) * room(gLinearFreqGrid[k]) / kLoadDivider - 1.0));
  EXPECT_LT(worstSolved, 0.03);
  values().bypass = 1.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_NEAR(std::abs(target(binAt(60.0)) - kLoadDivider), 0.0, 1e-6);

  // Magnitude only.
  values().amplitudeOnly = 1.0f;
  ASSERT_EQ(writeRoomEqTransferTable(), 0);
  for (int k = 0; k < kTransferBins; ++k) {
    ASSERT_NEAR(table(k).real(), std::pow(10.0, 0.05 * curve(24)[k]), 1e-6) << k;
    ASSERT_NEAR(table(k).imag(), 0.0, 1e-7) << k;
  }
}

// "Done" converts the curves as they stand: -6.0206 dB at phase 0 is (0.5, 0); -6.0206 dB at
// 57.288 degrees (one radian on the curves' scale) is 0.5 e^j; bins from 65,536 are not carried.
TEST_F(RoomEqualiser, DoneConvertsTheCurvesAsTheyStand)
{
  for (int k = 0; k < kLinearFreqBins; ++k) {
    curve(24)[k] = -6.0206f;
    curve(25)[k] = k % 2 == 0 ? 0.0f : static_cast<float>(kDeg);
  }
  gRoomEqThresholdPos = 35;   // moved after the computation: does not reach the table
  ASSERT_EQ(writeRoomEqTransferTable(), 0);
  EXPECT_NEAR(std::abs(table(0) - Cd(0.5, 0.0)), 0.0, 1e-5);
  EXPECT_NEAR(std::abs(table(65535) - std::polar(0.5, 1.0)), 0.0, 1e-5);
  for (int k = 0; k < kTransferBins; ++k) ASSERT_NEAR(std::abs(table(k)), 0.5, 1e-5) << k;
}

// A room that is a pure 5 ms delay (flat level, phase wrapped into +-180 degrees): its minimum
// phase is 0, so the excess phase is the measured phase, unwrapped to -360 f 0.005 degrees, and
// the excess group delay is 5 ms.
// With "Scalar Average" the excess phase is the average phase whatever the minimum phase.
TEST_F(RoomEqualiser, PureDelayHasItsDelayAsExcessGroupDelay)
{
  for (int k = 0; k < kLinearFreqBins; ++k)
    curve(33)[k] = static_cast<float>(wrapDeg(-360.0 * gLinearFreqGrid[k] * 0.005));
  curve(31)[kLinearFreqBins - 1] = 123.0f;
  ASSERT_EQ(computeRoomEqualiser(), 0);
  const int last = binAt(20000.0);
  for (int k = 0; k <= last; ++k) {
    ASSERT_NEAR(curve(27)[k], 0.0f, 1e-3) << k;
    ASSERT_NEAR(curve(29)[k], -360.0 * gLinearFreqGrid[k] * 0.005, 0.05) << k;
    ASSERT_EQ(curve(29)[k], curve(30)[k]) << k;
  }
  for (int k = 1; k < last; ++k) ASSERT_NEAR(curve(31)[k], 5.0, 2e-3) << k;
  EXPECT_EQ(curve(31)[kLinearFreqBins - 1], 123.0f);
  EXPECT_EQ(curve(29)[kLinearCurvePoints + kCurveVisible], 1.0f);
  EXPECT_EQ(curve(31)[kLinearCurvePoints + kCurveRed], static_cast<float>(gPenTable[16].red));

  // A room with a mode as the average, scalar averaged: the excess phase is slot 33 as it stands.
  setAverage([](double f) { return peak(f, 60.0, 8.0, 4.0); });
  values().scalarAverage = 1.0f;
  ASSERT_EQ(computeRoomEqualiser(), 0);
  for (int k = 0; k < kLinearFreqBins; ++k) ASSERT_EQ(curve(28)[k], curve(33)[k]) << k;
}

// Unwrapping: a jump of 300 degrees is removed by one turn, one of 700 degrees only reduced by
// one; the group delay follows the unwrapped steps.
TEST_F(RoomEqualiser, UnwrapTakesOneTurnPerBin)
{
  values().scalarAverage = 1.0f;
  for (int k = 0; k < kLinearFreqBins; ++k) curve(33)[k] = k < 10 ? 0.0f : k < 20 ? 300.0f : 1000.0f;
  ASSERT_EQ(computeRoomEqualiser(), 0);
  EXPECT_EQ(curve(29)[9], 0.0f);
  EXPECT_EQ(curve(29)[10], -60.0f);
  EXPECT_EQ(curve(29)[19], -60.0f);
  EXPECT_EQ(curve(29)[20], 280.0f);
  EXPECT_EQ(curve(29)[kLinearFreqBins - 1], 280.0f);
  const double step = gLinearFreqGrid[10] - gLinearFreqGrid[9];
  EXPECT_NEAR(curve(31)[9], 60.0 * 1000.0 / 360.0 / step, 1e-4);
  EXPECT_NEAR(curve(31)[19], 340.0 * 1000.0 / 360.0 / step, 1e-3);
  EXPECT_EQ(curve(31)[30], 0.0f);
}

// Refusals: no component slot selected computes nothing; "Done" writes only into a room
// equaliser's table.
TEST_F(RoomEqualiser, RefusesSlotsThatAreNoRoomEqualiser)
{
  std::fill(curve(32), curve(32) + kLinearFreqBins, 6.0f);
  for (int selected : {-1, kMaxComponents}) {
    gSelectedComponent = selected;
    EXPECT_EQ(computeRoomEqualiser(), 1);
    EXPECT_EQ(writeRoomEqTransferTable(), 1);
  }
  EXPECT_EQ(curve(24)[binAt(100.0)], 0.0f);
  gSelectedComponent = 2;   // the output port: its HBT correction stays
  std::fill(curve(24), curve(24) + kLinearFreqBins, -6.0f);
  EXPECT_EQ(writeRoomEqTransferTable(), 1);
  EXPECT_EQ(gWorkTransferTables[2].bins[100].re, 1.0f);
}

// A computation and "Done" allocate nothing once the worker pool runs.
TEST_F(RoomEqualiser, AllocatesNothingPerComputation)
{
  setAverage([](double f) { return peak(f, 60.0, 8.0, 4.0); });
  ASSERT_EQ(computeRoomEqualiser(), 0);
  gForeignAllocations = 0;
  gArmed = true;
  const int computed = computeRoomEqualiser();
  const int written = writeRoomEqTransferTable();
  gArmed = false;
  EXPECT_EQ(computed, 0);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(gForeignAllocations.load(), 0);
}
