// FIR partition synthesis: where the main tap lands and how high it is in both modes, polarity,
// delay and its limit, the fade-in windows, partitions 4 to 7 in SPL-only mode, repeatability, and
// the whole filter's spectrum against the target it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "analysis/fft.h"
#include "analysis/fir_synthesis.h"
#include "analysis_fixture.h"

namespace {

using Cd = std::complex<double>;
constexpr double kPi = 3.141592653589793;

class FirSynthesis : public AnalysisRecords {
 protected:
  void SetUp() override
  {
    AnalysisRecords::SetUp();
    pr_file->settings.splOnlyEq = 0;
    gWideWindow = 0;
    gIrOptimizationMethod = 0;
    for (int port = 0; port < kOutputPorts; ++port) {
      gOutputPolarity[port] = 0;
      gOutputFirDelayMs[port] = 0.0f;
    }
    setFlat(1);
  }

  static int n() { return gBlockSize; }

  // Port p solved as flat unity (target and reference 1 + 0i), polarity +1, no delay.
  static void setFlat(int port)
  {
    setResponse(port, [](double) { return Cd(1.0, 0.0); });
    gOutputPolarity[port - 1] = 1;
  }
  template <class Response>
  static void setResponse(int port, Response response)
  {
    for (int k = 0; k <= 4 * n(); ++k) {
      const Cd h = response(gLinearFreqGrid[k]);
      gOutputTargetResponses[port - 1][2 * k] = gOutputReferenceResponses[port - 1][2 * k] = static_cast<float>(h.real());
      gOutputTargetResponses[port - 1][2 * k + 1] = gOutputReferenceResponses[port - 1][2 * k + 1] =
          static_cast<float>(h.imag());
    }
  }

  // The 8N taps of port p, recovered from its partitions by the inverse transform.
  static std::vector<float> taps(int port)
  {
    std::vector<float> result;
    std::vector<float> scratch(4 * n());
    for (int p = 0; p < kFirPartitions; ++p) {
      std::memcpy(scratch.data(), gFirPartitionSpectra[8 * (port - 1) + p], scratch.size() * sizeof(float));
      complexFft(4 * n(), 1, scratch.data(), gFftBitReverseTable, gFftTwiddleTable);
      for (int k = 0; k < n(); ++k) result.push_back(scratch[2 * k]);
    }
    return result;
  }
  static std::vector<float> spectra(int port)
  {
    std::vector<float> all;
    for (int p = 0; p < kFirPartitions; ++p)
      all.insert(all.end(), gFirPartitionSpectra[8 * (port - 1) + p], gFirPartitionSpectra[8 * (port - 1) + p] + 4 * n());
    return all;
  }
  static int loudestTap(const std::vector<float>& h)
  {
    return static_cast<int>(std::max_element(h.begin(), h.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                            h.begin());
  }
  static float largestOutside(const std::vector<float>& h, int from, int to)
  {
    float largest = 0.0f;
    for (int m = 0; m < static_cast<int>(h.size()); ++m)
      if (m < from || m >= to) largest = std::max(largest, std::fabs(h[m]));
    return largest;
  }
};

}  // namespace

// Linear phase, flat unity: the main tap at 4N (partition 4, its first point) is 0.99994 cos 0.001
// (the bell's top), or cos 0.001 with "Wide Window", whose first tap is 0. The 0.001 rad added at
// every bin leaves a real tail of 2 sin(0.001) cot(pi m / 8N) / 8N around it, at most 6.4e-4
// (-64 dB) next to the main tap, so the other taps are near 0 and partition 4's spectrum is flat to
// within that tail.
TEST_F(FirSynthesis, LinearPhaseMainTap)
{
  for (int wide : {0, 1}) {
    SCOPED_TRACE(wide ? "wide window" : "bell window");
    gWideWindow = wide;
    synthesizeOutputFirPartitions();
    const std::vector<float> h = taps(1);
    EXPECT_EQ(loudestTap(h), 4 * n());
    EXPECT_NEAR(h[4 * n()], (wide ? 1.0 : 0.99994) * std::cos(0.001), 2e-6);
    EXPECT_LT(largestOutside(h, 4 * n(), 4 * n() + 1), 6.5e-4f);
    const float* spectrum = gFirPartitionSpectra[4];
    for (int k = 0; k < 2 * n(); ++k) ASSERT_NEAR(std::hypot(spectrum[2 * k], spectrum[2 * k + 1]), h[4 * n()], 5e-3) << k;
    if (wide) {
      EXPECT_EQ(h[0], 0.0f);
    }
  }
}

// SPL only: the main tap at 128 samples ("Method 1") or N/4 ("Method 2"); the last four partitions
// are exactly 0. Polarity -1 negates every tap; a port never solved is silent.
TEST_F(FirSynthesis, SplOnlyPreDelayPolarityAndSilentPorts)
{
  pr_file->settings.splOnlyEq = 1;
  setFlat(2);
  gOutputPolarity[1] = -1;
  for (int method : {0, 1}) {
    SCOPED_TRACE(method ? "Method 2" : "Method 1");
    gIrOptimizationMethod = method;
    synthesizeOutputFirPartitions();
    const std::vector<float> h = taps(1);
    const int expected = method == 0 ? 128 : n() / 4;
    EXPECT_EQ(loudestTap(h), expected);
    EXPECT_NEAR(h[expected], 1.0f, 1e-3f);
    for (int p = 4; p < kFirPartitions; ++p)
      for (int i = 0; i < 4 * n(); ++i) ASSERT_EQ(gFirPartitionSpectra[p][i], 0.0f) << p << " " << i;
    const std::vector<float> inverted = spectra(2);
    const std::vector<float> upright = spectra(1);
    for (std::size_t i = 0; i < upright.size(); ++i) ASSERT_EQ(inverted[i], -upright[i]) << i;
    for (float v : spectra(3)) ASSERT_EQ(v, 0.0f);
  }
}

// A delay of d ms moves the main tap by d fs / 1000 samples (between two taps when that is not
// whole). A delay that would carry it past the window's end (or before its start) is limited to
// the window's edge, where the window silences it, instead of wrapping round to the other end of
// the filter: 52.083 ms (2,500 samples) would otherwise put a full tap at sample 452, a pre-echo.
// Only the 0.001 rad tail (below 6.4e-4) reaches the other half.
TEST_F(FirSynthesis, DelayMovesTheMainTapWithinTheWindow)
{
  gOutputFirDelayMs[0] = 2.0f;  // 96 samples at 48 kHz
  synthesizeOutputFirPartitions();
  EXPECT_EQ(loudestTap(taps(1)), 4 * n() + 96);

  gOutputFirDelayMs[0] = 1.01f;  // 48.48 samples
  synthesizeOutputFirPartitions();
  std::vector<float> h = taps(1);
  std::vector<int> order(h.size());
  for (int i = 0; i < static_cast<int>(order.size()); ++i) order[i] = i;
  std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                    [&](int a, int b) { return std::fabs(h[a]) > std::fabs(h[b]); });
  EXPECT_EQ(std::min(order[0], order[1]), 4 * n() + 48);
  EXPECT_EQ(std::max(order[0], order[1]), 4 * n() + 49);

  for (float delayMs : {52.083f, 200.0f, -60.0f}) {
    SCOPED_TRACE(delayMs);
    gOutputFirDelayMs[0] = delayMs;
    synthesizeOutputFirPartitions();
    h = taps(1);
    EXPECT_LT(delayMs > 0 ? largestOutside(h, 4 * n(), 8 * n()) : largestOutside(h, 0, 4 * n()), 6.5e-4f);
  }
}

// The per-port fade-in of SPL-only mode: types 1 and 3 repeat 0 and 2, Hanning follows its
// formula over L/8 samples, short lengths and unknown types leave 1, and a length from a damaged
// file fades at most the filter's 8N samples.
TEST_F(FirSynthesis, PortFadeInWindows)
{
  pr_file->settings.splOnlyEq = 1;
  struct Setting {
    int length;
    int type;
  };
  const Setting settings[] = {{256, 0}, {256, 1}, {512, 2}, {512, 3}, {256, 6}, {7, 6}, {256, 10}, {9000000, 5}};
  for (int port = 0; port < 8; ++port) {
    pr_file->settings.irWindows[port].windowLength = settings[port].length;
    pr_file->settings.irWindows[port].windowType = settings[port].type;
  }
  synthesizeOutputFirPartitions();
  const auto window = [](int port) { return std::vector<float>(gOutputWindows[port], gOutputWindows[port] + kResponseBins); };
  EXPECT_EQ(window(0), window(1));
  EXPECT_EQ(window(2), window(3));
  const float step = static_cast<float>(2.0 * kPi / 63.0);
  for (int m = 0; m < 32; ++m) EXPECT_NEAR(gOutputWindows[4][2 * m], 0.5 - 0.5 * std::cos(m * step), 1e-6) << m;
  EXPECT_EQ(gOutputWindows[4][64], 1.0f);
  EXPECT_NE(window(0), window(4));
  for (int port : {5, 6})
    EXPECT_TRUE(std::all_of(gOutputWindows[port], gOutputWindows[port] + kResponseBins, [](float v) { return v == 1.0f; }));
  EXPECT_LT(gOutputWindows[7][2 * (8 * n() - 1)], 1.0f);
  EXPECT_EQ(gOutputWindows[7][2 * 8 * n()], 1.0f);
}

// The filter's own spectrum (the 8N-point transform of its taps) against the target it was made
// from, for a fourth-order Linkwitz-Riley low pass at 2 kHz whose impulse response is short beside
// the window: linear phase gives |H| e^(j 0.001) delayed by 4N samples, SPL only gives H itself
// delayed by 128 samples. The bell window costs less than 1e-4 here; the SPL-only taper, which
// starts falling at the first tap, up to 1e-3 of the low pass's tail.
TEST_F(FirSynthesis, FilterSpectrumMatchesTheTarget)
{
  const auto lr4 = [](double f) {
    const Cd s(0.0, f / 2000.0);
    const Cd b = s * s + std::sqrt(2.0) * s + 1.0;
    return 1.0 / (b * b);
  };
  setResponse(1, lr4);
  for (int splOnly : {0, 1}) {
    SCOPED_TRACE(splOnly ? "SPL only" : "linear phase");
    pr_file->settings.splOnlyEq = splOnly;
    synthesizeOutputFirPartitions();
    const std::vector<float> h = taps(1);
    std::vector<float> spectrum(16 * n(), 0.0f);
    for (int m = 0; m < 8 * n(); ++m) spectrum[2 * m] = h[m];
    complexFft(16 * n(), -1, spectrum.data(), gFftBitReverseTable, gFftTwiddleTable);
    const int delay = splOnly ? 128 : 4 * n();
    const double tolerance = splOnly ? 1e-3 : 1e-4;
    for (int k = 0; k <= 4 * n(); k += 7) {
      const double f = gLinearFreqGrid[k];
      // A real filter has a real response at 0 Hz: there the 0.001 rad leaves its cosine only.
      const Cd shape = splOnly ? lr4(f) : std::abs(lr4(f)) * (k == 0 ? Cd(std::cos(0.001)) : std::polar(1.0, 0.001));
      const Cd expected = shape * std::polar(1.0, -2.0 * kPi * k * delay / (8.0 * n()));
      ASSERT_NEAR(std::abs(Cd(spectrum[2 * k], spectrum[2 * k + 1]) - expected), 0.0, tolerance) << f << " Hz";
    }
  }
}

// Synthesis reads the solved responses only: a second call gives the same spectra, and the targets
// are what the solver left.
TEST_F(FirSynthesis, RepeatableAndLeavesTargetsUnchanged)
{
  setResponse(1, [](double f) { return Cd(1.0, f / 1e4); });
  gOutputFirDelayMs[0] = 0.7f;
  const std::vector<float> targets(gOutputTargetResponses[0], gOutputTargetResponses[0] + 2 * kResponseBins);
  synthesizeOutputFirPartitions();
  const std::vector<float> first = spectra(1);
  synthesizeOutputFirPartitions();
  EXPECT_EQ(spectra(1), first);
  EXPECT_EQ(std::vector<float>(gOutputTargetResponses[0], gOutputTargetResponses[0] + 2 * kResponseBins), targets);
}
