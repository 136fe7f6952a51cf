// Filter element responses against closed forms of the analogue prototypes: Butterworth and Bessel
// from their polynomials, Linkwitz-Riley sums, the peaking and shelving equalisers at the centre
// and far from it, the Keele rules, by-pass, and finite values wherever the solver evaluates.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/filter_responses.h"
#include "analysis_fixture.h"

namespace {

using Cd = std::complex<double>;
constexpr double kPi = 3.141592653589793;

FilterElementSettings element(int type, int slope, double fcHz, float qOrR = 0.0f, float gainDb = 0.0f)
{
  ComponentValues v{};
  v.filterType = static_cast<float>(type);
  v.filterSlope = static_cast<float>(slope);
  v.frequencyHz = static_cast<float>(fcHz);
  v.qOrR = qOrR;
  v.gainDb = gainDb;
  return readFilterElement(v);
}

Cd response(const FilterElementSettings& e, double f)
{
  const std::complex<float> h = evaluateFilterElement(e, static_cast<float>(f));
  return {h.real(), h.imag()};
}

double db(Cd h) { return 20.0 * std::log10(std::abs(h)); }
double degrees(Cd h) { return std::arg(h) * 180.0 / kPi; }

// Normalised Butterworth polynomial of order n at s: the product over its poles.
Cd butterworthPolynomial(int n, Cd s)
{
  Cd b = 1.0;
  for (int k = 1; k <= n; ++k) {
    const double angle = kPi * (2.0 * k + n - 1.0) / (2.0 * n);
    b *= s - Cd(std::cos(angle), std::sin(angle));
  }
  return b;
}

// Reverse Bessel polynomial by its recursion theta_n = (2n - 1) theta_(n-1) + s^2 theta_(n-2).
Cd besselPolynomial(int n, Cd s)
{
  Cd previous = 1.0;
  Cd current = s + 1.0;
  for (int k = 2; k <= n; ++k) {
    const Cd next = (2.0 * k - 1.0) * current + s * s * previous;
    previous = current;
    current = next;
  }
  return n == 0 ? previous : current;
}

constexpr int kOrders[] = {1, 2, 3, 4, 8};
constexpr double kBesselK[] = {1.0, 1.35994, 1.74993, 2.13011, 3.17002};
constexpr double kProbeRatios[] = {0.05, 0.3, 0.7, 1.0, 1.4, 3.0, 20.0};

}  // namespace

// Every Butterworth slope against the pole product 1 / B_n(s) (low) and s^n / B_n(s) (high). The
// design's rounded constants (1.414, 3.4145, 2.6134, 6.8429, ...) keep it within 0.02 dB and 0.1
// degree of the exact prototype; a wrong sign or term moves it by far more.
TEST(FilterResponses, ButterworthMatchesPoleProduct)
{
  for (int slope = 0; slope < kFilterSlopeCount; ++slope) {
    const int n = kOrders[slope % 5];
    const bool highPass = slope >= kSlopeHp6;
    for (double ratio : kProbeRatios) {
      SCOPED_TRACE(testing::Message() << "slope " << slope << ", f/fc " << ratio);
      const Cd s(0.0, ratio);
      const Cd expected = (highPass ? std::pow(s, n) : 1.0) / butterworthPolynomial(n, s);
      const Cd got = response(element(kFilterButterworth, slope, 1000.0), 1000.0 * ratio);
      EXPECT_NEAR(db(got), db(expected), 0.02);
      if (db(expected) > -100.0) {
        EXPECT_NEAR(std::remainder(degrees(got) - degrees(expected), 360.0), 0.0, 0.1);
      }
    }
  }
}

// Bessel: N / theta_n(j k f / fc) for the low passes; the high passes substitute s -> 1/s.
TEST(FilterResponses, BesselMatchesRecursivePolynomial)
{
  for (int slope = 0; slope < kFilterSlopeCount; ++slope) {
    const int index = slope % 5;
    const int n = kOrders[index];
    const bool highPass = slope >= kSlopeHp6;
    for (double ratio : kProbeRatios) {
      SCOPED_TRACE(testing::Message() << "slope " << slope << ", f/fc " << ratio);
      const Cd s = highPass ? Cd(0.0, -kBesselK[index] / ratio) : Cd(0.0, kBesselK[index] * ratio);
      const Cd expected = besselPolynomial(n, 0.0) / besselPolynomial(n, s);
      const Cd got = response(element(kFilterBessel, slope, 500.0), 500.0 * ratio);
      EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-6 * std::max(1.0, std::abs(expected)));
    }
  }
}

TEST(FilterResponses, ValuesAtTheCutOff)
{
  struct Case {
    const char* name;
    int type;
    int slope;
    std::complex<float> expected;
    float tolerance;
  };
  const Case cases[] = {
      {"Bessel LP order 1: -3.01 dB, -45 degrees", kFilterBessel, kSlopeLp6, {0.5f, -0.5f}, 1e-6f},
      {"Bessel HP order 1", kFilterBessel, kSlopeHp6, {0.5f, 0.5f}, 1e-6f},
      {"Butterworth LP 12 dB", kFilterButterworth, kSlopeLp12, {0.0f, -0.707f}, 1e-6f},
      {"Linkwitz LP 24 dB: -6 dB, 180 degrees", kFilterLinkwitz, kSlopeLp24, {-0.4998f, 0.0f}, 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::complex<float> h = evaluateFilterElement(element(c.type, c.slope, 2500.0), 2500.0f);
    EXPECT_NEAR(h.real(), c.expected.real(), c.tolerance);
    EXPECT_NEAR(h.imag(), c.expected.imag(), c.tolerance);
  }
}

// Linkwitz-Riley crossovers sum to an all-pass: LR4 and LR8 as low plus high, LR2 as low minus
// high (its high pass is inverted in use). The sum stays within 0.05 dB of flat: the design's
// 6.8429 in the fourth-order Butterworth (against 2.6131^2 = 6.8284) costs LR8 up to 0.035 dB.
// Each low pass is the square of the Butterworth of half its order; the odd slopes have none.
TEST(FilterResponses, LinkwitzRileyPairsSumToAllPass)
{
  struct Pair {
    int low;
    int high;
    int halfOrderLow;
    double highSign;
  };
  constexpr Pair pairs[] = {{kSlopeLp12, kSlopeHp12, kSlopeLp6, -1.0},
                            {kSlopeLp24, kSlopeHp24, kSlopeLp12, 1.0},
                            {kSlopeLp48, kSlopeHp48, kSlopeLp24, 1.0}};
  for (const Pair& pair : pairs) {
    for (double f = 20.0; f < 20000.0; f *= 1.09) {
      SCOPED_TRACE(testing::Message() << "slope " << pair.low << " at " << f << " Hz");
      const Cd low = response(element(kFilterLinkwitz, pair.low, 800.0), f);
      const Cd high = response(element(kFilterLinkwitz, pair.high, 800.0), f);
      EXPECT_NEAR(db(low + pair.highSign * high), 0.0, 0.05);
      EXPECT_NEAR(std::abs(low), std::norm(response(element(kFilterButterworth, pair.halfOrderLow, 800.0), f)), 1e-6);
    }
  }
  for (int slope : {kSlopeLp6, kSlopeLp18, kSlopeHp6, kSlopeHp18})
    EXPECT_EQ(evaluateFilterElement(element(kFilterLinkwitz, slope, 800.0), 300.0f), std::complex<float>(1.0f, 0.0f));
}

TEST(FilterResponses, PeakingEqualiser)
{
  for (float gain : {6.0f, -6.0f, 12.0f}) {
    SCOPED_TRACE(gain);
    const FilterElementSettings e = element(kFilterQParametric, 0, 1000.0, 2.0f, gain);
    EXPECT_NEAR(db(response(e, 1000.0)), gain, 1e-4);
    EXPECT_NEAR(db(response(e, 20.0)), 0.0, 0.01);
    EXPECT_NEAR(db(response(e, 50000.0)), 0.0, 0.01);
    // Boost and cut of the same size are each other's inverse.
    const Cd boost = response(element(kFilterQParametric, 0, 1000.0, 2.0f, std::fabs(gain)), 1300.0);
    const Cd cut = response(element(kFilterQParametric, 0, 1000.0, 2.0f, -std::fabs(gain)), 1300.0);
    EXPECT_NEAR(std::abs(boost * cut - 1.0), 0.0, 1e-5);
  }
  // Q is a float word: its 0.001 is at the limit, whatever the double nearest 0.001 is.
  EXPECT_EQ(evaluateFilterElement(element(kFilterQParametric, 0, 1000.0, 0.001f, 6.0f), 1000.0f),
            std::complex<float>(1.0f, 0.0f));
}

// Shelves: g dB on their shelf side, 0 dB on the other, half the gain at fc; g = 0 is flat.
TEST(FilterResponses, Shelves)
{
  struct Case {
    int type;
    bool lowShelf;
  };
  constexpr Case cases[] = {{kFilterShelvingMinus6, true},
                            {kFilterShelvingMinus12, true},
                            {kFilterShelvingPlus6, false},
                            {kFilterShelvingPlus12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kFilterTypeNames[c.type]);
    const FilterElementSettings e = element(c.type, 0, 500.0, 0.0f, 9.0f);
    EXPECT_NEAR(db(response(e, 500.0)), 4.5, 1e-4);
    EXPECT_NEAR(db(response(e, c.lowShelf ? 0.5 : 500000.0)), 9.0, 1e-3);
    EXPECT_NEAR(db(response(e, c.lowShelf ? 500000.0 : 0.5)), 0.0, 1e-3);
    for (double f : {10.0, 500.0, 2000.0})
      EXPECT_NEAR(std::abs(response(element(c.type, 0, 500.0, 0.0f, 0.0f), f) - 1.0), 0.0, 1e-7);
  }
}

TEST(FilterResponses, KeeleShapes)
{
  // LP-W: R clamped to 4; unity below fc, 0 at x = R, 1e-9 beyond; HP-N its complement + 0.0001.
  const FilterElementSettings lpw = element(kFilterKeeleLpW, 0, 1000.0, 5.0f);
  EXPECT_EQ(lpw.qOrR, 4.0f);
  EXPECT_EQ(evaluateFilterElement(lpw, 900.0f), std::complex<float>(1.0f, 0.0f));
  EXPECT_NEAR(evaluateFilterElement(lpw, 4000.0f).real(), 0.0f, 1e-6f);
  EXPECT_EQ(evaluateFilterElement(lpw, 4001.0f), std::complex<float>(1e-9f, 0.0f));
  const FilterElementSettings hpn = element(kFilterKeeleHpN, 0, 1000.0, 1.0f);
  EXPECT_EQ(hpn.qOrR, 2.0f);
  EXPECT_NEAR(evaluateFilterElement(hpn, 500.0f).real(), 0.0001f, 1e-9f);
  EXPECT_NEAR(evaluateFilterElement(hpn, 2500.0f).real(), 1.000099f, 1e-6f);
  const double x = 1.5;
  const double m = 0.5 * std::fabs((2.0 * std::cos(kPi * x / 6.0) - 1.0) / (std::cos(kPi * x / 3.0) - std::cos(kPi * x / 6.0)));
  EXPECT_NEAR(evaluateFilterElement(hpn, 1500.0f).real(), 1.0 - m + 0.0001, 1e-6);

  // LP-N: middle range 0.5 / (1 - cos(pi x / 3)), then a ramp from S at x = R to 0 at 2R.
  FilterElementSettings lpn = element(kFilterKeeleLpN, 0, 1000.0, 2.0f);
  const std::vector<float> grid = {100.0f, 1200.0f, 1800.0f, 2600.0f};
  setKeeleRampStart(lpn, grid);
  const double s = 0.5 / (1.0 - std::cos(kPi * 1.8 / 3.0));
  EXPECT_NEAR(evaluateFilterElement(lpn, 1200.0f).real(), 0.5 / (1.0 - std::cos(kPi * 1.2 / 3.0)), 1e-6);
  EXPECT_NEAR(evaluateFilterElement(lpn, 3000.0f).real(), 2.0 * s - s * 1.5, 1e-6);
  EXPECT_EQ(evaluateFilterElement(lpn, 4500.0f), std::complex<float>(1e-9f, 0.0f));
  const FilterElementSettings twe = element(kFilterKeeleTwe, 0, 1000.0, 9.0f);
  EXPECT_EQ(twe.qOrR, 3.0f);
  EXPECT_NEAR(evaluateFilterElement(twe, 100.0f).real(), 0.0001f, 1e-9f);
}

// R clamped to 1 leaves no middle range: the ramp starts at the level the middle range would have
// at x = R (1.0 here) instead of whatever an earlier element or solve left behind.
TEST(FilterResponses, KeeleRampWithoutMiddleRangeStartsAtItsEnd)
{
  FilterElementSettings e = element(kFilterKeeleLpN, 0, 1000.0, 0.5f);
  EXPECT_EQ(e.qOrR, 1.0f);
  const std::vector<float> grid = {500.0f, 1000.0f, 1500.0f};
  setKeeleRampStart(e, grid);
  EXPECT_NEAR(evaluateFilterElement(e, 1500.0f).real(), 0.5f, 1e-6f);
}

TEST(FilterResponses, ByPassAndUnknownSettingsPassUnchanged)
{
  const std::complex<float> unity{1.0f, 0.0f};
  for (int type = 0; type < kFilterTypeCount; ++type) {
    for (int slope = 0; slope < kFilterSlopeCount; ++slope) {
      ComponentValues v{};
      v.filterType = static_cast<float>(type);
      v.filterSlope = static_cast<float>(slope);
      v.frequencyHz = 1000.0f;
      v.qOrR = 3.0f;
      v.gainDb = 6.0f;
      v.bypass = 1.0f;
      EXPECT_EQ(evaluateFilterElement(readFilterElement(v), 1100.0f), unity);
      v.bypass = 0.0f;
      v.frequencyHz = 0.0f;  // what an empty frequency text reads as
      EXPECT_EQ(evaluateFilterElement(readFilterElement(v), 1100.0f), unity);
      v.frequencyHz = -50.0f;
      EXPECT_EQ(evaluateFilterElement(readFilterElement(v), 1100.0f), unity);
    }
  }
  EXPECT_EQ(evaluateFilterElement(element(12, 0, 1000.0), 700.0f), unity);
  ComponentValues fractional{};
  fractional.filterType = 1.5f;
  fractional.frequencyHz = 1000.0f;
  EXPECT_EQ(evaluateFilterElement(readFilterElement(fractional), 700.0f), unity);
}

// Every family and slope stays finite at every bin the solver evaluates, over cut-offs from far
// below to far above the band: the eighth-order Bessel high pass at fc = 2 kHz is the classic
// failure at the 0.01 Hz bin (y^8 beyond single range), its low pass at fc ~ 2 Hz the one at fs.
TEST(FilterResponses, FiniteAtEveryBinForEverySetting)
{
  std::vector<float> frequencies = {0.01f, 44100.0f, 96000.0f};
  for (int k = 1; k <= 4096; ++k) frequencies.push_back(k * 23.4375f);
  constexpr double cutoffs[] = {1e-3, 1.0, 2.1, 4.6, 20.0, 206.0, 207.0, 2000.0, 20000.0, 40000.0, 1e7};
  for (int type = 0; type < kFilterTypeCount; ++type)
    for (int slope = 0; slope < kFilterSlopeCount; ++slope)
      for (double fc : cutoffs) {
        const FilterElementSettings e = element(type, slope, fc, 2.5f, 12.0f);
        for (float f : frequencies) {
          const std::complex<float> h = evaluateFilterElement(e, f);
          ASSERT_TRUE(std::isfinite(h.real()) && std::isfinite(h.imag()))
              << kFilterTypeNames[type] << " slope " << slope << " fc " << fc << " at " << f << " Hz";
        }
      }
  const std::complex<float> tweeter = evaluateFilterElement(element(kFilterBessel, kSlopeHp48, 2000.0), 0.01f);
  EXPECT_LT(std::abs(tweeter), 1e-30f);
  EXPECT_NEAR(std::abs(evaluateFilterElement(element(kFilterBessel, kSlopeHp48, 2000.0), 96000.0f)), 1.0f, 1e-3f);
}

using FilterElementSlot = AnalysisRecords;

// The per-slot form writes the clamped R back into the working network, follows the last
// middle-range evaluation of its own slot only, and forgets it at a reset.
TEST_F(FilterElementSlot, KeeleStateIsPerSlotAndResetBySolve)
{
  NetworkDrawing net(3);
  const int first = net.filter(0, 1, kFilterKeeleLpN, 0, 1000.0f);
  const int second = net.filter(1, 2, kFilterKeeleLpN, 0, 1000.0f);
  net.values(first).qOrR = 2.0f;
  net.values(second).qOrR = 7.0f;
  resetFilterRampLevels();
  filterElementResponse(1900.0f, first);
  const double s19 = 0.5 / (1.0 - std::cos(kPi * 1.9 / 3.0));
  EXPECT_NEAR(filterElementResponse(3000.0f, first).real(), 2.0 * s19 - s19 * 1.5, 1e-6);
  EXPECT_EQ(net.values(second).qOrR, 7.0f);
  filterElementResponse(3500.0f, second);
  EXPECT_EQ(net.values(second).qOrR, 3.0f);
  const double s2 = 0.5 / (1.0 - std::cos(kPi * 2.0 / 3.0));
  resetFilterRampLevels();
  EXPECT_NEAR(filterElementResponse(3000.0f, first).real(), 2.0 * s2 - s2 * 1.5, 1e-6);
}
