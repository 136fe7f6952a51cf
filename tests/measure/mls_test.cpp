// The MLS generator, permutations, transform and stimulus against independent references: the
// sequence against its recurrence and the properties of a maximal-length sequence (every nonzero
// window once, balance, two-level autocorrelation by a double-precision FFT); the transform
// against the Hadamard matrix; the deconvolution against a plain cross-correlation and the closed
// form of a known impulse response; the stimulus buffer value by value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "core/window_handles.h"
#include "measure/mls.h"
#include "platform/win32.h"

namespace {

using Complex = std::complex<double>;

int lengthOf(int order) { return (1 << order) - 1; }

// The recurrence written out: element a is the XOR of elements a - 1 - tap, element -1 being 1 and
// every earlier element 0.
std::vector<int> recurrence(int order) {
  const int length = lengthOf(order);
  std::vector<int> e(length);
  auto at = [&](int a) { return a >= 0 ? e[a] : a == -1 ? 1 : 0; };
  for (int a = 0; a < length; ++a) {
    int bit = 0;
    for (int t = 0; t < 4 && kMlsTapTable[order - 1][t] >= 0; ++t) bit ^= at(a - 1 - kMlsTapTable[order - 1][t]);
    e[a] = bit;
  }
  return e;
}

void fft(std::vector<Complex>& a, int sign) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const Complex w = std::polar(1.0, sign * 2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      Complex wk = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Circular autocorrelation over one period of the +-1 sequence, by FFT with zero padding.
std::vector<double> circularAutocorrelation(const std::vector<int>& e) {
  const std::size_t length = e.size();
  std::size_t size = 1;
  while (size < 2 * length) size <<= 1;
  std::vector<Complex> a(size);
  for (std::size_t i = 0; i < length; ++i) a[i] = e[i] ? -1.0 : 1.0;
  fft(a, -1);
  for (Complex& c : a) c = std::norm(c);
  fft(a, 1);
  std::vector<double> r(length);
  r[0] = a[0].real() / static_cast<double>(size);
  for (std::size_t k = 1; k < length; ++k) r[k] = (a[k].real() + a[length - k].real()) / static_cast<double>(size);
  return r;
}

TEST(MlsSequence, OrdersThirteenToEighteenAreMaximalLength) {
  for (int order = kMlsMinOrder; order <= kMlsMaxOrder; ++order) {
    SCOPED_TRACE(order);
    const int length = lengthOf(order);
    std::vector<std::uint32_t> bits((length + 31) / 32 + 1, 0xFFFFFFFFu);
    generateMlsBits(order, bits);
    const std::vector<int> e = recurrence(order);
    int ones = 0;
    for (int a = 0; a < length; ++a) {
      ASSERT_EQ(mlsElement(bits, a), e[a]) << "element " << a;
      ones += e[a];
    }
    // Balanced: one more 1 than 0.
    EXPECT_EQ(ones, 1 << (order - 1));
    // Period exactly L: each of the 2^o - 1 nonzero windows of o elements occurs once in a period.
    std::vector<int> seen(std::size_t{1} << order, 0);
    for (int i = 0; i < length; ++i) {
      int window = 0;
      for (int j = 0; j < order; ++j) window = window << 1 | e[(i + j) % length];
      ++seen[window];
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), length);
    // Two-level autocorrelation: L at lag 0, -1 at every other lag (rounding of the FFT well
    // below 0.5 at these sizes).
    const std::vector<double> r = circularAutocorrelation(e);
    EXPECT_NEAR(r[0], length, 1e-3);
    double worst = 0;
    for (int k = 1; k < length; ++k) worst = std::max(worst, std::fabs(r[k] + 1.0));
    EXPECT_LT(worst, 1e-3);
  }
}

TEST(MlsSequence, SmallOrdersFollowTheirTapsToo) {
  // Every order the table gives two or more taps for is maximal up to 18 as well.
  for (int order = 2; order < kMlsMinOrder; ++order) {
    SCOPED_TRACE(order);
    const int length = lengthOf(order);
    std::vector<std::uint32_t> bits((length + 31) / 32);
    generateMlsBits(order, bits);
    const std::vector<int> e = recurrence(order);
    for (int a = 0; a < length; ++a) ASSERT_EQ(mlsElement(bits, a), e[a]);
    const std::vector<double> r = circularAutocorrelation(e);
    for (int k = 1; k < length; ++k) ASSERT_NEAR(r[k], -1.0, 1e-6) << "lag " << k;
  }
  EXPECT_EQ(mlsTapCount(1), 0);
  EXPECT_EQ(mlsTapCount(18), 2);
  EXPECT_EQ(mlsTapCount(24), 4);
  EXPECT_EQ(mlsTapCount(25), 0);
}

TEST(MlsTransform, MatchesTheHadamardMatrix) {
  for (int n : {1, 2, 8, 64}) {
    SCOPED_TRACE(n);
    std::vector<float> w(n);
    for (int j = 0; j < n; ++j) w[j] = static_cast<float>(std::sin(1.3 * j + 0.2) * 3);
    const std::vector<float> x = w;
    walshHadamard(w);
    for (int k = 0; k < n; ++k) {
      double sum = 0;
      for (int j = 0; j < n; ++j) sum += (std::popcount(static_cast<unsigned>(j & k)) & 1 ? -1.0 : 1.0) * x[j];
      EXPECT_NEAR(w[k], sum, 1e-4) << k;
    }
  }
  // Sizes beyond the cache blocks: the same butterflies as the stage-by-stage order, bit for bit.
  for (int n : {8192, 1 << 15}) {
    SCOPED_TRACE(n);
    std::vector<float> w(n);
    for (int j = 0; j < n; ++j) w[j] = static_cast<float>(std::sin(0.37 * j) + 0.001 * j);
    std::vector<float> plain = w;
    for (int s = 1; s < n; s *= 2)
      for (int k = 0; k < n; k += 2 * s)
        for (int i = 0; i < s; ++i) {
          const float x = plain[k + i], y = plain[k + i + s];
          plain[k + i] = x + y;
          plain[k + i + s] = x - y;
        }
    walshHadamard(w);
    EXPECT_TRUE(w == plain);
  }
}

// The shared records (stimulus buffer, tables, FFT tables, overlap tails) for the named operations.
class MlsShared : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(initialiseSharedRecords(), 0); }
  static void TearDownTestSuite() { releaseSharedRecords(); }
  void SetUp() override {
    gMlsOutputLevel = 10;
    std::strcpy(gMlsOutputDelayText, "200");
    std::strcpy(gPreEmphasisText, "0.0");
    gPreEmphasisBothChannels = 0;
    gCapture24Bit = 1;
    gMlsRateIndex = kRate48000;
  }
  static std::int16_t v16(int index) { return reinterpret_cast<const std::int16_t*>(gMlsStimulus)[index]; }
  static std::int32_t v32(int index) { return reinterpret_cast<const std::int32_t*>(gMlsStimulus)[index]; }
  static int element(int a) { return mlsElement({gMlsBits, static_cast<std::size_t>(kHadamardPermEntries)}, a); }
  // The callers' deconvolution through the named transform, not divided by L.
  static std::vector<double> deconvolve(int order, const std::vector<double>& y) {
    const int length = lengthOf(order);
    for (int i = 0; i < length; ++i) gHadamardWork[gHadamardPermIn[i]] = static_cast<float>(y[i]);
    gHadamardWork[0] = 0;
    EXPECT_EQ(fastHadamardTransform(length + 1), 1);
    std::vector<double> h(length);
    for (int i = 0; i < length; ++i) h[i] = gHadamardWork[gHadamardPermOut[i]];
    return h;
  }
  // One period of the +-1 sequence through a sparse impulse response, circularly.
  static std::vector<double> circularResponse(int order, const std::vector<std::pair<int, double>>& taps) {
    const int length = lengthOf(order);
    std::vector<double> y(length, 0.0);
    for (int n = 0; n < length; ++n)
      for (const auto& [k, g] : taps) y[n] += g * (element(((n - k) % length + length) % length) ? -1.0 : 1.0);
    return y;
  }
};

TEST_F(MlsShared, DeconvolutionEqualsThePlainCrossCorrelation) {
  const int order = kMlsMinOrder;
  const int length = lengthOf(order);
  ASSERT_TRUE(prepareMlsSequence(order));
  std::vector<std::pair<int, double>> taps;
  for (int k = 0; k < 40; ++k) taps.push_back({100 + k, std::exp(-0.1 * k) * std::cos(0.7 * k)});
  taps.push_back({3, 0.25});
  const std::vector<double> y = circularResponse(order, taps);
  const std::vector<double> h = deconvolve(order, y);
  // The plain O(L^2) cross-correlation with the +-1 sequence.
  std::vector<double> s(length);
  for (int n = 0; n < length; ++n) s[n] = element(n) ? -1.0 : 1.0;
  double sum = 0;
  for (const auto& t : taps) sum += t.second;
  double worstCorrelation = 0, worstResponse = 0;
  for (int i = 0; i < length; ++i) {
    double c = 0;
    for (int n = 0; n < length; ++n) c += y[n] * s[(n - i + length) % length];
    worstCorrelation = std::max(worstCorrelation, std::fabs(h[i] - c));
    double expected = -sum / length;
    for (const auto& [k, g] : taps)
      if (k == i) expected += g * (length + 1.0) / length;
    worstResponse = std::max(worstResponse, std::fabs(h[i] / length - expected));
  }
  // Float sums of 8,191 values of magnitude up to about 4: rounding stays below 1e-2 absolute
  // on sums of size L, i.e. about 1e-6 of the recovered taps.
  EXPECT_LT(worstCorrelation, 1e-2);
  EXPECT_LT(worstResponse, 2e-6);
}

TEST_F(MlsShared, EveryOrderRecoversAKnownResponse) {
  const std::vector<std::pair<int, double>> taps = {{0, 0.5}, {17, 1.0}, {18, -0.375}, {1000, 0.125}};
  for (int order = kMlsMinOrder; order <= kMlsMaxOrder; ++order) {
    SCOPED_TRACE(order);
    const int length = lengthOf(order);
    ASSERT_TRUE(prepareMlsSequence(order));
    const std::vector<double> h = deconvolve(order, circularResponse(order, taps));
    double worst = 0;
    for (int i = 0; i < length; ++i) {
      double expected = -1.25 / length;
      for (const auto& [k, g] : taps)
        if (k == i) expected += g * (length + 1.0) / length;
      worst = std::max(worst, std::fabs(h[i] / length - expected));
    }
    EXPECT_LT(worst, 1e-6);
  }
}

TEST_F(MlsShared, TransformOfOneLeavesTheArrayAndRefusesOtherSizes) {
  gHadamardWork[0] = 7.5f;
  gHadamardWork[1] = 2.0f;
  EXPECT_EQ(fastHadamardTransform(1), 1);
  EXPECT_EQ(gHadamardWork[0], 7.5f);
  EXPECT_EQ(gHadamardWork[1], 2.0f);
  EXPECT_EQ(fastHadamardTransform(3), 0);
  EXPECT_EQ(fastHadamardTransform(0), 0);
  EXPECT_EQ(gHadamardWork[0], 7.5f);
}

TEST_F(MlsShared, SequenceSetsTheImpulseViewTitleAndAMonoCopy) {
  gMlsImpulseWindow =
      CreateWindowExA(0, "STATIC", "MLS view", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(gMlsImpulseWindow, nullptr);
  ASSERT_TRUE(prepareMlsSequence(18));
  char title[128] = {};
  GetWindowTextA(gMlsImpulseWindow, title, sizeof title);
  EXPECT_STREQ(title, "MLS 2,  Taps [ 10,17,-1,-1 ],  Length = 262143   ");
  ASSERT_TRUE(prepareMlsSequence(13));
  GetWindowTextA(gMlsImpulseWindow, title, sizeof title);
  EXPECT_STREQ(title, "MLS 4,  Taps [ 8,9,11,12 ],  Length = 8191   ");
  DestroyWindow(gMlsImpulseWindow);
  gMlsImpulseWindow = nullptr;
  // The sequence once, as consecutive 16-bit values from the offset.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(v16(i), 0);
  for (int i = 0; i < 8191; ++i) ASSERT_EQ(v16(200 + i), element(i) ? -3200 : 3200) << i;
  EXPECT_EQ(v16(200 + 8191), 0);
  // Orders the tables cannot hold are refused.
  EXPECT_FALSE(prepareMlsSequence(19));
  EXPECT_FALSE(prepareMlsSequence(1));
}

TEST_F(MlsShared, PlainStimulusOfOrderEighteen) {
  const int length = lengthOf(18);
  for (int thirtyTwo : {0, 1}) {
    SCOPED_TRACE(thirtyTwo);
    gCapture24Bit = thirtyTwo;
    ASSERT_TRUE(prepareMlsStimulus(18));
    for (int f = 0; f < 100; ++f) ASSERT_EQ(thirtyTwo ? v32(2 * f) | v32(2 * f + 1) : v16(2 * f) | v16(2 * f + 1), 0);
    for (int i = 0; i < length; ++i) {
      const int f = 100 + i;
      if (thirtyTwo) {
        const std::int32_t a = element(i) ? -213468160 : 213468160;
        ASSERT_EQ(v32(2 * f), a) << i;
        ASSERT_EQ(v32(2 * f + 1), a) << i;
      } else {
        const std::int16_t a = i < length - 1500 ? (element(i) ? -3200 : 3200) : 0;
        ASSERT_EQ(v16(2 * f), a) << i;
        ASSERT_EQ(v16(2 * f + 1), a) << i;
      }
    }
    const int after = 2 * (100 + length);
    EXPECT_EQ(thirtyTwo ? v32(after) : v16(after), 0);
  }
  // The unchanged stimulus deconvolves to its amplitude at index 0 and -1/L of it elsewhere.
  std::vector<double> y(length);
  for (int i = 0; i < length; ++i) y[i] = v32(2 * (100 + i)) / 256.0;
  const std::vector<double> h = deconvolve(18, y);
  const double a = 213468160 / 256.0;
  EXPECT_NEAR(h[0] / length, a, a * 1e-6);
  for (int i : {1, 2, 500, length / 2, length - 1}) EXPECT_NEAR(h[i] / length, -a / length, a * 1e-6) << i;
  // Level 0: silence.
  gMlsOutputLevel = 0;
  ASSERT_TRUE(prepareMlsStimulus(18));
  for (int k = 0; k < kMlsStimulusValues32; ++k) ASSERT_EQ(v32(k), 0);
}

TEST_F(MlsShared, OutputDelayIsLimitedToTheBuffer) {
  const int length = lengthOf(18);
  const struct {
    const char* text;
    int thirtyTwo;
    int offset;
  } cases[] = {
      {"200", 1, 200},           {"abc", 1, 0},   {"-40", 0, 0},
      {"900000", 1, kMlsStimulusValues32 - 2 * length - 2}, {"900000", 0, 900000},
      {"2000000", 0, kMlsStimulusValues16 - 2 * length - 2},
      // An odd offset would start the sequence on a right value: it goes down to the even one.
      {"201", 1, 200},           {"7", 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::strcpy(gMlsOutputDelayText, c.text);
    gCapture24Bit = c.thirtyTwo;
    EXPECT_EQ(mlsStimulusOffset(length, c.thirtyTwo), c.offset);
    ASSERT_TRUE(prepareMlsStimulus(18));
    const int last = c.offset + 2 * (length - 1) + 1;
    // The first and the last element of the sequence are both inside the buffer.
    EXPECT_NE(c.thirtyTwo ? v32(c.offset) : v16(c.offset), 0);
    EXPECT_NE(c.thirtyTwo ? v32(last) : static_cast<std::int32_t>(v16(last - 2 * 1500)), 0);
  }
}

// Pre-emphasis: the reference in double precision. g[i] = Re((1/N) sum over k < N/2 of
// 40 H[k] e^(2 pi i k i / N)), p[n] = sum over k < L of g[k] s[(n - k) mod L].
std::vector<double> preEmphasisReference(int order, double tauMs, double rate, const std::vector<double>& s) {
  const int n = 1 << order;
  const int length = n - 1;
  std::vector<Complex> spectrum(n);
  for (int k = 0; k < n / 2; ++k) {
    const double x = 0.001 * tauMs * 2 * std::numbers::pi * k * rate / n;
    spectrum[k] = 40.0 * Complex(x * x, x) / (1 + x * x);
  }
  fft(spectrum, 1);
  std::vector<double> g(length);
  for (int i = 0; i < length; ++i) g[i] = spectrum[i].real() / n;
  std::vector<double> p(length, 0.0);
  for (int m = 0; m < length; ++m)
    for (int k = 0; k < length; ++k) p[m] += g[k] * s[(m - k + length) % length];
  return p;
}

TEST_F(MlsShared, PreEmphasisedStimulusIsTheFilteredSequence) {
  const int order = kMlsMinOrder;
  const int length = lengthOf(order);
  std::strcpy(gPreEmphasisText, "0.1");
  ASSERT_TRUE(prepareMlsSequence(order));
  std::vector<double> s(length);
  for (int i = 0; i < length; ++i) s[i] = element(i) ? -1.0 : 1.0;
  const std::vector<double> p = preEmphasisReference(order, 0.1, 48000.0, s);
  double peak = 0;
  for (double v : p) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 1.0);
  const struct {
    int both, thirtyTwo, level;
  } cases[] = {{1, 1, 10}, {0, 1, 10}, {0, 1, 0}, {1, 0, 10}, {0, 0, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "both " << c.both << " 32-bit " << c.thirtyTwo << " level " << c.level);
    gPreEmphasisBothChannels = c.both;
    gCapture24Bit = c.thirtyTwo;
    gMlsOutputLevel = c.level;
    ASSERT_TRUE(prepareMlsStimulus(order));
    const double scale = c.thirtyTwo ? 21346816.0 : 320.0;
    // Float FFTs of 8,192 points and float Hadamard sums of 8,191 terms against double: an error
    // of 2e-5 of the peak value of p, plus one count for the truncation.
    const double tolerance = 2e-5 * peak * scale + 1.0;
    double worst = 0;
    for (int i = 0; i < length; ++i) {
      const int index = 200 + 2 * i;
      const double right = c.thirtyTwo ? v32(index + 1) : v16(index + 1);
      const double left = c.thirtyTwo ? v32(index) : v16(index);
      worst = std::max(worst, std::fabs(right - p[i] * scale));
      if (c.both) {
        ASSERT_EQ(left, right) << i;
      } else {
        const double plain = (c.thirtyTwo ? 21346816.0 : 320.0) * c.level * s[i];
        ASSERT_EQ(left, plain) << i;   // no silent tail beside a pre-emphasised channel
      }
    }
    EXPECT_LT(worst, tolerance);
  }
}

}  // namespace
