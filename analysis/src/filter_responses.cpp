// Filter element responses: Bessel, Butterworth and Linkwitz-Riley low and high passes, the
// peaking equaliser, four shelves and the four magnitude-only Keele shapes.
//
// The constants are the design's own, used as written: 1.414 beside 2x^2 in the second-order
// Butterworth, 2.6134 beside 6.8429 in the fourth order, the Bessel frequency normalisations k.
// All arithmetic is double; the Bessel denominators are not rounded to single precision, because
// y^8 overflows a float above fc ~ 207 Hz at the 0.01 Hz bin and the response would become inf/inf.
#include "analysis/filter_responses.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/channel_network.h"
#include "core/math_constants.h"

namespace {


// Bessel polynomial of each order at s = jy: N / (Dr(y) + j Di(y)), y = k f / fc.
struct BesselOrder {
  double k;
  // Equals the denominator's constant term, which makes the response exactly 1 at y = 0.
  double n;
};
// Indexed by order index, not by order: entries 0 to 4 are orders 1, 2, 3, 4 and 8.
constexpr std::array<BesselOrder, 5> kBessel = {{
    {1.0, 1.0}, {1.35994, 3.0}, {1.74993, 15.0}, {2.13011, 105.0}, {3.17002, 2027025.0}}};

// Even powers of s = jy land in the real part and odd powers in the imaginary part, with signs
// alternating because j^2 = -1. Index 1, for example, is s^2 + 3s + 3, giving 3 - y^2 and 3y.
std::complex<double> besselDenominator(int orderIndex, double y)
{
  const double y2 = y * y;
  switch (orderIndex) {
    case 0: return {1.0, y};
    case 1: return {3.0 - y2, 3.0 * y};
    case 2: return {15.0 - 6.0 * y2, 15.0 * y - y * y2};
    case 3: return {105.0 - 45.0 * y2 + y2 * y2, 105.0 * y - 10.0 * y * y2};
    default: {
      const double y4 = y2 * y2;
      const double y6 = y4 * y2;
      return {2027025.0 - 945945.0 * y2 + 51975.0 * y4 - 630.0 * y6 + y4 * y4,
              2027025.0 * y - 270270.0 * y * y2 + 6930.0 * y * y4 - 36.0 * y * y6};
    }
  }
}

// The cap keeps the high powers of the ratio finite; it also turns the infinite fc / f at 0 Hz
// into a usable number.
double limitRatio(double ratio) { return std::min(ratio, kMaxFrequencyRatio); }

std::complex<double> bessel(int slope, double f, double fc)
{
  const bool highPass = slope >= kSlopeHp6;
  // High-pass codes follow the low-pass codes in the same sequence of orders, so both map to one
  // table row. The slope must not be negative here; evaluateFilterElement checks that.
  const int orderIndex = highPass ? slope - kSlopeHp6 : slope;
  const BesselOrder& order = kBessel[orderIndex];
  const double y = order.k * limitRatio(highPass ? fc / f : f / fc);
  const std::complex<double> d = besselDenominator(orderIndex, y);
  const double norm = d.real() * d.real() + d.imag() * d.imag();
  const double im = order.n * d.imag() / norm;
  // Dividing by Dr + j Di leaves -Di in the imaginary part. A high pass replaces jx by 1 / (jx) =
  // -j / x, which conjugates the result, so the sign turns positive.
  return {order.n * d.real() / norm, highPass ? im : -im};
}

// Each high pass is the low pass of the same order n times (jx)^n, so the two share the
// denominator d, the squared magnitude of the polynomial. At x = 1 in the second order d = 2,
// giving about -0.707j for the low pass and +0.707j for the high pass.
std::complex<double> butterworth(int slope, double x)
{
  const double x2 = x * x;
  const double x4 = x2 * x2;
  const double oneMinusX2 = 1.0 - x2;
  switch (slope) {
    case kSlopeLp6:
    case kSlopeHp6: {
      const double d = 1.0 + x2;
      return slope == kSlopeLp6 ? std::complex<double>{1.0 / d, -x / d} : std::complex<double>{x2 / d, x / d};
    }
    case kSlopeLp12:
    case kSlopeHp12: {
      const double d = oneMinusX2 * oneMinusX2 + 2.0 * x2;
      return slope == kSlopeLp12 ? std::complex<double>{oneMinusX2 / d, -1.414 * x / d}
                                 : std::complex<double>{-x2 * oneMinusX2 / d, 1.414 * x * x2 / d};
    }
    case kSlopeLp18:
    case kSlopeHp18: {
      const double a = 1.0 - 2.0 * x2;
      const double b = 2.0 * x - x * x2;
      // Expands to 1 + x^6, so it cannot reach zero.
      const double d = a * a + b * b;
      return slope == kSlopeLp18 ? std::complex<double>{a / d, -x * (2.0 - x2) / d}
                                 : std::complex<double>{-x4 * (2.0 - x2) / d, -x * x2 * a / d};
    }
    case kSlopeLp24:
    case kSlopeHp24: {
      const double w4 = 1.0 - 3.4145 * x2 + x4;
      const double d = w4 * w4 + 6.8429 * x2 * oneMinusX2 * oneMinusX2;
      return slope == kSlopeLp24 ? std::complex<double>{w4 / d, -2.6134 * x * oneMinusX2 / d}
                                 : std::complex<double>{x4 * w4 / d, -2.6134 * x4 * x * oneMinusX2 / d};
    }
    // Takes the eighth order. Any code not matched above also ends here, and all but kSlopeLp48
    // are computed as a high pass.
    default: {
      const double x6 = x4 * x2;
      const double x8 = x4 * x4;
      const double w8 = 1.0 - 13.137 * x2 + 25.688 * x4 - 13.137 * x6 + x8;
      const double y8 = 5.126 - 21.846 * x2 + 21.846 * x4 - 5.126 * x6;
      const double d = w8 * w8 + x2 * y8 * y8;
      return slope == kSlopeLp48 ? std::complex<double>{w8 / d, -x * y8 / d}
                                 : std::complex<double>{x8 * w8 / d, -x8 * x * y8 / d};
    }
  }
}

// Linkwitz-Riley: the square of the Butterworth response of half the order; odd slopes have none.
std::complex<double> linkwitz(int slope, double x)
{
  // Indexed by slope code, so the entries must stay in the order of the slope constants; -1 marks
  // a slope with no half-order Butterworth.
  constexpr std::array<int, kFilterSlopeCount> kHalfOrderSlope = {
      -1, kSlopeLp6, -1, kSlopeLp12, kSlopeLp24, -1, kSlopeHp6, -1, kSlopeHp12, kSlopeHp24};
  const int half = kHalfOrderSlope[slope];
  if (half < 0) return {1.0, 0.0};
  const std::complex<double> b = butterworth(half, x);
  // The parts are rounded to single precision before squaring, while the square itself is formed
  // in double.
  const double br = static_cast<float>(b.real());
  const double bi = static_cast<float>(b.imag());
  // At x = 1 the first-order low pass is 0.5 - 0.5j, whose square is -0.5j: half amplitude at the
  // cut-off.
  return {br * br - bi * bi, 2.0 * br * bi};
}

std::complex<double> peakingEqualiser(double x, float q, float gainDb)
{
  // A near-zero Q gives a flat response and keeps the divisions below away from zero.
  if (q <= 0.001f) return {1.0, 0.0};
  const double a = std::pow(10.0, 0.025 * gainDb);
  // The side on which a enters depends on the sign of the gain, so a cut mirrors the equal boost.
  // With q = 2, +20 dB gives upper = 5 and lower = 0.5, a gain of 10 at x = 1; -20 dB swaps the
  // two and gives 0.1.
  const double qPrime = gainDb >= 0.0f ? q / a : q * a;
  const double d = 1.0 - x * x;
  const double upper = static_cast<float>(a / qPrime);
  const double lower = static_cast<float>(1.0 / (a * qPrime));
  const double denominator = d * d + lower * lower * x * x;
  return {(d * d + upper * lower * x * x) / denominator, (upper - lower) * x * d / denominator};
}

// H = A (h + j a' x) / (F + j a' x), F = A - x^2, h = 1 - A x^2: 0 dB below, g dB above the corner
// (high shelf); the low shelves use x = fc / f and the conjugate.
std::complex<double> shelf(int type, double f, double fc, float gainDb)
{
  const bool lowShelf = type == kFilterShelvingMinus6 || type == kFilterShelvingMinus12;
  const bool gentle = type == kFilterShelvingMinus6 || type == kFilterShelvingPlus6;
  const double x = limitRatio(lowShelf ? fc / f : f / fc);
  const double a = static_cast<float>(std::pow(10.0, 0.025 * gainDb));
  // In the gentle case w^2 = (sqrt(a) + 1 / sqrt(a))^2, so a' becomes a + 1. The factor 1 + jx
  // then cancels from numerator and denominator, leaving the first-order a (1 + j a x) / (a + jx).
  // Otherwise w = sqrt(2) and the shelf stays second order.
  const double w = std::sqrt((a + 1.0 / a) * (gentle ? 1.0 : 0.0) + 2.0);
  const double ap = static_cast<float>(std::sqrt(a) * w);
  const double x2 = x * x;
  const double bigF = a - x2;
  const double h = 1.0 - a * x2;
  const double d = bigF * bigF + ap * ap * x2;
  const double im = a * ap * x * (bigF - h) / d;
  return {a * (bigF * h + ap * ap * x2) / d, lowShelf ? -im : im};
}

bool isKeeleLinearTail(int type) { return type == kFilterKeeleLpN || type == kFilterKeeleTwe; }
// A range test, so the four Keele constants must stay contiguous between these two.
bool isKeele(int type) { return type >= kFilterKeeleLpW && type <= kFilterKeeleTwe; }

// Middle-range level of the Keele shapes, 1 < x <= R.
double keeleMiddleLevel(int type, double x, double r)
{
  // Starts at 1 where x = 1, since cos(pi/3) = 0.5, and falls to 0.25 at x = 3.
  if (isKeeleLinearTail(type)) return 0.5 / (1.0 - std::cos(kPi * x / 3.0));
  const double inner = std::cos(kPi * x / (3.0 * r));
  // Also 1 at x = 1, but zero at x = r, where inner is 0.5.
  return 0.5 * std::fabs((2.0 * inner - 1.0) / (std::cos(kPi * x / 3.0) - inner));
}

std::complex<double> keele(const FilterElementSettings& e, double x)
{
  const double r = e.qOrR;
  double m;
  if (x <= 1.0) {
    m = 1.0;
  } else if (x <= r) {
    m = keeleMiddleLevel(e.type, x, r);
  } else if (!isKeeleLinearTail(e.type)) {
    m = e.type == kFilterKeeleLpW ? 1e-9 : 1e-6;
  } else if (x <= 2.0 * r) {
    // A straight line from S at x = r to zero at 2r: with S = 0.25 and r = 3, x = 4.5 gives 0.125.
    m = 2.0 * e.rampStartLevel - e.rampStartLevel * x / r;
  } else {
    m = 1e-9;
  }
  // These shapes are one minus the low-pass level; the added 0.0001 keeps their stop band above
  // zero.
  const bool complement = e.type == kFilterKeeleHpN || e.type == kFilterKeeleTwe;
  return {complement ? 1.0 - m + 0.0001 : m, 0.0};
}

// Yields -1 for negative, fractional, NaN or too large words: 2.0 gives 2 but 2.5 gives -1. The
// range is tested before the cast, so the conversion stays defined.
int wholeIndex(float word, int count)
{
  return word >= 0.0f && word < static_cast<float>(count) && word == std::floor(word) ? static_cast<int>(word) : -1;
}

std::array<double, kMaxComponents> sRampLevels{};  // S per working-network slot
std::array<bool, kMaxComponents> sRampSeen{};      // a middle-range evaluation set S since the reset

}  // namespace

FilterElementSettings readFilterElement(const ComponentValues& values)
{
  FilterElementSettings e;
  e.type = wholeIndex(values.filterType, kFilterTypeCount);
  e.slope = wholeIndex(values.filterSlope, kFilterSlopeCount);
  e.cutoffHz = values.frequencyHz;
  e.qOrR = values.qOrR;
  e.gainDb = values.gainDb;
  // A cut-off of 0 Hz (or text that reads as no number) would make every ratio infinite.
  e.bypassed = values.bypass == 1.0f || !(e.cutoffHz > 0.0);
  // Only the Keele shapes clamp this field; the peaking equaliser needs its Q as entered.
  if (e.bypassed || !isKeele(e.type)) return e;
  const float low = isKeeleLinearTail(e.type) ? 1.0f : 2.0f;
  const float high = isKeeleLinearTail(e.type) ? 3.0f : 4.0f;
  if (e.qOrR < low) e.qOrR = low;
  if (e.qOrR > high) e.qOrR = high;
  // Starts the ramp at the level of x = R itself, so it joins the middle range without a step
  // unless a caller replaces it with a sampled level.
  if (isKeeleLinearTail(e.type)) e.rampStartLevel = keeleMiddleLevel(e.type, e.qOrR, e.qOrR);
  return e;
}

// Expects an ascending grid. The walk from the top finds the last point at or below R and starts
// the ramp from that point's level. With a cut-off of 1000 Hz, R = 2 and points 1000, 1500 and
// 2500, it uses x = 1.5 and sets 0.5. If that point lies at or below the cut-off, the level
// already set stays.
void setKeeleRampStart(FilterElementSettings& element, std::span<const float> gridHz)
{
  if (element.bypassed || !isKeeleLinearTail(element.type)) return;
  const double r = element.qOrR;
  for (std::size_t k = gridHz.size(); k-- > 0;) {
    const double x = gridHz[k] / element.cutoffHz;
    if (x > r) continue;
    if (x > 1.0) element.rampStartLevel = keeleMiddleLevel(element.type, x, r);
    return;
  }
}

std::complex<float> evaluateFilterElement(const FilterElementSettings& e, float freqHz)
{
  // Tested before the bypass, so a non-finite frequency gives zero even for a bypassed element.
  if (!std::isfinite(freqHz)) return {0.0f, 0.0f};
  if (e.bypassed) return {1.0f, 0.0f};
  const double f = freqHz;
  const double fc = e.cutoffHz;
  const double x = limitRatio(f / fc);
  std::complex<double> h{1.0, 0.0};
  switch (e.type) {
    case kFilterBessel:
      // An unreadable slope is -1 and leaves h at unity; bessel and shelf take f and fc because
      // they may need the inverse ratio.
      if (e.slope >= 0) h = bessel(e.slope, f, fc);
      break;
    case kFilterButterworth:
      if (e.slope >= 0) h = butterworth(e.slope, x);
      break;
    case kFilterLinkwitz:
      if (e.slope >= 0) h = linkwitz(e.slope, x);
      break;
    case kFilterQParametric:
      h = peakingEqualiser(x, e.qOrR, e.gainDb);
      break;
    case kFilterShelvingMinus6:
    case kFilterShelvingMinus12:
    case kFilterShelvingPlus6:
    case kFilterShelvingPlus12:
      h = shelf(e.type, f, fc, e.gainDb);
      break;
    case kFilterKeeleLpW:
    case kFilterKeeleHpN:
    case kFilterKeeleLpN:
    case kFilterKeeleTwe:
      h = keele(e, x);
      break;
    default:
      break;
  }
  const std::complex<float> result{static_cast<float>(h.real()), static_cast<float>(h.imag())};
  // Tested after narrowing, which also catches a double too large for a float.
  if (!std::isfinite(result.real()) || !std::isfinite(result.imag())) return {0.0f, 0.0f};
  return result;
}

// The per-slot counterpart of setKeeleRampStart: S comes from the latest middle-range call, so the
// tail depends on call order and an ascending sweep is needed to match the grid version.
std::complex<float> filterElementResponse(float freqHz, int slot)
{
  if (slot < 0 || slot >= kMaxComponents) return {1.0f, 0.0f};
  ComponentValues& values = gWorkComponentValues[slot];
  FilterElementSettings e = readFilterElement(values);
  if (e.bypassed || !isKeele(e.type)) return evaluateFilterElement(e, freqHz);
  // Writes the clamped R back, so later readers of the working values see the limited one.
  values.qOrR = e.qOrR;
  if (isKeeleLinearTail(e.type)) {
    if (sRampSeen[slot]) e.rampStartLevel = sRampLevels[slot];
    const double x = static_cast<double>(freqHz) / e.cutoffHz;
    if (x > 1.0 && x <= e.qOrR) {
      sRampLevels[slot] = keeleMiddleLevel(e.type, x, e.qOrR);
      sRampSeen[slot] = true;
    }
  }
  return evaluateFilterElement(e, freqHz);
}

// Until this runs, a slot keeps its S even if its element's settings change; afterwards the tail
// starts from the level at R again.
void resetFilterRampLevels()
{
  sRampLevels.fill(0.0);
  sRampSeen.fill(false);
}
