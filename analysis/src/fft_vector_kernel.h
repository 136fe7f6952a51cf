// The vector butterfly kernel of complexFft, written once over a vector type of four complex
// points (Ops::V, see fft_avx2.cpp and fft_sse2.cpp) and compiled once per instruction set. Every
// definition has internal linkage, so each file that includes this gets its own copy for its
// own target.
//
// The bit-reversed permutation is fused with the first radix-4 stage. With P = 16 C points, the
// points a P/4 + 4c + b (rows a, lanes b of tile c) land, reversed, in rows rev2(b) and lanes
// rev2(a) of tile rev(c); so loading a tile's four rows gives, in each lane, the four inputs of one
// first-stage group, the butterflies run lane-wise with per-lane twiddles, and a 4x4 transpose
// stores the groups to the partner tile. The later stages have runs of at least four points with
// one twiddle per group, so they are plain vertical loops.
//
// Ops provides, for V = four interleaved complex floats:
//   load, store, set1, broadcast (one float from memory), add, sub, mul, negate,
//   swapParts (re, im) -> (im, re) in every complex,
//   addsub / subadd (a - b / a + b in the real parts, the other in the imaginary parts),
//   mulAddSub / mulSubAdd (a b - c / a b + c in the real parts, the other in the imaginary parts),
//   mulAdd, mulSub (a b + c, a b - c; fused where the processor can),
//   duplicatePart<k>(l0, l1, l2, l3): lane b holds float k of lb in both its floats,
//   storeTransposed(out, rowFloats, y0..y3): row r gets lane rev2(r) of y0..y3.
#pragma once

#include <immintrin.h>

#include "fft_kernels.h"

namespace {

template <class O>
struct VectorKernel {
  using V = typename O::V;

  // x t (positive direction) or x conj(t) (negative), tr and ti holding t's parts in both floats.
  template <bool Forward>
  static V mulTwiddle(V x, V tr, V ti)
  {
    const V xs = O::mul(O::swapParts(x), ti);
    return Forward ? O::mulSubAdd(x, tr, xs) : O::mulAddSub(x, tr, xs);
  }

  // Four-point DFT of the decimations x0..x3 (natural order in, natural order out); the quarter
  // turn of the odd part is a swap folded into an alternating add/subtract.
  template <bool Forward>
  static void dft4(V x0, V x1, V x2, V x3, V& y0, V& y1, V& y2, V& y3)
  {
    const V a0 = O::add(x0, x2), a1 = O::sub(x0, x2);
    const V b0 = O::add(x1, x3), s = O::swapParts(O::sub(x1, x3));
    y0 = O::add(a0, b0);
    y2 = O::sub(a0, b0);
    const V plusI = O::addsub(a1, s);     // a1 + i b1
    const V minusI = O::subadd(a1, s);    // a1 - i b1
    y1 = Forward ? minusI : plusI;
    y3 = Forward ? plusI : minusI;
  }

  // Table pairs 2g and 2g+1 hold t and t^2 of radix-4 group 2g; group 2g+1 has the same times an
  // eighth turn (t) and a quarter turn (t^2). Group 0's square is not in the table (pair 1 holds
  // the eighth turn), so g = 0 reads kGroupZeroPairs instead.
  static const float* groupPairs(const float* table, int g)
  {
    alignas(16) static constexpr float kGroupZeroPairs[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    return g == 0 ? kGroupZeroPairs : table + 4 * g;
  }

  // The first stage's per-lane twiddles: lane b of tile c belongs to the radix-4 group with
  // t = e^(2 pi i (4c + b) / P) = t0 e^(2 pi i b / P), t0 that of lane 0 (group rev(c)). The
  // powers t^p = t0^p e^(2 pi i p b / P) are formed from t0 and t0^2 broadcast straight from the
  // table and per-call lane constants that also carry the odd groups' extra turns, all with each
  // part duplicated over its complex, the form the multiply takes them in: no shuffles.
  struct LaneTwiddles {
    V re[3], im[3];           // t^1..t^3, real and imaginary parts duplicated per complex
  };

  struct LaneConstants {
    V re[2][2], im[2][2];     // [group parity][p - 1]: e^(2 pi i p b / P), times e^(i pi p / 4) if odd
  };

  // Lane b needs e^(2 pi i b / P) and its square: the pair (t, t^2) of radix-8 group
  // rev3(b) P/64, four adjacent floats at rev3(b) P/16 (lane 0 needs 1 and 1).
  static LaneConstants laneConstants(const float* table, int points)
  {
    const int sixteenth = points / 16;
    const __m128 l0 = _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
    const __m128 l1 = _mm_loadu_ps(table + 4 * sixteenth);
    const __m128 l2 = _mm_loadu_ps(table + 2 * sixteenth);
    const __m128 l3 = _mm_loadu_ps(table + 6 * sixteenth);
    LaneConstants k;
    k.re[0][0] = O::template duplicatePart<0>(l0, l1, l2, l3);
    k.im[0][0] = O::template duplicatePart<1>(l0, l1, l2, l3);
    k.re[0][1] = O::template duplicatePart<2>(l0, l1, l2, l3);
    k.im[0][1] = O::template duplicatePart<3>(l0, l1, l2, l3);
    const V h = O::set1(fft_detail::kSqrtHalf);
    k.re[1][0] = O::mul(h, O::sub(k.re[0][0], k.im[0][0]));
    k.im[1][0] = O::mul(h, O::add(k.re[0][0], k.im[0][0]));
    k.re[1][1] = O::negate(k.im[0][1]);
    k.im[1][1] = k.re[0][1];
    return k;
  }

  static LaneTwiddles laneTwiddles(const float* table, int reversedC, const LaneConstants& k)
  {
    const float* pairs = groupPairs(table, reversedC >> 1);
    const int odd = reversedC & 1;
    LaneTwiddles t;
    for (int p = 0; p < 2; ++p) {
      const V r = O::broadcast(pairs + 2 * p), i = O::broadcast(pairs + 2 * p + 1);
      t.re[p] = O::mulSub(r, k.re[odd][p], O::mul(i, k.im[odd][p]));
      t.im[p] = O::mulAdd(r, k.im[odd][p], O::mul(i, k.re[odd][p]));
    }
    t.re[2] = O::mulSub(t.re[0], t.re[1], O::mul(t.im[0], t.im[1]));
    t.im[2] = O::mulAdd(t.re[0], t.im[1], O::mul(t.im[0], t.re[1]));
    return t;
  }

  // First stage of one tile: its rows in, the partner tile's rows out.
  template <bool Forward>
  static void tileStage(const LaneTwiddles& t, const V in[4], float* out, int rowFloats)
  {
    V y0, y1, y2, y3;
    dft4<Forward>(in[0], in[1], in[2], in[3], y0, y1, y2, y3);
    O::storeTransposed(out, rowFloats, y0, mulTwiddle<Forward>(y1, t.re[0], t.im[0]),
                       mulTwiddle<Forward>(y2, t.re[1], t.im[1]), mulTwiddle<Forward>(y3, t.re[2], t.im[2]));
  }

  // Tiles c and rev(c) swap places: each pair is loaded whole before either is stored.
  template <bool Forward>
  static void permuteAndFirstStage(float* data, int points, const float* table)
  {
    const int rowFloats = points / 2;
    const LaneConstants k = laneConstants(table, points);
    const auto loadTile = [&](const float* tile, V rows[4]) {
      for (int a = 0; a < 4; ++a) rows[a] = O::load(tile + a * rowFloats);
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
  static void radix4Group(float* g, int step, V r1, V i1, V r2, V i2)
  {
    const V r3 = O::mulSub(r1, r2, O::mul(i1, i2));
    const V i3 = O::mulAdd(r1, i2, O::mul(i1, r2));
    for (int j = 0; j < step; j += 8) {
      float* p = g + j;
      V y0, y1, y2, y3;
      dft4<Forward>(O::load(p), O::load(p + 2 * step), O::load(p + step), O::load(p + 3 * step), y0, y1, y2,
                    y3);
      O::store(p, y0);
      O::store(p + step, mulTwiddle<Forward>(y1, r1, i1));
      O::store(p + 2 * step, mulTwiddle<Forward>(y2, r2, i2));
      O::store(p + 3 * step, mulTwiddle<Forward>(y3, r3, i3));
    }
  }

  // A radix-4 stage of span >= 4 points with more than one group. Groups go in pairs: the even
  // one takes t and t^2 from the table, the odd one the same an eighth and a quarter turn further.
  template <bool Forward>
  static void radix4Stage(float* data, int points, int span, const float* table)
  {
    if (span == 4) radix4Pairs<Forward, 8>(data, points, 8, table);
    else radix4Pairs<Forward, 0>(data, points, 2 * span, table);
  }

  // The group pairs of a stage whose sub-blocks are `step` floats apart; a FixedStep other than
  // 0 is the same step known at compile time, so the first stage after the tiles, one vector per
  // sub-block, runs without a loop.
  template <bool Forward, int FixedStep>
  static void radix4Pairs(float* data, int points, int runtimeStep, const float* table)
  {
    const int step = FixedStep ? FixedStep : runtimeStep;
    const int groups = points / (2 * step);
    const V h = O::set1(fft_detail::kSqrtHalf);
    for (int g = 0; g < groups / 2; ++g) {
      const float* pairs = groupPairs(table, g);
      const V r1 = O::broadcast(pairs), i1 = O::broadcast(pairs + 1);
      const V r2 = O::broadcast(pairs + 2), i2 = O::broadcast(pairs + 3);
      float* even = data + 8 * step * g;
      radix4Group<Forward>(even, step, r1, i1, r2, i2);
      radix4Group<Forward>(even + 4 * step, step, O::mul(h, O::sub(r1, i1)), O::mul(h, O::add(r1, i1)),
                           O::negate(i2), r2);
    }
  }

  // The last stage when log2 P is even: one radix-4 group, no twiddles; applies the inverse's 1/P.
  template <bool Forward>
  static void radix4Final(float* data, int points)
  {
    const int step = points / 2;
    const V scale = O::set1(Forward ? 1.0f : 1.0f / static_cast<float>(points));
    for (int j = 0; j < step; j += 8) {
      float* p = data + j;
      V y[4];
      dft4<Forward>(O::load(p), O::load(p + 2 * step), O::load(p + step), O::load(p + 3 * step), y[0], y[1],
                    y[2], y[3]);
      for (int q = 0; q < 4; ++q) O::store(p + q * step, Forward ? y[q] : O::mul(y[q], scale));
    }
  }

  // x times the eighth turn e^(+-i pi/4).
  template <bool Forward>
  static V mulEighthTurn(V x)
  {
    const V h = O::set1(fft_detail::kSqrtHalf);
    const V s = O::swapParts(x);
    return O::mul(h, Forward ? O::subadd(x, s) : O::addsub(x, s));
  }

  // x times +-i.
  template <bool Forward>
  static V mulQuarterTurn(V x)
  {
    const V zero = O::set1(0.0f);
    const V s = O::swapParts(x);
    return Forward ? O::subadd(zero, s) : O::addsub(zero, s);
  }

  // The last stage when log2 P is odd: one radix-8 group of span P/8, no twiddles; its eight
  // sub-blocks hold decimations 0, 4, 2, 6, 1, 5, 3, 7. Even and odd decimations make two
  // four-point DFTs joined by the powers of the eighth turn.
  template <bool Forward>
  static void radix8Final(float* data, int points)
  {
    const int step = points / 4;    // floats between sub-blocks
    const V scale = O::set1(Forward ? 1.0f : 1.0f / static_cast<float>(points));
    for (int j = 0; j < step; j += 8) {
      float* p = data + j;
      V e0, e1, e2, e3, o0, o1, o2, o3;
      dft4<Forward>(O::load(p), O::load(p + 2 * step), O::load(p + step), O::load(p + 3 * step), e0, e1, e2,
                    e3);
      dft4<Forward>(O::load(p + 4 * step), O::load(p + 6 * step), O::load(p + 5 * step),
                    O::load(p + 7 * step), o0, o1, o2, o3);
      o1 = mulEighthTurn<Forward>(o1);
      o2 = mulQuarterTurn<Forward>(o2);
      o3 = mulQuarterTurn<Forward>(mulEighthTurn<Forward>(o3));
      const V outputs[8] = {O::add(e0, o0), O::add(e1, o1), O::add(e2, o2), O::add(e3, o3),
                            O::sub(e0, o0), O::sub(e1, o1), O::sub(e2, o2), O::sub(e3, o3)};
      for (int q = 0; q < 8; ++q) O::store(p + q * step, Forward ? outputs[q] : O::mul(outputs[q], scale));
    }
  }

  template <bool Forward>
  static void transform(float* data, int points, const float* table)
  {
    permuteAndFirstStage<Forward>(data, points, table);
    int span = 4;
    int bitsLeft = fft_detail::log2Points(points) - 2;
    for (; bitsLeft > 3; bitsLeft -= 2, span *= 4) radix4Stage<Forward>(data, points, span, table);
    if (bitsLeft == 3) radix8Final<Forward>(data, points);
    else radix4Final<Forward>(data, points);
  }

  static void run(float* data, int points, bool forward, const float* table)
  {
    if (forward) transform<true>(data, points, table);
    else transform<false>(data, points, table);
  }
};

}  // namespace
