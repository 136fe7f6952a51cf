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

// Table pairs 2g and 2g+1 hold t and t^2 of radix-4 group 2g; group 2g+1 has the same times an
// eighth turn (t) and a quarter turn (t^2). Group 0's square is not in the table (pair 1 holds
// the eighth turn), so g = 0 reads this instead.
alignas(16) constexpr float kGroupZeroPairs[4] = {1.0f, 0.0f, 1.0f, 0.0f};

inline const float* groupPairs(const float* table, int g) { return g == 0 ? kGroupZeroPairs : table + 4 * g; }

// The first stage's per-lane twiddles: lane b of tile c belongs to the radix-4 group with
// t = e^(2 pi i (4c + b) / P) = t0 e^(2 pi i b / P), t0 that of lane 0 (group rev(c)). The powers
// t^p = t0^p e^(2 pi i p b / P) are formed from t0 and t0^2 broadcast straight from the table and
// per-call lane constants that also carry the odd groups' extra turns, all with each part
// duplicated over its complex, the form the multiply takes them in: no shuffles.
struct LaneTwiddles {
  V re[3], im[3];           // t^1..t^3, real and imaginary parts duplicated per complex
};

struct LaneConstants {
  V re[2][2], im[2][2];     // [group parity][p - 1]: e^(2 pi i p b / P), times e^(i pi p / 4) if odd
};

// Lane b needs e^(2 pi i b / P) and its square: the pair (t, t^2) of radix-8 group rev3(b) P/64,
// four adjacent floats at rev3(b) P/16 (lane 0 needs 1 and 1).
inline LaneConstants laneConstants(const float* table, int points)
{
  const int sixteenth = points / 16;
  const __m128 l0 = _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
  const __m128 l1 = _mm_loadu_ps(table + 4 * sixteenth);
  const __m128 l2 = _mm_loadu_ps(table + 2 * sixteenth);
  const __m128 l3 = _mm_loadu_ps(table + 6 * sixteenth);
  const V lanes02 = _mm256_insertf128_ps(_mm256_castps128_ps256(l0), l2, 1);
  const V lanes13 = _mm256_insertf128_ps(_mm256_castps128_ps256(l1), l3, 1);
  LaneConstants k;
  k.re[0][0] = _mm256_shuffle_ps(lanes02, lanes13, 0x00);
  k.im[0][0] = _mm256_shuffle_ps(lanes02, lanes13, 0x55);
  k.re[0][1] = _mm256_shuffle_ps(lanes02, lanes13, 0xAA);
  k.im[0][1] = _mm256_shuffle_ps(lanes02, lanes13, 0xFF);
  const V h = _mm256_set1_ps(fft_detail::kSqrtHalf);
  k.re[1][0] = _mm256_mul_ps(h, _mm256_sub_ps(k.re[0][0], k.im[0][0]));
  k.im[1][0] = _mm256_mul_ps(h, _mm256_add_ps(k.re[0][0], k.im[0][0]));
  k.re[1][1] = _mm256_xor_ps(k.im[0][1], _mm256_set1_ps(-0.0f));
  k.im[1][1] = k.re[0][1];
  return k;
}

inline LaneTwiddles laneTwiddles(const float* table, int reversedC, const LaneConstants& k)
{
  const float* pairs = groupPairs(table, reversedC >> 1);
  const int odd = reversedC & 1;
  LaneTwiddles t;
  for (int p = 0; p < 2; ++p) {
    const V r = _mm256_broadcast_ss(pairs + 2 * p), i = _mm256_broadcast_ss(pairs + 2 * p + 1);
    t.re[p] = _mm256_fmsub_ps(r, k.re[odd][p], _mm256_mul_ps(i, k.im[odd][p]));
    t.im[p] = _mm256_fmadd_ps(r, k.im[odd][p], _mm256_mul_ps(i, k.re[odd][p]));
  }
  t.re[2] = _mm256_fmsub_ps(t.re[0], t.re[1], _mm256_mul_ps(t.im[0], t.im[1]));
  t.im[2] = _mm256_fmadd_ps(t.re[0], t.im[1], _mm256_mul_ps(t.im[0], t.re[1]));
  return t;
}

// First stage of one tile: its rows in, the partner tile's rows out. Lane b's group goes to row
// rev2(b); the transpose's exchange of 128-bit halves is done by the stores.
template <bool Forward>
inline void tileStage(const LaneTwiddles& t, const V in[4], float* out, int rowFloats)
{
  V y0, y1, y2, y3;
  dft4<Forward>(in[0], in[1], in[2], in[3], y0, y1, y2, y3);
  y1 = mulTwiddle<Forward>(y1, t.re[0], t.im[0]);
  y2 = mulTwiddle<Forward>(y2, t.re[1], t.im[1]);
  y3 = mulTwiddle<Forward>(y3, t.re[2], t.im[2]);
  const V u0 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(y0), _mm256_castps_pd(y1)));
  const V u1 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(y0), _mm256_castps_pd(y1)));
  const V u2 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(y2), _mm256_castps_pd(y3)));
  const V u3 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(y2), _mm256_castps_pd(y3)));
  const auto storeHalves = [](float* row, __m128 first, __m128 second) {
    _mm_storeu_ps(row, first);
    _mm_storeu_ps(row + 4, second);
  };
  storeHalves(out, _mm256_castps256_ps128(u0), _mm256_castps256_ps128(u2));
  storeHalves(out + rowFloats, _mm256_extractf128_ps(u0, 1), _mm256_extractf128_ps(u2, 1));
  storeHalves(out + 2 * rowFloats, _mm256_castps256_ps128(u1), _mm256_castps256_ps128(u3));
  storeHalves(out + 3 * rowFloats, _mm256_extractf128_ps(u1, 1), _mm256_extractf128_ps(u3, 1));
}

// Tiles c and rev(c) swap places: each pair is loaded whole before either is stored.
template <bool Forward>
void permuteAndFirstStage(float* data, int points, const float* table)
{
  const int rowFloats = points / 2;
  const LaneConstants k = laneConstants(table, points);
  const auto loadTile = [&](const float* tile, V rows[4]) {
    for (int a = 0; a < 4; ++a) rows[a] = load(tile + a * rowFloats);
  };
  fft_detail::forEachReversedPair(
      fft_detail::log2Points(points / 16),
      [&](int c, int rc) {
        float* tileC = data + 8 * c;
        float* tileR = data + 8 * rc;
        V inC[4], inR[4];
        loadTile(tileC, inC);
        loadTile(tileR, inR);
        tileStage<Forward>(laneTwiddles(table, rc, k), inC, tileR, rowFloats);
        tileStage<Forward>(laneTwiddles(table, c, k), inR, tileC, rowFloats);
      },
      [&](int c) {
        float* tile = data + 8 * c;
        V in[4];
        loadTile(tile, in);
        tileStage<Forward>(laneTwiddles(table, c, k), in, tile, rowFloats);
      });
}

// The butterflies of one radix-4 group of span >= 4 points, twiddles broadcast.
template <bool Forward>
inline void radix4Group(float* g, int step, V r1, V i1, V r2, V i2)
{
  const V r3 = _mm256_fmsub_ps(r1, r2, _mm256_mul_ps(i1, i2));
  const V i3 = _mm256_fmadd_ps(r1, i2, _mm256_mul_ps(i1, r2));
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

// A radix-4 stage of span >= 4 points with more than one group. Groups go in pairs: the even one
// takes t and t^2 from the table, the odd one the same an eighth and a quarter turn further.
template <bool Forward>
void radix4Stage(float* data, int points, int span, const float* table)
{
  const int groups = points / (4 * span);
  const int step = 2 * span;
  const V h = _mm256_set1_ps(fft_detail::kSqrtHalf);
  for (int g = 0; g < groups / 2; ++g) {
    const float* pairs = groupPairs(table, g);
    const V r1 = _mm256_broadcast_ss(pairs), i1 = _mm256_broadcast_ss(pairs + 1);
    const V r2 = _mm256_broadcast_ss(pairs + 2), i2 = _mm256_broadcast_ss(pairs + 3);
    float* even = data + 8 * step * g;
    radix4Group<Forward>(even, step, r1, i1, r2, i2);
    radix4Group<Forward>(even + 4 * step, step, _mm256_mul_ps(h, _mm256_sub_ps(r1, i1)),
                         _mm256_mul_ps(h, _mm256_add_ps(r1, i1)),
                         _mm256_xor_ps(i2, _mm256_set1_ps(-0.0f)), r2);
  }
}

// The last stage when log2 P is even: one radix-4 group, no twiddles; applies the inverse's 1/P.
template <bool Forward>
void radix4Final(float* data, int points)
{
  const int step = points / 2;
  const V scale = _mm256_set1_ps(Forward ? 1.0f : 1.0f / static_cast<float>(points));
  for (int j = 0; j < step; j += 8) {
    float* p = data + j;
    V y[4];
    dft4<Forward>(load(p), load(p + 2 * step), load(p + step), load(p + 3 * step), y[0], y[1], y[2], y[3]);
    for (int q = 0; q < 4; ++q) store(p + q * step, Forward ? y[q] : _mm256_mul_ps(y[q], scale));
  }
}

// x times the eighth turn e^(+-i pi/4).
template <bool Forward>
inline V mulEighthTurn(V x)
{
  const V h = _mm256_set1_ps(fft_detail::kSqrtHalf), one = _mm256_set1_ps(1.0f);
  const V s = swapParts(x);
  return _mm256_mul_ps(h, Forward ? _mm256_fmsubadd_ps(x, one, s) : _mm256_addsub_ps(x, s));
}

template <bool Forward>
inline V mulQuarterTurn(V x)    // times +-i
{
  const V one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const V s = swapParts(x);
  return Forward ? _mm256_fmsubadd_ps(zero, one, s) : _mm256_addsub_ps(zero, s);
}

// The last stage when log2 P is odd: one radix-8 group of span P/8, no twiddles; its eight
// sub-blocks hold decimations 0, 4, 2, 6, 1, 5, 3, 7. Even and odd decimations make two
// four-point DFTs joined by the powers of the eighth turn.
template <bool Forward>
void radix8Final(float* data, int points)
{
  const int step = points / 4;    // floats between sub-blocks
  const V scale = _mm256_set1_ps(Forward ? 1.0f : 1.0f / static_cast<float>(points));
  for (int j = 0; j < step; j += 8) {
    float* p = data + j;
    V e0, e1, e2, e3, o0, o1, o2, o3;
    dft4<Forward>(load(p), load(p + 2 * step), load(p + step), load(p + 3 * step), e0, e1, e2, e3);
    dft4<Forward>(load(p + 4 * step), load(p + 6 * step), load(p + 5 * step), load(p + 7 * step), o0, o1,
                  o2, o3);
    o1 = mulEighthTurn<Forward>(o1);
    o2 = mulQuarterTurn<Forward>(o2);
    o3 = mulQuarterTurn<Forward>(mulEighthTurn<Forward>(o3));
    const V outputs[8] = {_mm256_add_ps(e0, o0), _mm256_add_ps(e1, o1), _mm256_add_ps(e2, o2),
                          _mm256_add_ps(e3, o3), _mm256_sub_ps(e0, o0), _mm256_sub_ps(e1, o1),
                          _mm256_sub_ps(e2, o2), _mm256_sub_ps(e3, o3)};
    for (int q = 0; q < 8; ++q) store(p + q * step, Forward ? outputs[q] : _mm256_mul_ps(outputs[q], scale));
  }
}

template <bool Forward>
void transform(float* data, int points, const float* table)
{
  permuteAndFirstStage<Forward>(data, points, table);
  int span = 4;
  int bitsLeft = fft_detail::log2Points(points) - 2;
  for (; bitsLeft > 3; bitsLeft -= 2, span *= 4) radix4Stage<Forward>(data, points, span, table);
  if (bitsLeft == 3) radix8Final<Forward>(data, points);
  else radix4Final<Forward>(data, points);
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
