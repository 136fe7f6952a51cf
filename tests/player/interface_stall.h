// Keeping a program's interface thread busy as a person's program may: a window procedure that
// sleeps inside a sent message, a long paint, and a driver's minimum-phase transform; and what a
// test on the real-time clock needs besides (the real performance counter, a check that the
// system grants real-time scheduling).
#pragma once

#include <sched.h>

#include <chrono>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "analysis/minimum_phase.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

inline constexpr int kStallStepMs = 1000;   // the sent message, then the paint

inline LRESULT CALLBACK stallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallStepMs));
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallStepMs));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline std::int64_t realCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

// The tests on the real-time clock run on a machine of their own (ORVANTA_STRICT_TIMING set, as
// bench/engine_soak.sh's users do): on a loaded one (a CI run of every suite at once) other
// processes' threads delay the audio threads and the interface thread now and then, so neither the
// late blocks nor the testkit's waits for an idle interface thread can be held to.
inline bool strictTiming() { return std::getenv("ORVANTA_STRICT_TIMING") != nullptr; }

inline bool realTimeSchedulingAllowed() {
  sched_param probe{};
  probe.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0) return false;
  probe.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER, &probe);
  return true;
}

// Two seconds without messages, then a driver's minimum-phase transform (on the worker pool,
// which it shares with nothing of the engine), all on the program's interface thread.
inline void stallInterfaceThread(testkit::Program& program) {
  HWND window = nullptr;
  program.run([&window] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = stallProc;
    wc.lpszClassName = "StallingWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "StallingWindow", "Stall", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
  });
  // Sent on the interface thread itself: a send from the test thread would wait for the thread
  // to become idle afterwards, which it seldom is while the engine posts its wake-ups.
  program.run([window] { SendMessageA(window, WM_USER, 0, 0); });
  program.run([window] {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  });
  program.run([] {
    constexpr int kBins = 16 * 1024;
    std::vector<float> re(kBins), im(kBins), grid(kBins), level(kBins + 1);
    std::vector<std::complex<float>> response(kBins);
    for (int k = 0; k < kBins; ++k) {
      grid[k] = 48000.0f * k / (2.0f * kBins);
      const std::complex<float> s(0.0f, grid[k] / 80.0f);   // an 80 Hz second-order high pass
      const std::complex<float> h = s * s / (s * s + 1.4f * s + 1.0f);
      re[k] = h.real();
      im[k] = h.imag();
    }
    driverMinimumPhase(re, im, grid, 20.0f, 20000.0f, level, response);
  });
  program.run([window] { DestroyWindow(window); });
}
