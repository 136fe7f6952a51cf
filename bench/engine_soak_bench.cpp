// Soak of the real-time engine on the virtual card: bench/engine_soak.sh runs it with every core
// loaded. BM_engineSoak streams for ENGINE_SOAK_SECONDS (60 by default) in real time at 96 kHz,
// N = 1024, two inputs routed to 16 outputs with 8N-tap filters, and reports the longest block
// (capture to output queue) as a fraction of the block period, the late blocks, and what the
// virtual card saw (render underruns, capture packets lost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/fft.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "platform/audio_automation.h"

namespace {

void BM_engineSoak(benchmark::State& state) {
  const char* secondsText = std::getenv("ENGINE_SOAK_SECONDS");
  const int seconds = secondsText ? std::atoi(secondsText) : 60;
  if (initialiseSharedRecords() != 0 || !allocateEngineDialogBuffers()) {
    state.SkipWithError("records");
    return;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  platform::resetAudioAutomation();
  platform::setAudioClock(L"", {platform::AudioClockMode::RealTime});
  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();
  OV_Buffer_Size = kBlock1024;
  deriveBlockSize();
  pr_file->settings.OV_Sampling = kRate96000;
  pr_file->settings.outputQueueBuffers = 0;
  gOutputMode = kOutputs16;
  gInputMode = kInputs1To2;
  gCapture24Bit = 1;
  gMsPerTick = 1.0 / 10000.0;
  const int n = gBlockSize;
  for (unsigned ch = 0; ch < 2; ++ch)
    platform::setCaptureSignal(platform::kVirtualCaptureId, ch,
                               [ch](uint64_t i) { return 0.25 * std::sin(0.001 * (ch + 1) * static_cast<double>(i)); });
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  for (int o = 0; o < 16; ++o) {
    gRoutingMatrix.routes[o % 2 == 0 ? 0 : 2][o] = 1;
    for (int k = 0; k < 8; ++k) {
      float* c = gFirPartitionSpectra[8 * o + k];
      std::memset(c, 0, sizeof(float) * 4 * n);
      for (int t = 0; t < n; ++t) c[2 * t] = 0.05f * std::exp(-0.001f * (k * n + t)) * std::cos(0.01f * (o + 1) * t);
      complexFft(4 * n, -1, c, gFftBitReverseTable, gFftTwiddleTable);
    }
  }
  for (auto _ : state) {
    if (!startSoundCardEngine(nullptr)) {
      state.SkipWithError("start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const platform::AudioStreamStatus render = platform::audioStreamStatus(platform::kVirtualRenderId);
    const platform::AudioStreamStatus capture = platform::audioStreamStatus(platform::kVirtualCaptureId);
    stopEngine();
    while (engineThreadsAlive() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double periodTicks = static_cast<double>(frequency.QuadPart) * n / 96000.0;
    state.counters["blocks"] = static_cast<double>(gCaptureBlocksDone.load());
    state.counters["worst_block_fraction"] = static_cast<double>(gLongestBlockTicks.load()) / periodTicks;
    state.counters["late_blocks"] = static_cast<double>(gLateBlocks.load());
    state.counters["render_underruns"] = static_cast<double>(render.underruns);
    state.counters["capture_packets_lost"] = static_cast<double>(capture.overruns);
  }
  CoUninitialize();
}

BENCHMARK(BM_engineSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
