// The MLS page's SPL calculation at order 18 (N = 262,144), and its two per-bin kernels against
// the plain forms the description of the steps gives:
//   BM_calculateMlsSpl                 the whole "Calculate SPL" (two transforms, smoothing, maps,
//                                      calibration, SPL smoothing of 16 passes);
//   BM_complexSmoothing/<level>        the running-sum smoothing of one part of the spectrum;
//   BM_plainMeanSmoothing/<level>      the reference: every bin sums its 2w + 1 values again;
//   BM_mapBinsToLogGrid                the log-grid mapping by one walk along the grid;
//   BM_scanLogGridPerBin               the reference: every bin scans the grid from point 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/fft.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "measure/frequency_response.h"
#include "measure/mls.h"

namespace {

constexpr int kN = 1 << 18;
constexpr double kDf = 48000.0 / kN;

std::vector<float> spectrumPart() {
  std::vector<float> v(kN);
  for (int k = 0; k < kN; ++k) v[k] = static_cast<float>(std::cos(k * 0.001) / (1.0 + k * 1e-4));
  return v;
}

std::vector<float> logGrid() {
  std::vector<float> grid(kLogFreqPoints);
  const double steps = 2000.0 / std::log10(5000.0);
  for (int j = 0; j < kLogFreqPoints; ++j) grid[j] = static_cast<float>(10.0 * std::pow(10.0, (j + 1 - 700) / steps));
  return grid;
}

void BM_calculateMlsSpl(benchmark::State& state) {
  if (initialiseSharedRecords() != 0 || !prepareComplexFft(2 * kN)) {
    state.SkipWithError("no shared records");
    return;
  }
  gMlsOrder = 18;
  gMlsRateIndex = kRate48000;
  gMlsWindowType = kWindowHanning;
  std::strcpy(gTimeWindowWidthText, "30000");
  gComplexSmoothingLevel = 4;
  gSplSmoothingPasses = 16;
  gRefPeakIndex = gInPeakIndex = 1;
  gLinearFreqGrid[0] = 0.01f;
  for (int k = 1; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k * 48000.0 / 8192);
  buildLogFreqGrid();
  gRefImpulse[kImpulseLead] = 32500;
  for (int i = 0; i < 3000; ++i) gInImpulse[gTimeWindowStart + i] = static_cast<float>(1000 * std::pow(0.99, i));
  for (auto _ : state) benchmark::DoNotOptimize(calculateMlsSpl(nullptr));
  releaseSharedRecords();
}
BENCHMARK(BM_calculateMlsSpl)->Unit(benchmark::kMillisecond);

void BM_complexSmoothing(benchmark::State& state) {
  const std::vector<float> input = spectrumPart();
  std::vector<float> values(kN), scratch(2 * kN);
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    values = input;
    benchmark::DoNotOptimize(complexSmoothing(level, kN, values.data(), scratch.data()));
  }
}
BENCHMARK(BM_complexSmoothing)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_plainMeanSmoothing(benchmark::State& state) {
  const std::vector<float> input = spectrumPart();
  std::vector<float> values(kN), scratch(2 * kN, 0.0f);
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    values = input;
    std::memcpy(scratch.data(), values.data(), sizeof(float) * kN);
    for (int k = 0, w = 0; k < kN - w; ++k) {
      w = complexSmoothingWidth(level, k);
      double sum = 0;
      for (int i = k - w; i <= k + w; ++i) sum += scratch[i];
      values[k] = static_cast<float>(sum / (2 * w + 1));
    }
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_plainMeanSmoothing)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_mapBinsToLogGrid(benchmark::State& state) {
  const std::vector<float> grid = logGrid(), values = spectrumPart();
  std::vector<float> out(2 * kLogFreqPoints);
  for (auto _ : state) {
    mapBinsToLogGrid(grid.data(), kLogFreqPoints, values.data(), kN, kDf, 24000.0, out.data(), 2);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_mapBinsToLogGrid)->Unit(benchmark::kMillisecond);

void BM_scanLogGridPerBin(benchmark::State& state) {
  const std::vector<float> grid = logGrid(), values = spectrumPart();
  std::vector<float> out(2 * kLogFreqPoints);
  for (auto _ : state) {
    for (int k = 0; k < kN; ++k)
      for (int j = 0; j < kLogFreqPoints; ++j)
        if (grid[j] > k * kDf && grid[j] < 24000.0) {
          out[2 * j] = values[k];
          break;
        }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_scanLogGridPerBin)->Unit(benchmark::kMillisecond);

}  // namespace
