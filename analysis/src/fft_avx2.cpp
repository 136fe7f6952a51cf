// The AVX2/FMA butterfly kernel of complexFft: four complex points per vector.
//
// The bit-reversed permutation is fused with the first radix-4 stage. With P = 16 C points, the
// points a P/4 + 4c + b (rows a, lanes b of tile c) land, reversed, in rows rev2(b) and lanes
// rev2(a) of tile rev(c); so loading a tile's four rows gives, in each lane, the four inputs of one
// first-stage group, the butterflies run lane-wise with per-lane twiddles, and a 4x4 transpose
// stores the groups to the partner tile. The later stages have runs of at least four points with
// one twiddle per group, so they are plain vertical loops.
#include "fft_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

bool fft_detail::avx2Available()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")

namespace {

using fft_detail::GroupTwiddles;
using V = __m256;

inline V load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, V v) { _mm256_storeu_ps(p, v); }
inline V swapParts(V x) { return _mm256_permute_ps(x, 0xB1); }   // (re, im) -> (im, re)

// x t (positive direction) or x conj(t) (negative), tr and ti holding t's parts in both floats.
template <bool Forward>
inline V mulTwiddle(V x, V tr, V ti)
{
  const V xs = _mm256_mul_ps(swapParts(x), ti);
  return Forward ? _mm256_fmsubadd_ps(x, tr, xs) : _mm256_fmaddsub_ps(x, tr, xs);
}

// x t with a different twiddle in every lane.
template <bool Forward>
inline V mulLaneTwiddle(V x, V t)
{
  return mulTwiddle<Forward>(x, _mm256_moveldup_ps(t), _mm256_movehdup_ps(t));
}

// Four-point DFT of the decimations x0..x3 (natural order in, natural order out); the quarter
// turn of the odd part is a swap folded into an alternating add/subtract.
template <bool Forward>
inline void dft4(V x0, V x1, V x2, V x3, V& y0, V& y1, V& y2, V& y3)
{
  const V one = _mm256_set1_ps(1.0f);
  const V a0 = _mm256_add_ps(x0, x2), a1 = _mm256_sub_ps(x0, x2);
  const V b0 = _mm256_add_ps(x1, x3), s = swapParts(_mm256_sub_ps(x1, x3));
  y0 = _mm256_add_ps(a0, b0);
  y2 = _mm256_sub_ps(a0, b0);
  const V plusI = _mm256_addsub_ps(a1, s);            // a1 + i b1
  const V minusI = _mm256_fmsubadd_ps(a1, one, s);    // a1 - i b1 (times 1: exact)
  y1 = Forward ? minusI : plusI;
  y3 = Forward ? plusI : minusI;
}

// Per-lane twiddles t and t^2 (positive direction) of the four groups made from tile c: lane b
// is the group with twiddle e^(2 pi i (4c + b) / P). Below P/8 those are table pairs 2g, 2g+1 with
// g = rev(4c + b), adjacent in the table; above it, an eighth turn (t) and a quarter turn (t^2)
// past the pairs of c - C/2.
inline void tileTwiddles(const float* table, int points, int c, int reversedC, V& t1, V& t2)
{
  const int half = points / 32;
  const float* base = table + 4 * (reversedC >> 1);
  const __m128 l0 = _mm_loadu_ps(base);
  const __m128 l1 = _mm_loadu_ps(base + points / 4);
  const __m128 l2 = _mm_loadu_ps(base + points / 8);
  const __m128 l3 = _mm_loadu_ps(base + 3 * points / 8);
  const __m256d a = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(l0), l2, 1));
  const __m256d b = _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(l1), l3, 1));
  t1 = _mm256_castpd_ps(_mm256_unpacklo_pd(a, b));
  t2 = _mm256_castpd_ps(_mm256_unpackhi_pd(a, b));
  if ((c & (half - 1)) == 0)    // pair 1 holds the eighth turn, not 1 = the square of pair 0
    t2 = _mm256_blend_ps(t2, _mm256_setr_ps(1, 0, 0, 0, 0, 0, 0, 0), 0x03);
  if (c >= half) {
    const V h = _mm256_set1_ps(fft_detail::kSqrtHalf);
    t1 = mulTwiddle<false>(t1, h, h);
    t2 = _mm256_xor_ps(swapParts(t2), _mm256_setr_ps(-0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f, 0));
  }
}

// First stage of one tile: rows in, the partner tile's rows out.
template <bool Forward>
inline void tileStage(const float* table, int points, int c, int reversedC, const V in[4], V out[4])
{
  V t1, t2;
  tileTwiddles(table, points, c, reversedC, t1, t2);
  const V t3 = mulLaneTwiddle<false>(t1, t2);
  V y0, y1, y2, y3;
  dft4<Forward>(in[0], in[1], in[2], in[3], y0, y1, y2, y3);
  y1 = mulLaneTwiddle<Forward>(y1, t1);
  y2 = mulLaneTwiddle<Forward>(y2, t2);
  y3 = mulLaneTwiddle<Forward>(y3, t3);
  const __m256d u0 = _mm256_unpacklo_pd(_mm256_castps_pd(y0), _mm256_castps_pd(y1));
  const __m256d u1 = _mm256_unpackhi_pd(_mm256_castps_pd(y0), _mm256_castps_pd(y1));
  const __m256d u2 = _mm256_unpacklo_pd(_mm256_castps_pd(y2), _mm256_castps_pd(y3));
  const __m256d u3 = _mm256_unpackhi_pd(_mm256_castps_pd(y2), _mm256_castps_pd(y3));
  // Lane b's group goes to row rev2(b): rows 0, 1, 2, 3 take lanes 0, 2, 1, 3.
  out[0] = _mm256_castpd_ps(_mm256_permute2f128_pd(u0, u2, 0x20));
  out[2] = _mm256_castpd_ps(_mm256_permute2f128_pd(u1, u3, 0x20));
  out[1] = _mm256_castpd_ps(_mm256_permute2f128_pd(u0, u2, 0x31));
  out[3] = _mm256_castpd_ps(_mm256_permute2f128_pd(u1, u3, 0x31));
}

template <bool Forward>
void permuteAndFirstStage(float* data, int points, const float* table)
{
  const int tiles = points / 16;
  const int bits = fft_detail::log2Points(tiles);
  const int rowFloats = points / 2;
  for (int c = 0; c < tiles; ++c) {
    const int rc = static_cast<int>(fft_detail::reverseBits(c, bits));
    if (rc < c) continue;
    float* tileC = data + 8 * c;
    float* tileR = data + 8 * rc;
    V inC[4], inR[4], out[4];
    for (int a = 0; a < 4; ++a) inC[a] = load(tileC + a * rowFloats);
    if (rc != c)
      for (int a = 0; a < 4; ++a) inR[a] = load(tileR + a * rowFloats);
    tileStage<Forward>(table, points, c, rc, inC, out);
    for (int a = 0; a < 4; ++a) store(tileR + a * rowFloats, out[a]);
    if (rc != c) {
      tileStage<Forward>(table, points, rc, c, inR, out);
      for (int a = 0; a < 4; ++a) store(tileC + a * rowFloats, out[a]);
    }
  }
}

// A radix-4 stage of span >= 4 points; the last one (a single group) applies the inverse's 1/P.
template <bool Forward>
void radix4Stage(float* data, int points, int span, const float* table)
{
  const int groups = points / (4 * span);
  const int step = 2 * span;
  const bool scaled = !Forward && groups == 1;
  const V scale = _mm256_set1_ps(1.0f / static_cast<float>(points));
  for (int j = 0; j < step; j += 8) {
    float* p = data + j;
    V y0, y1, y2, y3;
    dft4<Forward>(load(p), load(p + 2 * step), load(p + step), load(p + 3 * step), y0, y1, y2, y3);
    if (scaled) {
      y0 = _mm256_mul_ps(y0, scale);
      y1 = _mm256_mul_ps(y1, scale);
      y2 = _mm256_mul_ps(y2, scale);
      y3 = _mm256_mul_ps(y3, scale);
    }
    store(p, y0);
    store(p + step, y1);
    store(p + 2 * step, y2);
    store(p + 3 * step, y3);
  }
  for (int group = 1; group < groups; ++group) {
    const GroupTwiddles t = fft_detail::radix4Twiddles(table, group);
    const V r1 = _mm256_set1_ps(t.r1), i1 = _mm256_set1_ps(t.i1);
    const V r2 = _mm256_set1_ps(t.r2), i2 = _mm256_set1_ps(t.i2);
    const V r3 = _mm256_set1_ps(t.r3), i3 = _mm256_set1_ps(t.i3);
    float* g = data + 4 * step * group;
    for (int j = 0; j < step; j += 8) {
      float* p = g + j;
      V y0, y1, y2, y3;
      dft4<Forward>(load(p), load(p + 2 * step), load(p + step), load(p + 3 * step), y0, y1, y2, y3);
      store(p, y0);
      store(p + step, mulTwiddle<Forward>(y1, r1, i1));
      store(p + 2 * step, mulTwiddle<Forward>(y2, r2, i2));
      store(p + 3 * step, mulTwiddle<Forward>(y3, r3, i3));
    }
  }
}

template <bool Forward>
void radix2Final(float* data, int points)
{
  const V scale = _mm256_set1_ps(Forward ? 1.0f : 1.0f / static_cast<float>(points));
  float* p1 = data + points;
  for (int j = 0; j < points; j += 8) {
    const V a = load(data + j), b = load(p1 + j);
    V s = _mm256_add_ps(a, b), d = _mm256_sub_ps(a, b);
    if (!Forward) {
      s = _mm256_mul_ps(s, scale);
      d = _mm256_mul_ps(d, scale);
    }
    store(data + j, s);
    store(p1 + j, d);
  }
}

template <bool Forward>
void transform(float* data, int points, const float* table)
{
  permuteAndFirstStage<Forward>(data, points, table);
  int span = 4;
  for (; 4 * span <= points; span *= 4) radix4Stage<Forward>(data, points, span, table);
  if (2 * span == points) radix2Final<Forward>(data, points);
}

}  // namespace

void fft_detail::fftAvx2(float* data, int points, bool forward, const float* table)
{
  if (forward) transform<true>(data, points, table);
  else transform<false>(data, points, table);
}

#pragma GCC pop_options

#else

bool fft_detail::avx2Available() { return false; }
void fft_detail::fftAvx2(float*, int, bool, const float*) {}

#endif
