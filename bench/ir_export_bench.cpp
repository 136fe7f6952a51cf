// The optimisation of the impulse-response export dialog ("3. IR Optimization"):
//   BM_irOptimisation/<N>/<M>   the 49 passes (synthesis of the export IR with each Opt length and
//                               the log-grid analysis of what it wrote, M transform points), as the
//                               dialog runs them with its windows closed; at N = 4,096 this must
//                               stay under 2 s;
//   BM_irOptimisationPass/<N>   one pass as the dialog runs it with both windows open: the IR
//                               window's full paint (windows, synthesis, the IR) into a 1000 x 400
//                               bitmap, the analysis and the pass's curve in the SPL window; the
//                               whole optimisation costs 49 of these;
//   BM_irOptimisationReference  the reference in the same run: 49 plain forward transforms of
//                               131,072 points, the least any analysis of 49 passes needs.
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/fft.h"
#include "core/frame_gdi.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "files/ir_export.h"
#include "files/ir_file_writer.h"
#include "files/ir_synthesis.h"
#include "files/ir_windows.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

void setUp(int n)
{
  static const bool ready = [] {
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) { return IDOK; });
    createSharedGdiObjects();
    return initialiseSharedRecords() == 0;
  }();
  (void)ready;
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == n) OV_Buffer_Size = i;
  pr_file->settings.OV_Sampling = kRate48000;
  pr_file->settings.splOnlyEq = 1;
  gIrOptimizationMethod = 1;
  deriveBlockSize();
  buildStartupGrids();
  // A first-order low pass at 2 kHz with a little phase of its own.
  for (int k = 0; k <= 4 * n; ++k) {
    const float f = gLinearFreqGrid[k] / 2000.0f;
    gOutputTargetResponses[0][2 * k] = 1.0f / (1.0f + f * f);
    gOutputTargetResponses[0][2 * k + 1] = -f / (1.0f + f * f);
  }
  gOutputPolarity[0] = 1;
  gOutputFirDelayMs[0] = 0.5f;
  gIrSelectedOutput = 0;
  gIrWindowType = 6;
}

void BM_irOptimisation(benchmark::State& state)
{
  setUp(static_cast<int>(state.range(0)));
  gIrUseLongerFft = state.range(1) == 262144 ? 1 : 0;
  for (auto _ : state) {
    runIrOptimisation(nullptr);
    benchmark::DoNotOptimize(gIrPlotCurves[48]);
  }
}
BENCHMARK(BM_irOptimisation)->Args({4096, 131072})->Args({4096, 262144})->Args({512, 131072})->Unit(benchmark::kMillisecond);

void BM_irOptimisationPass(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  setUp(n);
  gIrUseLongerFft = 0;
  HDC screen = GetDC(nullptr);
  HDC irDc = CreateCompatibleDC(screen);
  HDC splDc = CreateCompatibleDC(screen);
  HBITMAP irBitmap = CreateCompatibleBitmap(screen, 1000, 400);
  HBITMAP splBitmap = CreateCompatibleBitmap(screen, 1000, 500);
  SelectObject(irDc, irBitmap);
  SelectObject(splDc, splBitmap);
  gIrWindowClientWidth = 1000, gIrWindowClientHeight = 400;
  gIrSplClientWidth = 1000, gIrSplClientHeight = 500;
  gIrTimeScale = 16500;
  static float spl[kLogFreqPoints], phase[kLogFreqPoints];
  for (auto _ : state) {
    paintImpulseResponse(irDc, false);
    analyzeIrOnLogGrid(gIrBuffers[0], 8 * n, 131072, IrBinFrequency::kTransformBins, true, (n / 4) / 48000.0,
                       gIrPlotCurves[0], gIrPlotCurves[50]);
    paintIrSplCurve(splDc, 0);
    benchmark::DoNotOptimize(spl);
    benchmark::DoNotOptimize(phase);
  }
  DeleteDC(irDc);
  DeleteDC(splDc);
  DeleteObject(irBitmap);
  DeleteObject(splBitmap);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_irOptimisationPass)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_irOptimisationReference(benchmark::State& state)
{
  setUp(4096);
  std::vector<float> work(2 * 131072);
  prepareComplexFft(2 * 131072);
  for (auto _ : state) {
    for (int p = 0; p < 49; ++p) {
      std::fill(work.begin(), work.end(), 0.0f);
      for (int k = 0; k < 8 * 4096; ++k) work[2 * k] = gIrBuffers[0][2 * k];
      complexFft(2 * 131072, -1, work.data(), gFftBitReverseTable, gFftTwiddleTable);
    }
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_irOptimisationReference)->Unit(benchmark::kMillisecond);

}  // namespace
