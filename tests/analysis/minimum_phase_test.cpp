// Driver minimum phase: the phase derived from the magnitude of known minimum-phase responses
// against their exact phase, the band-edge flattening, the limit on the correction's boost counted
// from the driver's own level, a driver corrected flat through the solver at any level, the empty
// response, and the vectorised integral against its scalar reference.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "analysis/minimum_phase.h"
#include "analysis/solver.h"
#include "analysis_fixture.h"

namespace {

using Cd = std::complex<double>;
using Cf = std::complex<float>;
constexpr double kPi = 3.141592653589793;

class MinimumPhase : public AnalysisRecords {
 protected:
  static int bins() { return 16 * gBlockSize; }

  // Puts response(f) into the driver response of slot 0 on every linear bin.
  static void setDriver(const std::function<Cd(double)>& response)
  {
    for (int k = 0; k < kDriverResponseBins; ++k) {
      const Cd h = response(gLinearFreqGrid[k]);
      gWorkDriverResponses[0].re[k] = static_cast<float>(h.real());
      gWorkDriverResponses[0].im[k] = static_cast<float>(h.imag());
    }
  }
  static std::vector<Cf> run(float f1Hz, float f2Hz, MinimumPhaseKernel kernel = MinimumPhaseKernel::kVectorised)
  {
    std::vector<float> level(bins() + 1);
    std::vector<Cf> result(bins());
    driverMinimumPhase(gWorkDriverResponses[0].re, gWorkDriverResponses[0].im,
                       std::span<const float>(gLinearFreqGrid, kLinearFreqBins), f1Hz, f2Hz, level, result, kernel);
    return result;
  }
};

Cd atFrequency(double f, const std::function<Cd(Cd)>& h) { return h(Cd(0.0, 2.0 * kPi * f)); }

}  // namespace

// Minimum-phase responses whose level is flat below 10 Hz and above the 49 kHz band edge (so the
// flattening outside the band changes nothing): a bilinear shelf, and first- and second-order low
// passes whose stop bands level off at -20 and -18 dB, so that no level reaches the boost limit 20 dB
// below the loudest. Each is scaled by 10 (+20 dB): the limit follows the driver's own level. The derived phase matches the exact one within 0.15 degree from
// 20 Hz to 20 kHz (0.1 at worst, near the corners): the trapezoid rule on the 11.7 Hz grid (N = 512
// at 48 kHz) and the flat high tail are the only approximations.
TEST_F(MinimumPhase, MatchesExactPhaseOfKnownResponses)
{
  struct Case {
    const char* name;
    std::function<Cd(Cd)> h;
  };
  const double wc = 2.0 * kPi * 300.0;
  const double w0 = 2.0 * kPi * 500.0;
  const Case cases[] = {
      {"bilinear shelf 200 Hz / 2 kHz",
       [](Cd s) { return 10.0 * (1.0 + s / (2.0 * kPi * 2000.0)) / (1.0 + s / (2.0 * kPi * 200.0)); }},
      {"first-order low pass 300 Hz",
       [wc](Cd s) { return 10.0 * (1.0 + s / (10.0 * wc)) / (1.0 + s / wc); }},
      {"second-order low pass 500 Hz, Q 0.707",
       [w0](Cd s) {
         const Cd zero = 1.0 + s / (w0 * std::pow(60.0, 0.25));
         return 10.0 * zero * zero / (s * s / (w0 * w0) + s / (0.7071 * w0) + 1.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDriver([&](double f) { return atFrequency(f, c.h); });
    const std::vector<Cf> m = run(10.0f, 49000.0f);
    for (int k = 2; gLinearFreqGrid[k] <= 20000.0f; ++k) {
      const double f = gLinearFreqGrid[k];
      const Cd exact = atFrequency(f, c.h);
      ASSERT_NEAR(std::abs(m[k]), std::abs(exact), 1e-5 * std::abs(exact)) << f;
      ASSERT_NEAR(std::arg(Cd(m[k].real(), m[k].imag())) * 180.0 / kPi, std::arg(exact) * 180.0 / kPi, 0.15) << f;
    }
  }
}

// A constant level has no phase anywhere; a level falling with frequency lags, a rising one leads.
TEST_F(MinimumPhase, ConstantLevelHasZeroPhase)
{
  setDriver([](double) { return Cd(0.0, -0.5); });
  for (const Cf& z : run(20.0f, 20000.0f)) {
    ASSERT_NEAR(std::abs(z), 0.5f, 1e-6f);
    ASSERT_NEAR(z.imag(), 0.0f, 1e-6f);
  }
}

// Outside F1..F2 the level is held at the band edge's, so the correction is constant there; edges
// below 1.02 Hz or above 49 kHz act as those limits.
TEST_F(MinimumPhase, BandEdgesHoldTheLevel)
{
  setDriver([](double f) { return Cd(1.0 + f / 1000.0, 0.0); });
  const std::vector<Cf> m = run(100.0f, 5000.0f);
  for (int k = 0; k < bins(); ++k) {
    const double f = gLinearFreqGrid[k];
    const double expected = f <= 100.0 ? 1.0 + gLinearFreqGrid[9] / 1000.0
                            : f <= 5000.0 ? 1.0 + f / 1000.0
                                          : 1.0 + gLinearFreqGrid[426] / 1000.0;
    ASSERT_NEAR(std::abs(m[k]), expected, 1e-5 * expected) << f;
  }
  EXPECT_EQ(run(0.5f, 60000.0f), run(1.02f, 49000.0f));
}

// The correction 1/M boosts by at most 20 dB over the driver's loudest level in the band, whatever
// that level: a notch 60 dB deep in the band and a low end 30 dB down are filled to 20 dB below the
// loudest, and the limit says where and by how much. An all-zero response is empty: M stays 1 (no
// correction) and the user is told.
TEST_F(MinimumPhase, CorrectionBoostIsLimitedBelowTheDriversLoudestLevel)
{
  for (const double scale : {1.0, 0.01, 0.001}) {
    SCOPED_TRACE(scale);
    setDriver([scale](double f) {
      const double notch = std::fabs(f - 1000.0) < 50.0 ? 0.001 : 1.0;
      const double lowEnd = f < 200.0 ? 0.0316 : 1.0;
      return Cd(scale * notch * lowEnd, 0.0);
    });
    std::vector<float> level(bins() + 1);
    std::vector<Cf> m(bins());
    HbtBoostLimit limit;
    ASSERT_TRUE(driverMinimumPhase(gWorkDriverResponses[0].re, gWorkDriverResponses[0].im,
                                   std::span<const float>(gLinearFreqGrid, kLinearFreqBins), 100.0f, 20000.0f, level,
                                   m, MinimumPhaseKernel::kVectorised, &limit));
    const float floor = static_cast<float>(0.1 * scale);
    for (int k = 0; k < bins(); ++k) ASSERT_GE(std::abs(m[k]), floor * (1.0f - 1e-5f)) << k;
    EXPECT_NEAR(std::abs(m[86]), floor, 1e-5f * floor);                                      // 1008 Hz
    EXPECT_NEAR(std::abs(m[200]), static_cast<float>(scale), 1e-5f * static_cast<float>(scale));  // 2344 Hz

    EXPECT_NEAR(limit.loudestDb, 20.0 * std::log10(scale), 1e-3);
    ASSERT_EQ(limit.stretchCount, 2);
    EXPECT_EQ(limit.stretches[0].fromHz, 100.0f);  // the band edge, not the first bin above it
    EXPECT_EQ(limit.stretches[0].toHz, gLinearFreqGrid[17]);  // 199.2 Hz, the bins are 11.72 Hz apart
    EXPECT_NEAR(limit.stretches[0].raisedDb, 10.0, 0.01);
    EXPECT_EQ(limit.stretches[1].fromHz, gLinearFreqGrid[82]);
    EXPECT_EQ(limit.stretches[1].toHz, gLinearFreqGrid[89]);
    EXPECT_NEAR(limit.stretches[1].raisedDb, 40.0, 0.01);
  }

  // Within the limit nothing is raised, and nothing is said.
  setDriver([](double f) { return Cd(0.001 * (std::fabs(f - 1000.0) < 50.0 ? 0.2 : 1.0), 0.0); });
  std::vector<float> level(bins() + 1);
  std::vector<Cf> m(bins());
  HbtBoostLimit limit;
  limit.stretchCount = 3;
  ASSERT_TRUE(driverMinimumPhase(gWorkDriverResponses[0].re, gWorkDriverResponses[0].im,
                                 std::span<const float>(gLinearFreqGrid, kLinearFreqBins), 20.0f, 20000.0f, level, m,
                                 MinimumPhaseKernel::kVectorised, &limit));
  EXPECT_EQ(limit.stretchCount, 0);
  EXPECT_NEAR(std::abs(m[86]), 0.0002f, 1e-8f);

  setBlock(kBlock512, kRate48000);
  setDriver([](double) { return Cd(0.0, 0.0); });
  for (int k = 0; k < 65536; ++k) reinterpret_cast<Cf*>(gMinimumPhaseScratch)[k] = {1.0f, 0.0f};
  EXPECT_EQ(computeDriverMinimumPhase(0, &limit), 0);
  EXPECT_EQ(limit.stretchCount, 0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Driver Response Is Empty\n\nNo HBT Correction Is Applied"});
  for (int k = 0; k < 65536; ++k) ASSERT_EQ(reinterpret_cast<Cf*>(gMinimumPhaseScratch)[k], Cf(1.0f, 0.0f)) << k;
}

// A loudspeaker of second-order high and low passes (80 Hz and 8 kHz, Q 0.707) on a straight wire,
// band 50..10000 Hz: its correction, built as the output-port dialog builds it and solved as the
// engine is, leaves the acoustic response (filter x correction x driver) flat within 0.1 dB from F1
// to F2, measured at 90 dB (1.0 in band) and 18 dB lower alike, and with the same phase in both.
TEST_F(MinimumPhase, DriverAtAnyLevelIsCorrectedFlatThroughTheSolver)
{
  setBlock(kBlock1024, kRate48000);
  const auto driverAt = [](double f) {
    const Cd s(0.0, 2.0 * kPi * f);
    const double wh = 2.0 * kPi * 80.0;
    const double wl = 2.0 * kPi * 8000.0;
    const Cd highPass = s * s / (s * s + s * wh / 0.7071 + wh * wh);
    const Cd lowPass = wl * wl / (s * s + s * wl / 0.7071 + wl * wl);
    return highPass * lowPass;
  };
  const float f1 = 50.0f;
  const float f2 = 10000.0f;
  std::vector<std::vector<Cf>> finals;
  for (const double levelDb : {90.0, 72.0}) {
    SCOPED_TRACE(levelDb);
    resetWorkingNetwork();
    NetworkDrawing net(2);
    net.input(0);
    const int port = net.port(0, 1, 1.0f);
    net.ground(1);
    net.values(port).f1Hz = f1;
    net.values(port).f2Hz = f2;
    net.values(port).outputGainDb = 0.0f;
    const double scale = std::pow(10.0, (levelDb - 90.0) / 20.0);
    for (int k = 0; k < kDriverResponseBins; ++k) {
      const Cd d = scale * driverAt(gLinearFreqGrid[k]);
      gWorkDriverResponses[port].re[k] = static_cast<float>(d.real());
      gWorkDriverResponses[port].im[k] = static_cast<float>(d.imag());
    }
    Cf* scratch = reinterpret_cast<Cf*>(gMinimumPhaseScratch);
    std::fill(scratch, scratch + kTransferBins, Cf(1.0f, 0.0f));
    HbtBoostLimit limit;
    ASSERT_EQ(computeDriverMinimumPhase(port, &limit), 0);
    EXPECT_EQ(limit.stretchCount, 0);
    for (int k = 0; k < kTransferBins; ++k) {
      const float d = std::norm(scratch[k]);
      gWorkTransferTables[port].bins[k] = {scratch[k].real() / d, -scratch[k].imag() / d};
    }
    ASSERT_EQ(solveChannelNetwork(), 0);
    EXPECT_TRUE(boxes.empty());

    double lowest = 1e9, highest = -1e9;
    std::vector<Cf> final;
    for (int k = 0; gLinearFreqGrid[k] <= f2; ++k) {
      if (gLinearFreqGrid[k] < f1) continue;
      const double db = 20.0 * std::log10(std::abs(gFinalResponses[0][k]));
      lowest = std::min(lowest, db);
      highest = std::max(highest, db);
      final.push_back(gFinalResponses[0][k]);
    }
    EXPECT_LT(highest - lowest, 0.1) << "from " << lowest << " to " << highest << " dB";
    EXPECT_NEAR(highest, 0.0, 0.05);
    finals.push_back(final);
  }
  ASSERT_EQ(finals[0].size(), finals[1].size());
  for (std::size_t i = 0; i < finals[0].size(); ++i)
    ASSERT_LT(std::abs(finals[0][i] - finals[1][i]), 1e-4f * std::abs(finals[0][i])) << i;
}

// The output-port dialog's call writes bins 0..16N-1 only: with N = 512 the bins from 8,192 on
// keep the 1 + 0i the dialog put there.
TEST_F(MinimumPhase, WritesSixteenNBins)
{
  setDriver([](double f) { return Cd(1.0 / (1.0 + f / 3000.0), 0.0); });
  for (int k = 0; k < 65536; ++k) reinterpret_cast<Cf*>(gMinimumPhaseScratch)[k] = {1.0f, 0.0f};
  EXPECT_EQ(computeDriverMinimumPhase(0), 0);
  const Cf* m = reinterpret_cast<const Cf*>(gMinimumPhaseScratch);
  EXPECT_LT(std::arg(m[1000]), 0.0f);
  EXPECT_NE(m[8191], Cf(1.0f, 0.0f));
  for (int k = 8192; k < 65536; ++k) ASSERT_EQ(m[k], Cf(1.0f, 0.0f)) << k;
  EXPECT_TRUE(boxes.empty());
}

// The vectorised integral sums each bin's terms in the reference's order with the same rounding.
TEST_F(MinimumPhase, VectorisedKernelEqualsScalarReference)
{
  setDriver([](double f) { return Cd(1.0 / (1.0 + f / 700.0), 0.2 * std::sin(f / 300.0)); });
  EXPECT_EQ(run(30.0f, 18000.0f, MinimumPhaseKernel::kVectorised), run(30.0f, 18000.0f, MinimumPhaseKernel::kScalarReference));
}
