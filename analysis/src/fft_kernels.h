// Private to the FFT: the butterfly kernels behind complexFft and what they share.
//
// Every kernel computes the transform the same way: the points are put in bit-reversed order,
// then radix-4 stages of growing span combine them into the natural-order result; when log2 P
// is odd the last stage is radix-2 (portable kernel) or radix-8 (vector kernels). Each group of a
// stage is a sub-transform whose time origin is offset by a fraction of a sample, so its twiddle
// is one constant t applied after the butterfly (output p times t^p): group G of every radix-4
// stage uses t = e^(2 pi i r / P), r = the log2(P)-2 bits of G reversed. That is the twiddle the
// cosine/sine table is laid out for: its pair 2g holds e^(2 pi i r / P) for r = the log2(P)-3
// bits of g reversed and pair 2g+1 the square of it (pair 1 holds e^(i pi/4) instead of the
// trivial square of pair 0). The negative direction uses the conjugate twiddles and turns.
#pragma once

#include <bit>

namespace fft_detail {

inline constexpr float kSqrtHalf = 0.70710678118654752f;    // cos(pi/4), the eighth turn

struct GroupTwiddles {
  float r1, i1;             // t, positive direction
  float r2, i2;             // t^2
  float r3, i3;             // t^3
};

// Twiddle of radix-4 group G (G >= 1) from the cosine/sine table, positive direction. An odd
// group's twiddle is an eighth turn past its even neighbour's: t = e^(i pi/4) t', t^2 = i t'^2.
inline GroupTwiddles radix4Twiddles(const float* table, int group)
{
  const int g = group >> 1;
  float pr = 1.0f, pi = 0.0f, qr = 1.0f, qi = 0.0f;
  if (g != 0) {
    pr = table[4 * g];
    pi = table[4 * g + 1];
    qr = table[4 * g + 2];
    qi = table[4 * g + 3];
  }
  GroupTwiddles t;
  if (group & 1) {
    t.r1 = kSqrtHalf * (pr - pi);
    t.i1 = kSqrtHalf * (pr + pi);
    t.r2 = -qi;
    t.i2 = qr;
  } else {
    t.r1 = pr;
    t.i1 = pi;
    t.r2 = qr;
    t.i2 = qi;
  }
  t.r3 = t.r1 * t.r2 - t.i1 * t.i2;
  t.i3 = t.r1 * t.i2 + t.i1 * t.r2;
  return t;
}

// The low `bits` bits of x in reverse order (bits 0 to 31).
inline unsigned reverseBits(unsigned x, int bits)
{
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  x = (x >> 16) | (x << 16);
  return bits == 0 ? 0u : x >> (32 - bits);
}

inline int log2Points(int points) { return std::countr_zero(static_cast<unsigned>(points)); }

// Calls pair(i, rev(i)) once for every two `bits`-bit indices that swap under bit reversal, and
// self(i) for every index that is its own reverse (bits <= 21). The index is split into high bits
// h, an optional middle bit and low bits l of equal width, so rev(h, mid, l) = (rev l, mid, rev h);
// running r = rev l from h upwards meets the index that is its own partner first and then every
// pair once, with no branch on the data of the permutation.
inline constexpr int kMaxReversedBits = 21;

// Always inlined, so the visits inline into a caller compiled for other instruction sets.
template <class Pair, class Self>
[[gnu::always_inline]] inline void forEachReversedPair(int bits, Pair pair, Self self)
{
  const int halfBits = bits / 2;
  const int halfValues = 1 << halfBits;
  const int middleValues = 1 << (bits & 1);
  const int highShift = halfBits + (bits & 1);
  int reversedHalf[1 << (kMaxReversedBits / 2)];
  for (int i = 0; i < halfValues; ++i) reversedHalf[i] = static_cast<int>(reverseBits(i, halfBits));
  for (int high = 0; high < halfValues; ++high) {
    for (int middle = 0; middle < middleValues; ++middle) {
      const int shared = middle << halfBits;
      self((high << highShift) | shared | reversedHalf[high]);
      for (int r = high + 1; r < halfValues; ++r)
        pair((high << highShift) | shared | reversedHalf[r], (r << highShift) | shared | reversedHalf[high]);
    }
  }
}

// The portable kernel: every size, the scalar twin of the vector kernels, and the kernel of
// processors without them.
void fftScalar(float* data, int points, bool forward, const float* table);

// The vector kernels, for points >= kVectorMinPoints on x86-64: SSE2 (every such processor) and
// AVX2 with FMA (when avx2Available()). Elsewhere they are never called.
inline constexpr int kVectorMinPoints = 64;
#if defined(__x86_64__)
inline constexpr bool kSse2Available = true;
#else
inline constexpr bool kSse2Available = false;
#endif
void fftSse2(float* data, int points, bool forward, const float* table);
void fftAvx2(float* data, int points, bool forward, const float* table);
bool avx2Available();

}  // namespace fft_detail
