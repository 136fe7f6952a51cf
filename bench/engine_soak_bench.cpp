// Soak of the real-time engine on the virtual card: bench/engine_soak.sh runs it with every core
// loaded. BM_engineSoak streams for ENGINE_SOAK_SECONDS (60 by default) in real time at 96 kHz,
// N = 1024, two inputs routed to 16 outputs with 8N-tap filters, and reports the longest block
// (any audio thread's whole work for one block) as a fraction of the block period, the late
// blocks, and what the virtual card saw (render underruns, capture packets lost).
// BM_engineSoak/1 does the same while an interface thread shows the read-outs and meters in a
// stand-in player dialog and keeps repainting a large window with many lines in between (its
// paints take a good part of every block period): the audio threads must not notice it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "analysis/fft.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/window_handles.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "platform/audio_automation.h"
#include "resources/play_controls.h"

namespace {

// The repainting interface thread: a 1600 x 1000 window whose paint draws 20,000 lines, painted
// again and again; messages (the engine's wake-ups among them) are handled in between.
std::atomic<bool> sRepaintStop{false};
std::atomic<std::uint64_t> sRepaints{0};

LRESULT CALLBACK repaintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const std::uint64_t round = sRepaints.fetch_add(1, std::memory_order_relaxed);
  for (int i = 0; i < 20000; ++i) {
    MoveToEx(dc, static_cast<int>((i * 37 + round) % 1600), i % 1000, nullptr);
    LineTo(dc, static_cast<int>((i * 91) % 1600), static_cast<int>((i * 53 + round) % 1000));
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void repaintLoop(std::atomic<bool>* ready) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = repaintProc;
  wc.lpszClassName = "SoakRepaint";
  RegisterClassA(&wc);
  HWND big = CreateWindowExA(0, "SoakRepaint", "Repaint", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1600, 1000, nullptr,
                             nullptr, nullptr, nullptr);
  gPlayerDialog = CreateWindowExA(0, "STATIC", "Player Control", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 280, 445, nullptr,
                                  nullptr, nullptr, nullptr);
  for (int id : {kPtReadout, kD1EvenReadout, kD1OddReadout, kLtReadout, kFrameReadout, kDelayReadout, kClipReadout})
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 12, gPlayerDialog, reinterpret_cast<HMENU>(id),
                    nullptr, nullptr);
  ready->store(true);
  MSG msg;
  while (!sRepaintStop.load()) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    InvalidateRect(big, nullptr, TRUE);
    UpdateWindow(big);
  }
  DestroyWindow(gPlayerDialog);
  gPlayerDialog = nullptr;
  DestroyWindow(big);
}

void BM_engineSoak(benchmark::State& state) {
  const bool repaint = state.range(0) != 0;
  const char* secondsText = std::getenv("ENGINE_SOAK_SECONDS");
  const int seconds = secondsText ? std::atoi(secondsText) : 60;
  static const bool records = initialiseSharedRecords() == 0 && allocateEngineDialogBuffers();
  if (!records) {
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
  platform::setRenderSink(platform::kVirtualRenderId, {false});
  std::thread ui;
  if (repaint) {
    std::atomic<bool> ready{false};
    sRepaintStop = false;
    ui = std::thread(repaintLoop, &ready);
    while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    state.counters["repaints"] = static_cast<double>(sRepaints.exchange(0));
  }
  if (repaint) {
    sRepaintStop = true;
    ui.join();
  }
  CoUninitialize();
}

BENCHMARK(BM_engineSoak)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
