// complexFft against independent double-precision references: a plain O(P^2) DFT and, for the
// sizes where that is too slow, a recursive double FFT that is itself checked against the DFT.
#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "../../analysis/src/fft_kernels.h"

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
// eta) with eta = mu + gamma4 (sqrt 2 + mu), mu the twiddle error and gamma4 = 4u/(1-4u), u the
// unit roundoff 2^-24. The table's twiddles are rounded to single precision after an angle step
// that is itself rounded (mu <= 2u); radix-4 butterflies and FMA only shorten the rounding chain.
double errorBound(int points)
{
  const double u = FLT_EPSILON / 2;
  const double mu = 2 * u;
  const double eta = mu + 4 * u / (1 - 4 * u) * (std::sqrt(2.0) + mu);
  const double stages = std::log2(points);
  return stages * eta / (1 - stages * eta);
}

struct Tables {
  std::vector<int> bitReverse = std::vector<int>(kTableFloats, 0);
  std::vector<float> twiddle = std::vector<float>(kTableFloats, 0.0f);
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

// Transforms x with complexFft (or, when `portable`, with the portable kernel the vector kernel
// is meant to match) and returns the result in double.
Signal transformed(const Signal& x, int sign, Tables& tables, bool portable = false)
{
  std::vector<float> data = toFloats(x);
  const int n = static_cast<int>(data.size());
  if (portable) {
    makeTwiddleTable(n / 4, tables.bitReverse.data(), tables.twiddle.data());
    fft_detail::fftScalar(data.data(), n / 2, sign < 0, tables.twiddle.data());
  } else {
    complexFft(n, sign, data.data(), tables.bitReverse.data(), tables.twiddle.data());
  }
  return toSignal(data);
}

// Every power of two from 2 to 2^19 points, both directions, through complexFft and through
// the portable kernel, within the bound above. The measured error is typically a tenth of it.
TEST(ComplexFft, AgreesWithDoublePrecisionReferenceAtEverySize)
{
  Tables tables;
  for (int points = 2; points <= (1 << 19); points *= 2) {
    const Signal x = randomSignal(points, points);
    for (int sign : {-1, 1}) {
      const Signal want = expectedTransform(x, sign);
      for (bool portable : {false, true}) {
        SCOPED_TRACE(testing::Message() << points << " points, sign " << sign
                                        << (portable ? ", portable kernel" : ""));
        EXPECT_LT(relativeRmsError(transformed(x, sign, tables, portable), want),
                  errorBound(points));
      }
    }
  }
}

}  // namespace
