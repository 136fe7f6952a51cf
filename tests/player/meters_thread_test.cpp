// The meters drawn from an audio-like worker thread while the user-interface thread pumps and
// clears them as the dialogs do: the erase repaints on the user-interface thread and is done when
// the worker's call returns.
#include <atomic>
#include <thread>

#include "meters_fixture.h"

namespace {

using namespace metertest;

// Counts the paints of the input meter static, and those made off the user-interface thread.
std::atomic<int> gPaintsOffUiThread{0};
std::atomic<int> gPaints{0};
DWORD gUiThreadId = 0;
WNDPROC gStaticProc = nullptr;

LRESULT CALLBACK recordingStaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    gPaints.fetch_add(1);
    if (GetCurrentThreadId() != gUiThreadId) gPaintsOffUiThread.fetch_add(1);
  }
  return CallWindowProcA(gStaticProc, hwnd, msg, wParam, lParam);
}

class MeterThreads : public MeterDialog {
 protected:
  void SetUp() override {
    MeterDialog::SetUp();
    ui.run([] {
      gUiThreadId = GetCurrentThreadId();
      gStaticProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(gInputMeterWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordingStaticProc)));
    });
  }
};

TEST_F(MeterThreads, AWorkerDrawsEveryBlockWhileTheDialogClearsTheMeters) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    float input[8], output[16];
    for (int block = 0; block < 400; ++block) {
      for (int k = 0; k < 8; ++k) input[k] = float((block * 7919 + k * 104729) % 8'388'608);
      for (int p = 0; p < 16; ++p) output[p] = float((block * 7919 + p * 104729) % 8'388'608) * 256.0f;
      drawInputMeter(gInputMeterWindow, input);
      drawOutputMeter(gOutputMeterWindow, output);
    }
    done = true;
  });
  for (int i = 0; i < 40 && !done; ++i) {
    ui.run(clearLevelMeters);
    picture(gOutputMeterWindow);
  }
  worker.join();
  EXPECT_GE(gPaints.load(), 40);  // one erase in ten of 400 worker calls, plus the clears
  EXPECT_EQ(gPaintsOffUiThread.load(), 0);

  // Afterwards a clear leaves every bar at its stub.
  ui.run(clearLevelMeters);
  const Picture in = picture(gInputMeterWindow);
  EXPECT_EQ(in.runTop(barX(1), kGreen), in.height - 9);
}

TEST_F(MeterThreads, TheWorkersTenthCallHasErasedTheMeterWhenItReturns) {
  std::thread worker([&] {
    const float loud[8] = {1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f, 1e6f};  // 110 pixels
    const float quiet[8] = {};
    auto barTop = [&] {
      const Picture p = picture(gInputMeterWindow);
      return p.height - p.runTop(barX(1), kGreen);
    };
    // Find the phase: loud once, then quiet until a call has erased the loud bar.
    drawInputMeter(gInputMeterWindow, loud);
    int call = 1;
    while (barTop() != 9 && call <= kMeterErasePeriod) {
      drawInputMeter(gInputMeterWindow, quiet);
      ++call;
    }
    ASSERT_EQ(barTop(), 9) << "no erase within ten calls";
    drawInputMeter(gInputMeterWindow, loud);
    for (int i = 2; i <= 9; ++i) drawInputMeter(gInputMeterWindow, quiet);
    EXPECT_EQ(barTop(), 9 + 110);
    const int paintsBefore = gPaints.load();
    drawInputMeter(gInputMeterWindow, quiet);
    EXPECT_EQ(gPaints.load(), paintsBefore + 1);
    EXPECT_EQ(barTop(), 9);
  });
  worker.join();
  EXPECT_EQ(gPaintsOffUiThread.load(), 0);
}

}  // namespace
