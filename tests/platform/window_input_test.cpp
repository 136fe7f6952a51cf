// Focus, activation, capture, and injected mouse and keyboard input.
#include "platform/input.h"
#include "window_fixture.h"

using namespace wintest;

namespace {

// Sends synthetic mouse and keyboard input, and direct focus, activation and capture calls, to
// real probe windows and checks which window receives what. A test creates windows, usually drains
// the queue and clears the probe, then injects events in screen coordinates; pumping turns the
// queued input into messages, which the probe procedure records before the default procedure acts
// on them. The assertions then compare the recorded messages with the state the window calls
// report. Because the probe, the virtual clock, the key state and the capture are shared by the
// process, a test clears the probe before the step it measures.
class WindowInputTest : public WindowTest {
 protected:
  // The base set-up comes first: it installs the virtual clock and registers the window classes.
  // The input state is then reset so that no key or button held by an earlier test carries over.
  void SetUp() override {
    WindowTest::SetUp();
    platform::resetInputState();
  }
  // The capture is given up while the window that holds it still exists. The input state is reset
  // last, after the windows are destroyed, so whatever their destruction does to it does not reach
  // the next test.
  void TearDown() override {
    ReleaseCapture();
    WindowTest::TearDown();
    platform::resetInputState();
  }
  // The release is found as down + 1, because each button's up message directly follows its down
  // message (WM_LBUTTONDOWN 0x201, WM_LBUTTONUP 0x202). Both halves are queued before the pump, so
  // the release is already waiting when the press is handled. Any message other than
  // WM_RBUTTONDOWN is sent with the left button's flag.
  static void click(POINT pt, UINT down = WM_LBUTTONDOWN) {
    platform::injectMouse(down, pt, down == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON);
    platform::injectMouse(down + 1, pt, 0);
    pump();
  }
  // Reading empties the whole probe through take(), including the events of other windows. A
  // second call therefore sees just what came after the first, and anything else a test wants from
  // the same click has to be read before this. Client and non-client mouse messages are both kept,
  // in order of arrival.
  static std::vector<UINT> mouseSequence(HWND hwnd) {
    std::vector<UINT> out;
    for (auto& e : probe().take())
      if (e.hwnd == hwnd && ((e.msg >= WM_MOUSEFIRST && e.msg <= WM_MOUSELAST) ||
                             (e.msg >= WM_NCMOUSEMOVE && e.msg <= WM_NCMOUSEMOVE + 9)))
        out.push_back(e.msg);
    return out;
  }
};

TEST_F(WindowInputTest, SetFocusNotifiesBothWindowsAndReturnsThePrevious) {
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = child(frame, 1, {0, 0, 10, 10});
  HWND b = child(frame, 2, {20, 0, 30, 10});
  // Gives the focus a known holder first; the clear that follows drops these messages, so just the
  // change from a to b is recorded.
  SetFocus(a);
  probe().clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  auto seq = probe().sequence({WM_KILLFOCUS, WM_SETFOCUS});
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0], std::make_pair(a, static_cast<UINT>(WM_KILLFOCUS)));
  EXPECT_EQ(seq[1], std::make_pair(b, static_cast<UINT>(WM_SETFOCUS)));
  // Each message names the other party in wParam: the loser is told who gains the focus, the
  // winner who had it.
  EXPECT_EQ(reinterpret_cast<HWND>(probe().of(WM_KILLFOCUS)[0].wParam), b);
  EXPECT_EQ(reinterpret_cast<HWND>(probe().of(WM_SETFOCUS)[0].wParam), a);
  probe().clear();
  EXPECT_EQ(SetFocus(b), b) << "same window: no notifications";
  EXPECT_TRUE(probe().of(WM_SETFOCUS).empty());

  // Focus goes only to enabled windows of the calling thread.
  HWND result = reinterpret_cast<HWND>(1);
  // result starts as 1, which is neither null nor a window of this test, so a null afterwards must
  // come from the call. The join makes the thread's write visible before it is read.
  std::thread([&] { result = SetFocus(a); }).join();
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(a, FALSE);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(a, TRUE);

  // Destroying the focus window first hides it, which hands the focus to its parent.
  probe().clear();
  DestroyWindow(b);
  auto order = probe().sequence({WM_SHOWWINDOW, WM_KILLFOCUS, WM_SETFOCUS, WM_DESTROY});
  std::vector<std::pair<HWND, UINT>> expectedOrder = {
      {b, WM_SHOWWINDOW}, {b, WM_KILLFOCUS}, {frame, WM_SETFOCUS}, {b, WM_DESTROY}};
  EXPECT_EQ(order, expectedOrder);
  EXPECT_EQ(GetFocus(), frame);
}

TEST_F(WindowInputTest, ActivationNotifiesOldAndNewAndDefaultProcedureTakesFocus) {
  HWND one = top("1", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND two = top("2", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The window shown last is active and focused without any explicit call, which is the starting
  // point the rest of the test relies on.
  EXPECT_EQ(GetActiveWindow(), two);
  EXPECT_EQ(GetFocus(), two);
  probe().clear();
  EXPECT_EQ(SetActiveWindow(one), two);
  // The old window hears both of its messages before the new one hears any. WM_SETFOCUS comes last
  // because it results from the default procedure handling WM_ACTIVATE; a handler that answered
  // that message itself would stop it.
  auto seq = probe().sequence({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS});
  std::vector<std::pair<HWND, UINT>> expected = {
      {two, WM_NCACTIVATE}, {two, WM_ACTIVATE}, {one, WM_NCACTIVATE}, {one, WM_ACTIVATE}, {one, WM_SETFOCUS}};
  EXPECT_EQ(seq, expected);
  auto acts = probe().of(WM_ACTIVATE);
  // Only the low word is compared, since the high word of this wParam carries the minimised state.
  EXPECT_EQ(LOWORD(acts[0].wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(acts[0].lParam), one);
  EXPECT_EQ(LOWORD(acts[1].wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(acts[1].lParam), two);
  EXPECT_EQ(GetFocus(), one);
  EXPECT_EQ(GetTopWindow(nullptr), one) << "the active window comes to the top";

  // Destroying an active owned pop-up activates its owner.
  HWND popup = top("p", WS_POPUP | WS_CAPTION | WS_VISIBLE, {0, 0, 50, 50}, two);
  // The pop-up belongs to two although one was active before it. That two is active after the
  // destruction thus shows the owner being chosen, not the previously active window.
  EXPECT_EQ(GetActiveWindow(), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetActiveWindow(), two);
  EXPECT_EQ(GetFocus(), two);
}

TEST_F(WindowInputTest, CaptureChangesAreAnnounced) {
  HWND a = top("a");
  HWND b = top("b");
  // Null means nobody held the capture before. Neither window is visible here, and the capture
  // does not depend on that.
  EXPECT_EQ(SetCapture(a), nullptr);
  probe().clear();
  EXPECT_EQ(SetCapture(b), a);
  // The window that loses the capture is told, once, with the new holder in lParam; the new holder
  // gets no such message.
  auto changed = probe().of(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].hwnd, a);
  EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // The probe was not cleared since the first change, so a's message is still in front and the one
  // caused by the release is the last.
  EXPECT_EQ(probe().of(WM_CAPTURECHANGED).back().hwnd, b);
}

TEST_F(WindowInputTest, ClickGoesToTheWindowUnderTheCursorInClientCoordinates) {
  HWND back = top("back", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 600, 500});
  HWND front = top("front", WS_POPUP | WS_VISIBLE, {550, 300, 700, 450});
  HWND kid = child(back, 5, {50, 60, 150, 160});
  // The frame must be inactive before the click; otherwise the press would have nothing to
  // activate.
  SetActiveWindow(front);
  pump();
  probe().clear();
  // (4, 27) is the client origin of the frame
  POINT at{4 + 50 + 7, 27 + 60 + 9};
  // The point is (61, 96) on the screen. The child's client origin is at (4 + 50, 27 + 60) = (54,
  // 87), so the message should carry (7, 9).
  platform::injectMouse(WM_LBUTTONDOWN, at, MK_LBUTTON | MK_SHIFT);
  MSG m;
  // The message is taken but not dispatched. The activation, the parent notification and the key
  // state checked below must therefore all have happened while it was being taken from the queue.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, kid);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 7);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 9);
  // The message's pt stays in screen coordinates, unlike lParam.
  EXPECT_EQ(m.pt.x, at.x);
  // A click in an inactive window asks it (WM_MOUSEACTIVATE) and activates its top-level window.
  auto asked = probe().of(WM_MOUSEACTIVATE);
  // The default procedure passes the question on to the parent, so more than one may be recorded;
  // the first is the one put to the window under the cursor.
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].hwnd, kid);
  EXPECT_EQ(reinterpret_cast<HWND>(asked[0].wParam), back);
  EXPECT_EQ(LOWORD(asked[0].lParam), HTCLIENT);
  EXPECT_EQ(HIWORD(asked[0].lParam), WM_LBUTTONDOWN);
  EXPECT_EQ(GetActiveWindow(), back);
  // The top bit of the returned SHORT means the key is down, so a held key reads as a negative
  // number.
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) < 0);
  auto notes = probe().of(WM_PARENTNOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].hwnd, back);
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_LBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(notes[0].lParam), 50 + 7) << "in the parent's client coordinates";
  EXPECT_EQ(GET_Y_LPARAM(notes[0].lParam), 60 + 9);
  // Over the other window that window gets it.
  probe().clear();
  // x = 650 is beyond the frame's right edge at 600, so just the front window lies under this
  // point.
  click(POINT{650, 310});
  EXPECT_EQ(mouseSequence(front), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_FALSE(GetKeyState(VK_LBUTTON) < 0);
}

// One pair of clicks: the class clicked on, the time between the clicks, the sideways shift of the
// second and whether it should arrive as a double click.
struct DoubleClickCase {
  const char* cls;
  int64_t gapMs;
  int dx;
  bool expectDouble;
};

TEST_F(WindowInputTest, SecondClickBecomesDoubleClickOnlyWhenCloseInTimeAndPlace) {
  // The cases stand on both sides of each limit: 500 ms still pairs and 501 does not, 2 pixels
  // still pair and 3 do not. The last one is close in both but its class lacks CS_DBLCLKS.
  const DoubleClickCase cases[] = {
      {"CoreProbeDbl", 100, 0, true},    {"CoreProbeDbl", 500, 2, true},   {"CoreProbeDbl", 501, 0, false},
      {"CoreProbeDbl", 100, 3, false},   {"CoreProbe", 100, 0, false},
  };
  for (const auto& c : cases) {
    HWND h = top("d", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300}, nullptr, c.cls);
    pump();
    probe().clear();
    click(POINT{150, 150});
    // Moves the virtual clock instead of sleeping, so a gap of exactly 500 ms can be told from
    // 501.
    platform::advanceVirtualClockMs(c.gapMs);
    click(POINT{150 + c.dx, 150});
    // A double click replaces just the second press; its release is still an ordinary
    // WM_LBUTTONUP.
    std::vector<UINT> expected = {WM_LBUTTONDOWN, WM_LBUTTONUP,
                                  c.expectDouble ? static_cast<UINT>(WM_LBUTTONDBLCLK) : static_cast<UINT>(WM_LBUTTONDOWN),
                                  WM_LBUTTONUP};
    EXPECT_EQ(mouseSequence(h), expected) << c.cls << " gap " << c.gapMs << " dx " << c.dx;
    if (c.expectDouble) {  // a third click right away starts a new pair
      click(POINT{150, 150});
      // The sequence was emptied by the check above, so the first entry is the third click's
      // press. It is near enough to the second to pair, and would be a double click if the pair
      // had not been used up.
      EXPECT_EQ(mouseSequence(h)[0], static_cast<UINT>(WM_LBUTTONDOWN));
    }
    DestroyWindow(h);
    // The next case clicks at the same place, so a second is let pass, past the 500 ms limit, to
    // keep its first click from pairing with the last one here.
    platform::advanceVirtualClockMs(1000);
  }
  // The right button pairs the same way.
  HWND h = top("r", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300}, nullptr, "CoreProbeDbl");
  pump();
  probe().clear();
  click(POINT{120, 120}, WM_RBUTTONDOWN);
  click(POINT{120, 120}, WM_RBUTTONDOWN);
  EXPECT_EQ(mouseSequence(h), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}));
}

TEST_F(WindowInputTest, CaptureGetsMouseInputEverywhereInItsClientCoordinates) {
  HWND a = top("a", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
  HWND b = top("b", WS_POPUP | WS_VISIBLE, {400, 100, 500, 200});
  pump();
  SetCapture(a);
  probe().clear();
  // The point is in b's columns but above its top edge. Measured from a's origin at (100, 100) it
  // is (350, -10); the signed GET_Y_LPARAM is needed to read the negative value back.
  platform::injectMouse(WM_MOUSEMOVE, POINT{450, 90}, MK_LBUTTON);
  pump();
  auto moves = probe().of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  EXPECT_EQ(moves[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 350);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -10);
  ReleaseCapture();
  probe().clear();
  // With the capture gone the window under the cursor is chosen again, and (450, 150) is inside b.
  platform::injectMouse(WM_MOUSEMOVE, POINT{450, 150}, 0);
  pump();
  EXPECT_EQ(probe().of(WM_MOUSEMOVE).at(0).hwnd, b);

  // Moving the cursor by program is a mouse move too; staying put is not.
  probe().clear();
  SetCursorPos(120, 130);
  SetCursorPos(120, 130);
  pump();
  moves = probe().of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  // (120, 130) on the screen, less a's origin at (100, 100).
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(20, 30));
  POINT at;
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 120);
}

TEST_F(WindowInputTest, NonClientClicksAndTheCloseBox) {
  HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  pump();
  probe().clear();
  click(POINT{150, 110});  // caption
  auto downs = probe().of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 150) << "screen coordinates";
  EXPECT_TRUE(probe().of(WM_LBUTTONDOWN).empty());
  // The maximise box left of the close box maximises, and then restores.
  int buttonWidth = 23 - 1 - 4 + 2;
  POINT maxBox{400 - 4 - 2 - buttonWidth - 2 - buttonWidth / 2, 100 + 4 + 10};
  click(maxBox);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, -4);
  // Maximised the window spans -4..1924 by -4..1044: the box moved with its right edge.
  maxBox.x += 1924 - 400;
  // The box is now at (1886, 10); the old point would miss it, since the buttons follow the right
  // edge and the top of the maximised window.
  maxBox.y -= 100 - (-4);
  click(maxBox);
  EXPECT_FALSE(IsZoomed(h));
  // The close box (right end of the caption) closes the window through WM_SYSCOMMAND and WM_CLOSE.
  probe().clear();
  // The window has its first rectangle again, so this point, (386, 114), is once more counted from
  // the right edge at 400.
  click(POINT{400 - 4 - 10, 100 + 4 + 10});
  EXPECT_EQ(probe().of(WM_SYSCOMMAND).size(), 1u);
  EXPECT_EQ(probe().of(WM_CLOSE).size(), 1u);
  // No handler answers WM_CLOSE here, so the default procedure destroys the window.
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowInputTest, TransparentAndDisabledChildrenLetTheClickThrough) {
  // A plain pop-up has no border and this one starts at (0, 0), so screen, window and client
  // coordinates are the same numbers throughout.
  HWND frame = top("f", WS_POPUP | WS_VISIBLE, {0, 0, 400, 400});
  HWND group = child(frame, 10, {10, 10, 200, 200});   // on top: created first
  HWND button = child(frame, 11, {20, 20, 80, 50});
  HWND disabled = child(frame, 12, {250, 250, 300, 300}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  // Returning true makes r the answer to the message; returning false lets the default procedure
  // answer, so every other window is hit-tested as usual.
  probe().set([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg == WM_NCHITTEST && hwnd == group) {
      r = HTTRANSPARENT;
      return true;
    }
    return false;
  });
  pump();
  probe().clear();
  // (30, 30) lies in both group and button. The group is asked first and declines, so the search
  // goes on to the sibling below it.
  click(POINT{30, 30});
  EXPECT_EQ(mouseSequence(button), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  click(POINT{260, 270});
  EXPECT_TRUE(mouseSequence(disabled).empty());
  probe().clear();
  // The check above emptied the probe, so the click is repeated to see who did get it. It comes at
  // the same place and time as the last one, but still arrives as WM_LBUTTONDOWN because the
  // CoreProbe class has no CS_DBLCLKS.
  click(POINT{260, 270});
  auto parentDowns = probe().of(WM_LBUTTONDOWN);
  ASSERT_EQ(parentDowns.size(), 1u);
  EXPECT_EQ(parentDowns[0].hwnd, frame);
  EXPECT_EQ(GET_X_LPARAM(parentDowns[0].lParam), 260);

  // A disabled top-level window (the owner of a modal dialog) gets no clicks at all; the click
  // activates the dialog instead.
  HWND modal = top("modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, {500, 0, 600, 100}, frame);
  EnableWindow(frame, FALSE);
  // Takes the activation away from the dialog; without this window the dialog could already be
  // active and the last check would prove nothing.
  HWND elsewhere = top("elsewhere", WS_POPUP | WS_VISIBLE, {700, 0, 800, 100});
  EXPECT_EQ(GetActiveWindow(), elsewhere);
  probe().clear();
  // (390, 390) lies in the disabled frame and outside both other windows.
  click(POINT{390, 390});
  EXPECT_TRUE(probe().of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(GetActiveWindow(), modal);
}

TEST_F(WindowInputTest, KeysGoToTheFocusWindowAndUpdateTheKeyState) {
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = child(frame, 1, {0, 0, 50, 20});
  SetFocus(edit);
  pump();
  probe().clear();
  platform::injectKey(VK_SHIFT, true);
  platform::injectKey('A', true);
  // Two states are kept apart: GetAsyncKeyState changes as soon as the key is injected,
  // GetKeyState when its message is taken from the queue.
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) < 0);
  EXPECT_FALSE(GetKeyState('A') < 0) << "the message has not been taken yet";
  pump();
  EXPECT_TRUE(GetKeyState('A') < 0);
  platform::injectKey('A', false);
  platform::injectKey(VK_SHIFT, false);
  platform::injectChar('x');
  pump();
  EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
  std::vector<std::pair<UINT, WPARAM>> got;
  for (auto& e : probe().take())
    if (e.hwnd == edit && e.msg >= WM_KEYFIRST && e.msg <= WM_KEYLAST) got.emplace_back(e.msg, e.wParam);
  // The 'A' character comes from TranslateMessage in the pump and is a capital because Shift is
  // down at that point in the queue. The 'x' was injected as a character, so no key message goes
  // with it.
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'},
                                                   {WM_KEYUP, 'A'},        {WM_KEYUP, VK_SHIFT}, {WM_CHAR, 'x'}};
  EXPECT_EQ(got, expected);

  // Alt makes system keys.
  probe().clear();
  platform::injectKey(VK_MENU, true);
  platform::injectKey('F', true);
  platform::injectKey('F', false);
  platform::injectKey(VK_MENU, false);
  pump();
  auto sys = probe().of(WM_SYSKEYDOWN);
  // Two, because the press of Alt itself is a system key as well; F is the second.
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[1].wParam, static_cast<WPARAM>('F'));
  EXPECT_TRUE(sys[1].lParam & (1 << 29)) << "context code: Alt is down";
}

// What a display tells when the program has the keyboard back: keys let go elsewhere are up
// (Return is a plain key again, not Alt+Return), keys pressed elsewhere are down; the mouse
// buttons and toggled states stay, and a left or right Alt goes with Alt.
TEST_F(WindowInputTest, TheHeldKeysFollowTheKeyboardTheDisplayTells) {
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = child(frame, 1, {0, 0, 50, 20});
  SetFocus(edit);
  // A press and a release leave the key up but toggled on, which GetKeyState reports as 1: low bit
  // set, top bit clear.
  platform::injectKey(VK_CAPITAL, true);
  platform::injectKey(VK_CAPITAL, false);
  platform::injectKey(0xA4 /* VK_LMENU */, true);
  platform::injectKey(VK_MENU, true);
  platform::injectMouse(WM_LBUTTONDOWN, POINT{500, 500}, MK_LBUTTON);
  pump();
  ASSERT_TRUE(GetKeyState(VK_MENU) < 0 && GetKeyState(0xA4) < 0);
  // Alt and the mouse button are both absent from this table. Alt is taken as released, while the
  // button must stay down, since a keyboard's report says nothing about it.
  std::array<bool, 256> held{};
  held[VK_SHIFT] = true;
  platform::followKeyboard(held);
  // There is no pump between followKeyboard and these checks: both key states change at once,
  // without waiting for a message.
  for (int vk : {VK_MENU, 0xA4}) {
    EXPECT_FALSE(GetAsyncKeyState(vk) < 0) << vk;
    EXPECT_FALSE(GetKeyState(vk) < 0) << vk;
  }
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) < 0 && GetKeyState(VK_SHIFT) < 0);
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1) << "Caps Lock stays on";
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) < 0);
  probe().clear();
  platform::injectKey(VK_RETURN, true);
  pump();
  auto down = probe().of(WM_KEYDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_FALSE(down[0].lParam & (1 << 29)) << "no Alt";
  EXPECT_TRUE(probe().of(WM_SYSKEYDOWN).empty());
}

TEST_F(WindowInputTest, AKeyboardLayoutGivesTheCharactersOfItsKeys) {
  // Two keys of a German layout: the one where a US keyboard has ; and Q.
  auto layout = std::make_shared<platform::KeyboardLayout>();
  // The row is chosen by scan code, and its first three entries serve the plain key, Shift and
  // AltGr. -1 stands for no character, which is why AltGr on this key is expected to give none.
  layout->chars[39] = {0xF6, 0xD6, -1, -1};
  layout->chars[16] = {'q', 'Q', '@', -1};
  platform::setKeyboardLayout(layout);
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = child(frame, 1, {0, 0, 50, 20});
  SetFocus(edit);
  pump();
  // The keys in held are pressed in order before the key under test. A charMessage of 0 goes with
  // a ch of 0, the values the loop starts from when no character arrives.
  struct Case {
    const char* what;
    std::vector<UINT> held;
    UINT vk, scan;
    UINT keyMessage;  // of the key going down
    UINT charMessage;  // 0: no character
    WPARAM ch;
  };
  // Ctrl with Q gives 0x11, that is 17, Q's place in the alphabet. The last two cases have no row
  // in the layout, scan code 8 because it is not filled in and 0 because there is none, so the
  // characters of a US keyboard are expected.
  const Case cases[] = {
      {"plain", {}, 0xBA, 39, WM_KEYDOWN, WM_CHAR, 0xF6},
      {"Shift", {VK_SHIFT}, 0xBA, 39, WM_KEYDOWN, WM_CHAR, 0xD6},
      {"Caps Lock makes a letter capital", {VK_CAPITAL}, 0xBA, 39, WM_KEYDOWN, WM_CHAR, 0xD6},
      {"AltGr is Ctrl+Alt and no system key", {VK_CONTROL, VK_MENU}, 'Q', 16, WM_KEYDOWN, WM_CHAR, '@'},
      {"AltGr on a key without a third character", {VK_CONTROL, VK_MENU}, 0xBA, 39, WM_KEYDOWN, 0, 0},
      {"Ctrl goes by the key", {VK_CONTROL}, 'Q', 16, WM_KEYDOWN, WM_CHAR, 0x11},
      {"Alt gives a system character", {VK_MENU}, 'Q', 16, WM_SYSKEYDOWN, WM_SYSCHAR, 'q'},
      {"a key the layout does not list", {VK_SHIFT}, '7', 8, WM_KEYDOWN, WM_CHAR, '&'},
      {"no scan code", {}, 0xBA, 0, WM_KEYDOWN, WM_CHAR, ';'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe().clear();
    for (UINT k : c.held) platform::injectKey(k, true);
    platform::injectKey(c.vk, true, c.scan);
    platform::injectKey(c.vk, false, c.scan);
    // Lets the held keys go in reverse order, so that a modifier pressed first is released last.
    for (auto k = c.held.rbegin(); k != c.held.rend(); ++k) platform::injectKey(*k, false);
    // The press and release above left Caps Lock toggled on; a second pair turns it off, or the
    // letters of later cases would change case.
    if (!c.held.empty() && c.held[0] == VK_CAPITAL) {  // Caps Lock off again
      platform::injectKey(VK_CAPITAL, true);
      platform::injectKey(VK_CAPITAL, false);
    }
    // By now even the releases are queued. The right characters come out because the key state
    // moves along with the messages as they are taken, not with the injections.
    pump();
    UINT keyMessage = 0, charMessage = 0;
    WPARAM ch = 0;
    for (auto& e : probe().take()) {
      if (e.hwnd != edit) continue;
      // Held modifiers send key-down messages of their own, so the one under test is picked out by
      // its key code.
      if ((e.msg == WM_KEYDOWN || e.msg == WM_SYSKEYDOWN) && e.wParam == c.vk) keyMessage = e.msg;
      if (e.msg == WM_CHAR || e.msg == WM_SYSCHAR) {
        charMessage = e.msg;
        ch = e.wParam;
      }
    }
    EXPECT_EQ(keyMessage, c.keyMessage);
    EXPECT_EQ(charMessage, c.charMessage);
    EXPECT_EQ(ch, c.ch);
  }
  // The layout was set for the whole platform, not for a window, and neither SetUp nor TearDown
  // sets it back by name, so it is removed here.
  platform::setKeyboardLayout(nullptr);
}

}  // namespace

namespace {

TEST_F(WindowInputTest, ClicksOnWindowScrollBarsScrollTheWindow) {
  HWND h = top("s", WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, {100, 100, 300, 300});
  SetScrollRange(h, SB_VERT, 0, 100, TRUE);
  SetScrollRange(h, SB_HORZ, 0, 100, TRUE);
  pump();
  probe().clear();
  // The bottom arrow of the vertical bar and the left arrow of the horizontal bar.
  click(POINT{300 - 8, 300 - 17 - 8});
  // The first point was (292, 275), above the horizontal bar's strip; this one is (108, 292), at
  // the left end of that strip.
  click(POINT{100 + 8, 300 - 8});
  auto v = probe().of(WM_VSCROLL);
  auto hs = probe().of(WM_HSCROLL);
  ASSERT_FALSE(v.empty());
  ASSERT_FALSE(hs.empty());
  // Just the first message is compared, as a click on an arrow can be followed by others, such as
  // the end of scrolling.
  EXPECT_EQ(LOWORD(v[0].wParam), SB_LINEDOWN);
  EXPECT_EQ(LOWORD(hs[0].wParam), SB_LINELEFT);
  EXPECT_TRUE(probe().of(WM_LBUTTONDOWN).empty()) << "the bars are not in the client area";
}

}  // namespace

namespace {

TEST_F(WindowInputTest, DraggingTheCaptionMovesAndTheBorderSizes) {
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600});
  HWND kid = child(frame, 1, {100, 100, 300, 250}, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
  pump();
  POINT base{0, 0};
  ClientToScreen(frame, &base);
  POINT grab{base.x + 150, base.y + 100 + 4 + 10};  // on the child's caption
  probe().clear();
  // The whole drag is queued before the pump, because the default procedure follows a caption drag
  // in a loop of its own that takes input until the button is released.
  platform::injectMouse(WM_LBUTTONDOWN, grab, MK_LBUTTON);
  platform::injectMouse(WM_MOUSEMOVE, POINT{grab.x + 10, grab.y + 5}, MK_LBUTTON);
  platform::injectMouse(WM_MOUSEMOVE, POINT{grab.x + 30, grab.y + 20}, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, POINT{grab.x + 30, grab.y + 20}, 0);
  pump();
  RECT r;
  GetWindowRect(kid, &r);
  // The offset is measured from where the button went down, not added up move by move: 100 + 30 =
  // 130, not 100 + 10 + 30. The top is 100 + 20 in the same way.
  EXPECT_EQ(r.left, base.x + 130);
  EXPECT_EQ(r.top, base.y + 120);
  EXPECT_EQ(r.right - r.left, 200) << "moving keeps the size";
  auto seq = probe().sequence({WM_ENTERSIZEMOVE, WM_MOVE, WM_EXITSIZEMOVE});
  // At least the start, one WM_MOVE for each of the two steps, and the end.
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq.front().second, static_cast<UINT>(WM_ENTERSIZEMOVE));
  EXPECT_EQ(seq.back().second, static_cast<UINT>(WM_EXITSIZEMOVE));
  auto moves = probe().of(WM_MOVE);
  EXPECT_EQ(LOWORD(moves.back().lParam), 130 + 4) << "client origin in the parent";
  EXPECT_EQ(GetCapture(), nullptr);

  // The bottom-right corner sizes; Escape puts a drag back.
  POINT corner{r.right - 2, r.bottom - 2};
  probe().clear();
  // Pressed 2 pixels inside the corner and moved by (40, 10), so the child grows from 200 by 150
  // to 240 by 160 while its top left stays.
  platform::injectMouse(WM_LBUTTONDOWN, corner, MK_LBUTTON);
  platform::injectMouse(WM_MOUSEMOVE, POINT{corner.x + 40, corner.y + 10}, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, POINT{corner.x + 40, corner.y + 10}, 0);
  pump();
  RECT sized;
  GetWindowRect(kid, &sized);
  EXPECT_EQ(sized.left, r.left);
  EXPECT_EQ(sized.right - sized.left, 240);
  EXPECT_EQ(sized.bottom - sized.top, 160);
  auto sizes = probe().of(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // WM_SIZE carries the client width, which is the window's less a 4-pixel border on each side.
  EXPECT_EQ(LOWORD(sizes.back().lParam), 240 - 8);

  SetFocus(kid);
  platform::injectMouse(WM_LBUTTONDOWN, grab, MK_LBUTTON);
  platform::injectMouse(WM_MOUSEMOVE, POINT{grab.x + 300, grab.y}, MK_LBUTTON);
  platform::injectKey(VK_ESCAPE, true);
  platform::injectKey(VK_ESCAPE, false);
  platform::injectMouse(WM_LBUTTONUP, POINT{grab.x + 300, grab.y}, 0);
  pump();
  RECT back;
  GetWindowRect(kid, &back);
  EXPECT_TRUE(EqualRect(&back, &sized));
}

// A border dragged far past the other stops at the smallest size the window may have: with a
// caption, its buttons and some of its title (the desktop's minimum tracking size), whether it is
// a top-level window or a child inside the frame; a child without one, its frame.
TEST_F(WindowInputTest, ABorderDraggedPastTheOtherStopsAtTheSmallestSizeTheWindowMayHave) {
  HWND frame = top("f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 1000, 800});
  // The windows are created while this table is being filled, so all three exist at once for the
  // whole loop.
  struct Case {
    const char* name;
    HWND window;
    SIZE smallest;
  } cases[] = {
      {"a child with a caption", child(frame, 1, {300, 100, 600, 400}, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW),
       {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}},
      {"a top-level window", top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {650, 450, 950, 750}),
       {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}},
      {"a child without a caption", child(frame, 2, {300, 100, 600, 400}, WS_CHILD | WS_VISIBLE | WS_THICKFRAME),
       {2 * GetSystemMetrics(SM_CXFRAME), 2 * GetSystemMetrics(SM_CYFRAME)}},
  };
  // Fixes the number the cases get from the system metric, so a changed minimum shows up here and
  // not as a silently different expectation.
  ASSERT_EQ(GetSystemMetrics(SM_CXMINTRACK), 112);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two children cover the same rectangle, so each window is raised before its turn;
    // otherwise the press could land on the wrong one.
    SetWindowPos(c.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pump();
    RECT r;
    GetWindowRect(c.window, &r);
    // The right border to x = 60, left of where the window starts; then the bottom-left corner
    // up and right past the top-right one.
    POINT border{r.right - 2, (r.top + r.bottom) / 2};
    platform::injectMouse(WM_LBUTTONDOWN, border, MK_LBUTTON);
    platform::injectMouse(WM_MOUSEMOVE, POINT{200, border.y}, MK_LBUTTON);
    platform::injectMouse(WM_LBUTTONUP, POINT{60, border.y}, 0);
    pump();
    RECT sized;
    GetWindowRect(c.window, &sized);
    EXPECT_EQ(sized.left, r.left);
    // The width stops at the minimum while the left edge, the one not dragged, stays where it was.
    EXPECT_EQ(sized.right - sized.left, c.smallest.cx);
    EXPECT_EQ(sized.bottom - sized.top, r.bottom - r.top);

    POINT corner{sized.left + 1, sized.bottom - 2};
    platform::injectMouse(WM_LBUTTONDOWN, corner, MK_LBUTTON);
    // No move message is sent for this drag, so the release point itself has to count as the last
    // position.
    platform::injectMouse(WM_LBUTTONUP, POINT{sized.right + 200, sized.top - 50}, 0);  // still over the frame
    pump();
    RECT cornered;
    GetWindowRect(c.window, &cornered);
    // With the bottom-left corner dragged, the top-right one is the anchor: both sizes shrink to
    // their minimum towards it.
    EXPECT_EQ(cornered.right, sized.right);
    EXPECT_EQ(cornered.top, sized.top);
    EXPECT_EQ(cornered.right - cornered.left, c.smallest.cx);
    EXPECT_EQ(cornered.bottom - cornered.top, c.smallest.cy);
  }
}

}  // namespace

namespace {

TEST_F(WindowInputTest, InputQueuedBehindAClickMeetsTheCaptureThatClickTook) {
  HWND button = top("b", WS_POPUP | WS_VISIBLE, {100, 100, 200, 150});
  HWND other = top("o", WS_POPUP | WS_VISIBLE, {300, 100, 400, 150});
  // Acts like a button: it takes the capture on the press and gives it back on the release.
  // Returning false leaves the messages to the default procedure as well.
  probe().set([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (hwnd == button && msg == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (hwnd == button && msg == WM_LBUTTONUP) ReleaseCapture();
    return false;
  });
  pump();
  probe().clear();
  // All three are queued before anything is handled, as a quick person's input would be.
  platform::injectMouse(WM_LBUTTONDOWN, POINT{150, 120}, MK_LBUTTON);
  // This point is over the other window, and no capture exists yet when it is injected. It reaches
  // the button only if the receiver is chosen when the message is taken, after the press was
  // handled.
  platform::injectMouse(WM_MOUSEMOVE, POINT{350, 120}, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, POINT{350, 120}, 0);
  pump();
  for (UINT m : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}) {
    auto got = probe().of(m);
    ASSERT_EQ(got.size(), 1u) << m;
    EXPECT_EQ(got[0].hwnd, button) << m << (got[0].hwnd == other ? " went to the other window" : "");
  }
}

}  // namespace
