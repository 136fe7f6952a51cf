// The impulse-response work the export dialog repeats:
//   BM_synthesizeExportIr/<N>  one export IR (windows, an inverse transform of 8N points, rotation
//                              and windowing), rebuilt on every paint of the IR window;
//   BM_analyzeIrOnLogGrid/<M>  one log-grid analysis pass; the optimisation runs 49 of them with
//                              M = 131,072 or 262,144.
#include <benchmark/benchmark.h>

#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "files/ir_synthesis.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

void setUp(int n, int splOnly)
{
  static const bool ready = [] {
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) { return IDOK; });
    return initialiseSharedRecords() == 0;
  }();
  (void)ready;
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == n) OV_Buffer_Size = i;
  pr_file->settings.OV_Sampling = kRate48000;
  pr_file->settings.splOnlyEq = splOnly;
  deriveBlockSize();
  buildStartupGrids();
  for (int k = 0; k <= 4 * n; ++k) {
    gOutputTargetResponses[0][2 * k] = 1.0f / (1.0f + k * 0.001f);
    gOutputTargetResponses[0][2 * k + 1] = -k * 0.0005f;
    gOutputReferenceResponses[0][2 * k] = 1.0f;
    gOutputReferenceResponses[0][2 * k + 1] = 0.1f;
  }
  gOutputPolarity[0] = 1;
  gOutputFirDelayMs[0] = 0.5f;
}

void BM_synthesizeExportIr(benchmark::State& state)
{
  setUp(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    synthesizeOutputIr(0, IrSynthesis::kExport);
    benchmark::DoNotOptimize(gFirWorkA);
  }
}
BENCHMARK(BM_synthesizeExportIr)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_analyzeIrOnLogGrid(benchmark::State& state)
{
  setUp(4096, 1);
  synthesizeOutputIr(0, IrSynthesis::kExport);
  static float spl[kLogFreqPoints];
  static float phase[kLogFreqPoints];
  const int m = static_cast<int>(state.range(0));
  for (auto _ : state) {
    analyzeIrOnLogGrid(gIrBuffers[0], 16 * 4096, m, IrBinFrequency::kTransformBins, true, 128 / 48000.0, spl, phase);
    benchmark::DoNotOptimize(spl);
  }
}
BENCHMARK(BM_analyzeIrOnLogGrid)->Arg(131072)->Arg(262144)->Unit(benchmark::kMillisecond);

}  // namespace
