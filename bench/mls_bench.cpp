// The MLS deconvolution at order 18 (262,144 points), against complexFft of the same number of
// complex points, the transform a deconvolution by spectral division would need twice:
//   BM_fastHadamardTransform   two in-place transforms (the second brings the data back, times
//                              N, which one exact scaling by 2^-18 removes) per iteration;
//   BM_complexFftReference     one forward and one inverse complexFft per iteration;
//   BM_mlsDeconvolution        one captured period through permIn, the transform and permOut;
//   BM_mlsSequenceAndPermutations  the generator and both permutations (once per measurement run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analysis/fft.h"
#include "measure/mls.h"

namespace {

constexpr int kOrder = 18;
constexpr int kPoints = 1 << kOrder;
constexpr int kLength = kPoints - 1;

std::vector<float> randomFloats(int count) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = value(rng);
  return v;
}

void BM_fastHadamardTransform(benchmark::State& state) {
  std::vector<float> w = randomFloats(kPoints);
  const float scale = 1.0f / kPoints;
  for (auto _ : state) {
    walshHadamard(w);
    walshHadamard(w);
    for (float& x : w) x *= scale;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_fastHadamardTransform)->Unit(benchmark::kMicrosecond);

void BM_complexFftReference(benchmark::State& state) {
  std::vector<float> data = randomFloats(2 * kPoints);
  std::vector<int> bitReverse(1310720);
  std::vector<float> twiddle(1310720);
  makeTwiddleTable(kPoints / 2, bitReverse.data(), twiddle.data());
  for (auto _ : state) {
    complexFft(2 * kPoints, -1, data.data(), bitReverse.data(), twiddle.data());
    complexFft(2 * kPoints, 1, data.data(), bitReverse.data(), twiddle.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_complexFftReference)->Unit(benchmark::kMicrosecond);

void BM_mlsDeconvolution(benchmark::State& state) {
  std::vector<std::uint32_t> bits((kLength + 31) / 32);
  std::vector<int> permIn(kLength), permOut(kLength);
  generateMlsBits(kOrder, bits);
  buildHadamardPermutations(kOrder, bits, permIn, permOut);
  const std::vector<float> y = randomFloats(kLength);
  std::vector<float> work(kPoints), h(kLength);
  for (auto _ : state) {
    hadamardDeconvolve(permIn, permOut, work, y, h);
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(BM_mlsDeconvolution)->Unit(benchmark::kMicrosecond);

void BM_mlsSequenceAndPermutations(benchmark::State& state) {
  std::vector<std::uint32_t> bits((kLength + 31) / 32);
  std::vector<int> permIn(kLength), permOut(kLength);
  for (auto _ : state) {
    generateMlsBits(kOrder, bits);
    buildHadamardPermutations(kOrder, bits, permIn, permOut);
    benchmark::DoNotOptimize(permOut.data());
  }
}
BENCHMARK(BM_mlsSequenceAndPermutations)->Unit(benchmark::kMillisecond);

}  // namespace
