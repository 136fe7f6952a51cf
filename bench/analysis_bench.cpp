// The two analysis costs a user waits for, each with its goal of one second at N = 4,096:
//   BM_preparePlay/<N>        building every channel of the 7.2 QLM configuration (load,
//                             validate, solve; channels 1, 2, 3, 4, 5, 7, 6, 8, 9) and the FIR
//                             synthesis of all 16 outputs: the time from Play to the engine start;
//   BM_driverMinimumPhase/<N> the output port's HBT correction (16N bins, n^2 interval terms).
// BM_driverMinimumPhaseScalar/<N> is the scalar reference summation on the same worker pool, so
// the vectorised kernel's gain shows as the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>

#include "analysis/fir_synthesis.h"
#include "analysis/minimum_phase.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/channel_network.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "network/presets.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace {

int gMessageBoxes = 0;

void setUpRecords()
{
  static const bool ready = [] {
    platform::setMessageBoxAnswerer([](const platform::MessageBoxRequest&) {
      ++gMessageBoxes;
      return IDOK;
    });
    return initialiseSharedRecords() == 0;
  }();
  (void)ready;
}

void setBlockSize(int n)
{
  for (int i = 0; i < kBufferSizeCount; ++i)
    if (kBlockSizes[i] == n) OV_Buffer_Size = i;
  pr_file->settings.OV_Sampling = kRate48000;
  buildStartupGrids();
}

// The "7.2 Home Theatre + QLM" preset as its menu command stores it: the two-way schematic in
// channels 1, 2, 3, 8, 9, 4 and 6 (outputs in slots 8 and 9), the one-way two-filter schematic in
// the sub channels 5 and 7 (output in slot 3), component values as the builders leave them, and
// the port numbers written into the stored blocks.
struct PresetChannel {
  int channel;
  bool twoWay;
  int inputPort;
  int outputPort;  // the upper output; a two-way channel's lower one is the next
};
constexpr PresetChannel kQlm72Channels[] = {{1, true, 1, 1},  {2, true, 2, 3},  {3, true, 3, 5},
                                            {8, true, 4, 7},  {9, true, 6, 9},  {4, true, 7, 11},
                                            {6, true, 8, 13}, {5, false, 5, 15}, {7, false, 5, 16}};

void storeQlm72System()
{
  resetAllChannelNetworks();
  for (const PresetChannel& c : kQlm72Channels) {
    resetWorkingNetwork();
    if (c.twoWay) buildTwoWayPreset();
    else buildOneWayTwoFilterPreset();
    storeChannelNetwork(c.channel);
    ComponentValues* values = gChannelNetworks[c.channel - 1]->values;
    values[0].inputPort = static_cast<float>(c.inputPort);
    values[c.twoWay ? 8 : 3].outputPort = static_cast<float>(c.outputPort);
    if (c.twoWay) values[9].outputPort = static_cast<float>(c.outputPort + 1);
  }
  gOutputMode = kOutputs16;
}

void BM_preparePlay(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  storeQlm72System();
  constexpr int kChannelOrder[] = {1, 2, 3, 4, 5, 7, 6, 8, 9};
  gMessageBoxes = 0;
  for (auto _ : state) {
    for (int channel : kChannelOrder) {
      loadChannelNetwork(channel);
      gCurrentPane = channel;
      if (validateNetworkAndRouting() == 0) solveChannelNetwork();
    }
    synthesizeOutputFirPartitions();
    benchmark::ClobberMemory();
  }
  if (gMessageBoxes != 0) state.SkipWithError("a channel was refused");
}
BENCHMARK(BM_preparePlay)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// A woofer-like driver: second-order high pass at 40 Hz, first-order roll-off from 3 kHz.
void setDriverResponse()
{
  resetWorkingNetwork();
  const double w0 = 2.0 * 3.141592653589793 * 40.0;
  for (int k = 0; k < kDriverResponseBins; ++k) {
    const std::complex<double> s(0.0, 2.0 * 3.141592653589793 * gLinearFreqGrid[k]);
    const std::complex<double> h = (s * s / (w0 * w0)) / (s * s / (w0 * w0) + s / (0.7 * w0) + 1.0) /
                                   (1.0 + s / (2.0 * 3.141592653589793 * 3000.0));
    gWorkDriverResponses[0].re[k] = static_cast<float>(h.real());
    gWorkDriverResponses[0].im[k] = static_cast<float>(h.imag());
  }
  gWorkComponentValues[0].f1Hz = 20.0f;
  gWorkComponentValues[0].f2Hz = 20000.0f;
}

void BM_driverMinimumPhase(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriverResponse();
  for (auto _ : state) {
    computeDriverMinimumPhase(0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 16 * state.range(0));
}
BENCHMARK(BM_driverMinimumPhase)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_driverMinimumPhaseScalar(benchmark::State& state)
{
  setUpRecords();
  setBlockSize(static_cast<int>(state.range(0)));
  setDriverResponse();
  const int n = 16 * gBlockSize;
  for (auto _ : state) {
    driverMinimumPhase(gWorkDriverResponses[0].re, gWorkDriverResponses[0].im,
                       std::span<const float>(gLinearFreqGrid, kLinearFreqBins), 20.0f, 20000.0f,
                       std::span(gHbtWork, n + 1), std::span(reinterpret_cast<std::complex<float>*>(gMinimumPhaseScratch), n),
                       MinimumPhaseKernel::kScalarReference);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_driverMinimumPhaseScalar)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
