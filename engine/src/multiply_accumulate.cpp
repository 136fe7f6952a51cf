/*
 * Multiplies a history of complex spectra by the partitioned filters of several outputs and sums
 * over the partitions, the frequency-domain core of a partitioned convolution. layOutTiledFilter
 * first turns interleaved spectra into tiles, so that a kernel reads one tile's partitions from
 * consecutive memory. multiplyAccumulate then hands a job to the scalar, AVX2 or AVX-512 kernel,
 * which all read that same layout and overwrite the output sums. The caller picks the kernel,
 * normally through bestMacKernel, and must keep history entry k matched to filter partition k.
 */
#include "multiply_accumulate.h"

#include <immintrin.h>

namespace {

// Offset of partition k of tile t in a tile-major filter (re part; the im part follows).
constexpr int filterOffset(int tile, int k) { return (tile * kFirPartitions + k) * 2 * kMacTile; }

void multiplyAccumulateScalar(const MacJob& job) {
  // Work is done in whole tiles, so history and sum arrays must extend to the end of the last
  // tile, even past the job's final point.
  const int tiles = macTiles(job.n);
  for (int t = 0; t < tiles; ++t)
    for (int c = 0; c < job.outputs; ++c)
      for (int b = 0; b < kMacTile; ++b) {
        const int m = t * kMacTile + b;
        float sr = 0.0f, si = 0.0f;
        for (int k = 0; k < kFirPartitions; ++k) {
          const float* f = job.filters[c] + filterOffset(t, k);
          const float cr = f[b], ci = f[kMacTile + b];
          const float xr = job.historyRe[k][m], xi = job.historyIm[k][m];
          // Complex product, real and imaginary parts apart: (1 + 2i) * (3 + 4i) adds 3 - 8 = -5
          // to sr and 4 + 6 = 10 to si.
          sr += xr * cr - xi * ci;
          si += xr * ci + xi * cr;
        }
        job.sumRe[c][m] = sr;
        job.sumIm[c][m] = si;
      }
}

// Outputs first..first+C-1 of the job; `half` 0 or 1 selects the 8 points of a tile one AVX2
// register holds.
template <int C>
[[gnu::target("avx2,fma")]] void multiplyAccumulateAvx2Group(const MacJob& job, int first) {
  const int tiles = macTiles(job.n);
  for (int t = 0; t < tiles; ++t)
    for (int half = 0; half < 2; ++half) {
      // With 16-point tiles, tile 3 and half 1 start at point 56.
      const int m = t * kMacTile + 8 * half;
      __m256 sr[C], si[C];
#pragma GCC unroll 8
      for (int c = 0; c < C; ++c) sr[c] = si[c] = _mm256_setzero_ps();
      for (int k = 0; k < kFirPartitions; ++k) {
        // The input is loaded once per partition and shared by the C outputs, which is what
        // grouping them saves.
        const __m256 xr = _mm256_loadu_ps(job.historyRe[k] + m);
        const __m256 xi = _mm256_loadu_ps(job.historyIm[k] + m);
#pragma GCC unroll 8
        for (int c = 0; c < C; ++c) {
          const float* f = job.filters[first + c] + filterOffset(t, k) + 8 * half;
          // These aligned loads need filters on a 32-byte boundary; history and sums may lie
          // anywhere. The imaginary part sits a full tile after the real part, whichever half is
          // being read.
          const __m256 cr = _mm256_load_ps(f), ci = _mm256_load_ps(f + kMacTile);
          // Gives sr + xr * cr - xi * ci. Fused steps round once each, so the lowest bits can
          // differ from the scalar kernel's.
          sr[c] = _mm256_fnmadd_ps(xi, ci, _mm256_fmadd_ps(xr, cr, sr[c]));
          si[c] = _mm256_fmadd_ps(xi, cr, _mm256_fmadd_ps(xr, ci, si[c]));
        }
      }
#pragma GCC unroll 8
      for (int c = 0; c < C; ++c) {
        _mm256_storeu_ps(job.sumRe[first + c] + m, sr[c]);
        _mm256_storeu_ps(job.sumIm[first + c] + m, si[c]);
      }
    }
}

// One register holds a whole tile. Eight outputs need 16 registers for sums and four for operands,
// within the 32 available, so no split into groups is needed.
template <int C>
[[gnu::target("avx512f")]] void multiplyAccumulateAvx512Group(const MacJob& job) {
  const int tiles = macTiles(job.n);
  for (int t = 0; t < tiles; ++t) {
    const int m = t * kMacTile;
    __m512 sr[C], si[C];
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c) sr[c] = si[c] = _mm512_setzero_ps();
    for (int k = 0; k < kFirPartitions; ++k) {
      const __m512 xr = _mm512_loadu_ps(job.historyRe[k] + m);
      const __m512 xi = _mm512_loadu_ps(job.historyIm[k] + m);
#pragma GCC unroll 8
      for (int c = 0; c < C; ++c) {
        const float* f = job.filters[c] + filterOffset(t, k);
        // Here the aligned loads demand a 64-byte boundary, stricter than the AVX2 kernel.
        const __m512 cr = _mm512_load_ps(f), ci = _mm512_load_ps(f + kMacTile);
        sr[c] = _mm512_fnmadd_ps(xi, ci, _mm512_fmadd_ps(xr, cr, sr[c]));
        si[c] = _mm512_fmadd_ps(xi, cr, _mm512_fmadd_ps(xr, ci, si[c]));
      }
    }
#pragma GCC unroll 8
    for (int c = 0; c < C; ++c) {
      _mm512_storeu_ps(job.sumRe[c] + m, sr[c]);
      _mm512_storeu_ps(job.sumIm[c] + m, si[c]);
    }
  }
}

// AVX2 has 16 registers: at most four outputs' sums (eight registers) per walk.
void multiplyAccumulateAvx2(const MacJob& job) {
  // Six outputs, for instance, run as a group of four from 0 and a group of two from 4.
  for (int first = 0; first < job.outputs; first += 4) {
    switch (job.outputs - first) {
      case 1: multiplyAccumulateAvx2Group<1>(job, first); break;
      case 2: multiplyAccumulateAvx2Group<2>(job, first); break;
      case 3: multiplyAccumulateAvx2Group<3>(job, first); break;
      default: multiplyAccumulateAvx2Group<4>(job, first); break;
    }
  }
}

void multiplyAccumulateAvx512(const MacJob& job) {
  switch (job.outputs) {
    case 1: multiplyAccumulateAvx512Group<1>(job); break;
    case 2: multiplyAccumulateAvx512Group<2>(job); break;
    case 3: multiplyAccumulateAvx512Group<3>(job); break;
    case 4: multiplyAccumulateAvx512Group<4>(job); break;
    case 5: multiplyAccumulateAvx512Group<5>(job); break;
    case 6: multiplyAccumulateAvx512Group<6>(job); break;
    case 7: multiplyAccumulateAvx512Group<7>(job); break;
    // Relies on multiplyAccumulate having refused counts out of range, since any other value would
    // be run as eight outputs.
    default: multiplyAccumulateAvx512Group<8>(job); break;
  }
}

}  // namespace

// The tiled buffer must hold macTiles(n) * kFirPartitions * 2 * kMacTile floats, aligned for the
// widest kernel that will read it.
void layOutTiledFilter(const float* const* spectra, int n, float* tiled) {
  const int tiles = macTiles(n);
  for (int t = 0; t < tiles; ++t)
    for (int k = 0; k < kFirPartitions; ++k) {
      float* f = tiled + filterOffset(t, k);
      for (int b = 0; b < kMacTile; ++b) {
        const int m = t * kMacTile + b;
        // A null partition becomes zeros, so kernels need no test for it. Points 0 to n inclusive
        // are copied and the tile's remainder is zeroed: with n = 256 and 16-point tiles, point
        // 256 opens a tile whose other 15 points are zero.
        const bool point = spectra[k] && m <= n;
        f[b] = point ? spectra[k][2 * m] : 0.0f;
        f[kMacTile + b] = point ? spectra[k][2 * m + 1] : 0.0f;
      }
    }
}

bool macKernelRuns(MacKernel kernel) {
  switch (kernel) {
    case MacKernel::avx512: return __builtin_cpu_supports("avx512f");
    // The AVX2 kernel also uses fused multiply-adds, a separate processor feature, so both must be
    // present.
    case MacKernel::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default: return true;
  }
}

MacKernel bestMacKernel() {
  if (macKernelRuns(MacKernel::avx512)) return MacKernel::avx512;
  if (macKernelRuns(MacKernel::avx2)) return MacKernel::avx2;
  return MacKernel::scalar;
}

// An output count out of range returns with the sums untouched. The kernel is not checked against
// the processor here; an unsupported one would hit an illegal instruction, so ask macKernelRuns
// first.
void multiplyAccumulate(const MacJob& job, MacKernel kernel) {
  if (job.outputs < 1 || job.outputs > kMacMaxOutputs) return;
  switch (kernel) {
    case MacKernel::avx512: multiplyAccumulateAvx512(job); break;
    case MacKernel::avx2: multiplyAccumulateAvx2(job); break;
    default: multiplyAccumulateScalar(job); break;
  }
}
