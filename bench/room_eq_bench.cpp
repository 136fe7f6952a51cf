// "Re-Calculate EQ" of the room equaliser, the work a user waits for after every location and
// every change of band or threshold (the target: under 1 s at N = 4,096):
//   BM_roomEqRecalculation/<N>   the average of three locations, the driver correction, the
//                                equaliser's level and minimum phase, the room's minimum and
//                                excess phase, the unwrapping and the excess group delay; its CPU
//                                column is the whole process's, workers included;
//   BM_roomEqAveraging/<N>       the averaging alone;
//   BM_roomMinimumPhaseAlone/<N> one room minimum-phase transform (the recalculation runs two:
//                                the room's and the equaliser's). Both curves are flat beyond
//                                their band, where the integral's terms vanish and are skipped.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "design/hilbert_bode.h"
#include "measure/room_eq_dialog.h"
#include "measure/room_eq_plots.h"
#include "measure/room_equaliser.h"
#include "platform/ui_automation.h"

namespace {

void setUp(int n) {
  static const bool ready = [] {
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) { return IDOK; });
    return initialiseSharedRecords() == 0;
  }();
  (void)ready;
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == n) OV_Buffer_Size = i;
  pr_file->settings.OV_Sampling = kRate48000;
  buildStartupGrids();
  resetWorkingNetwork();
  gWorkComponents[0] = {{30, 30}, {70, 30}, kKindRoomEqualiser, 0, 1};
  ComponentValues& v = gWorkComponentValues[0];
  v.f1Hz = 20.0f;
  v.f2Hz = 200.0f;
  v.correctWithPort = 16.0f;
  gSelectedComponent = 0;
  gRoomEqThresholdPos = 75;
  // Three locations with modes at different places.
  for (int location = 0; location < 3; ++location) {
    float* level = gRoomEqCurves[12 + location];
    float* phase = gRoomEqCurves[18 + location];
    for (int k = 0; k < kLinearFreqBins; ++k) {
      const double f = gLinearFreqGrid[k];
      const double mode = 40.0 + 15.0 * location;
      level[k] = static_cast<float>(8.0 / (1.0 + std::pow((f - mode) / 6.0, 2)));
      phase[k] = static_cast<float>(-0.36 * f);
    }
    level[kRoomMeasuredMarkWord] = 1.0f;
  }
}

void BM_roomEqRecalculation(benchmark::State& state) {
  setUp(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    averageRoomLocations();
    computeRoomEqualiser();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_roomEqRecalculation)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_roomEqAveraging(benchmark::State& state) {
  setUp(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    averageRoomLocations();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_roomEqAveraging)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_roomMinimumPhaseAlone(benchmark::State& state) {
  setUp(static_cast<int>(state.range(0)));
  averageRoomLocations();
  for (auto _ : state) {
    computeRoomMinimumPhase(0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_roomMinimumPhaseAlone)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
