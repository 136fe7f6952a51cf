// A whole order-18 MLS measurement's processing after the capture ends, at 48 kHz, as the MLS
// page runs it: the conversion of both channels, the two deconvolutions of each (the reference
// and the measured channel), the time windows and the SPL calculation with its smoothing:
//   BM_mlsProcessingAfterCapture   everything from the raw capture to the driver's curves;
//   BM_mlsConversionAndDeconvolution  the part before "Calculate SPL".
// The capture is the stimulus itself on the left and the stimulus through a short decaying
// response, 37 frames later, on the right, in 32-bit containers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/fft.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "measure/frequency_response.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/mls_deconvolution.h"

namespace {

constexpr int kOrder = 18;
constexpr int kN = 1 << kOrder;
constexpr int kLead = 600;
constexpr int kDelay = 37;

unsigned char* gCapture = nullptr;

bool setUp() {
  if (initialiseSharedRecords() != 0 || !prepareComplexFft(2 * kN)) return false;
  gCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  gMlsOrder = kOrder;
  gMlsRateIndex = kRate48000;
  gCapture24Bit = 1;
  gMlsOutputLevel = 30;
  std::strcpy(gMlsOutputDelayText, "200");
  std::strcpy(gPreEmphasisText, "0.0");
  gMlsWindowType = kWindowHanning;
  std::strcpy(gTimeWindowWidthText, "30000");
  gComplexSmoothingLevel = 1;
  gSplSmoothingPasses = 4;   // "1/24 oct"
  gTimeWindowStart = 50 + kDelay;
  gLinearFreqGrid[0] = 0.01f;
  for (int k = 1; k < kLinearFreqBins; ++k) gLinearFreqGrid[k] = static_cast<float>(k * 48000.0 / 8192);
  buildLogFreqGrid();
  if (!prepareMlsStimulus(kOrder)) return false;
  const auto* stimulus = reinterpret_cast<const std::int32_t*>(gMlsStimulus);
  auto* capture = reinterpret_cast<std::int32_t*>(gCapture);
  const int frames = kRawCaptureBytes / 8;
  for (int f = 0; f < frames; ++f) {
    auto at = [&](int frame) -> double { return frame >= 0 && frame < kN ? stimulus[2 * frame] : 0.0; };
    capture[2 * f] = static_cast<std::int32_t>(at(f - kLead));
    double in = 0;
    for (int t = 0; t < 64; ++t) in += 0.8 * std::pow(0.9, t) * at(f - kLead - kDelay - t);
    capture[2 * f + 1] = static_cast<std::int32_t>(std::lround(in / 256.0)) * 256;
  }
  return true;
}

void tearDown() {
  std::free(gCapture);
  gCapture = nullptr;
  releaseSharedRecords();
}

void deconvolveCapture() {
  convertMlsCapture(gCapture, true, 0);
  shiftMlsImpulses(mlsLatencyShiftSamples(true, 48000));
  deconvolveMlsReference(kOrder);
  deconvolveMlsMeasured(kOrder);
}

void BM_mlsProcessingAfterCapture(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no shared records");
    return;
  }
  for (auto _ : state) {
    deconvolveCapture();
    buildTimeWindows();
    benchmark::DoNotOptimize(calculateMlsSpl(nullptr));
  }
  if (gRefPeakIndex != kLead + 100 || gInPeakIndex != kLead + 100 + kDelay) state.SkipWithError("impulses not found");
  tearDown();
}
BENCHMARK(BM_mlsProcessingAfterCapture)->Unit(benchmark::kMillisecond);

void BM_mlsConversionAndDeconvolution(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no shared records");
    return;
  }
  for (auto _ : state) deconvolveCapture();
  tearDown();
}
BENCHMARK(BM_mlsConversionAndDeconvolution)->Unit(benchmark::kMillisecond);

}  // namespace
