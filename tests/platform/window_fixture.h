// A recording window class and helpers for the window core tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/win32.h"

namespace wintest {

struct Event {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Messages seen by windows of the "CoreProbe" classes, and an optional handler that can answer
// them before the default procedure does.
struct Probe {
  std::mutex lock;
  std::vector<Event> events;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;

  std::vector<Event> take() {
    std::lock_guard<std::mutex> hold(lock);
    auto out = events;
    events.clear();
    return out;
  }
  // The messages of interest in the order they came, as (hwnd, msg) pairs.
  std::vector<std::pair<HWND, UINT>> sequence(std::initializer_list<UINT> interesting) {
    std::vector<std::pair<HWND, UINT>> out;
    std::lock_guard<std::mutex> hold(lock);
    for (auto& e : events)
      for (UINT m : interesting)
        if (e.msg == m) out.emplace_back(e.hwnd, e.msg);
    return out;
  }
  std::vector<Event> of(UINT msg) {
    std::vector<Event> out;
    std::lock_guard<std::mutex> hold(lock);
    for (auto& e : events)
      if (e.msg == msg) out.push_back(e);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    events.clear();
  }
  void set(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> h) {
    std::lock_guard<std::mutex> hold(lock);
    handler = std::move(h);
  }
};

inline Probe& probe() {
  static Probe p;
  return p;
}

inline LRESULT CALLBACK probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> hold(probe().lock);
    probe().events.push_back(Event{hwnd, msg, wParam, lParam, GetCurrentThreadId()});
  }
  LRESULT result = 0;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;
  {
    std::lock_guard<std::mutex> hold(probe().lock);
    handler = probe().handler;
  }
  if (handler && handler(hwnd, msg, wParam, lParam, result)) return result;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// "CoreProbe": 32 extra bytes, white background; "CoreProbeDbl": the same with CS_DBLCLKS.
inline void registerProbeClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = probeProc;
  wc.cbWndExtra = 32;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "CoreProbe";
  RegisterClassA(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = "CoreProbeDbl";
  RegisterClassA(&wc);
}

// Destroys every top-level window the test left behind and resets shared state.
inline void destroyAllWindows() {
  std::vector<HWND> tops;
  EnumWindows([](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&tops));
  for (HWND h : tops) DestroyWindow(h);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useVirtualClock(1'000'000'000);
    registerProbeClasses();
    probe().set(nullptr);
    probe().clear();
  }
  void TearDown() override {
    probe().set(nullptr);
    destroyAllWindows();
    probe().clear();
  }
  static HWND top(const char* title = "top", DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {100, 100, 500, 400},
                  HWND owner = nullptr, const char* cls = "CoreProbe") {
    return CreateWindowExA(0, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }
  static HWND child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, const char* cls = "CoreProbe") {
    return CreateWindowExA(0, cls, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr), nullptr);
  }
  // Dispatches everything that is there now (sent, posted, paint, due timers).
  static int pump() {
    MSG m;
    int n = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageA(&m);
      if (++n > 10000) break;
    }
    return n;
  }
};

}  // namespace wintest
