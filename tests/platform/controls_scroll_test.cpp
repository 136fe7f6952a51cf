// Scroll bars: the values kept by the control and by a window's own bars, and the
// WM_HSCROLL / WM_VSCROLL codes that clicks and drags send while the bar itself stays put.
#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::Note;
using ctltest::rec;

// Checks scroll bar controls, the bars in a window's frame and a list box that owns one. Tests set
// a range and position, press or drag at points worked out from the bar's geometry, and read the
// recorded scroll messages as pairs of code and position. A bar only reports what was done to it:
// its position stays put until its owner moves it, which the tests confirm after the clicks.
// Repeat timing and double clicks depend on the virtual clock, so tests advance it by hand and
// then pump the messages.
class ScrollTest : public ControlsTest {
 protected:
  // A horizontal bar 200 x 17 at (10, 10): arrows 17 px wide at both ends.
  HWND bar(int minPos, int maxPos, int pos, DWORD style = SBS_HORZ, RECT r = {10, 10, 210, 27}) {
    HWND h = make("scrollbar", "", style, r, 5020);
    // The range has to come first: a new control has the range 0..0, and a position set before
    // would be clamped to 0.
    SetScrollRange(h, SB_CTL, minPos, maxPos, FALSE);
    SetScrollPos(h, SB_CTL, pos, TRUE);
    return h;
  }
  // Pairs LOWORD and HIWORD style values, code first, in the order of arrival. Line and page codes
  // come with position 0.
  static std::vector<std::pair<int, int>> scrolls(UINT msg = WM_HSCROLL) {
    std::vector<std::pair<int, int>> out;
    for (const Note& n : rec().of(msg)) out.emplace_back(n.code, n.pos);
    return out;
  }
  using Codes = std::vector<std::pair<int, int>>;
};

TEST_F(ScrollTest, ControlValues) {
  HWND h = make("scrollbar", "", SBS_HORZ, {10, 10, 210, 27}, 1);
  int lo = -1, hi = -1;
  GetScrollRange(h, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0) << "a new scroll bar control has an empty range";
  EXPECT_TRUE(SetScrollRange(h, SB_CTL, 0, 255, FALSE));
  EXPECT_EQ(SetScrollPos(h, SB_CTL, 40, TRUE), 0) << "returns the previous position";
  // The return value is the position kept before the call, after clamping. So 300 is stored as
  // 255, which is what the next call returns.
  EXPECT_EQ(SetScrollPos(h, SB_CTL, 300, FALSE), 40);
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 255) << "clamped to the range";
  EXPECT_EQ(SetScrollPos(h, SB_CTL, -5, FALSE), 255);
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 0);
  // A page narrows the positions: the last one is max - page + 1.
  SCROLLINFO si{sizeof(si), SIF_PAGE | SIF_POS, 0, 0, 56, 255, 0};
  // The mask leaves out SIF_RANGE, so the two zeros for the range are ignored and 0..255 stays.
  // The wanted position 255 is cut to 255 - 56 + 1 = 200.
  EXPECT_EQ(SetScrollInfo(h, SB_CTL, &si, TRUE), 200);
  SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_CTL, &out));
  EXPECT_EQ(out.nMin, 0);
  EXPECT_EQ(out.nMax, 255);
  EXPECT_EQ(out.nPage, 56u);
  EXPECT_EQ(out.nPos, 200);
  // With no drag going on, the track position equals the position.
  EXPECT_EQ(out.nTrackPos, 200);
  // Narrowing the range pulls the position in.
  SetScrollRange(h, SB_CTL, 0, 66, TRUE);
  EXPECT_LE(GetScrollPos(h, SB_CTL), 66);
}

TEST_F(ScrollTest, ArrowAndPageClicksSendCodesAndLeaveThePosition) {
  HWND h = bar(0, 100, 50);
  // On a bar 200 wide, x 5 and 195 hit the arrows. At position 50 of 100 the thumb is near the
  // middle, so 30 and 170 hit the shaft on either side of it.
  struct Case {
    int x;
    int code;
  } cases[] = {{5, SB_LINELEFT}, {195, SB_LINERIGHT}, {30, SB_PAGELEFT}, {170, SB_PAGERIGHT}};
  for (const Case& c : cases) {
    rec().notes.clear();
    click(h, c.x, 8);
    platform::advanceVirtualClockMs(1000);  // no double clicks between cases
    EXPECT_EQ(scrolls(), (Codes{{c.code, 0}, {SB_ENDSCROLL, 0}})) << "x " << c.x;
    for (const Note& n : rec().of(WM_HSCROLL)) EXPECT_EQ(n.from, h) << "lParam is the bar";
    EXPECT_EQ(GetScrollPos(h, SB_CTL), 50) << "the owner moves the bar, not the bar itself";
  }
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollTest, HeldArrowRepeatsOnTheClock) {
  HWND h = bar(0, 100, 50);
  mouse(WM_LBUTTONDOWN, h, 5, 8, MK_LBUTTON);
  EXPECT_EQ(scrolls().size(), 1u);
  // The first repeat is due 400 ms after the press and the next one 50 ms later. At 399 ms there
  // is still one message, at 400 two and at 450 three.
  platform::advanceVirtualClockMs(399);
  pump();
  EXPECT_EQ(scrolls().size(), 1u);
  platform::advanceVirtualClockMs(1);
  pump();
  platform::advanceVirtualClockMs(50);
  pump();
  EXPECT_EQ(scrolls(), (Codes{{SB_LINELEFT, 0}, {SB_LINELEFT, 0}, {SB_LINELEFT, 0}}));
  mouse(WM_LBUTTONUP, h, 5, 8, 0);
  // Long enough for several repeats, so a timer that kept running after the release would show up
  // as extra messages.
  platform::advanceVirtualClockMs(500);
  pump();
  EXPECT_EQ(scrolls().back(), std::make_pair(SB_ENDSCROLL, 0));
  EXPECT_EQ(scrolls().size(), 4u) << "nothing after the release";
}

TEST_F(ScrollTest, DraggingTheThumbTracksThenSetsThePosition) {
  // 0..33000 with the thumb at the start: positions above 32767 still come through HIWORD.
  HWND h = bar(0, 33000, 0);
  int trackAtPosition = -1;
  // Reads the track position while SB_THUMBPOSITION is being handled, the moment at which an owner
  // would need it.
  rec().answer = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
    if (msg == WM_HSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
      SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(h, SB_CTL, &si);
      trackAtPosition = si.nTrackPos;
    }
    return false;
  };
  mouse(WM_LBUTTONDOWN, h, 20, 8, MK_LBUTTON);  // on the thumb, right of the left arrow
  EXPECT_TRUE(scrolls().empty()) << "pressing the thumb sends nothing yet";
  mouse(WM_MOUSEMOVE, h, 100, 8, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, h, 400, 8, MK_LBUTTON);  // far beyond the end: the last position
  SCROLLINFO si{sizeof(si), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_CTL, &si);
  EXPECT_EQ(si.nTrackPos, 33000);
  // During the drag only the track position moves; the position proper is still where the owner
  // left it.
  EXPECT_EQ(si.nPos, 0);
  mouse(WM_LBUTTONUP, h, 400, 8, 0);
  auto s = scrolls();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].first, SB_THUMBTRACK);
  // The exact value depends on the thumb's size, so the first move is only checked to lie strictly
  // between both ends.
  EXPECT_GT(s[0].second, 0);
  EXPECT_LT(s[0].second, 33000);
  EXPECT_EQ(s[1], std::make_pair(SB_THUMBTRACK, 33000));
  EXPECT_EQ(s[2], std::make_pair(SB_THUMBPOSITION, 33000));
  EXPECT_EQ(s[3], std::make_pair(SB_ENDSCROLL, 0));
  EXPECT_EQ(GetScrollPos(h, SB_CTL), 0);
  EXPECT_EQ(trackAtPosition, 33000) << "the 32-bit position is readable while SB_THUMBPOSITION is handled";
  // The hook refers to local variables, so it must not outlive this test.
  rec().answer = nullptr;
}

TEST_F(ScrollTest, VerticalBarSendsVScroll) {
  // The same bar turned upright, 17 wide and 200 high, so y 195 lies on the lower arrow.
  HWND h = bar(0, 10, 5, SBS_VERT, {10, 10, 27, 210});
  click(h, 8, 195);
  EXPECT_TRUE(scrolls(WM_HSCROLL).empty());
  EXPECT_EQ(scrolls(WM_VSCROLL), (Codes{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollTest, DisabledArrowsAndEmptyRangeTakeNoClicks) {
  HWND h = bar(0, 100, 50);
  // The result says whether anything changed, so the same request made twice succeeds once.
  EXPECT_TRUE(EnableScrollBar(h, SB_CTL, ESB_DISABLE_LEFT));
  EXPECT_FALSE(EnableScrollBar(h, SB_CTL, ESB_DISABLE_LEFT)) << "already so";
  click(h, 5, 8);
  EXPECT_TRUE(scrolls().empty());
  platform::advanceVirtualClockMs(1000);
  click(h, 195, 8);
  EXPECT_EQ(scrolls().front().first, SB_LINERIGHT);
  rec().notes.clear();
  platform::advanceVirtualClockMs(1000);
  // Both arrows are enabled again, yet the right one, which worked a moment ago, now sends
  // nothing: a range of 0..0 leaves nowhere to go.
  SetScrollRange(h, SB_CTL, 0, 0, TRUE);
  EnableScrollBar(h, SB_CTL, ESB_ENABLE_BOTH);
  click(h, 195, 8);
  EXPECT_TRUE(scrolls().empty());
}

TEST_F(ScrollTest, WindowBarsKeepTheirValuesPerWindow) {
  HWND a = make("ControlsTestParent", "", WS_HSCROLL | WS_VSCROLL, {10, 10, 210, 210}, 1);
  HWND b = make("ControlsTestParent", "", WS_HSCROLL, {220, 10, 420, 210}, 2);
  int lo = -1, hi = -1;
  GetScrollRange(a, SB_HORZ, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100) << "a window's bar starts with 0..100";
  SetScrollRange(a, SB_HORZ, 0, 50000, TRUE);
  EXPECT_EQ(SetScrollPos(a, SB_HORZ, 2000, TRUE), 0);
  EXPECT_EQ(SetScrollPos(a, SB_VERT, 7, TRUE), 0);
  EXPECT_EQ(GetScrollPos(a, SB_HORZ), 2000);
  EXPECT_EQ(GetScrollPos(a, SB_VERT), 7);
  EXPECT_EQ(GetScrollPos(b, SB_HORZ), 0);
  // A bar with nothing to scroll goes away, and comes back when there is.
  RECT before{};
  GetClientRect(a, &before);
  // A page of 10 covers all ten positions of 0..9, so nothing is left to scroll. The bar
  // disappears along with its style bit, and the client area grows by its width.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
  SetScrollInfo(a, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_VSCROLL);
  RECT after{};
  GetClientRect(a, &after);
  EXPECT_EQ(after.right - before.right, GetSystemMetrics(SM_CXVSCROLL));
  // Now 31 positions face a page of 10, so the bar is needed again.
  si.nMax = 30;
  SetScrollInfo(a, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongA(a, GWL_STYLE) & WS_VSCROLL);
  // SIF_DISABLENOSCROLL keeps it.
  si.fMask |= SIF_DISABLENOSCROLL;
  si.nMax = 5;
  SetScrollInfo(a, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongA(a, GWL_STYLE) & WS_VSCROLL);
  ShowScrollBar(b, SB_HORZ, FALSE);
  EXPECT_FALSE(GetWindowLongA(b, GWL_STYLE) & WS_HSCROLL);
  EXPECT_TRUE(rec().of(WM_HSCROLL).empty());
}

TEST_F(ScrollTest, WindowBarClicksGoToTheWindowItself) {
  HWND w = make("ControlsTestParent", "", WS_VSCROLL, {10, 10, 210, 210}, 3);
  SetScrollRange(w, SB_VERT, 0, 50, TRUE);
  RECT wr{};
  GetWindowRect(w, &wr);
  // Both events are queued before the window handles the first: the bar follows the button
  // in a loop of its own until the release.
  POINT arrow{wr.right - 8, wr.bottom - 8};
  platform::injectMouse(WM_LBUTTONDOWN, arrow, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, arrow, 0);
  pump();
  EXPECT_EQ(scrolls(WM_VSCROLL), (Codes{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  for (const Note& n : rec().of(WM_VSCROLL)) EXPECT_EQ(n.from, nullptr) << "lParam is NULL for a window's bar";
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  rec().notes.clear();
  platform::advanceVirtualClockMs(1000);
  // At position 0 the thumb starts right below the upper arrow, which is taken as 17 high; five
  // pixels further lies on it.
  POINT thumb{wr.right - 8, wr.top + 17 + 5};
  platform::injectMouse(WM_LBUTTONDOWN, thumb, MK_LBUTTON);
  // The pointer ends 50 pixels below the window, which drags the thumb to the last position, 50.
  platform::injectMouse(WM_MOUSEMOVE, POINT{thumb.x, wr.bottom + 50}, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, POINT{thumb.x, wr.bottom + 50}, 0);
  pump();
  EXPECT_EQ(scrolls(WM_VSCROLL), (Codes{{SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollTest, QuitDuringATrackedPressEndsItAndIsKept) {
  HWND w = make("ControlsTestParent", "", WS_VSCROLL, {10, 10, 210, 210}, 3);
  SetScrollRange(w, SB_VERT, 0, 50, TRUE);
  RECT wr{};
  GetWindowRect(w, &wr);
  // No release is queued, so the loop that follows the button can end only through the quit
  // message.
  platform::injectMouse(WM_LBUTTONDOWN, POINT{wr.right - 8, wr.bottom - 8}, MK_LBUTTON);
  PostQuitMessage(7);
  MSG m{};
  int quitCode = -1;
  // The limit of 100 turns an endless stream of messages into a failed test and not a hang. An
  // empty queue ends the loop too, leaving quitCode at -1.
  for (int n = 0; n < 100 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (m.message == WM_QUIT) {
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    DispatchMessageA(&m);
  }
  EXPECT_EQ(quitCode, 7);
  // The press is closed with SB_ENDSCROLL although the button was never released, so an owner
  // still sees a complete sequence.
  EXPECT_EQ(scrolls(WM_VSCROLL), (Codes{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollTest, ListBoxFollowsItsOwnBar) {
  HWND list = make("listbox", "", WS_VSCROLL | LBS_NOTIFY, {10, 10, 160, 110}, 4);
  for (int i = 0; i < 40; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  RECT wr{};
  GetWindowRect(list, &wr);
  POINT down{wr.right - 8, wr.bottom - 8};
  platform::injectMouse(WM_LBUTTONDOWN, down, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, down, 0);
  pump();
  // Unlike a plain window, the list box answers its own bar's messages and moves its rows.
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1) << "one line down";
  platform::advanceVirtualClockMs(1000);
  POINT thumb{wr.right - 8, wr.top + 17 + 3};
  platform::injectMouse(WM_LBUTTONDOWN, thumb, MK_LBUTTON);
  platform::injectMouse(WM_MOUSEMOVE, POINT{thumb.x, wr.bottom + 40}, MK_LBUTTON);
  platform::injectMouse(WM_LBUTTONUP, POINT{thumb.x, wr.bottom + 40}, 0);
  pump();
  // The list has no border, so its full height of 100 holds rows. With rows 16 high, 6 fit, and
  // the last possible top item is 40 - 6 = 34.
  int rows = 100 / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 40 - rows) << "dragged to the end";
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 40 - rows);
}

}  // namespace
