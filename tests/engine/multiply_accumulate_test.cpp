// The multiply-accumulate kernels (scalar, AVX2, AVX-512, whichever this processor runs) against
// the sums in double precision from the filters as given, before their tile-major layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../../engine/src/multiply_accumulate.h"

namespace {

// A float buffer whose data start on a 64-byte boundary.
struct AlignedFloats {
  std::vector<float> storage;
  // Points into the heap block of `storage`. Moving the struct keeps that block, so `tiled` may
  // grow without spoiling earlier pointers; a copy would still point into the original's block.
  float* data;
  explicit AlignedFloats(int count) : storage(count + 16, 0.0f) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    // Skips up to 15 floats, which the 16 spare ones cover. An address 16 bytes past a boundary
    // skips 48 bytes, 12 floats; the outer remainder turns 64 into 0 when the block is already
    // aligned.
    data = storage.data() + ((64 - address % 64) % 64) / sizeof(float);
  }
};

float uniform(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The top 24 bits fit a float exactly and map to -1 up to just below 1: 0 gives -1, 8388608
  // gives 0.
  return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

TEST(MultiplyAccumulate, EveryKernelSumsThePartitionsOfEveryOutput) {
  const struct {
    int n, outputs;
    int missingPartition;   // a partition without a spectrum (-1: none)
  } cases[] = {{512, 1, -1}, {512, 3, 5}, {512, 4, -1}, {4096, 5, 0}, {4096, 8, -1}, {1024, 7, 7}};
  const MacKernel kernels[] = {MacKernel::scalar, MacKernel::avx2, MacKernel::avx512};
  for (const auto& c : cases) {
    const int n = c.n;
    const int rows = macTiles(n) * kMacTile;
    std::uint32_t state = static_cast<std::uint32_t>(n + c.outputs);
    // The input's spectra, with values past point N that the zero filter points must cancel.
    std::vector<std::vector<float>> re(kFirPartitions, std::vector<float>(rows)), im = re;
    for (int k = 0; k < kFirPartitions; ++k)
      for (int m = 0; m < rows; ++m) {
        re[k][m] = uniform(state);
        im[k][m] = uniform(state);
      }
    std::vector<std::vector<std::vector<float>>> spectra(c.outputs);
    std::vector<AlignedFloats> tiled;
    for (int o = 0; o < c.outputs; ++o) {
      const float* partitions[kFirPartitions];
      for (int k = 0; k < kFirPartitions; ++k) {
        // Points 0 to n as interleaved real and imaginary parts: for n = 512, 1,026 floats, the
        // last point at 1,024 and 1,025.
        spectra[o].emplace_back(2 * n + 2);
        for (float& v : spectra[o][k]) v = uniform(state);
        // The missing partition still has random values in `spectra`, so the expected sum has to
        // leave it out too.
        partitions[k] = k == c.missingPartition ? nullptr : spectra[o][k].data();
      }
      tiled.emplace_back(tiledFilterFloats(n));
      layOutTiledFilter(partitions, n, tiled.back().data);
    }
    for (MacKernel kernel : kernels) {
      if (!macKernelRuns(kernel)) continue;
      SCOPED_TRACE(testing::Message() << "N=" << n << " outputs=" << c.outputs << " kernel " << static_cast<int>(kernel));
      // The 99 shows a kernel that adds to the old contents or leaves a point unwritten.
      std::vector<std::vector<float>> sumRe(c.outputs, std::vector<float>(rows, 99.0f)), sumIm = sumRe;
      MacJob job;
      job.n = n;
      job.outputs = c.outputs;
      for (int k = 0; k < kFirPartitions; ++k) {
        job.historyRe[k] = re[k].data();
        job.historyIm[k] = im[k].data();
      }
      for (int o = 0; o < c.outputs; ++o) {
        job.filters[o] = tiled[o].data;
        job.sumRe[o] = sumRe[o].data();
        job.sumIm[o] = sumIm[o].data();
      }
      multiplyAccumulate(job, kernel);
      for (int o = 0; o < c.outputs; ++o)
        for (int m = 0; m < rows; ++m) {
          double wantRe = 0, wantIm = 0;
          // Past point n nothing is added, so the kernel must give zero there although the input
          // is not zero.
          for (int k = 0; k < kFirPartitions && m <= n; ++k) {
            if (k == c.missingPartition) continue;
            const double cr = spectra[o][k][2 * m], ci = spectra[o][k][2 * m + 1];
            // The complex product, widened to double because `cr` and `ci` are doubles.
            wantRe += re[k][m] * cr - im[k][m] * ci;
            wantIm += re[k][m] * ci + im[k][m] * cr;
          }
          ASSERT_NEAR(sumRe[o][m], wantRe, 1e-5) << "output " << o << " point " << m;
          ASSERT_NEAR(sumIm[o][m], wantIm, 1e-5) << "output " << o << " point " << m;
        }
    }
  }
}

}  // namespace
