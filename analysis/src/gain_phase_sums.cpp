// The gain-phase trapezoid sum, scalar and vectorised.
//
// Between consecutive normal intervals the quotient at their shared point is the same, so each
// interval needs one new division. The vectorised kernel runs one output point per lane: lanes
// share the interval's end point and differ in w[k] and D[k], and the few intervals where some
// lane has its moved end points are summed per lane by the scalar formula, in their place in the
// order.
#include "analysis/gain_phase_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The single-precision rounding of every product and sum is part of the result, and the
// vectorised kernel must round exactly as the scalar one: no fused multiply-adds here, even in the
// functions compiled for targets that have them.
#pragma GCC optimize("fp-contract=off")

namespace {

using Integral = GainPhaseIntegral;

// Term of interval l for output bin k, the design's formula with its two special intervals.
inline float intervalTerm(const Integral& g, int k, int l, float dbk, float wk2)
{
  float wl = g.w[l];
  float wr = g.w[l + 1];
  float dl = g.db[l];
  float dr = g.db[l + 1];
  if (l == k) {
    wl = g.leftW[k];
    dl = g.leftD[k];
  }
  if (l == k - 1) {
    wr = g.rightW[k];
    dr = g.rightD[k];
  }
  return kGainPhaseTrapezoidWeight * (wr - wl) * ((dr - dbk) / (wr * wr - wk2) + (dl - dbk) / (wl * wl - wk2));
}

float referenceSum(const Integral& g, int k)
{
  const float dbk = g.db[k];
  const float wk2 = g.w2[k];
  float sum = 0.0f;
  for (int l = 0; l + 1 < g.n; ++l) sum += intervalTerm(g, k, l, dbk, wk2);
  return sum;
}

// The vector helpers are always inlined into the target-specific functions below, so their
// vector arguments never cross a call: the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
[[gnu::always_inline]] inline V broadcast(float x)
{
  return V{} + x;
}

template <class V>
[[gnu::always_inline]] inline V load(const float* p)
{
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sums normal intervals first..last (inclusive) for the lanes' bins into sum.
template <class V>
[[gnu::always_inline]] inline V sumNormalIntervals(const Integral& g, V dbk, V wk2, int first, int last, V sum)
{
  if (first > last) return sum;
  V previous = (broadcast<V>(g.db[first]) - dbk) / (broadcast<V>(g.w2[first]) - wk2);
  for (int l = first; l <= last; ++l) {
    const V next = (broadcast<V>(g.db[l + 1]) - dbk) / (broadcast<V>(g.w2[l + 1]) - wk2);
    sum += broadcast<V>(g.cdw[l]) * (next + previous);
    previous = next;
  }
  return sum;
}

// The same, leaving out the flat runs at `level` when every lane's point lies at that level:
// there each term is (0 / d + 0 / d') times a finite weight, a zero that leaves the sum as it is
// (a running sum that starts at +0 never becomes -0).
template <class V>
[[gnu::always_inline]] inline V sumNormalIntervalsOutsideRuns(const Integral& g, V dbk, V wk2, int first, int last,
                                                              V sum, bool uniform, float level)
{
  if (!uniform) return sumNormalIntervals<V>(g, dbk, wk2, first, last, sum);
  int l = first;
  for (int r = 0; r < g.flatRunCount && l <= last; ++r) {
    const int runFirst = g.flatRuns[2 * r];
    const int runLast = g.flatRuns[2 * r + 1];
    if (runLast < l || g.db[runFirst] != level) continue;
    if (runFirst > last) break;
    sum = sumNormalIntervals<V>(g, dbk, wk2, l, runFirst - 1, sum);
    l = runLast + 1;
  }
  return sumNormalIntervals<V>(g, dbk, wk2, l, last, sum);
}

// S for bins k0..k0 + lanes - 1.
template <class V>
[[gnu::always_inline]] inline void vectorSums(const Integral& g, int k0, float* sums)
{
  constexpr int kLanes = sizeof(V) / sizeof(float);
  const V dbk = load<V>(g.db + k0);
  const V wk2 = load<V>(g.w2 + k0);
  const int lastInterval = g.n - 2;
  const int specialFirst = std::max(k0 - 1, 0);
  const int specialLast = std::min(k0 + kLanes - 1, lastInterval);
  const float level = g.db[k0];
  bool uniform = g.flatRunCount > 0;
  for (int i = 1; i < kLanes && uniform; ++i) uniform = g.db[k0 + i] == level;
  V sum = sumNormalIntervalsOutsideRuns<V>(g, dbk, wk2, 0, specialFirst - 1, V{}, uniform, level);
  float lanes[kLanes];
  std::memcpy(lanes, &sum, sizeof sum);
  for (int i = 0; i < kLanes; ++i) {
    const int k = k0 + i;
    for (int l = specialFirst; l <= specialLast; ++l) lanes[i] += intervalTerm(g, k, l, g.db[k], g.w2[k]);
  }
  std::memcpy(&sum, lanes, sizeof sum);
  sum = sumNormalIntervalsOutsideRuns<V>(g, dbk, wk2, specialLast + 1, lastInterval, sum, uniform, level);
  std::memcpy(sums, &sum, sizeof sum);
}

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));

// Each fills sums[0..k1 - k0) with S of bins k0..k1 - 1, in groups of its width; k1 - k0 is a
// multiple of 16.
void vectorSumsBaseline(const Integral& g, int k0, int k1, float* sums)
{
  for (int k = k0; k < k1; k += 4) vectorSums<V4>(g, k, sums + (k - k0));
}
__attribute__((target("avx2"))) void vectorSumsAvx2(const Integral& g, int k0, int k1, float* sums)
{
  for (int k = k0; k < k1; k += 8) vectorSums<V8>(g, k, sums + (k - k0));
}
__attribute__((target("avx512f"))) void vectorSumsAvx512(const Integral& g, int k0, int k1, float* sums)
{
  for (int k = k0; k < k1; k += 16) vectorSums<V16>(g, k, sums + (k - k0));
}

using SumRange = void (*)(const Integral&, int, int, float*);

SumRange fastestSumRange()
{
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return vectorSumsAvx512;
  if (__builtin_cpu_supports("avx2")) return vectorSumsAvx2;
  return vectorSumsBaseline;
}

}  // namespace

void gainPhaseSums(const GainPhaseIntegral& g, int begin, int end, float* sums, bool vectorised)
{
  static const SumRange fastest = fastestSumRange();
  const int vectorEnd = vectorised ? begin + (end - begin) / 16 * 16 : begin;
  if (vectorEnd > begin) fastest(g, begin, vectorEnd, sums);
  for (int k = vectorEnd; k < end; ++k) sums[k - begin] = referenceSum(g, k);
}

int findFlatRuns(const GainPhaseIntegral& g, int* runs, int capacity)
{
  for (int k = 0; k < g.n; ++k) {
    if (!std::isfinite(g.w2[k]) || !std::isfinite(g.db[k]) || (k > 0 && !(g.w2[k - 1] < g.w2[k]))) return 0;
    if (k + 1 < g.n && !std::isfinite(g.cdw[k])) return 0;
  }
  int count = 0;
  for (int l = 0; l + 1 < g.n && count < capacity;) {
    int last = l;
    while (last + 1 < g.n && g.db[last] == g.db[last + 1]) ++last;
    // Intervals l..last - 1 join equal levels.
    if (last - l >= kGainPhaseMinFlatRun) {
      runs[2 * count] = l;
      runs[2 * count + 1] = last - 1;
      ++count;
    }
    l = last + 1;
  }
  return count;
}
