// The vector kernel of complexFft for SSE2, which every x86-64 processor has: four complex points
// in two registers, the same steps as the AVX2 kernel with each fused multiply-add done as a
// multiply and an add.
#include "fft_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "fft_vector_kernel.h"

namespace {

// Gives VectorKernel its operations on four interleaved complex points held in a pair of SSE
// registers, with arithmetic applied to both halves alike. The alternating add and subtract forms
// flip signs before a plain add, since SSE2 itself has no such instruction.
struct Sse2Ops {
  struct V {
    __m128 lo, hi;            // complex points 0-1 and 2-3
  };

  template <class F>
  static V each(V a, V b, F f) { return {f(a.lo, b.lo), f(a.hi, b.hi)}; }

  // Sign masks of the real parts and of the imaginary parts.
  static __m128 realSigns() { return _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f); }
  static __m128 imagSigns() { return _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f); }

  static V load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
  static void store(float* p, V v)
  {
    _mm_storeu_ps(p, v.lo);
    _mm_storeu_ps(p + 4, v.hi);
  }
  static V set1(float x) { return {_mm_set1_ps(x), _mm_set1_ps(x)}; }
  static V broadcast(const float* p) { return set1(*p); }
  static V add(V a, V b) { return each(a, b, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); }); }
  static V sub(V a, V b) { return each(a, b, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); }); }
  static V mul(V a, V b) { return each(a, b, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); }); }
  // An xor with -0.0f toggles the sign bit alone, so the negation is exact, for zeros too.
  static V flip(V a, __m128 signs) { return {_mm_xor_ps(a.lo, signs), _mm_xor_ps(a.hi, signs)}; }
  static V negate(V a) { return flip(a, _mm_set1_ps(-0.0f)); }
  static V swapParts(V x) { return {_mm_shuffle_ps(x.lo, x.lo, 0xB1), _mm_shuffle_ps(x.hi, x.hi, 0xB1)}; }
  // For a = (1, 2) and b = (3, 4), b becomes (-3, 4) and the sum is (-2, 6).
  static V addsub(V a, V b) { return add(a, flip(b, realSigns())); }
  static V subadd(V a, V b) { return add(a, flip(b, imagSigns())); }
  // The product is rounded before the add, so the last bits can differ from a fused kernel's.
  static V mulAddSub(V a, V b, V c) { return add(mul(a, b), flip(c, realSigns())); }
  static V mulSubAdd(V a, V b, V c) { return add(mul(a, b), flip(c, imagSigns())); }
  static V mulAdd(V a, V b, V c) { return add(mul(a, b), c); }
  static V mulSub(V a, V b, V c) { return sub(mul(a, b), c); }

  template <int Part>
  static V duplicatePart(__m128 l0, __m128 l1, __m128 l2, __m128 l3)
  {
    // Part * 0x55 repeats Part in all four selector fields: Part = 2 gives 0xAA, which takes float
    // 2 of l0 twice, then float 2 of l1 twice.
    return {_mm_shuffle_ps(l0, l1, Part * 0x55), _mm_shuffle_ps(l2, l3, Part * 0x55)};
  }

  static void storeTransposed(float* out, int rowFloats, V y0, V y1, V y2, V y3)
  {
    // Rows 0 to 3 take lanes 0, 2, 1, 3, so row 1 already reads the hi halves.
    _mm_storeu_ps(out, _mm_movelh_ps(y0.lo, y1.lo));
    _mm_storeu_ps(out + 4, _mm_movelh_ps(y2.lo, y3.lo));
    _mm_storeu_ps(out + rowFloats, _mm_movelh_ps(y0.hi, y1.hi));
    _mm_storeu_ps(out + rowFloats + 4, _mm_movelh_ps(y2.hi, y3.hi));
    // movehl puts the upper half of its second operand first, hence y1 before y0 in the arguments.
    _mm_storeu_ps(out + 2 * rowFloats, _mm_movehl_ps(y1.lo, y0.lo));
    _mm_storeu_ps(out + 2 * rowFloats + 4, _mm_movehl_ps(y3.lo, y2.lo));
    _mm_storeu_ps(out + 3 * rowFloats, _mm_movehl_ps(y1.hi, y0.hi));
    _mm_storeu_ps(out + 3 * rowFloats + 4, _mm_movehl_ps(y3.hi, y2.hi));
  }
};

}  // namespace

void fft_detail::fftSse2(float* data, int points, bool forward, const float* table)
{
  VectorKernel<Sse2Ops>::run(data, points, forward, table);
}

#else

void fft_detail::fftSse2(float*, int, bool, const float*) {}

#endif
