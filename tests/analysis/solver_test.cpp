// The nodal solver against hand-computed node voltages, the hand-over to FIR synthesis and the
// engine, the refusals, and the plot curves and system sum of a solve.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "analysis/curve_slots.h"
#include "analysis/filter_responses.h"
#include "analysis/solver.h"
#include "analysis_fixture.h"
#include "core/curve_buffer.h"

namespace {

using Cf = std::complex<float>;
constexpr double kPi = 3.141592653589793;
// An element's output through 0.1 ohm into a 10 kohm load: V = H Vin 10 / 10.0001.
constexpr double kLoadDivider = 10.0 / 10.0001;

class Solver : public AnalysisRecords {
 protected:
  static Cf target(int port, int bin)
  {
    return {gOutputTargetResponses[port - 1][2 * bin], gOutputTargetResponses[port - 1][2 * bin + 1]};
  }
  static Cf reference(int port, int bin)
  {
    return {gOutputReferenceResponses[port - 1][2 * bin], gOutputReferenceResponses[port - 1][2 * bin + 1]};
  }
  static int lastBin() { return 8 * gBlockSize; }
  static float curve(int slot, int bin) { return gPlotCurves[slot][bin]; }
  static std::vector<float> targetCopy(int port)
  {
    return {gOutputTargetResponses[port - 1], gOutputTargetResponses[port - 1] + 2 * 65536};
  }
  // Input -> room equaliser (slot 1) -> port p (slot 2) -> ground, with the equaliser's table
  // entry at each bin, the port's HBT correction and its driver response.
  template <class EqualiserAt>
  static NetworkDrawing roomEqualiserToPort(float port, EqualiserAt equaliserAt, Cf hbt, Cf driver)
  {
    NetworkDrawing net(3);
    net.input(0);
    net.roomEqualiser(0, 1);
    net.port(1, 2, port);
    net.ground(2);
    for (int k = 0; k < 65536; ++k) {
      const Cf eq = equaliserAt(k);
      gWorkTransferTables[1].bins[k] = {eq.real(), eq.imag()};
      gWorkTransferTables[2].bins[k] = {hbt.real(), hbt.imag()};
      gWorkDriverResponses[2].re[k] = driver.real();
      gWorkDriverResponses[2].im[k] = driver.imag();
    }
    return net;
  }
  // Input -> filter -> port p -> ground: the simplest channel with one element.
  static NetworkDrawing filterToPort(int type, int slope, float fcHz, float port)
  {
    NetworkDrawing net(3);
    net.input(0);
    net.filter(0, 1, type, slope, fcHz);
    net.port(1, 2, port);
    net.ground(2);
    return net;
  }
};

void expectNear(Cf got, std::complex<double> expected, double relative)
{
  EXPECT_NEAR(std::abs(std::complex<double>(got.real(), got.imag()) - expected), 0.0,
              relative * std::max(std::abs(expected), 1e-30));
}

}  // namespace

// A filter driving a port: F = G H 10/10.0001 at every bin (single-precision rounding of a few
// operations: 2e-6 relative); the target F T and reference F T D with T and D at their unity
// defaults; bins 4N + 1 up to 65,535 of both are 0.
TEST_F(Solver, FilterDrivingAPortGivesGainTimesResponseTimesDivider)
{
  NetworkDrawing net = filterToPort(kFilterButterworth, kSlopeLp24, 1500.0f, 4.0f);
  net.values(2).outputGainDb = 6.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_TRUE(boxes.empty());
  const FilterElementSettings filter = readFilterElement(gWorkComponentValues[1]);
  const double gain = std::pow(10.0, 0.3);
  for (int bin : {0, 1, 100, 512, 1024, 2047, 2048}) {
    SCOPED_TRACE(bin);
    const Cf h = evaluateFilterElement(filter, gLinearFreqGrid[bin]);
    const std::complex<double> expected = gain * kLoadDivider * std::complex<double>(h.real(), h.imag());
    expectNear(target(4, bin), expected, 2e-6);
    expectNear(reference(4, bin), expected, 2e-6);
    expectNear(gHbtFilterResponses[3][bin], expected, 2e-6);
  }
  expectNear(gHbtFilterResponses[3][lastBin()], gain * kLoadDivider *
                 std::complex<double>(evaluateFilterElement(filter, gLinearFreqGrid[lastBin()]).real(),
                                      evaluateFilterElement(filter, gLinearFreqGrid[lastBin()]).imag()), 2e-6);
  for (int bin = 4 * gBlockSize + 1; bin < 65536; ++bin) {
    ASSERT_EQ(target(4, bin), Cf(0.0f, 0.0f)) << bin;
    ASSERT_EQ(reference(4, bin), Cf(0.0f, 0.0f)) << bin;
  }
}

// A port straight across the input net and ground sees the source: 1000 / (1000 - 0.0001) V.
TEST_F(Solver, PortAcrossTheInputSeesTheSource)
{
  NetworkDrawing net(2);
  net.input(0);
  net.port(0, 1, 1.0f);
  net.ground(1);
  ASSERT_EQ(solveChannelNetwork(), 0);
  for (int bin = 0; bin <= 4 * gBlockSize; bin += 97) expectNear(target(1, bin), 1000.0 / (1000.0 - 1e-4), 1e-6);
}

// Room equalisers: by-passed they pass the input, active they multiply by their table's entry of
// the same bin index; the HBT correction T and the driver D enter target F T and reference F T D.
TEST_F(Solver, RoomEqualiserHbtCorrectionAndDriver)
{
  NetworkDrawing net = roomEqualiserToPort(
      2.0f, [](int k) { return Cf(0.5f, static_cast<float>(k) * 1e-4f); }, {2.0f, -1.0f}, {0.0f, 3.0f});
  const int eq = 1;
  net.values(eq).bypass = 1.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  expectNear(target(2, 300), kLoadDivider * std::complex<double>(2.0, -1.0), 2e-6);
  expectNear(reference(2, 300), kLoadDivider * std::complex<double>(3.0, 6.0), 2e-6);

  net.values(eq).bypass = 0.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  for (int bin : {0, 300, 2048}) {
    const std::complex<double> h(0.5, bin * static_cast<double>(1e-4f));
    expectNear(target(2, bin), kLoadDivider * h * std::complex<double>(2.0, -1.0), 2e-6);
  }
}

// Nets the analysis does not see: a second ground on the ground net, a pair of joints joined to
// nothing else, a stale painted node. None changes a result.
TEST_F(Solver, GroundsJointsAndStaleNodesChangeNothing)
{
  const auto base = [] {
    resetWorkingNetwork();
    NetworkDrawing net = filterToPort(kFilterBessel, kSlopeHp24, 800.0f, 5.0f);
    gNetCount = 4;
    return net;
  };
  base();
  ASSERT_EQ(solveChannelNetwork(), 0);
  const std::vector<float> expected = targetCopy(5);

  struct Case {
    const char* name;
    void (*change)(NetworkDrawing&);
  };
  const Case cases[] = {
      {"second ground", [](NetworkDrawing& net) { net.ground(2); }},
      {"joints on a net of their own", [](NetworkDrawing& net) {
         net.joint(3);
         net.joint(3);
       }},
      {"stale outputNet", [](NetworkDrawing& net) { net.values(2).outputNet = 40.0f; }},
      {"negative outputNet", [](NetworkDrawing& net) { net.values(2).outputNet = -3.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkDrawing net = base();
    c.change(net);
    ASSERT_EQ(solveChannelNetwork(), 0);
    EXPECT_EQ(targetCopy(5), expected);
  }
}

// A port on no ground net is driven across its nets: the difference of the two node voltages.
// Drawn with ground on its terminal A, the rule takes terminal B as its node.
TEST_F(Solver, PortNodesFollowTheGroundRule)
{
  NetworkDrawing net(4);
  net.input(0);
  net.filter(0, 1, kFilterButterworth, kSlopeLp6, 1000.0f);
  net.filter(0, 2, kFilterButterworth, kSlopeHp6, 1000.0f);
  net.port(1, 2, 1.0f);
  net.port(3, 1, 2.0f);
  net.ground(3);
  ASSERT_EQ(solveChannelNetwork(), 0);
  const int bin = 700;
  const Cf low = evaluateFilterElement(readFilterElement(gWorkComponentValues[1]), gLinearFreqGrid[bin]);
  const Cf high = evaluateFilterElement(readFilterElement(gWorkComponentValues[2]), gLinearFreqGrid[bin]);
  // Both element outputs feed loads: net 1 carries two 10 kohm loads, net 2 one (floating on net
  // 3's side only through port 1). Solve the two-node divider by hand.
  const double g = 1e-4;
  const std::complex<double> l(low.real(), low.imag());
  const std::complex<double> h(high.real(), high.imag());
  // Node equations: (10 + 2g) V1 - g V2 = 10 L,  -g V1 + (10 + g) V2 = 10 H.
  const std::complex<double> det = (10.0 + 2 * g) * (10.0 + g) - g * g;
  const std::complex<double> v1 = (10.0 * l * (10.0 + g) + g * 10.0 * h) / det;
  const std::complex<double> v2 = ((10.0 + 2 * g) * 10.0 * h + g * 10.0 * l) / det;
  expectNear(target(1, bin), v1 - v2, 1e-5);
  expectNear(target(2, bin), v1, 1e-5);
}

TEST_F(Solver, RefusalsLeaveTheHandOverUnchanged)
{
  struct Case {
    const char* name;
    void (*draw)();
    const char* text;
  };
  const Case cases[] = {
      {"port between two joints touching nothing else",
       [] {
         NetworkDrawing net(5);
         net.input(0);
         net.port(0, 1, 1.0f);
         net.ground(1);
         net.joint(2);
         net.joint(3);
         net.port(2, 3, 2.0f);
       },
       "OUTPUT Port 2 Is Not Connected To The Network\n\nPlease reconnect network differently"},
      {"port with both terminals on ground",
       [] {
         NetworkDrawing net(3);
         net.input(0);
         net.port(0, 1, 1.0f);
         net.ground(1);
         net.port(1, 2, 2.0f);
         net.ground(2);
       },
       "OUTPUT Port 2 Has No Terminal Off GROUND\n\nPlease reconnect network differently"},
      {"CABS delay beyond 4N samples (2048 at 48 kHz: 42.67 ms)",
       [] {
         NetworkDrawing net(2);
         net.input(0);
         net.values(net.port(0, 1, 2.0f)).cabsDelayMs = 42.7f;
         net.ground(1);
       },
       "CABS Delay Of OUTPUT Port 2 Is Too Long\n\nMaximum Delay is 42.7ms"},
      {"net beyond the network",
       [] {
         NetworkDrawing net(2);
         net.input(0);
         net.port(0, 5, 2.0f);
         net.ground(1);
       },
       "Please reconnect network differently 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetWorkingNetwork();
    std::fill(std::begin(gOutputPolarity), std::end(gOutputPolarity), 7);
    gOutputSampleDelay[1] = 77;
    gOutputTargetResponses[1][0] = 5.0f;
    c.draw();
    boxes.clear();
    EXPECT_EQ(solveChannelNetwork(), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(gOutputPolarity[0], 7);
    EXPECT_EQ(gOutputPolarity[1], 7);
    EXPECT_EQ(gOutputSampleDelay[1], 77);
    EXPECT_EQ(gOutputTargetResponses[1][0], 5.0f);
  }
}

// CABS delays are whole samples at the project's rate, rounded, up to 4N; polarity and FIR delay
// are handed over as they are, and neither enters the target or the reference.
TEST_F(Solver, DelaysAndPolarityHandedOver)
{
  struct Case {
    int rate;
    float cabsMs;
    int on;
    int samples;
  };
  constexpr Case cases[] = {{kRate48000, 2.7f, 1, 130},   {kRate44100, 2.7f, 1, 119}, {kRate96000, 2.7f, 1, 259},
                            {kRate48000, 0.0f, 0, 0},     {kRate48000, -3.0f, 0, 0},  {kRate44100, 46.43f, 1, 2048},
                            {kRate96000, 21.33f, 1, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", " << c.cabsMs << " ms");
    setBlock(kBlock512, c.rate);
    resetWorkingNetwork();
    NetworkDrawing net = filterToPort(kFilterLinkwitz, kSlopeHp24, 2000.0f, 6.0f);
    net.values(2).cabsDelayMs = c.cabsMs;
    net.values(2).polarity = -1.0f;
    net.values(2).delayMs = 1.25f;
    ASSERT_EQ(solveChannelNetwork(), 0);
    EXPECT_EQ(gOutputSampleDelayOn[5], c.on);
    EXPECT_EQ(gOutputSampleDelay[5], c.samples);
    EXPECT_EQ(gOutputPolarity[5], -1);
    EXPECT_EQ(gOutputFirDelayMs[5], 1.25f);
  }
  const std::vector<float> inverted = targetCopy(6);
  gWorkComponentValues[2].polarity = 1.0f;
  gWorkComponentValues[2].delayMs = 0.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_EQ(targetCopy(6), inverted);
}

// A solve writes its own ports' entries only; component slots are listed by order.
TEST_F(Solver, OtherChannelsKeepTheirHandOver)
{
  NetworkDrawing first = filterToPort(kFilterButterworth, kSlopeLp12, 400.0f, 1.0f);
  first.values(2).polarity = -1.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  const std::vector<float> channelOne = targetCopy(1);
  resetWorkingNetwork();
  NetworkDrawing net(4);
  net.input(0);
  net.ground(3);
  net.port(0, 3, 9.0f);
  net.filter(0, 1, kFilterButterworth, kSlopeHp12, 400.0f);
  net.port(1, 3, 3.0f);
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_EQ(targetCopy(1), channelOne);
  EXPECT_EQ(gOutputPolarity[0], -1);
  EXPECT_EQ(gOutputPolarity[2], 1);
  EXPECT_EQ(std::vector<int>(gOutputComponentSlots, gOutputComponentSlots + 3), (std::vector<int>{2, 4, 0}));
}

// A two-way Linkwitz-Riley crossover: each port's Filter SPL and Phase curves match its path's
// response, and the System curves are the sum of the ports: with "SPL Only EQ" the complex sum
// (an all-pass: 0 dB), without it the sum of magnitudes at a common 0.0001 rad.
TEST_F(Solver, TwoWayCrossoverCurvesAndSystemSum)
{
  const auto draw = [] {
    resetWorkingNetwork();
    NetworkDrawing net(5);
    net.input(0);
    net.filter(0, 1, kFilterLinkwitz, kSlopeLp24, 1000.0f);
    net.filter(0, 2, kFilterLinkwitz, kSlopeHp24, 1000.0f);
    net.port(1, 3, 1.0f);
    net.port(2, 4, 2.0f);
    net.ground(3);
    net.ground(4);
  };
  gPenTable[15] = {1, 2, 3, 4, 2};
  for (int splOnly : {1, 0}) {
    SCOPED_TRACE(splOnly ? "SPL Only EQ" : "phase removed");
    pr_file->settings.splOnlyEq = splOnly;
    draw();
    ASSERT_EQ(solveChannelNetwork(), 0);
    for (int bin = 1; bin <= lastBin(); bin += 211) {
      const double f = gLinearFreqGrid[bin];
      const Cf low = evaluateFilterElement(readFilterElement(gWorkComponentValues[1]), static_cast<float>(f));
      const Cf high = evaluateFilterElement(readFilterElement(gWorkComponentValues[2]), static_cast<float>(f));
      const std::complex<double> l = kLoadDivider * std::complex<double>(low.real(), low.imag());
      const std::complex<double> h = kLoadDivider * std::complex<double>(high.real(), high.imag());
      EXPECT_NEAR(curve(curveSlot(kFamilyFilterSpl, 1), bin), 10.0 * std::log10(std::norm(l) + 1e-13), 1e-3);
      EXPECT_NEAR(curve(curveSlot(kFamilyFilterPhase, 2), bin), std::arg(h) * 57.288, 1e-3);
      const std::complex<double> sum = splOnly ? l + h : (std::abs(l) + std::abs(h)) * std::polar(1.0, 1e-4);
      EXPECT_NEAR(curve(kSystemSplSlot, bin), 10.0 * std::log10(std::norm(sum) + 1e-16), 2e-4) << f;
      EXPECT_NEAR(curve(kSystemPhaseSlot, bin), std::arg(sum) * 57.288, 1e-3) << f;
      if (splOnly) {
        EXPECT_NEAR(curve(kSystemSplSlot, bin), 20.0 * std::log10(kLoadDivider), 0.05);
      }
    }
    const float* trailer = gPlotCurves[curveSlot(kFamilyHbtFilterPhase, 2)] + kLinearCurvePoints;
    EXPECT_EQ(std::vector<float>(trailer + kCurveRed, trailer + kCurveStyle + 1), (std::vector<float>{1, 2, 3, 4, 2}));
  }
  for (int k = 0; k < 2 * 65536; ++k) ASSERT_EQ(gMinimumPhaseScratch[k], 0.0f) << k;
}

// The other curves of a port: driver and HBT correction as given, the final response with polarity
// and delay; a filter response of exactly 0 floors at -130 dB (Filter SPL) and -160 dB, phase 0.
// A port not plotted has its curves but stays out of the system sum.
TEST_F(Solver, PortCurvesWithPolarityDelayAndFloors)
{
  NetworkDrawing net = roomEqualiserToPort(
      3.0f, [](int k) { return Cf(k == 50 ? 0.0f : 1.0f, 0.0f); }, {0.0f, 0.5f}, {0.25f, 0.25f});
  const int port = 2;
  net.values(port).polarity = -1.0f;
  net.values(port).delayMs = 1.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  const int bin = 80;
  const double f = gLinearFreqGrid[bin];
  EXPECT_NEAR(curve(curveSlot(kFamilyDriverSpl, 3), bin), 10.0 * std::log10(0.125 + 1e-16), 1e-4);
  EXPECT_NEAR(curve(curveSlot(kFamilyDriverPhase, 3), bin), 45.0 * 57.288 / (180.0 / kPi), 1e-3);
  EXPECT_NEAR(curve(curveSlot(kFamilyHbtSpl, 3), bin), 10.0 * std::log10(0.25 + 1e-16), 1e-4);
  EXPECT_EQ(curve(curveSlot(kFamilyHbtPhase, 3), bin), 0.0f);  // 0 + 0.5j: real part exactly 0
  // Final: -(F T D) e^(-j 2 pi f d); F T D = divider * 0.5j * (0.25 + 0.25j).
  const std::complex<double> ftd = kLoadDivider * std::complex<double>(0.0, 0.5) * std::complex<double>(0.25, 0.25);
  const std::complex<double> finalResponse = -ftd * std::polar(1.0, -2.0 * kPi * f * 1e-3);
  EXPECT_NEAR(curve(curveSlot(kFamilyFinalSpl, 3), bin), 10.0 * std::log10(std::norm(finalResponse)), 1e-4);
  EXPECT_NEAR(curve(curveSlot(kFamilyFinalPhase, 3), bin), std::arg(finalResponse) * 57.288, 0.01);

  EXPECT_NEAR(curve(curveSlot(kFamilyFilterSpl, 3), 50), -130.0f, 1e-4f);
  EXPECT_NEAR(curve(curveSlot(kFamilyHbtFilterSpl, 3), 50), -160.0f, 1e-4f);
  EXPECT_NEAR(curve(curveSlot(kFamilyFinalSpl, 3), 50), -160.0f, 1e-4f);
  EXPECT_EQ(curve(curveSlot(kFamilyFilterPhase, 3), 50), 0.0f);
  EXPECT_EQ(curve(curveSlot(kFamilyFinalPhase, 3), 50), 0.0f);

  gWorkComponentValues[port].includeInPlots = 0.0f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_NEAR(curve(kSystemSplSlot, bin), -160.0f, 1e-4f);
  EXPECT_NEAR(curve(curveSlot(kFamilyFinalSpl, 3), bin), 10.0 * std::log10(std::norm(finalResponse)), 1e-4);
}

// Keele LP-N ramps start from the element's own middle range in this solve: with R clamped to 1
// there is none, and the ramp starts at the middle-range level at x = R (1.0), whatever an earlier
// solve of the same slot with a wider R left. The clamped R is written back.
TEST_F(Solver, KeeleRampStartsAfreshEverySolve)
{
  NetworkDrawing net = filterToPort(kFilterKeeleLpN, 0, 1000.0f, 1.0f);
  net.values(1).qOrR = 2.9f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  net.values(1).qOrR = 0.5f;
  ASSERT_EQ(solveChannelNetwork(), 0);
  EXPECT_EQ(gWorkComponentValues[1].qOrR, 1.0f);
  for (int bin = 1; bin <= 4 * gBlockSize; ++bin) {
    const double x = gLinearFreqGrid[bin] / 1000.0;
    if (x <= 1.0 || x > 2.0) continue;
    expectNear(target(1, bin), kLoadDivider * (2.0 - x), 2e-6);
  }
}
