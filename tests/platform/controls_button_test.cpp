// Buttons: clicks and their notifications, check marks of the automatic and plain kinds, radio
// groups, BM_CLICK, owner drawing and the painted face.
#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::rec;

// Exercises the button control through its messages and input, and checks check marks, pushed
// state, notifications to the parent and painted pixels. make creates a button under the fixture's
// parent window, the mouse and key helpers drive it, and rec() holds what the parent received,
// looked up by control id. That record and the virtual clock are shared by the steps of a test, so
// notes are cleared before a count that must start from nothing, and the clock is moved on between
// clicks that must not join into a double click.
class ButtonTest : public ControlsTest {};

struct CheckCase {
  DWORD style;
  UINT afterOne;
  UINT afterTwo;
};

TEST_F(ButtonTest, ClickNotifiesAndOnlyAutomaticKindsChangeTheirMark) {
  // BS_AUTO3STATE steps from unchecked to checked to indeterminate. An automatic radio button
  // stays checked on the second click, because a click on it never clears its own mark.
  const CheckCase cases[] = {
      {BS_CHECKBOX, BST_UNCHECKED, BST_UNCHECKED},        // the program sets the mark itself
      {BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
      {BS_3STATE, BST_UNCHECKED, BST_UNCHECKED},
      {BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
      {BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {BS_AUTORADIOBUTTON | WS_GROUP, BST_CHECKED, BST_CHECKED},
  };
  int id = 100;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    // Every case gets a new id, from 101 up, so commands(id) counts the clicks of this button
    // alone.
    HWND b = make("button", "Option", c.style, {10, 10, 150, 30}, ++id);
    rec().notes.clear();
    click(b, 20, 10);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.afterOne));
    platform::advanceVirtualClockMs(1000);  // two separate clicks, not a double click
    click(b, 20, 10);
    // Keeps the first click of the next case apart from this one.
    platform::advanceVirtualClockMs(1000);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.afterTwo));
    EXPECT_EQ(rec().commands(id), (std::vector<int>{BN_CLICKED, BN_CLICKED}));
    // The plain kinds still take a mark set by the program.
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The next button goes on the same rectangle, so this one is removed first.
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, DoubleClickOnARadioButtonIsReportedAsSuch) {
  HWND r = make("button", "R", BS_RADIOBUTTON, {10, 10, 100, 30}, 9);
  doubleClick(r, 5, 5);
  // The second press reports BN_DOUBLECLICKED in place of a second BN_CLICKED.
  EXPECT_EQ(rec().commands(9), (std::vector<int>{BN_CLICKED, BN_DOUBLECLICKED}));
  // A push button takes the second click of a double click as a click.
  HWND p = make("button", "P", BS_PUSHBUTTON, {10, 40, 100, 60}, 10);
  doubleClick(p, 5, 5);
  EXPECT_EQ(rec().commands(10), (std::vector<int>{BN_CLICKED, BN_CLICKED}));
}

TEST_F(ButtonTest, ReleaseOutsideCancelsTheClick) {
  HWND b = make("button", "OK", BS_PUSHBUTTON, {10, 10, 90, 35}, 1);
  mouse(WM_LBUTTONDOWN, b, 10, 10, MK_LBUTTON);
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // The button is 80 by 25 pixels and keeps the mouse captured, so it sees the move to (200, 200)
  // and lifts itself.
  mouse(WM_MOUSEMOVE, b, 200, 200, MK_LBUTTON);
  EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  mouse(WM_LBUTTONUP, b, 200, 200, 0);
  EXPECT_TRUE(rec().commands(1).empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, AutomaticRadioUnchecksTheOthersOfItsGroupOnly) {
  // WS_GROUP starts a group that runs up to the next WS_GROUP control: A, B and C form one, D
  // another.
  HWND a = make("button", "A", BS_AUTORADIOBUTTON | WS_GROUP, {10, 10, 100, 30}, 11);
  HWND b = make("button", "B", BS_AUTORADIOBUTTON, {10, 40, 100, 60}, 12);
  HWND c = make("button", "C", BS_AUTORADIOBUTTON, {10, 70, 100, 90}, 13);
  HWND d = make("button", "D", BS_AUTORADIOBUTTON | WS_GROUP, {10, 100, 100, 120}, 14);
  SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(d, BM_SETCHECK, BST_CHECKED, 0);
  click(b, 5, 5);
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(d, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  EXPECT_EQ(rec().commands(12), std::vector<int>{BN_CLICKED});
  // The checked radio button becomes the tab stop of its group.
  EXPECT_TRUE(GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ButtonTest, BmClickPressesReleasesAndNotifies) {
  HWND b = make("button", "Go", BS_AUTOCHECKBOX, {10, 10, 90, 35}, 7);
  // BM_CLICK is sent, not posted, so the press, the release and the notification are over when the
  // call returns.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(rec().commands(7), std::vector<int>{BN_CLICKED});
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EnableWindow(b, FALSE);
  rec().notes.clear();
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(rec().commands(7).empty()) << "a disabled button cannot be clicked";
}

TEST_F(ButtonTest, SpaceBarClicksTheFocusedButton) {
  HWND b = make("button", "Go", BS_PUSHBUTTON, {10, 10, 90, 35}, 8);
  SetFocus(b);
  platform::injectKey(VK_SPACE, true);
  // An injected key waits in the input queue until the loop runs, so each half of the keystroke
  // needs its own pump.
  pump();
  EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(rec().commands(8).empty()) << "the click completes on release";
  platform::injectKey(VK_SPACE, false);
  pump();
  EXPECT_EQ(rec().commands(8), std::vector<int>{BN_CLICKED});
}

TEST_F(ButtonTest, OwnerDrawnButtonIsDrawnSelectedWhilePressed) {
  HWND b = make("button", "Play", BS_OWNERDRAW, {10, 10, 90, 40}, 5000);
  pump();
  // back() needs at least one recorded drawing, so the lambda is first called after the assertion
  // below has shown that the list is not empty.
  auto lastDraw = [] { return rec().of(WM_DRAWITEM).back(); };
  ASSERT_FALSE(rec().of(WM_DRAWITEM).empty());
  EXPECT_EQ(lastDraw().ctlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(lastDraw().id, 5000);
  EXPECT_EQ(lastDraw().from, b);
  EXPECT_FALSE(lastDraw().state & ODS_SELECTED);

  mouse(WM_LBUTTONDOWN, b, 20, 10, MK_LBUTTON);
  EXPECT_TRUE(lastDraw().state & ODS_SELECTED);
  EXPECT_TRUE(lastDraw().state & ODS_FOCUS);
  EXPECT_EQ(pixel(b, 40, 15), RGB(0, 0, 0)) << "the parent's pressed drawing is on the button";
  EXPECT_TRUE(rec().commands(5000).empty());

  mouse(WM_LBUTTONUP, b, 20, 10, 0);
  EXPECT_FALSE(lastDraw().state & ODS_SELECTED);
  EXPECT_EQ(pixel(b, 40, 15), RGB(255, 255, 255));
  EXPECT_EQ(rec().commands(5000), std::vector<int>{BN_CLICKED});

  // The owner draws with the button's font.
  HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Serif");
  SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  pump();
  EXPECT_EQ(lastDraw().font, font);
  // WM_SETFONT leaves the font with its creator, so the button that uses it goes before the font.
  DestroyWindow(b);
  DeleteObject(font);
}

TEST_F(ButtonTest, DialogCodesByKind) {
  // The dialog manager asks for these codes with WM_GETDLGCODE to find the default button and to
  // treat radio buttons as a group.
  const std::pair<DWORD, LRESULT> cases[] = {
      {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {BS_CHECKBOX, DLGC_BUTTON},
      {BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {BS_GROUPBOX, DLGC_STATIC},
  };
  for (auto [style, code] : cases) {
    HWND b = make("BUTTON", "x", style, {0, 0, 50, 20}, 1);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), code) << "style " << style;
    DestroyWindow(b);
  }
  // BM_SETSTYLE turns a push button into the default one (as dialogs do).
  HWND b = make("button", "x", BS_PUSHBUTTON, {0, 0, 50, 20}, 1);
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
}

TEST_F(ButtonTest, GroupBoxLetsTheMouseThroughAndTakesNoClicks) {
  HWND g = make("button", "Frame", BS_GROUPBOX, {10, 10, 200, 120}, 20);
  // HTTRANSPARENT passes the mouse on to the windows beneath, so controls inside the frame can be
  // clicked.
  EXPECT_EQ(SendMessageA(g, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  SendMessageA(g, BM_CLICK, 0, 0);
  EXPECT_TRUE(rec().commands(20).empty());
}

TEST_F(ButtonTest, PaintsAClassicFaceWithItsText) {
  HWND b = make("button", "MMMMMM", BS_PUSHBUTTON, {10, 10, 110, 40}, 1);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(pixel(b, 5, 5), face);
  EXPECT_EQ(pixel(b, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT)) << "raised edge, light top-left";
  EXPECT_EQ(pixel(b, 99, 29), GetSysColor(COLOR_3DDKSHADOW)) << "raised edge, dark bottom-right";
  // The caption is centred: dark pixels in the middle row, none near the ends.
  UpdateWindow(b);
  HDC dc = GetDC(b);
  int dark = 0, darkAtEnds = 0;
  // Scans inside the edges, which may be dark themselves. The button is 100 pixels wide; no dark
  // pixel may lie in columns 3 to 19 or 81 to 96.
  for (int y = 8; y < 22; ++y)
    for (int x = 3; x < 97; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) {
        ++dark;
        if (x < 20 || x > 80) ++darkAtEnds;
      }
    }
  ReleaseDC(b, dc);
  EXPECT_GT(dark, 30);
  EXPECT_EQ(darkAtEnds, 0);
  // Pressed, the face is drawn sunken: the top-left edge turns to shadow.
  SendMessageA(b, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(pixel(b, 0, 0), GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(ButtonTest, CheckBoxPaintsWithTheParentsBrush) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HWND asker = nullptr;
  // Returning true makes result the reply to the message; false leaves the message to the fixture.
  // The lambda refers to locals of this test.
  rec().answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_CTLCOLORBTN) return false;
    asker = reinterpret_cast<HWND>(lParam);
    result = reinterpret_cast<LRESULT>(red);
    return true;
  };
  HWND b = make("button", "", BS_AUTOCHECKBOX, {10, 10, 120, 30}, 3);
  EXPECT_EQ(pixel(b, 100, 10), RGB(255, 0, 0)) << "background from the parent's brush";
  EXPECT_EQ(asker, b);
  EXPECT_EQ(pixel(b, 6, 10), GetSysColor(COLOR_WINDOW)) << "inside of the box";
  SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
  int dark = 0;
  UpdateWindow(b);
  for (int y = 3; y < 17; ++y)
    for (int x = 2; x < 12; ++x)
      if (pixel(b, x, y) == RGB(0, 0, 0)) ++dark;
  EXPECT_GT(dark, 10) << "the check mark";
  // The answer goes before the locals it refers to, and the button before the brush it paints
  // with.
  rec().answer = nullptr;
  DestroyWindow(b);
  DeleteObject(red);
}

}  // namespace
