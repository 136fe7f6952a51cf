// The vector kernel of complexFft for AVX2 with FMA: four complex points in one register.
#include "fft_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

bool fft_detail::avx2Available()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Everything defined from here to the end of the kernel is compiled for AVX2 with FMA; it runs
// only where avx2Available() said so.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "fft_vector_kernel.h"

namespace {

struct Avx2Ops {
  using V = __m256;

  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V set1(float x) { return _mm256_set1_ps(x); }
  static V broadcast(const float* p) { return _mm256_broadcast_ss(p); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V negate(V a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
  static V swapParts(V x) { return _mm256_permute_ps(x, 0xB1); }
  static V addsub(V a, V b) { return _mm256_addsub_ps(a, b); }
  static V subadd(V a, V b) { return _mm256_fmsubadd_ps(a, _mm256_set1_ps(1.0f), b); }   // a times 1: exact
  static V mulAddSub(V a, V b, V c) { return _mm256_fmaddsub_ps(a, b, c); }
  static V mulSubAdd(V a, V b, V c) { return _mm256_fmsubadd_ps(a, b, c); }
  static V mulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
  static V mulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }

  template <int Part>
  static V duplicatePart(__m128 l0, __m128 l1, __m128 l2, __m128 l3)
  {
    const V lanes02 = _mm256_insertf128_ps(_mm256_castps128_ps256(l0), l2, 1);
    const V lanes13 = _mm256_insertf128_ps(_mm256_castps128_ps256(l1), l3, 1);
    return _mm256_shuffle_ps(lanes02, lanes13, Part * 0x55);
  }

  // Pairs of lanes are gathered in registers; the exchange of 128-bit halves is left to the
  // stores, which need no shuffle unit.
  static void storeTransposed(float* out, int rowFloats, V y0, V y1, V y2, V y3)
  {
    const V lanes0and2a = evenLanes(y0, y1), lanes1and3a = oddLanes(y0, y1);
    const V lanes0and2b = evenLanes(y2, y3), lanes1and3b = oddLanes(y2, y3);
    storeRow(out, _mm256_castps256_ps128(lanes0and2a), _mm256_castps256_ps128(lanes0and2b));
    storeRow(out + rowFloats, _mm256_extractf128_ps(lanes0and2a, 1), _mm256_extractf128_ps(lanes0and2b, 1));
    storeRow(out + 2 * rowFloats, _mm256_castps256_ps128(lanes1and3a), _mm256_castps256_ps128(lanes1and3b));
    storeRow(out + 3 * rowFloats, _mm256_extractf128_ps(lanes1and3a, 1),
             _mm256_extractf128_ps(lanes1and3b, 1));
  }

  // (a0, b0, a2, b2) and (a1, b1, a3, b3), complex points taken whole.
  static V evenLanes(V a, V b)
  {
    return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
  }
  static V oddLanes(V a, V b)
  {
    return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
  }

  static void storeRow(float* p, __m128 first, __m128 second)
  {
    _mm_storeu_ps(p, first);
    _mm_storeu_ps(p + 4, second);
  }
};

}  // namespace

void fft_detail::fftAvx2(float* data, int points, bool forward, const float* table)
{
  VectorKernel<Avx2Ops>::run(data, points, forward, table);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

bool fft_detail::avx2Available() { return false; }
void fft_detail::fftAvx2(float*, int, bool, const float*) {}

#endif
