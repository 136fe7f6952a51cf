// complexFft, its cosine/sine table and the portable butterfly kernel.
#include "analysis/fft.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/shared.h"
#include "fft_kernels.h"

using namespace fft_detail;

namespace {

std::mutex gTableGrowth;    // serialises table builds; transforms never take it

bool isPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

bool validFloatCount(int n)
{
  return isPowerOfTwo(n) && n >= kComplexFftMinFloats && n <= kComplexFftMaxFloats;
}

// Stores v unless the float already holds exactly v. A growing table writes only the entries
// beyond the old size this way, so transforms reading the old prefix meanwhile see no write.
void storeIfChanged(float* slot, float v)
{
  if (std::memcmp(slot, &v, sizeof v) != 0) std::memcpy(slot, &v, sizeof v);
}

// Pair r of the cosine/sine table of nw floats before its bit-reversed permutation: pairs below
// nw/4 hold (cos, sin) of r times the angle step 2d, pair nw/4 holds cos(pi/4) twice, and the
// upper half holds every second pair of the lower octants, the double angles of the radix-8
// stages the layout was made for. d = (pi/4)/(nw/2) is rounded to single precision; because nw is
// a power of two, the same angle has the same d times index in every table size, so a larger
// table repeats a smaller one's values exactly.
void unpermutedPair(int r, int nw, double d, float& c, float& s)
{
  const int quarter = nw / 4;
  const auto angle = [&](int floatIndex, bool mirrored) {
    const double a = floatIndex * d;
    c = static_cast<float>(mirrored ? std::sin(a) : std::cos(a));
    s = static_cast<float>(mirrored ? std::cos(a) : std::sin(a));
  };
  const auto original = [&](int p) {
    if (p == 0) {
      c = 1.0f;
      s = 0.0f;
    } else if (p < quarter) {
      angle(2 * p, false);
    } else if (p == quarter) {
      c = s = static_cast<float>(std::cos((nw / 2) * d));
    } else {
      angle(nw - 2 * p, true);
    }
  };
  if (r <= quarter) original(r);
  else original(2 * (r - quarter));
}

// Fills the first nw floats (nw >= 4) in their final bit-reversed order.
void fillTwiddleTable(int nw, float* table)
{
  const double d = static_cast<float>(std::atan(1.0) / (nw / 2));
  const int pairs = nw / 2;
  const int bits = log2Points(pairs);
  for (int p = 0; p < pairs; ++p) {
    const int r = static_cast<int>(reverseBits(p, bits));
    float c, s;
    unpermutedPair(r, nw, d, c, s);
    storeIfChanged(&table[2 * p], c);
    storeIfChanged(&table[2 * p + 1], s);
  }
}

// ---- The portable kernel ---------------------------------------------------------------------

void bitReversePermute(float* data, int points)
{
  forEachReversedPair(log2Points(points), [data](int i, int r) {
    float* a = data + 2 * i;
    float* b = data + 2 * r;
    const float re = a[0], im = a[1];
    a[0] = b[0];
    a[1] = b[1];
    b[0] = re;
    b[1] = im;
  }, [](int) {});
}

// One radix-4 stage of span `span` points. The four sub-blocks of a group lie in memory in the
// order of decimations 0, 2, 1, 3; the outputs go out in natural order, output p times t^p.
template <bool Forward>
void radix4Stage(float* data, int points, int span, const float* table)
{
  const int groups = points / (4 * span);
  for (int group = 0; group < groups; ++group) {
    GroupTwiddles t{1, 0, 1, 0, 1, 0};
    if (group != 0) t = radix4Twiddles(table, group);
    if (Forward) {
      t.i1 = -t.i1;
      t.i2 = -t.i2;
      t.i3 = -t.i3;
    }
    // The four sub-blocks are disjoint; saying so lets the compiler vectorise the loop.
    float* __restrict p0 = data + 8 * span * group;
    float* __restrict p1 = p0 + 2 * span;
    float* __restrict p2 = p0 + 4 * span;
    float* __restrict p3 = p0 + 6 * span;
    for (int j = 0; j < 2 * span; j += 2) {
      const float a0r = p0[j] + p1[j], a0i = p0[j + 1] + p1[j + 1];
      const float a1r = p0[j] - p1[j], a1i = p0[j + 1] - p1[j + 1];
      const float b0r = p2[j] + p3[j], b0i = p2[j + 1] + p3[j + 1];
      const float b1r = p2[j] - p3[j], b1i = p2[j + 1] - p3[j + 1];
      // i b1 for the positive direction, -i b1 for the negative one.
      const float rr = Forward ? b1i : -b1i, ri = Forward ? -b1r : b1r;
      const float y1r = a1r + rr, y1i = a1i + ri;
      const float y2r = a0r - b0r, y2i = a0i - b0i;
      const float y3r = a1r - rr, y3i = a1i - ri;
      p0[j] = a0r + b0r;
      p0[j + 1] = a0i + b0i;
      p1[j] = y1r * t.r1 - y1i * t.i1;
      p1[j + 1] = y1r * t.i1 + y1i * t.r1;
      p2[j] = y2r * t.r2 - y2i * t.i2;
      p2[j + 1] = y2r * t.i2 + y2i * t.r2;
      p3[j] = y3r * t.r3 - y3i * t.i3;
      p3[j + 1] = y3r * t.i3 + y3i * t.r3;
    }
  }
}

void radix2Final(float* data, int points)
{
  float* p0 = data;
  float* p1 = data + points;
  for (int j = 0; j < points; ++j) {
    const float a = p0[j], b = p1[j];
    p0[j] = a + b;
    p1[j] = a - b;
  }
}

template <bool Forward>
void scalarTransform(float* data, int points, const float* table)
{
  bitReversePermute(data, points);
  int span = 1;
  for (; 4 * span <= points; span *= 4) radix4Stage<Forward>(data, points, span, table);
  if (2 * span == points) radix2Final(data, points);
  if (!Forward) {
    const float scale = 1.0f / static_cast<float>(points);
    for (int i = 0; i < 2 * points; ++i) data[i] *= scale;
  }
}

bool useAvx2()
{
  static const bool available = avx2Available();
  return available;
}

}  // namespace

void fft_detail::fftScalar(float* data, int points, bool forward, const float* table)
{
  if (forward) scalarTransform<true>(data, points, table);
  else scalarTransform<false>(data, points, table);
}

void makeTwiddleTable(int nw, int* bitReverseTable, float* twiddleTable)
{
  if (bitReverseTable == nullptr || twiddleTable == nullptr || !isPowerOfTwo(nw)
      || nw > kComplexFftMaxFloats / 4)
    return;
  std::atomic_ref<int> built(bitReverseTable[0]);
  if (nw <= built.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(gTableGrowth);
  if (nw <= built.load(std::memory_order_relaxed)) return;
  if (nw >= 4) fillTwiddleTable(nw, twiddleTable);
  std::atomic_ref<int>(bitReverseTable[1]).store(1, std::memory_order_relaxed);
  built.store(nw, std::memory_order_release);
}

void complexFft(int n, int sign, float* data, int* bitReverseTable, float* twiddleTable)
{
  if (!validFloatCount(n) || data == nullptr || bitReverseTable == nullptr
      || twiddleTable == nullptr)
    return;
  const int points = n / 2;
  const int nw = n / 4;
  if (nw > std::atomic_ref<int>(bitReverseTable[0]).load(std::memory_order_acquire))
    makeTwiddleTable(nw, bitReverseTable, twiddleTable);
  const bool forward = sign < 0;
  if (points < kVectorMinPoints) fftScalar(data, points, forward, twiddleTable);
  else if (useAvx2()) fftAvx2(data, points, forward, twiddleTable);
  else if (kSse2Available) fftSse2(data, points, forward, twiddleTable);
  else fftScalar(data, points, forward, twiddleTable);
}

bool prepareComplexFft(int maxFloats)
{
  if (!validFloatCount(maxFloats) || gFftBitReverseTable == nullptr || gFftTwiddleTable == nullptr)
    return false;
  makeTwiddleTable(maxFloats / 4, gFftBitReverseTable, gFftTwiddleTable);
  return true;
}
