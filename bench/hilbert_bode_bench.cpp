// The minimum-phase transforms the HBT editor and the room equaliser wait for:
//   BM_logGridHbt                 "Log Frequency HBT": 3,100 points, 9.6 million interval terms;
//   BM_linearGridHbt/<N>          "Linear Frequency HBT": 32N bins, (32N)^2 terms (1.7e10 at
//                                 N = 4,096), with the progress text after every bin;
//   BM_roomMinimumPhase/<N>       the room average's transform, 16N bins;
//   BM_hbtIntegralScalar/<N>      the scalar reference summation of the same 16N-bin integral on
//                                 the same worker pool: the vectorised kernel's gain is the ratio
//                                 of BM_roomMinimumPhase to it;
//   BM_driverMinimumPhase/<N>     the output port's transform of the same size (analysis), the
//                                 reference the room transform is measured against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/minimum_phase.h"
#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "design/hilbert_bode.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

constexpr double kPi = 3.141592653589793;

void setUpRecords()
{
  static const bool ready = [] {
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) { return IDOK; });
    return initialiseSharedRecords() == 0;
  }();
  (void)ready;
}

void setBlockSize(int n)
{
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == n) OV_Buffer_Size = i;
  pr_file->settings.OV_Sampling = kRate48000;
  gPlotRangeStart = 3;
  gPlotRangeEnd = 6;
  buildStartupGrids();
}

// A woofer-like driver: second-order high pass at 40 Hz, first-order roll-off from 3 kHz.
std::complex<double> woofer(double f)
{
  const double w0 = 2.0 * kPi * 40.0;
  const std::complex<double> s(0.0, 2.0 * kPi * f);
  return (s * s / (w0 * w0)) / (s * s / (w0 * w0) + s / (0.7 * w0) + 1.0) / (1.0 + s / (2.0 * kPi * 3000.0));
}

void setDriver()
{
  DriverRecord& d = *gCurrentDriver;
  setText(d.inputPowerText, "1");
  setText(d.hbtTailTexts[3], "15");
  setText(d.hbtTailTexts[2], "12");
  setText(d.hbtTailTexts[1], "20000");
  setText(d.hbtTailTexts[0], "6");
  for (int j = 0; j < kLogGridPoints; ++j) d.logSplDb[j] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(woofer(gLogFreqGrid[j]))));
  for (int k = 0; k < kLinearGridBins; ++k)
    d.linSplDb[k] = static_cast<float>(90.0 + 20.0 * std::log10(std::abs(woofer(gLinearFreqGrid[k]))));
  for (int k = 0; k < kLinearGridBins; ++k) gRoomEqCurves[32][k] = d.linSplDb[k] - 90.0f;
  // A port's driver response holds the first kDriverResponseBins bins only.
  for (int k = 0; k < kDriverResponseBins; ++k) {
    gWorkDriverResponses[0].re[k] = static_cast<float>(woofer(gLinearFreqGrid[k]).real());
    gWorkDriverResponses[0].im[k] = static_cast<float>(woofer(gLinearFreqGrid[k]).imag());
  }
  gSelectedComponent = 0;
  gWorkComponentValues[0].projectedSlopeDb = 12.0f;
  gWorkComponentValues[0].f1Hz = 20.0f;
  gWorkComponentValues[0].f2Hz = 20000.0f;
}

void BM_logGridHbt(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(1024);
  setDriver();
  for (auto _ : state) {
    computeLogGridHbt();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLogGridPoints);
}
BENCHMARK(BM_logGridHbt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_linearGridHbt(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriver();
  const HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, dialog,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHbtProgressControl)), nullptr, nullptr);
  for (auto _ : state) {
    computeLinearGridHbt(dialog);
    benchmark::ClobberMemory();
  }
  DestroyWindow(dialog);
  state.SetItemsProcessed(state.iterations() * 32 * state.range(0));
}
BENCHMARK(BM_linearGridHbt)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_roomMinimumPhase(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriver();
  for (auto _ : state) {
    computeRoomMinimumPhase(0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 16 * state.range(0));
}
BENCHMARK(BM_roomMinimumPhase)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_hbtIntegralScalar(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriver();
  const int n = 16 * gBlockSize;
  const HbtIntegralShape shape{0, 10, 2.0f, n - 4096, n - 1, 0.0f, 0.1508f, 0.1508f, 0.02f};
  std::vector<float> phase(n);
  for (auto _ : state) {
    hilbertBodePhase(gLinearFreqGrid, gRoomEqCurves[32], n, shape, phase.data(), nullptr, nullptr,
                     HbtKernel::kScalarReference);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_hbtIntegralScalar)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_driverMinimumPhase(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriver();
  for (auto _ : state) {
    computeDriverMinimumPhase(0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 16 * state.range(0));
}
BENCHMARK(BM_driverMinimumPhase)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
