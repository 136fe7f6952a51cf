// Messages between threads: blocking sends, sends in both directions, marshalled window
// changes, timers of a window on another thread, waiting for a thread to become idle, and
// wake-ups from real-time threads.
#include <atomic>
#include <future>

#include "platform/kernel_automation.h"
#include "platform/ui_thread.h"
#include "platform/wake.h"
#include "window/core.h"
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

// An idle hook installed while a thread sleeps in its message loop runs there before the thread
// counts as idle, so a wait for the thread also waits for the hook: a display presenter started
// after the program went idle has its first picture when the wait returns. Installed again (a
// presenter started anew), it runs again.
std::atomic<DWORD> sHookThread{0};
std::atomic<int> sHookRuns{0};

TEST_F(WindowThreadTest, AnIdleHookInstalledWhileTheThreadSleepsRunsBeforeItIsIdle) {
  UiThread ui([&] { top("ui", WS_OVERLAPPEDWINDOW | WS_VISIBLE); });
  ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  for (int round = 1; round <= 2; ++round) {
    platform::detail::setIdleHook([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a picture takes its time
      sHookThread = GetCurrentThreadId();
      ++sHookRuns;
    });
    EXPECT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
    EXPECT_EQ(sHookThread.load(), ui.id());
    EXPECT_GE(sHookRuns.load(), round);
    platform::detail::setIdleHook(nullptr);
    sHookThread = 0;
    ASSERT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  }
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

namespace {

// Wake-ups posted from another thread: each burst of posts made while the owner thread is busy is
// delivered once, on the owner thread, after it; a wake aimed at no window is dropped; the owner
// thread is not idle while one is pending. The poster takes no process-wide lock.
struct WakeCount {
  std::atomic<int> runs{0};
  std::atomic<DWORD> thread{0};
};

void countWake(void* context) {
  auto* count = static_cast<WakeCount*>(context);
  count->thread = GetCurrentThreadId();
  ++count->runs;
}

// Counts its own posts only (its start and end take the thread table's lock).
DWORD WINAPI postWakes(LPVOID wake) {
  platform::countBlockingCalls(true);
  for (int i = 0; i < 1000; ++i) platform::postWake(static_cast<platform::Wake*>(wake));
  platform::countBlockingCalls(false);
  return 0;
}

TEST_F(WindowThreadTest, WakeUpsFromAnotherThreadRunOnceOnTheOwnerThread) {
  HWND h = nullptr;
  UiThread ui([&] { h = top("ui"); });
  static WakeCount count;   // a wake lives as long as the process
  static platform::Wake* wake = platform::createWake(countWake, &count);
  EXPECT_FALSE(platform::postWake(wake)) << "aimed at nothing yet";
  platform::aimWake(wake, h);

  std::promise<void> release;
  auto gate = release.get_future().share();
  static std::atomic<bool> busy{false};
  probe().set([gate](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_USER) return false;
    busy = true;
    gate.wait_for(std::chrono::milliseconds(kWait));
    return false;
  });
  PostMessageA(h, WM_USER, 0, 0);
  while (!busy.load()) std::this_thread::yield();   // the owner thread is busy from here
  HANDLE poster = CreateThread(nullptr, 0, postWakes, wake, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(poster, kWait), WAIT_OBJECT_0);
  CloseHandle(poster);
  EXPECT_EQ(platform::blockingCalls().processLocks, 0u);
  EXPECT_EQ(platform::blockingCalls().sends, 0u);
  EXPECT_EQ(count.runs.load(), 0);
  release.set_value();
  EXPECT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_EQ(count.runs.load(), 1);
  EXPECT_EQ(count.thread.load(), ui.id());

  // Once delivered, the next post comes again.
  EXPECT_TRUE(platform::postWake(wake));
  EXPECT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_EQ(count.runs.load(), 2);

  platform::aimWake(wake, nullptr);
  EXPECT_FALSE(platform::postWake(wake));
  EXPECT_TRUE(platform::waitForThreadIdle(ui.id(), kWait));
  EXPECT_EQ(count.runs.load(), 2);
}

}  // namespace
