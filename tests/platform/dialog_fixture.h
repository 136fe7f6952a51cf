// Shared set-up of the dialog, MDI, menu and common dialog tests: the virtual clock, a plain
// host window class, and clean-up of windows, hooks and answerers after each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"

namespace dlgtest {

// A recorded dialog-procedure or window-procedure call.
struct Call {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Call>& calls() {
  static std::vector<Call> c;
  return c;
}

inline std::vector<Call> callsOf(UINT msg) {
  std::vector<Call> out;
  for (const Call& c : calls())
    if (c.msg == msg) out.push_back(c);
  return out;
}

inline LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  calls().push_back({hwnd, msg, wParam, lParam});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline void registerHostClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = hostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "DialogTestHost";
  RegisterClassA(&wc);
}

// Keeps a broken modal loop from hanging a test: if the scope has not ended within a few seconds
// of real time, every dialog window still open is ended with -99 and the test fails.
class ModalWatchdog {
 public:
  ModalWatchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> hold(lock_);
          if (done_.wait_for(hold, std::chrono::seconds(10), [this] { return finished_; })) return;
          ADD_FAILURE() << "a modal loop did not end";
          EnumWindows(
              [](HWND h, LPARAM) -> BOOL {
                char cls[32] = "";
                GetClassNameA(h, cls, sizeof cls);
                if (std::string(cls) == "#32770") EndDialog(h, -99);
                return TRUE;
              },
              0);
        }) {}
  ~ModalWatchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useVirtualClock(1'000'000'000);
    registerHostClass();
    calls().clear();
  }
  void TearDown() override {
    platform::clearUiAutomation();
    for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    for (HWND h : tops)
      if (IsWindow(h)) DestroyWindow(h);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    calls().clear();
  }

  HWND host(const char* title = "host", RECT r = {100, 100, 700, 600}) {
    HWND h = CreateWindowExA(0, "DialogTestHost", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_TRUE(h);
    return h;
  }

  void hook(HOOKPROC proc) { hooks_.push_back(SetWindowsHookExA(WH_MSGFILTER, proc, nullptr, GetCurrentThreadId())); }

  // Dispatches whatever is waiting now.
  static void pump() {
    MSG m;
    for (int n = 0; n < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  static std::string text(HWND hwnd) {
    char buf[512] = "";
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
  }

 private:
  std::vector<HHOOK> hooks_;
};

}  // namespace dlgtest
