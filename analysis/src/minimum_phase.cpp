// Driver minimum phase: the level and its flattening outside the band, the limit on the
// correction's boost (counted from the band's loudest level), the tails, and the gain-phase integral over the linear grid.
//
// For output bin k the phase is
//   phi[k] = L[k] + 4 f[k] S[k] + H[k],
//   S[k]   = sum over intervals l of c (W[l+1] - W[l]) [(D[l+1] - dB[k]) / (W[l+1]^2 - w[k]^2)
//                                                     + (D[l] - dB[k]) / (W[l]^2 - w[k]^2)],
// the trapezoid rule of (2 w/pi) times the integral of (a(w) - a[k]) / (w^2 - w[k]^2); c is half the
// dB-to-neper factor. The two intervals touching bin k, where a quotient would divide by zero, use
// an end point shifted just above w[k]. Every end point, quotient, term and the running sum is
// single precision, summed in interval order; the cost is n^2 divisions for n = 16N output bins.
//
// Between consecutive normal intervals the quotient at their shared point is the same, so each
// interval needs one new division. The vectorised kernel runs one output bin per lane: lanes share
// the interval's end point and differ in w[k] and dB[k], and the few intervals where some lane has
// its shifted end points are summed per lane by the scalar formula, in their place in the order.
#include "analysis/minimum_phase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/gain_phase_sums.h"
#include "analysis/parallel_for.h"
#include "analysis_common.h"

// The single-precision rounding of every product and sum is part of the result: no fused
// multiply-adds here.
#if defined(__clang__)
#pragma clang fp contract(off)
#else
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

constexpr double kNeperPerDb = 0.11512779184895233785;        // ln 10 / 20
constexpr double kAngularFactor = 6.284;                      // the design's 2 pi
constexpr double kPiApprox = 3.142;
constexpr double kInversePiTimesTwoPiApprox = 0.3182686187141947901;  // 1 / 3.142
constexpr double kEndPointShift = 0.1508;                     // times the bin step in Hz
constexpr double kLevelShift = 0.02;
constexpr float kLowBandLimitHz = 1.02f;
constexpr float kHighBandLimitHz = 49000.0f;
constexpr int kHighTailSpan = 4096;                           // bins between the high tail's two points

// The last bin at or below fHz among 0..n-1 (n - 1 when none is above it, 0 when bin 0 is).
int lastBinAtOrBelow(std::span<const float> gridHz, int n, float fHz)
{
  for (int i = 0; i < n; ++i)
    if (gridHz[i] > fHz) return i == 0 ? 0 : i - 1;
  return n - 1;
}

// Records the stretches of bins lo..hi (the band) whose level lies below floorDb, before they are
// raised to it; a stretch reaching the band's first or last bin is named from the band edge.
void findRaisedStretches(const float* db, std::span<const float> gridHz, int lo, int hi, float f1Hz, float f2Hz,
                         float floorDb, HbtBoostLimit& limit)
{
  limit = HbtBoostLimit{};
  limit.loudestDb = floorDb + kMaxHbtBoostDb;
  for (int i = lo; i <= hi; ++i) {
    if (!(db[i] < floorDb)) continue;
    int end = i;
    float raisedDb = 0.0f;
    for (; end <= hi && db[end] < floorDb; ++end) raisedDb = std::max(raisedDb, floorDb - db[end]);
    const HbtBoostLimit::Stretch stretch{i == lo ? f1Hz : gridHz[i], end - 1 == hi ? f2Hz : gridHz[end - 1], raisedDb};
    if (limit.stretchCount < HbtBoostLimit::kMaxStretches) {
      limit.stretches[limit.stretchCount++] = stretch;
    } else {
      HbtBoostLimit::Stretch& last = limit.stretches[HbtBoostLimit::kMaxStretches - 1];
      last.toHz = stretch.toHz;
      last.raisedDb = std::max(last.raisedDb, stretch.raisedDb);
    }
    i = end;
  }
}

// Level in dB, flattened outside F1..F2, limited to kMaxHbtBoostDb below the band's loudest
// level. False when empty.
bool prepareLevel(std::span<const float> re, std::span<const float> im, std::span<const float> gridHz, int n,
                  float f1Hz, float f2Hz, float* db, HbtBoostLimit* limit)
{
  for (int i = 0; i < n; ++i)
    db[i] = static_cast<float>(10.0 * std::log10(static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i] + 1e-16));
  const auto limitBand = [](float f) { return std::min(std::max(f, kLowBandLimitHz), kHighBandLimitHz); };
  const int i1 = lastBinAtOrBelow(gridHz, n, limitBand(f1Hz));
  const int i2 = lastBinAtOrBelow(gridHz, n, limitBand(f2Hz));
  for (int j = i1; j >= 0; --j) db[j] = db[j + 1];
  for (int j = i2; j < n; ++j) db[j + 1] = db[j];
  // Outside the band every level is a band edge's, so the loudest of all is the band's loudest.
  const float loudestDb = *std::max_element(db, db + n);
  if (loudestDb <= kEmptyDriverLevelDb) return false;
  const float floorDb = loudestDb - kMaxHbtBoostDb;
  if (limit != nullptr) findRaisedStretches(db, gridHz, i1 + 1, i2, limitBand(f1Hz), limitBand(f2Hz), floorDb, *limit);
  for (int i = 0; i <= n; ++i) db[i] = std::max(db[i], floorDb);
  return true;
}

}  // namespace

bool driverMinimumPhase(std::span<const float> re, std::span<const float> im, std::span<const float> gridHz,
                        float f1Hz, float f2Hz, std::span<float> levelDb, std::span<std::complex<float>> response,
                        MinimumPhaseKernel kernel, HbtBoostLimit* limit)
{
  const int n = static_cast<int>(response.size());
  float* db = levelDb.data();
  if (limit != nullptr) *limit = HbtBoostLimit{};
  if (!prepareLevel(re, im, gridHz, n, f1Hz, f2Hz, db, limit)) {
    std::fill(response.begin(), response.end(), std::complex<float>(1.0f, 0.0f));
    return false;
  }

  std::vector<float> tables(8 * static_cast<std::size_t>(n));
  float* w = tables.data();
  float* w2 = w + n;
  float* cdw = w2 + n;
  float* a = cdw + n;
  float* leftW = a + n;
  float* leftD = leftW + n;
  float* rightW = leftD + n;
  float* rightD = rightW + n;
  for (int l = 0; l < n; ++l) {
    const double f = gridHz[l];
    w[l] = static_cast<float>(kAngularFactor * f);
    w2[l] = w[l] * w[l];
    a[l] = static_cast<float>(kNeperPerDb * db[l]);
  }
  for (int l = 0; l + 1 < n; ++l) {
    cdw[l] = kGainPhaseTrapezoidWeight * (w[l + 1] - w[l]);
    const double step = static_cast<double>(gridHz[l + 1]) - gridHz[l];
    leftW[l] = static_cast<float>(kAngularFactor * gridHz[l] + kEndPointShift * step);
    leftD[l] = static_cast<float>(db[l] + kLevelShift * (static_cast<double>(db[l + 1]) - db[l]));
    rightW[l + 1] = static_cast<float>(kAngularFactor * gridHz[l + 1] + kEndPointShift * step);
    rightD[l + 1] = static_cast<float>(db[l + 1] + kLevelShift * (static_cast<double>(db[l + 1]) - db[l]));
  }
  const GainPhaseIntegral integral{n, db, w, w2, cdw, leftW, leftD, rightW, rightD};

  // Tails: the straight lines through (ln w, a) at bins 0 and 10, and n - 4096 and n - 1, at w = 1.
  const auto lineAtUnity = [&](int i, int j) {
    const double li = std::log(static_cast<double>(w[i]));
    const double lj = std::log(static_cast<double>(w[j]));
    return static_cast<float>((a[i] * lj - a[j] * li) / (lj - li));
  };
  const float lowTail = lineAtUnity(0, 10);
  const float highTail = lineAtUnity(n - kHighTailSpan, n - 1);
  const float g = static_cast<float>(2.0 * w[0] * kInversePiTimesTwoPiApprox);
  const float h = static_cast<float>(2.0 / (kPiApprox * w[n - 1]));
  const float angular = static_cast<float>(kAngularFactor);

  constexpr int kBinsPerChunk = 256;
  auto body = [&](int begin, int end) {
    float sums[kBinsPerChunk];
    gainPhaseSums(integral, begin, end, sums, kernel == MinimumPhaseKernel::kVectorised);
    for (int k = begin; k < end; ++k) {
      const float f = gridHz[k];
      const float low = -(g / w[k]) * (lowTail - a[k]);
      const float high = h * angular * f * (highTail - a[k]);
      const float phase = low + 4.0f * f * sums[k - begin] + high;
      const float magnitude = static_cast<float>(std::pow(10.0, 0.05 * db[k]));
      response[k] = {static_cast<float>(magnitude * std::cos(static_cast<double>(phase))),
                     static_cast<float>(magnitude * std::sin(static_cast<double>(phase)))};
    }
  };
  parallelFor(n, kBinsPerChunk, body);
  return true;
}

int computeDriverMinimumPhase(int slot, HbtBoostLimit* limit)
{
  if (limit != nullptr) *limit = HbtBoostLimit{};
  if (slot < 0 || slot >= kMaxComponents || gBlockSize <= 0) return 0;
  const int n = 16 * gBlockSize;
  const OutputDriverResponse& driver = gWorkDriverResponses[slot];
  const ComponentValues& values = gWorkComponentValues[slot];
  const bool found = driverMinimumPhase(std::span(driver.re), std::span(driver.im),
                                        std::span<const float>(gLinearFreqGrid, kLinearFreqBins), values.f1Hz,
                                        values.f2Hz, std::span(gHbtWork, n + 1),
                                        std::span(reinterpret_cast<std::complex<float>*>(gMinimumPhaseScratch), n),
                                        MinimumPhaseKernel::kVectorised, limit);
  if (!found) showAnalysisWarning("Driver Response Is Empty\n\nNo HBT Correction Is Applied");
  return 0;
}
