// Fixture of the Player dialog suites: the whole program on the virtual sound card with manual
// clocks, the "Player_OV" dialog opened by the frame's "Player Mode" after a system preset, and
// the offline expectation of what the render endpoint records: the solved filters, read back out
// of their partition spectra in double precision, convolved with the capture signal.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../core/program_fixture.h"
#include "../engine/engine_fixture.h"
#include "core/frame_globals.h"
#include "resources/main_menu.h"
#include "engine/engine.h"
#include "player/live_controls.h"
#include "player/play_sequence.h"
#include "player/player_dialogs.h"
#include "player/player_frame.h"

namespace playertest {

using enginetest::Complex;
using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

inline constexpr const char* kTemplateLabels[9] = {"FL", "CC", "FR", "RL", "SB", "SB2", "RR", "SL", "SR"};

class PlayerProgram : public programtest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
  }

  void TearDown() override {
    if (program.running()) {
      program.run([] { stopEngine(); });
      EXPECT_TRUE(waitForThreadsToEnd());
    }
    ProgramTest::TearDown();
  }

  // Starts the program, applies a system preset and opens the Player dialog by "Player Mode".
  void openPlayer(UINT preset) {
    startFresh();
    command(preset);
    command(kCmdPlayerMode);
    dialog = onUi([] { return gPlayerDialog; });
    ASSERT_NE(dialog, nullptr);
  }

  std::string label(int step) { return program.text(dialog, kFirstChannelLabel + step); }
  std::vector<std::string> labels() {
    std::vector<std::string> all;
    for (int step = 0; step < kChannelLabelCount; ++step) all.push_back(label(step));
    return all;
  }

  // Play, then the 1000 ms build timer and the 1000 ms engine-start timer.
  void pressPlayAndWaitForTimers() {
    program.clickControl(dialog, kPlayCommand);
    program.advance(1000);
    program.advance(1000);
  }

  void waitForStreams() {
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  }

  void tickCapture() {
    const auto before = gCaptureBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gCaptureBlocksDone.load() > before; })) << "capture " << before;
  }
  void tickRender() {
    const auto before = gRenderPassesDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gRenderPassesDone.load() > before; })) << "render " << before;
  }
  // The first capture block, then the first render pass: from here on render period p plays
  // capture block p - 1 (no output queue; the render side keeps one block of margin).
  void startPlaying() {
    tickCapture();
    ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  }
  // One more block: render plays the block captured before the last (the render side keeps one
  // block of margin), then the next one is captured.
  void playBlock(bool captureNext = true) {
    if (captureNext) tickCapture();
    tickRender();
  }

  // Until every engine thread has ended: both streams tick and the virtual clock runs on.
  // Bounded by real time, not by rounds: a thread ending on a loaded machine may need many.
  bool waitForThreadsToEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (onUi([] { return engineThreadsAlive(); }) != 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      platform::tickAudioEndpoint(kVirtualCaptureId);
      platform::tickAudioEndpoint(kVirtualRenderId);
      program.advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // The volume bar as a person clicks it: the trough right of the thumb (+3 positions).
  void clickVolumePageRight() {
    HWND bar = program.control(dialog, kVolumeBar);
    RECT r{};
    program.run([&] { GetClientRect(bar, &r); });
    const int arrow = r.bottom - r.top;
    program.click(bar, r.right - arrow - 3, (r.bottom - r.top) / 2);
  }
  int volumeBarPosition() {
    HWND bar = program.control(dialog, kVolumeBar);
    return onUi([&] { return GetScrollPos(bar, SB_CTL); });
  }

  HWND dialog = nullptr;
};

// The 8N taps of output port `output` (1..16) read back from its eight partition spectra; the
// half of each partition's 2N-point block that must be zero is returned in `wrapPeak`.
inline std::vector<double> solvedTaps(int output, double& wrapPeak) {
  const int n = gBlockSize;
  std::vector<double> taps(8 * n);
  wrapPeak = 0.0;
  for (int k = 0; k < 8; ++k) {
    const float* c = gFirPartitionSpectra[8 * (output - 1) + k];
    std::vector<Complex> a(2 * n);
    for (int m = 0; m < 2 * n; ++m) a[m] = Complex(c[2 * m], c[2 * m + 1]);
    enginetest::fftDouble(a, 1);
    for (int t = 0; t < 2 * n; ++t) {
      const double v = a[t].real() / (2.0 * n);
      if (t < n) taps[k * n + t] = v;
      else wrapPeak = std::max(wrapPeak, std::abs(v));
    }
  }
  return taps;
}

}  // namespace playertest
