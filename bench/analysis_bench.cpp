// The two analysis costs a user waits for, each with its goal of one second at N = 4,096:
//   BM_preparePlay/<N>        building every channel of the 7.2 QLM configuration (load,
//                             validate, solve; channels 1, 2, 3, 4, 5, 7, 6, 8, 9) and the FIR
//                             synthesis of all 16 outputs: the time from Play to the engine start;
//   BM_driverMinimumPhase/<N> the output port's HBT correction (16N bins, n^2 interval terms).
// BM_driverMinimumPhaseScalar/<N> is the scalar reference summation on the same worker pool, so
// the vectorised kernel's gain shows as the ratio of the two.
//
// The channels are the 7.2 Home Theatre + QLM system: seven two-way channels (input, two series
// peaking filters, a joint, a first-order Butterworth high and low pass branch of two filters each,
// two output ports) and two one-way subwoofer channels of two filters, 16 outputs in all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>

#include "analysis/fir_synthesis.h"
#include "analysis/minimum_phase.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "app/channel_network.h"
#include "app/frequency_grids.h"
#include "app/shared.h"
#include "app/startup_records.h"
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

struct Part {
  int kind;
  int netA;
  int netB;
};

void drawParts(const Part* parts, int count, int netCount)
{
  resetWorkingNetwork();
  gNetCount = netCount;
  for (int slot = 0; slot < count; ++slot) {
    gWorkComponents[slot].kind = parts[slot].kind;
    gWorkComponents[slot].netA = parts[slot].netA;
    gWorkComponents[slot].netB = parts[slot].netB;
    gWorkComponentValues[slot].gainDb = 0.0f;
  }
  gComponentCount = count;
}

void setFilter(int slot, int type, int slope, float fcHz)
{
  gWorkComponentValues[slot].filterType = static_cast<float>(type);
  gWorkComponentValues[slot].filterSlope = static_cast<float>(slope);
  gWorkComponentValues[slot].frequencyHz = fcHz;
}

void storeTwoWay(int channel, int inputPort, int upperPort, float crossoverHz)
{
  constexpr Part kParts[] = {{kKindInputTerminal, 0, 0}, {kKindFilter, 0, 1}, {kKindFilter, 1, 2},
                             {kKindJoint, 2, 2},         {kKindFilter, 2, 3}, {kKindFilter, 2, 4},
                             {kKindFilter, 3, 7},        {kKindFilter, 4, 8}, {kKindOutputPort, 7, 5},
                             {kKindOutputPort, 8, 6},    {kKindGround, 5, 5}, {kKindGround, 6, 6}};
  drawParts(kParts, 12, 9);
  setFilter(1, kFilterQParametric, 0, 1000.0f);
  setFilter(2, kFilterQParametric, 0, 1000.0f);
  setFilter(4, kFilterButterworth, kSlopeHp6, crossoverHz);
  setFilter(6, kFilterButterworth, kSlopeHp6, crossoverHz);
  setFilter(5, kFilterButterworth, kSlopeLp6, crossoverHz);
  setFilter(7, kFilterButterworth, kSlopeLp6, crossoverHz);
  gWorkComponentValues[0].inputPort = static_cast<float>(inputPort);
  gWorkComponentValues[8].outputPort = static_cast<float>(upperPort);
  gWorkComponentValues[9].outputPort = static_cast<float>(upperPort + 1);
  storeChannelNetwork(channel);
}

void storeSubwoofer(int channel, int inputPort, int outputPort)
{
  constexpr Part kParts[] = {{kKindInputTerminal, 0, 0}, {kKindFilter, 0, 1}, {kKindFilter, 1, 2},
                             {kKindOutputPort, 2, 3},    {kKindGround, 3, 3}};
  drawParts(kParts, 5, 4);
  setFilter(1, kFilterLinkwitz, kSlopeLp24, 80.0f);
  setFilter(2, kFilterQParametric, 0, 40.0f);
  gWorkComponentValues[0].inputPort = static_cast<float>(inputPort);
  gWorkComponentValues[3].outputPort = static_cast<float>(outputPort);
  storeChannelNetwork(channel);
}

void storeQlm72System()
{
  resetAllChannelNetworks();
  storeTwoWay(1, 1, 1, 2000.0f);
  storeTwoWay(2, 2, 3, 2000.0f);
  storeTwoWay(3, 3, 5, 2000.0f);
  storeTwoWay(8, 4, 7, 2500.0f);
  storeTwoWay(9, 6, 9, 2500.0f);
  storeTwoWay(4, 7, 11, 2500.0f);
  storeTwoWay(6, 8, 13, 2500.0f);
  storeSubwoofer(5, 5, 15);
  storeSubwoofer(7, 5, 16);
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
