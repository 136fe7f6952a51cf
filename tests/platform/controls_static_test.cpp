// Statics: colours from the parent, repainting on a new text, and the mouse (SS_NOTIFY or not).
#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::rec;

// Creates static controls in the fixture's parent and judges them by sampled pixels and by the
// messages and commands that reach the parent. Tests that need the parent to react set
// rec().answer, whose handler returns true with a result to answer a message, or false to let it
// pass. They reset it at the end, because the lambdas capture test locals by reference.
class StaticTest : public ControlsTest {};

TEST_F(StaticTest, ParentBrushFillsAndParentColoursDrawTheText) {
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  rec().answer = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    if (msg != WM_CTLCOLORSTATIC) return false;
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    result = reinterpret_cast<LRESULT>(yellow);
    return true;
  };
  HWND s = make("static", "", SS_SIMPLE, {10, 10, 150, 30}, 30);
  EXPECT_EQ(pixel(s, 5, 10), RGB(255, 255, 0));
  // Yellow has blue 0 and red 255, so an untouched background counts nothing, while blue text
  // counts. UpdateWindow first carries out a pending repaint; the loops cover the control's 140 x
  // 20 pixels.
  auto bluePixels = [&] {
    UpdateWindow(s);
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 140; ++x)
        if (GetBValue(pixel(s, x, y)) > GetRValue(pixel(s, x, y))) ++n;  // mostly text colour
    return n;
  };
  EXPECT_EQ(bluePixels(), 0);
  SetWindowTextA(s, "-12.5 dB");  // a new text is painted without further ado
  EXPECT_GT(bluePixels(), 10);
  EXPECT_EQ(pixel(s, 139, 10), RGB(255, 255, 0));
  rec().answer = nullptr;
  // The window goes before the brush, since its painting may still use it.
  DestroyWindow(s);
  DeleteObject(yellow);
}

TEST_F(StaticTest, OnlyNotifyingStaticsTakeTheMouse) {
  HWND quiet = make("static", "palette", SS_LEFT, {10, 10, 110, 60}, 1024);
  HWND loud = make("static", "link", SS_LEFT | SS_NOTIFY, {10, 70, 110, 90}, 40);
  int parentClicks = 0;
  rec().answer = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_LBUTTONUP) ++parentClicks;
    return false;
  };
  click(quiet, 20, 20);
  EXPECT_EQ(parentClicks, 1) << "the click reaches the window below";
  EXPECT_TRUE(rec().commands(1024).empty());
  // A second of virtual time keeps the two clicks from being taken as a double click.
  platform::advanceVirtualClockMs(1000);
  click(loud, 5, 5);
  EXPECT_EQ(parentClicks, 1);
  EXPECT_EQ(rec().commands(40), std::vector<int>{STN_CLICKED});
  rec().answer = nullptr;
}

TEST_F(StaticTest, ShapesUseTheirSystemColours) {
  const std::pair<DWORD, int> cases[] = {
      {SS_BLACKRECT, COLOR_3DDKSHADOW}, {SS_GRAYRECT, COLOR_BTNSHADOW}, {SS_WHITERECT, COLOR_BTNHIGHLIGHT}};
  for (auto [style, color] : cases) {
    HWND s = make("static", "", style, {10, 10, 50, 50}, 1);
    EXPECT_EQ(pixel(s, 20, 20), GetSysColor(color)) << style;
    DestroyWindow(s);
  }
  HWND frame = make("static", "", SS_BLACKFRAME, {10, 10, 50, 50}, 1);
  EXPECT_EQ(pixel(frame, 0, 20), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(pixel(frame, 20, 20), GetSysColor(COLOR_BTNFACE)) << "the inside shows the background";
}

}  // namespace
