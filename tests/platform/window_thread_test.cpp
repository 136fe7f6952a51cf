// Messages between threads: blocking sends, sends in both directions, marshalled window
// changes, timers of a window on another thread and waiting for a thread to become idle.
#include <atomic>
#include <future>

#include "platform/ui_thread.h"
#include "window_fixture.h"

using namespace wintest;

namespace {

constexpr int kWait = 5000;

// A user-interface thread: runs setup, then an ordinary message loop until WM_QUIT.
class UiThread {
 public:
  explicit UiThread(std::function<void()> setup = {}) {
    std::promise<DWORD> started;
    auto ready = started.get_future();
    thread_ = std::thread([setup, &started] {
      MSG m;
      PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
      if (setup) setup();
      started.set_value(GetCurrentThreadId());
      while (GetMessageA(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      destroyAllWindowsOfThisThread();
    });
    tid_ = ready.get();
  }
  ~UiThread() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    PostThreadMessageA(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DWORD id() const { return tid_; }

 private:
  static void destroyAllWindowsOfThisThread() {
    std::vector<HWND> mine;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM p) -> BOOL {
      reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&mine));
    for (HWND h : mine) DestroyWindow(h);
  }
  std::thread thread_;
  DWORD tid_ = 0;
};

class WindowThreadTest : public WindowTest {};

TEST_F(WindowThreadTest, SendFromAWorkerRunsOnTheOwnerThreadAndReturnsItsResult) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui"); });
  std::atomic<BOOL> inSend{FALSE};
  probe().set([&](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT& r) {
    if (msg != WM_USER) return false;
    inSend = InSendMessage();
    r = static_cast<LRESULT>(w * l);
    return true;
  });
  EXPECT_EQ(SendMessageA(h, WM_USER, 6, 7), 42);
  auto events = probe().of(WM_USER);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].thread, ui.id());
  EXPECT_TRUE(inSend);

  // Texts set from a worker go through the owner thread; reading them back works too.
  EXPECT_TRUE(SetWindowTextA(h, "RENDERING ERROR - RESTART"));
  char buf[64];
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 25);
  EXPECT_STREQ(buf, "RENDERING ERROR - RESTART");
  auto sets = probe().of(WM_SETTEXT);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].thread, ui.id());
}

TEST_F(WindowThreadTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  HWND uiWindow = nullptr;
  UiThread ui([&] { uiWindow = top("ui"); });
  HWND mine = top("mine");
  probe().set([&](HWND hwnd, UINT msg, WPARAM w, LPARAM, LRESULT& r) {
    if (msg != WM_USER) return false;
    if (hwnd == uiWindow)
      r = SendMessageA(mine, WM_USER, w + 1, 0) * 10;  // back to the waiting sender's thread
    else
      r = static_cast<LRESULT>(w);
    return true;
  });
  EXPECT_EQ(SendMessageA(uiWindow, WM_USER, 4, 0), 50);
  auto events = probe().of(WM_USER);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].thread, ui.id());
  EXPECT_EQ(events[1].thread, GetCurrentThreadId());
}

TEST_F(WindowThreadTest, ReplyMessageReleasesTheSenderEarly) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui"); });
  std::promise<void> senderDone;
  auto done = senderDone.get_future();
  std::atomic<bool> releasedBeforeReturn{false};
  probe().set([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_USER) return false;
    EXPECT_TRUE(ReplyMessage(5));
    releasedBeforeReturn = done.wait_for(std::chrono::milliseconds(kWait)) == std::future_status::ready;
    r = 9;
    return true;
  });
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 5);
  senderDone.set_value();
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_TRUE(releasedBeforeReturn);
}

TEST_F(WindowThreadTest, WaitForThreadIdleWaitsForPostedPaintAndDueTimers) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui", WS_OVERLAPPEDWINDOW | WS_VISIBLE); });
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  probe().clear();

  for (int i = 0; i < 3; ++i) PostMessageA(h, WM_USER + i, 0, 0);
  InvalidateRect(h, nullptr, TRUE);
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_EQ(probe().sequence({WM_USER, WM_USER + 1, WM_USER + 2, WM_PAINT}).size(), 4u);

  // A window's timer is set by its own thread (here on a posted request); it fires there once the
  // virtual clock passes it, and only then.
  probe().clear();
  probe().set([](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_USER + 50) {
      EXPECT_NE(SetTimer(hwnd, 2005, 200, nullptr), 0u);
    }
    return false;
  });
  PostMessageA(h, WM_USER + 50, 0, 0);
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_TRUE(probe().of(WM_TIMER).empty());
  platform::advanceVirtualClockMs(200);
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  auto timers = probe().of(WM_TIMER);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].thread, ui.id());
  EXPECT_EQ(timers[0].wParam, 2005u);
  KillTimer(h, 2005);
}

TEST_F(WindowThreadTest, ABusyThreadIsNotIdle) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui"); });
  std::promise<void> release;
  auto gate = release.get_future().share();
  probe().set([gate](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_USER) gate.wait_for(std::chrono::milliseconds(kWait));
    return false;
  });
  PostMessageA(h, WM_USER, 0, 0);
  EXPECT_FALSE(platform::waitForThreadIdle(ui.id(), 50));
  release.set_value();
  EXPECT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_FALSE(platform::waitForThreadIdle(0x7FFFFFF0u, 10)) << "no such thread";
}

TEST_F(WindowThreadTest, ChangesFromAnotherThreadRunTheProcedureOnTheOwnerThread) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui", WS_OVERLAPPEDWINDOW | WS_VISIBLE); });
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  probe().clear();
  // UpdateWindow paints synchronously, on the owner thread, before it returns (the owner may
  // also have found the paint in its own loop meanwhile).
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  auto paints = probe().of(WM_PAINT);
  ASSERT_FALSE(paints.empty());
  for (auto& p : paints) EXPECT_EQ(p.thread, ui.id());

  // Only the owner thread may destroy a window or set its timers: from here both fail and change
  // nothing.
  probe().clear();
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(probe().of(WM_DESTROY).empty());
  EXPECT_EQ(SetTimer(h, 7, 10, nullptr), 0u);
  platform::advanceVirtualClockMs(50);
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_TRUE(probe().of(WM_TIMER).empty());
}

TEST_F(WindowThreadTest, WindowsGoWithTheirThread) {
  HWND h = nullptr;
  {
    std::thread worker([&] {
      h = CreateWindowExA(0, "CoreProbe", "orphan", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    });
    worker.join();
  }
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindowA("CoreProbe", "orphan"), nullptr);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
}

TEST_F(WindowThreadTest, BlockedThreadWakesForSentMessagesWhileInGetMessage) {
  // Many sends from several workers at once all come back with their own results.
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui"); });
  probe().set([](HWND, UINT msg, WPARAM w, LPARAM, LRESULT& r) {
    if (msg != WM_USER) return false;
    r = static_cast<LRESULT>(w) + 1000;
    return true;
  });
  std::vector<std::thread> workers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        if (SendMessageA(h, WM_USER, static_cast<WPARAM>(t * 100 + i), 0) != t * 100 + i + 1000) ++wrong;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(probe().of(WM_USER).size(), 200u);
}

}  // namespace
