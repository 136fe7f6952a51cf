// The message queue of one thread: order of posted, paint, quit and timer messages, filters,
// key translation, timers on the virtual clock and message-filter hooks.
#include "window_fixture.h"

using namespace wintest;

namespace {

// Adds nothing to WindowTest beyond a suite name of its own. The tests build windows with top()
// and child(), pump the queue by hand, and read what reached the window procedure from probe().
// Time moves for the timers when a test calls advanceVirtualClockMs, so no test sleeps.
class WindowMessagesTest : public WindowTest {};

// Empties the queue as a message loop would and returns the message numbers in the order taken.
// Dispatching matters: a WM_PAINT goes away once a procedure validates the window, not by being
// removed. PeekMessageA returns true for WM_QUIT, unlike GetMessageA, so the loop has to stop on
// it itself; the quit is listed last and not dispatched.
std::vector<UINT> drain(HWND filter = nullptr) {
  std::vector<UINT> got;
  MSG m;
  while (PeekMessageA(&m, filter, 0, 0, PM_REMOVE)) {
    got.push_back(m.message);
    if (m.message == WM_QUIT) break;
    DispatchMessageA(&m);
    // A window left invalid yields WM_PAINT without end; this stops the loop at the 101st message,
    // so such a case fails instead of hanging.
    if (got.size() > 100) break;
  }
  return got;
}

TEST_F(WindowMessagesTest, PostedComeInOrderThenQuitThenPaintThenTimers) {
  HWND h = top("q", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  drain();  // creation paint
  // The timer is due and the window invalid before anything is posted, so arrival order alone
  // would put them first. The expected order comes from the kind of message.
  SetTimer(h, 9, 100, nullptr);
  platform::advanceVirtualClockMs(100);
  InvalidateRect(h, nullptr, TRUE);
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);
  // The quit is held back until the posted messages are gone, so WM_USER + 3, posted after it,
  // still comes before it.
  PostQuitMessage(3);
  PostMessageA(h, WM_USER + 3, 0, 0);

  MSG m;
  std::vector<UINT> got;
  // GetMessageA returns 0 for WM_QUIT, so the quit ends the loop without entering got, and m still
  // holds it with the exit code 3.
  while (GetMessageA(&m, nullptr, 0, 0)) {
    got.push_back(m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // After the quit: the paint (validated by the default procedure), then the timer.
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
}

TEST_F(WindowMessagesTest, PaintOnlyForInvalidVisibleWindowsAndDefaultPaintValidates) {
  HWND shown = top("s", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND hidden = top("h", WS_OVERLAPPEDWINDOW);
  drain();
  EXPECT_TRUE(drain().empty()) << "nothing is invalid any more";
  InvalidateRect(hidden, nullptr, FALSE);
  EXPECT_TRUE(drain().empty()) << "a hidden window is not painted";
  // Forgets the paint of the shown window, so the count below covers just what follows ShowWindow.
  probe().clear();
  ShowWindow(hidden, SW_SHOWNA);
  drain();
  auto paints = probe().of(WM_PAINT);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].hwnd, hidden);
  InvalidateRect(shown, nullptr, FALSE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(m.hwnd, shown);
}

TEST_F(WindowMessagesTest, PaintRepeatsWhileTheProcedureLeavesTheWindowInvalid) {
  HWND h = top("p", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  drain();
  int paints = 0;
  // Returning true takes the message over, with r as its result; returning false leaves it to the
  // usual handling.
  probe().set([&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_PAINT) return false;
    ++paints;
    r = 0;
    return true;  // no BeginPaint: still invalid
  });
  InvalidateRect(h, nullptr, TRUE);
  MSG m;
  // The paint would stay pending forever, so the loop is bounded: three peeks, three paints.
  for (int i = 0; i < 3 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&m);
  EXPECT_EQ(paints, 3);
  ValidateRect(h, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowMessagesTest, FiltersAndNoRemove) {
  HWND a = top("a");
  HWND kid = child(a, 1, {0, 0, 10, 10});
  HWND b = top("b");
  // Queue order is b, kid, a, then the thread message. Each peek below has to pass over earlier
  // entries that don't match its filter and leave them in place, which is why b's message, posted
  // first, is taken last.
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(kid, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 5, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 7, 0);
  MSG m;
  // A window filter takes the window and its children.
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, kid);
  // The range starts at WM_USER + 3, so b's WM_USER + 1 at the head of the queue is skipped.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  // The window value -1 selects messages that belong to no window, such as those from
  // PostThreadMessageA.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // WM_QUIT comes whatever range a loop filters for, so a filtered loop still ends.
  PostQuitMessage(4);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 4u);
  PostQuitMessage(6);
  EXPECT_FALSE(GetMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST));
  EXPECT_EQ(m.wParam, 6u);
}

TEST_F(WindowMessagesTest, TranslateMessageMakesCharactersFromKeys) {
  HWND h = top();
  struct Case {
    UINT vk;
    int expected;  // -1: no character
  };
  const Case cases[] = {{'A', 'a'}, {'7', '7'}, {VK_RETURN, '\r'}, {VK_SPACE, ' '}, {VK_LEFT, -1}, {VK_F1, -1}};
  for (const auto& c : cases) {
    // This key message is built by hand and never queued, so whatever the peek finds was posted by
    // TranslateMessage. With no Shift held, 'A' gives a lower-case 'a'.
    MSG key{h, WM_KEYDOWN, c.vk, 1, 0, {}};
    EXPECT_EQ(TranslateMessage(&key), c.expected >= 0 ? TRUE : FALSE) << c.vk;
    MSG m;
    bool got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(got, c.expected >= 0) << c.vk;
    if (got) {
      EXPECT_EQ(m.message, static_cast<UINT>(WM_CHAR));
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.expected));
      EXPECT_EQ(m.hwnd, h);
    }
  }
  MSG up{h, WM_KEYUP, 'A', 1, 0, {}};
  EXPECT_FALSE(TranslateMessage(&up));
}

TEST_F(WindowMessagesTest, TimersFireOnlyWhenTheVirtualClockMovesAndNeverBacklog) {
  HWND h = top();
  EXPECT_EQ(SetTimer(h, 10101, 500, nullptr), 10101u);
  EXPECT_TRUE(drain().empty());
  platform::advanceVirtualClockMs(499);
  EXPECT_TRUE(drain().empty());
  platform::advanceVirtualClockMs(1);
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_TIMER}));
  auto fired = probe().of(WM_TIMER);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].wParam, 10101u);
  // Five intervals at once still give one WM_TIMER.
  platform::advanceVirtualClockMs(2500);
  // The clock stands at 3000 when this message is taken, so the next one is due at 3500: nothing
  // at 3499, one at 3500.
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_TIMER}));
  // The next interval counts from when the message was taken.
  platform::advanceVirtualClockMs(499);
  EXPECT_TRUE(drain().empty());
  platform::advanceVirtualClockMs(1);
  EXPECT_EQ(drain(), (std::vector<UINT>{WM_TIMER}));
}

TEST_F(WindowMessagesTest, KillTimerInsideWmTimerStopsTheRepetition) {
  HWND h = top();
  probe().set([](HWND hwnd, UINT msg, WPARAM w, LPARAM, LRESULT& r) {
    if (msg != WM_TIMER) return false;
    // The wParam of WM_TIMER is the timer's id, so the handler can end the timer that called it.
    KillTimer(hwnd, w);
    r = 0;
    return true;
  });
  SetTimer(h, 5040, 3000, nullptr);
  for (int i = 0; i < 3; ++i) {
    platform::advanceVirtualClockMs(3000);
    drain();
  }
  EXPECT_EQ(probe().of(WM_TIMER).size(), 1u);
  // FALSE because the handler has already removed this timer.
  EXPECT_FALSE(KillTimer(h, 5040));
}

TEST_F(WindowMessagesTest, TimersAreKeyedByWindowAndIdAndDieWithTheirWindow) {
  HWND a = top("a");
  HWND b = top("b");
  SetTimer(a, 10110, 100, nullptr);
  SetTimer(b, 10110, 300, nullptr);
  SetTimer(a, 10110, 200, nullptr);  // replaces a's timer: now 200 ms
  // At 100 ms a's first timer would have fired had it not been replaced. At 200 ms a fires, while
  // b's, under the same id, waits for 300 and is destroyed before then.
  platform::advanceVirtualClockMs(100);
  EXPECT_TRUE(drain().empty());
  platform::advanceVirtualClockMs(100);
  drain();
  auto fired = probe().of(WM_TIMER);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].hwnd, a);
  probe().clear();
  DestroyWindow(b);
  platform::advanceVirtualClockMs(1000);
  drain();
  fired = probe().of(WM_TIMER);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].hwnd, a);
  // Very short intervals are raised to the 10 ms minimum.
  KillTimer(a, 10110);
  probe().clear();
  SetTimer(a, 1, 1, nullptr);
  platform::advanceVirtualClockMs(9);
  EXPECT_TRUE(drain().empty());
  platform::advanceVirtualClockMs(1);
  EXPECT_EQ(drain().size(), 1u);
}

// A timer procedure gets no pointer to the test's data, so the calls are counted in a global that
// the test resets first.
int gTimerProcCalls;
UINT_PTR gTimerProcId;
void CALLBACK timerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  ++gTimerProcCalls;
  gTimerProcId = id;
}

TEST_F(WindowMessagesTest, TimerProcIsCalledByDispatchInsteadOfTheWindowProcedure) {
  HWND h = top();
  gTimerProcCalls = 0;
  SetTimer(h, 4, 50, timerProc);
  // Without a window the id passed in is ignored and a new one is returned, which KillTimer needs
  // later.
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, timerProc);
  EXPECT_NE(threadTimer, 0u);
  platform::advanceVirtualClockMs(50);
  drain();
  EXPECT_EQ(gTimerProcCalls, 2);
  EXPECT_TRUE(probe().of(WM_TIMER).empty());
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  EXPECT_TRUE(KillTimer(h, 4));
}

// Returning 1 without CallNextHookEx ends the chain and makes CallMsgFilterA return TRUE. Other
// keys and other codes are passed on.
LRESULT CALLBACK hookEat(int code, WPARAM, LPARAM lParam) {
  auto* m = reinterpret_cast<MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && m->message == WM_KEYDOWN && m->wParam == VK_F1) return 1;
  return CallNextHookEx(nullptr, code, 0, lParam);
}
std::vector<int> gHookOrder;
LRESULT CALLBACK hookFirst(int code, WPARAM w, LPARAM l) {
  gHookOrder.push_back(1);
  return CallNextHookEx(nullptr, code, w, l);
}
LRESULT CALLBACK hookSecond(int code, WPARAM w, LPARAM l) {
  gHookOrder.push_back(2);
  return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(WindowMessagesTest, MessageFilterHooksChainMostRecentFirst) {
  MSG f1{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {}};
  MSG f2{nullptr, WM_KEYDOWN, VK_F12, 0, 0, {}};
  EXPECT_FALSE(CallMsgFilterA(&f1, MSGF_DIALOGBOX)) << "no hooks installed";
  // Installed first, so called last: both recording hooks run before this one swallows F1, giving
  // the order 2, 1.
  HHOOK eat = SetWindowsHookExA(WH_MSGFILTER, hookEat, nullptr, GetCurrentThreadId());
  HHOOK first = SetWindowsHookExA(WH_MSGFILTER, hookFirst, nullptr, GetCurrentThreadId());
  HHOOK second = SetWindowsHookExA(WH_MSGFILTER, hookSecond, nullptr, GetCurrentThreadId());
  gHookOrder.clear();
  EXPECT_TRUE(CallMsgFilterA(&f1, MSGF_DIALOGBOX));
  EXPECT_EQ(gHookOrder, (std::vector<int>{2, 1}));
  EXPECT_FALSE(CallMsgFilterA(&f2, MSGF_DIALOGBOX));
  EXPECT_FALSE(CallMsgFilterA(&f1, MSGF_MESSAGEBOX)) << "the hook sees the code";
  EXPECT_TRUE(UnhookWindowsHookEx(eat));
  EXPECT_FALSE(UnhookWindowsHookEx(eat));
  EXPECT_FALSE(CallMsgFilterA(&f1, MSGF_DIALOGBOX));
  // Hooks of another thread are not called.
  std::thread([] {
    MSG m{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {}};
    // Emptied here so that any entry found after the join could come just from this thread's call.
    gHookOrder.clear();
    EXPECT_FALSE(CallMsgFilterA(&m, MSGF_DIALOGBOX));
  }).join();
  EXPECT_TRUE(gHookOrder.empty());
  UnhookWindowsHookEx(first);
  UnhookWindowsHookEx(second);
}

TEST_F(WindowMessagesTest, SendMessageOnTheSameThreadCallsTheProcedureDirectly) {
  HWND h = top();
  probe().set([](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT& r) {
    if (msg != WM_USER) return false;
    r = static_cast<LRESULT>(w + l);
    return true;
  });
  // The handler's r comes back as the return value: 40 + 2 = 42, with no message loop run.
  EXPECT_EQ(SendMessageA(h, WM_USER, 40, 2), 42);
  EXPECT_FALSE(InSendMessage());
  EXPECT_TRUE(drain().empty()) << "a send is not queued";
}

}  // namespace
