// complexFft against independent double-precision references: a plain O(P^2) DFT and, for the
// sizes where that is too slow, a recursive double FFT that is itself checked against the DFT.
#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "../../analysis/src/fft_kernels.h"
#include "core/shared.h"

namespace {

using Complex = std::complex<double>;
using Signal = std::vector<Complex>;

constexpr int kTableFloats = 1310720;    // the size the program allocates for each table

// e^(sign 2 pi i k / P) with k reduced first, so the angle is exact to double rounding.
Complex unitRoot(long long k, int points, int sign)
{
  k %= points;
  const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / points;
  return {std::cos(angle), sign * std::sin(angle)};
}

// The definition: X[k] = sum_j x[j] e^(sign 2 pi i j k / P), no scale.
Signal plainDft(const Signal& x, int sign)
{
  const int points = static_cast<int>(x.size());
  std::vector<Complex> roots(points);
  for (int k = 0; k < points; ++k) roots[k] = unitRoot(k, points, sign);
  Signal out(points);
  for (int k = 0; k < points; ++k) {
    Complex sum = 0;
    for (int j = 0; j < points; ++j)
      sum += x[j] * roots[(static_cast<long long>(j) * k) % points];
    out[k] = sum;
  }
  return out;
}

// Recursive radix-2 decimation in time, every twiddle computed directly.
Signal doubleFft(const Signal& x, int sign)
{
  const int points = static_cast<int>(x.size());
  if (points == 1) return x;
  Signal even(points / 2), odd(points / 2);
  for (int j = 0; j < points / 2; ++j) {
    even[j] = x[2 * j];
    odd[j] = x[2 * j + 1];
  }
  const Signal e = doubleFft(even, sign), o = doubleFft(odd, sign);
  Signal out(points);
  for (int k = 0; k < points / 2; ++k) {
    const Complex t = unitRoot(k, points, sign) * o[k];
    out[k] = e[k] + t;
    out[k + points / 2] = e[k] - t;
  }
  return out;
}

// What complexFft must produce: the forward transform for sign < 0, the inverse scaled by 1/P
// otherwise.
Signal expectedTransform(const Signal& x, int sign)
{
  const int points = static_cast<int>(x.size());
  const int exponentSign = sign < 0 ? -1 : 1;
  Signal out = points <= 1024 ? plainDft(x, exponentSign) : doubleFft(x, exponentSign);
  if (sign >= 0)
    for (Complex& v : out) v /= points;
  return out;
}

std::vector<float> toFloats(const Signal& x)
{
  std::vector<float> f(2 * x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    f[2 * k] = static_cast<float>(x[k].real());
    f[2 * k + 1] = static_cast<float>(x[k].imag());
  }
  return f;
}

Signal toSignal(const std::vector<float>& f)
{
  Signal x(f.size() / 2);
  for (size_t k = 0; k < x.size(); ++k) x[k] = {f[2 * k], f[2 * k + 1]};
  return x;
}

// Random points with parts uniform in [-1, 1], already representable in single precision.
Signal randomSignal(int points, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> part(-1.0f, 1.0f);
  Signal x(points);
  for (Complex& v : x) v = {part(rng), part(rng)};
  return x;
}

double relativeRmsError(const Signal& got, const Signal& want)
{
  double err = 0, norm = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    err += std::norm(got[k] - want[k]);
    norm += std::norm(want[k]);
  }
  return std::sqrt(err / norm);
}

// Normwise error bound of a radix-2 FFT in floating point (Higham, Accuracy and Stability of
// Numerical Algorithms, thm. 24.2): ||computed - exact|| / ||exact|| <= log2(P) eta / (1 - log2(P)
// eta) with eta = mu + gamma4 (sqrt 2 + mu), mu the largest twiddle error and gamma4 = 4u/(1-4u),
// u the unit roundoff 2^-24. A table value is within 1.5u of exact (its angle step rounded to
// single precision, then the value rounded); the kernels' twiddles are products of up to four
// table values and eighth turns, so mu <= 16u. Radix-4 butterflies and FMA only shorten the
// rounding chains the theorem counts.
double errorBound(int points)
{
  const double u = FLT_EPSILON / 2;
  const double mu = 16 * u;
  const double eta = mu + 4 * u / (1 - 4 * u) * (std::sqrt(2.0) + mu);
  const double stages = std::log2(points);
  return stages * eta / (1 - stages * eta);
}

// A pair of tables as the program allocates them, zeroed, and complexFft on a copy of the data.
struct Tables {
  std::vector<int> bitReverse = std::vector<int>(kTableFloats, 0);
  std::vector<float> twiddle = std::vector<float>(kTableFloats, 0.0f);

  std::vector<float> fft(std::vector<float> data, int sign)
  {
    complexFft(static_cast<int>(data.size()), sign, data.data(), bitReverse.data(), twiddle.data());
    return data;
  }
};

TEST(ComplexFft, DoubleFftReferenceAgreesWithPlainDft)
{
  for (int points = 1; points <= 4096; points *= 2) {
    SCOPED_TRACE(points);
    const Signal x = randomSignal(points, 7);
    for (int sign : {-1, 1})
      EXPECT_LT(relativeRmsError(doubleFft(x, sign), plainDft(x, sign)), 1e-13);
  }
}

// complexFft, and each kernel behind it on its own where this processor runs it (the vector
// kernels serve kVectorMinPoints and up).
enum class Kernel { complexFft, portable, sse2, avx2 };

struct KernelCase {
  Kernel kernel;
  const char* name;
};

constexpr KernelCase kKernels[] = {{Kernel::complexFft, "complexFft"},
                                   {Kernel::portable, "portable kernel"},
                                   {Kernel::sse2, "SSE2 kernel"},
                                   {Kernel::avx2, "AVX2 kernel"}};

bool kernelRuns(Kernel kernel, int points)
{
  switch (kernel) {
  case Kernel::sse2: return fft_detail::kSse2Available && points >= fft_detail::kVectorMinPoints;
  case Kernel::avx2: return fft_detail::avx2Available() && points >= fft_detail::kVectorMinPoints;
  default: return true;
  }
}

Signal transformed(const Signal& x, int sign, Tables& tables, Kernel kernel = Kernel::complexFft)
{
  std::vector<float> data = toFloats(x);
  const int n = static_cast<int>(data.size());
  const int points = n / 2;
  int* bitReverse = tables.bitReverse.data();
  float* twiddle = tables.twiddle.data();
  if (kernel != Kernel::complexFft) makeTwiddleTable(n / 4, bitReverse, twiddle);
  switch (kernel) {
  case Kernel::complexFft: complexFft(n, sign, data.data(), bitReverse, twiddle); break;
  case Kernel::portable: fft_detail::fftScalar(data.data(), points, sign < 0, twiddle); break;
  case Kernel::sse2: fft_detail::fftSse2(data.data(), points, sign < 0, twiddle); break;
  case Kernel::avx2: fft_detail::fftAvx2(data.data(), points, sign < 0, twiddle); break;
  }
  return toSignal(data);
}

// Every power of two from 2 to 2^19 points, both directions, through complexFft and through
// every kernel, within the bound above (measured: 0.3 to 1.6 FLT_EPSILON, about a hundredth of
// it; one twiddle read from a wrong table entry costs far more).
TEST(ComplexFft, AgreesWithDoublePrecisionReferenceAtEverySize)
{
  Tables tables;
  for (int points = 2; points <= (1 << 19); points *= 2) {
    const Signal x = randomSignal(points, points);
    for (int sign : {-1, 1}) {
      const Signal want = expectedTransform(x, sign);
      for (const KernelCase& k : kKernels) {
        if (!kernelRuns(k.kernel, points)) continue;
        SCOPED_TRACE(testing::Message() << points << " points, sign " << sign << ", " << k.name);
        EXPECT_LT(relativeRmsError(transformed(x, sign, tables, k.kernel), want), errorBound(points));
      }
    }
  }
}

// Peak-shaped results are checked point by point against the largest value they should hold.
void expectPoints(const std::vector<float>& data, const Signal& want, double tolerance)
{
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(data[2 * k], want[k].real(), tolerance) << "point " << k;
    EXPECT_NEAR(data[2 * k + 1], want[k].imag(), tolerance) << "point " << k;
  }
}

TEST(ComplexFft, ImpulseAndConstantTransformToEachOther)
{
  Tables tables;
  for (int points : {2, 4, 8, 64, 1024}) {
    SCOPED_TRACE(points);
    std::vector<float> impulse(2 * points, 0.0f);
    impulse[0] = 1.0f;
    expectPoints(tables.fft(impulse, -1), Signal(points, 1.0), 0.0);
    expectPoints(tables.fft(toFloats(Signal(points, 1.0)), 1), toSignal(impulse), 0.0);
  }
}

// x[j] = e^(+2 pi i m j / P): the forward transform has P at point m, the inverse (sign 0 and
// sign 1 alike) 1 at point P - m. The tolerance is the normwise bound applied to the peak, doubled
// for the rounding of the input to single precision.
TEST(ComplexFft, ComplexExponentialGivesOnePeakInEachDirection)
{
  struct Case {
    int points, m;
  };
  constexpr Case cases[] = {{2, 1}, {4, 0}, {4, 3}, {8, 1}, {64, 5}, {64, 63}, {4096, 1}, {4096, 2048},
                            {4096, 3001}, {32768, 12345}};
  Tables tables;
  for (const Case& c : cases) {
    Signal x(c.points);
    for (int j = 0; j < c.points; ++j) x[j] = unitRoot(static_cast<long long>(c.m) * j, c.points, 1);
    for (int sign : {-1, 0, 1}) {
      SCOPED_TRACE(testing::Message() << c.points << " points, m " << c.m << ", sign " << sign);
      Signal want(c.points, 0.0);
      if (sign < 0) want[c.m] = c.points;
      else want[(c.points - c.m) % c.points] = 1.0;
      const double peak = sign < 0 ? c.points : 1.0;
      expectPoints(tables.fft(toFloats(x), sign), want, 2 * peak * errorBound(c.points));
    }
  }
}

// Any sign >= 0 is the inverse, any negative sign the forward transform, bit for bit.
TEST(ComplexFft, OnlyTheSignOfSignMatters)
{
  Tables tables;
  const std::vector<float> x = toFloats(randomSignal(512, 3));
  EXPECT_EQ(tables.fft(x, 0), tables.fft(x, 1));
  EXPECT_EQ(tables.fft(x, 7), tables.fft(x, 1));
  EXPECT_EQ(tables.fft(x, -9), tables.fft(x, -1));
  EXPECT_NE(tables.fft(x, 0), tables.fft(x, -1));
}

// Forward then inverse returns the input; the positive direction equals the conjugated negative
// direction of the conjugated input, scaled by 1/P.
TEST(ComplexFft, DirectionsInvertAndMirrorEachOther)
{
  Tables tables;
  for (int points : {2, 16, 2048, 32768}) {
    SCOPED_TRACE(points);
    const std::vector<float> x = toFloats(randomSignal(points, 11));
    const Signal roundTrip = toSignal(tables.fft(tables.fft(x, -1), 1));
    EXPECT_LT(relativeRmsError(roundTrip, toSignal(x)), 2 * errorBound(points));

    std::vector<float> conjugated = x;
    for (size_t i = 1; i < conjugated.size(); i += 2) conjugated[i] = -conjugated[i];
    Signal mirrored = toSignal(tables.fft(conjugated, -1));
    for (Complex& v : mirrored) v = std::conj(v) / static_cast<double>(points);
    EXPECT_LT(relativeRmsError(toSignal(tables.fft(x, 1)), mirrored), 2 * errorBound(points));
  }
}

// The layout every kernel relies on: pair 2g is e^(2 pi i r / P), r = the log2(P)-3 bits of g
// reversed, pair 2g+1 its square, pair 1 the eighth turn; computed here from the definition.
TEST(ComplexFft, TwiddleTableHoldsBitReversedRootsAndTheirSquares)
{
  Tables tables;
  std::vector<float> data(16, 0.0f);
  complexFft(16, -1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
  const float h = static_cast<float>(std::sqrt(0.5));
  EXPECT_EQ(tables.bitReverse[0], 4);
  EXPECT_EQ(tables.bitReverse[1], 1);
  EXPECT_EQ(std::vector<float>(tables.twiddle.begin(), tables.twiddle.begin() + 5),
            (std::vector<float>{1, 0, h, h, 0}));

  const int points = 1 << 14;
  makeTwiddleTable(points / 2, tables.bitReverse.data(), tables.twiddle.data());
  const int bits = std::countr_zero(static_cast<unsigned>(points / 8));
  for (int g = 0; g < points / 8; ++g) {
    const int r = static_cast<int>(fft_detail::reverseBits(g, bits));
    const Complex t = unitRoot(r, points, 1);
    const Complex square = g == 0 ? Complex(h, h) : t * t;
    ASSERT_NEAR(tables.twiddle[4 * g], t.real(), 1e-7) << g;
    ASSERT_NEAR(tables.twiddle[4 * g + 1], t.imag(), 1e-7) << g;
    ASSERT_NEAR(tables.twiddle[4 * g + 2], square.real(), 1e-7) << g;
    ASSERT_NEAR(tables.twiddle[4 * g + 3], square.imag(), 1e-7) << g;
  }
}

// Two and four points read no table entry: with every twiddle a NaN they still transform right
// and leave the float table alone.
TEST(ComplexFft, TwoAndFourPointsReadNoTable)
{
  for (int points : {2, 4}) {
    SCOPED_TRACE(points);
    Tables tables;
    std::fill(tables.twiddle.begin(), tables.twiddle.end(), std::nanf(""));
    const Signal x = randomSignal(points, 9);
    for (int sign : {-1, 1})
      EXPECT_LT(relativeRmsError(toSignal(tables.fft(toFloats(x), sign)), expectedTransform(x, sign)),
                errorBound(points));
    EXPECT_TRUE(std::isnan(tables.twiddle[0]));
  }
}

// Transforms of 2 and 4 points need no table; element 0 still records the size asked for.
TEST(ComplexFft, TablesGrowOnlyForLargerTransforms)
{
  struct Step {
    int n, expectedElement0;
  };
  constexpr Step steps[] = {{4, 1}, {8, 2}, {65536, 16384}, {4096, 16384}, {16384, 16384},
                            {131072, 32768}, {16, 32768}};
  Tables tables;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.n);
    std::vector<float> data(step.n, 0.0f);
    complexFft(step.n, 1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
    EXPECT_EQ(tables.bitReverse[0], step.expectedElement0);
    EXPECT_EQ(tables.bitReverse[1], 1);
  }
}

// A larger table repeats the smaller one bit for bit in its prefix, so a transform gives the
// same bits before and after the table grew, and growing never rewrites what smaller
// transforms read.
TEST(ComplexFft, GrowingTheTableKeepsSmallerTransformsBitIdentical)
{
  Tables tables;
  const std::vector<float> x = toFloats(randomSignal(4096, 5));
  const std::vector<float> forwardBefore = tables.fft(x, -1), inverseBefore = tables.fft(x, 1);
  const std::vector<float> prefix(tables.twiddle.begin(), tables.twiddle.begin() + 2048);
  makeTwiddleTable(kComplexFftMaxFloats / 4, tables.bitReverse.data(), tables.twiddle.data());
  EXPECT_EQ(tables.bitReverse[0], kComplexFftMaxFloats / 4);
  EXPECT_EQ(std::vector<float>(tables.twiddle.begin(), tables.twiddle.begin() + 2048), prefix);
  EXPECT_EQ(tables.fft(x, -1), forwardBefore);
  EXPECT_EQ(tables.fft(x, 1), inverseBefore);
}

// Sizes that are not a power of two from 4 to the maximum, and null pointers, change nothing.
TEST(ComplexFft, RejectedArgumentsLeaveDataAndTablesAlone)
{
  Tables tables;
  std::vector<float> data(2 * kComplexFftMaxFloats, 0.0f);
  data[0] = 1.0f;
  for (int n : {-8, 0, 1, 2, 6, 12, 1000, 2 * kComplexFftMaxFloats}) {
    SCOPED_TRACE(n);
    complexFft(n, -1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_EQ(tables.bitReverse[0], 0);
  }
  complexFft(8, -1, nullptr, tables.bitReverse.data(), tables.twiddle.data());
  complexFft(8, -1, data.data(), nullptr, tables.twiddle.data());
  complexFft(8, -1, data.data(), tables.bitReverse.data(), nullptr);
  EXPECT_EQ(data[2], 0.0f);
  EXPECT_EQ(tables.bitReverse[0], 0);

  // The largest size is accepted: an impulse becomes all ones.
  complexFft(kComplexFftMaxFloats, -1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
  EXPECT_EQ(tables.bitReverse[0], kComplexFftMaxFloats / 4);
  EXPECT_EQ(data[2 * 12345], 1.0f);
  EXPECT_EQ(data[kComplexFftMaxFloats - 2], 1.0f);
}

TEST(ComplexFft, PrepareBuildsTheSharedTablesOnce)
{
  EXPECT_FALSE(prepareComplexFft(4096)) << "the shared tables are not allocated yet";
  std::vector<int> bitReverse(kTableFloats, 0);
  std::vector<float> twiddle(kTableFloats, 0.0f);
  gFftBitReverseTable = bitReverse.data();
  gFftTwiddleTable = twiddle.data();
  for (int bad : {0, 3000, 2 * kComplexFftMaxFloats}) EXPECT_FALSE(prepareComplexFft(bad)) << bad;
  EXPECT_EQ(bitReverse[0], 0);
  EXPECT_TRUE(prepareComplexFft(32768));
  EXPECT_EQ(bitReverse[0], 8192);
  EXPECT_TRUE(prepareComplexFft(4096));
  EXPECT_EQ(bitReverse[0], 8192);
  gFftBitReverseTable = nullptr;
  gFftTwiddleTable = nullptr;
}

}  // namespace
