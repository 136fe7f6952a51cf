// Update regions, WM_PAINT and WM_ERASEBKGND, window surfaces, the non-client look and the
// screen compositor.
#include <map>

#include "internal/window_target.h"
#include "window_fixture.h"

using namespace wintest;
using platform::detail::composeScreen;
using platform::detail::composeWindowArea;
using platform::detail::Surface;

namespace {

// Surface pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so this is green
// and blue at half strength. It is what composeScreen leaves where no visible window covers the
// screen.
constexpr uint32_t kDesktop = 0x008080;

// A COLORREF has red in its low byte, a surface pixel has blue there: RGB(255, 0, 0) is 0x0000FF
// as a COLORREF and 0xFF0000 as a pixel. Colours from RGB, GetPixel or GetSysColor must pass
// through here before they are compared with a surface.
uint32_t px(COLORREF c) { return platform::detail::pixelFromColorref(c); }

// Windows paint their whole client in their own colour.
std::map<HWND, COLORREF> gColours;

// Installs a paint handler for the windows of a test: one listed in gColours fills its client with
// its colour, one not listed keeps its own painting. The colour is looked up when WM_PAINT
// arrives, so a test may create a window first and give it a colour afterwards, as long as that
// comes before the pump() that paints it. Results are read from the composed screen (screenAt) or
// through one window's DC (clientPixel).
class WindowPaintTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The map is global and outlives a test, so handles listed by an earlier one would still be in
    // it.
    gColours.clear();
    probe().set([](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
      // count() looks without inserting; gColours[hwnd] on an unlisted window would add an entry
      // of 0 and turn that window black.
      if (msg != WM_PAINT || !gColours.count(hwnd)) return false;
      PAINTSTRUCT ps;
      // BeginPaint also validates the window. Without it the update region would stay and WM_PAINT
      // would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT c;
      GetClientRect(hwnd, &c);
      HBRUSH b = CreateSolidBrush(gColours[hwnd]);
      FillRect(dc, &c, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      r = 0;
      return true;
    });
  }
  static uint32_t screenAt(int x, int y) {
    Surface s;
    composeScreen(s);
    // Rows lie one after another, so on a screen 1920 wide the point (10, 10) is element 19210.
    // The index is not checked: the point must be on the screen.
    return s.pixels[static_cast<size_t>(y) * s.width + x];
  }
  static uint32_t clientPixel(HWND h, int x, int y) {
    HDC dc = GetDC(h);
    // The point is in client coordinates, unlike the screen coordinates of screenAt, and must be
    // read before the DC is released.
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return px(c);
  }
};

TEST_F(WindowPaintTest, BeginPaintErasesWithTheClassBrushAndValidatesEverything) {
  HWND h = top("p", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80});
  // Paints the new window once, so that the update rectangle read below comes from the two
  // InvalidateRect calls alone.
  pump();
  // Scribble, then invalidate a part with erase: the class brush (COLOR_WINDOW: white) comes back.
  HDC dc = GetDC(h);
  RECT all{0, 0, 100, 80};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(h, dc);
  // The two rectangles do not touch. The update rectangle is the box around both, 10,10 to 60,70,
  // and so takes in ground that neither covers.
  RECT a{10, 10, 20, 20}, b{50, 40, 60, 70};
  InvalidateRect(h, &a, TRUE);
  // FALSE asks for no erase here but does not take back the request made for a, so BeginPaint
  // still sends one WM_ERASEBKGND.
  InvalidateRect(h, &b, FALSE);
  RECT u;
  // The last argument must be FALSE: with TRUE the query itself would erase, and BeginPaint would
  // have nothing left to send.
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 10);
  EXPECT_EQ(u.right, 60);
  EXPECT_EQ(u.bottom, 70);
  probe().clear();
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EXPECT_EQ(probe().of(WM_ERASEBKGND).size(), 1u);
  EXPECT_FALSE(ps.fErase) << "the default procedure erased";
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &u));
  // It is BeginPaint that validates, so the update region is already empty here, before EndPaint.
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  EndPaint(h, &ps);
  EXPECT_EQ(clientPixel(h, 15, 15), 0xFFFFFFu);
  EXPECT_EQ(clientPixel(h, 5, 5), 0xFF0000u) << "outside the update rectangle nothing changes";
  // Without the erase flag there is no WM_ERASEBKGND.
  InvalidateRect(h, &a, FALSE);
  probe().clear();
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
  EXPECT_TRUE(probe().of(WM_ERASEBKGND).empty());
}

TEST_F(WindowPaintTest, APaintThatInvalidatesItselfBeforeBeginPaintDoesNotLoop) {
  HWND h = top("p", WS_POPUP | WS_VISIBLE, {0, 0, 100, 80});
  int paints = 0;
  probe().set([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_PAINT) return false;
    ++paints;
    // BeginPaint takes this invalidation away together with the one that caused the message. The
    // queue then has no reason for another WM_PAINT, and the count stays at 1.
    InvalidateRect(hwnd, nullptr, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    r = 0;
    return true;
  });
  pump();
  EXPECT_EQ(paints, 1);
  ValidateRect(h, nullptr);
}

TEST_F(WindowPaintTest, InvalidatingAParentReachesChildrenUnlessItClipsThem) {
  HWND plain = top("plain", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND clipping = top("clip", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {300, 0, 500, 200});
  HWND k1 = child(plain, 1, {10, 10, 50, 50});
  HWND k2 = child(clipping, 2, {10, 10, 50, 50});
  HWND far = child(plain, 3, {150, 150, 190, 190});
  pump();
  // Covers the whole of k1 and k2 (10 to 50 in their parents) and ends well before far, which
  // starts at 150.
  RECT corner{0, 0, 60, 60};
  InvalidateRect(plain, &corner, TRUE);
  InvalidateRect(clipping, &corner, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(k1, &u, FALSE));
  // The child's update rectangle is in its own client coordinates: 10 to 50 in the parent is 0 to
  // 40 here.
  EXPECT_EQ(u.right, 40);
  EXPECT_FALSE(GetUpdateRect(k2, nullptr, FALSE));
  EXPECT_FALSE(GetUpdateRect(far, nullptr, FALSE)) << "not under the rectangle";
  // UpdateWindow paints the window and its invalid children before returning.
  probe().clear();
  UpdateWindow(plain);
  auto paints = probe().sequence({WM_PAINT});
  // The parent comes first, so that its painting cannot cover what the child has drawn. The
  // clipping window is another top-level window and stays invalid.
  EXPECT_EQ(paints, (std::vector<std::pair<HWND, UINT>>{{plain, WM_PAINT}, {k1, WM_PAINT}}));
  // RedrawWindow with all children and update-now does everything at once.
  probe().clear();
  // RDW_ALLCHILDREN reaches k2 although its parent has WS_CLIPCHILDREN, and a null rectangle means
  // the whole client. Both counts are therefore 2, the window and its child.
  RedrawWindow(clipping, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(probe().of(WM_PAINT).size(), 2u);
  EXPECT_EQ(probe().of(WM_ERASEBKGND).size(), 2u);
  pump();
}

TEST_F(WindowPaintTest, ValidateRectTrimsTheUpdateRectangle) {
  HWND h = top("v", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  pump();
  RECT all{0, 0, 100, 100}, topHalf{0, 0, 100, 50}, u;
  InvalidateRect(h, &all, FALSE);
  // The validated part spans the full width, so what is left of 0 to 100 is again one rectangle,
  // from 50 to 100.
  ValidateRect(h, &topHalf);
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(u.top, 50);
  EXPECT_EQ(u.bottom, 100);
  ValidateRect(h, nullptr);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
}

TEST_F(WindowPaintTest, SurfacesFollowTheWindowSizeAndKeepTheirContent) {
  HWND h = top("s", WS_POPUP | WS_VISIBLE, {0, 0, 50, 40});
  gColours[h] = RGB(0, 0, 255);
  pump();
  MoveWindow(h, 0, 0, 80, 60, TRUE);
  platform::detail::WindowTarget t;
  ASSERT_TRUE(platform::detail::windowTarget(h, true, t));
  EXPECT_EQ(t.surface->width, 80);
  EXPECT_EQ(t.surface->height, 60);
  // Nothing has been pumped since the resize, so this blue is the old picture carried over into
  // the larger surface.
  EXPECT_EQ(clientPixel(h, 10, 10), 0x0000FFu);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE)) << "the uncovered strips need painting";
  // The strips are x 50 to 80 and y 40 to 60; the box around them reaches the new right edge.
  EXPECT_EQ(u.right, 80);
  pump();
  // This point lies outside the old 50 x 40 client, so its colour can only come from the new
  // paint.
  EXPECT_EQ(clientPixel(h, 70, 50), 0x0000FFu);
}

TEST_F(WindowPaintTest, CompositorStacksWindowsChildrenAndSkipsHiddenOnes) {
  HWND low = top("low", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
  HWND high = top("high", WS_POPUP | WS_VISIBLE, {200, 200, 400, 400});
  // On the screen this child covers 150 to 250 both ways, so (230, 230) lies in low, in kid and in
  // high at once.
  HWND kid = child(low, 1, {50, 50, 150, 150});
  // On the screen it would cover x 280 to 360 and y 120 to 160. The parent ends at x 300, so (290,
  // 130) shows it and (310, 130) does not.
  HWND edge = child(low, 2, {180, 20, 260, 60});  // partly outside its parent
  HWND hidden = top("hidden", WS_POPUP, {0, 0, 50, 50});
  gColours[low] = RGB(255, 0, 0);
  gColours[high] = RGB(0, 255, 0);
  gColours[kid] = RGB(0, 0, 255);
  gColours[edge] = RGB(0, 0, 255);
  gColours[hidden] = RGB(255, 255, 0);
  pump();
  Surface s;
  composeScreen(s);
  ASSERT_EQ(s.width, 1920);
  auto at = [&](int x, int y) { return s.pixels[static_cast<size_t>(y) * s.width + x]; };
  EXPECT_EQ(at(10, 10), kDesktop) << "hidden windows are not drawn";
  EXPECT_EQ(at(120, 120), 0xFF0000u);
  EXPECT_EQ(at(260, 260), 0x00FF00u) << "the newer window is on top";
  EXPECT_EQ(at(160, 160), 0x0000FFu) << "the child is over its parent";
  EXPECT_EQ(at(230, 230), 0x00FF00u) << "and under windows above its parent";
  EXPECT_EQ(at(290, 130), 0x0000FFu);
  EXPECT_EQ(at(310, 130), kDesktop) << "children are clipped to the parent's client area";
  // Raising the parent raises its children with it: the child's blue now wins at (230, 230), where
  // high was on top.
  BringWindowToTop(low);
  EXPECT_EQ(screenAt(230, 230), 0x0000FFu);
  ShowWindow(low, SW_HIDE);
  EXPECT_EQ(screenAt(120, 120), kDesktop);
  EXPECT_EQ(screenAt(260, 260), 0x00FF00u);
}

TEST_F(WindowPaintTest, WindowAreaShowsOverlappingWindowsAboveIt) {
  HWND frame = top("frame", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  HWND dialog = top("dialog", WS_POPUP | WS_VISIBLE, {250, 150, 400, 300}, frame);
  gColours[frame] = RGB(10, 20, 30);
  gColours[dialog] = RGB(200, 100, 50);
  pump();
  RECT area{240, 140, 260, 160};
  // One element for each pixel of the area. composeWindowArea gets only the pointer, so the buffer
  // must match the area's 20 x 20.
  std::vector<uint32_t> out(20 * 20);
  ASSERT_TRUE(composeWindowArea(frame, false, area, out.data()));
  // The first element is the screen point (240, 140), left of and above the dialog; the last one
  // is (259, 159), inside the dialog, which starts at (250, 150).
  EXPECT_EQ(out[0], px(RGB(10, 20, 30)));
  EXPECT_EQ(out[19 * 20 + 19], px(RGB(200, 100, 50)));
  // A hidden window still gives its own pixels.
  ShowWindow(frame, SW_HIDE);
  ASSERT_TRUE(composeWindowArea(frame, false, area, out.data()));
  EXPECT_EQ(out[0], px(RGB(10, 20, 30)));
  EXPECT_FALSE(composeWindowArea(reinterpret_cast<HWND>(0x1234), false, area, out.data()));
}

TEST_F(WindowPaintTest, FramesAndCaptionsLookClassic) {
  HWND one = top("Inactive one", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  HWND two = top("Active two", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {500, 100, 800, 300});
  pump();
  ASSERT_EQ(GetActiveWindow(), two);
  Surface s;
  composeScreen(s);
  auto at = [&](int x, int y) { return s.pixels[static_cast<size_t>(y) * s.width + x]; };
  // 3-D frame: light outer top-left, dark outer bottom-right, face inside.
  EXPECT_EQ(at(500, 150), px(GetSysColor(COLOR_3DLIGHT)));
  // Right edges are exclusive: a window from 500 to 800 has its last column at 799.
  EXPECT_EQ(at(799, 150), px(GetSysColor(COLOR_3DDKSHADOW)));
  EXPECT_EQ(at(502, 150), px(GetSysColor(COLOR_BTNFACE)));
  // Caption starts in the active / inactive caption colour at its left end.
  EXPECT_EQ(at(504, 110), px(GetSysColor(COLOR_ACTIVECAPTION)));
  EXPECT_EQ(at(104, 110), px(GetSysColor(COLOR_INACTIVECAPTION)));
  // The title is drawn: the caption holds pixels of the caption text colour.
  int textPixels = 0;
  // The range starts at the caption's left end and stops far short of the buttons at its right.
  // Only pixels of the exact text colour count, not the blended edges of letters, so the test asks
  // for a minimum and not for a fixed number.
  for (int y = 104; y < 126; ++y)
    for (int x = 505; x < 600; ++x)
      if (at(x, y) == px(GetSysColor(COLOR_CAPTIONTEXT))) ++textPixels;
  EXPECT_GT(textPixels, 20);
  // Activation repaints both captions.
  SetActiveWindow(one);
  // There is no pump() in between: SetActiveWindow must have redrawn both captions by the time it
  // returns.
  EXPECT_EQ(screenAt(504, 110), px(GetSysColor(COLOR_INACTIVECAPTION)));
  EXPECT_EQ(screenAt(104, 110), px(GetSysColor(COLOR_ACTIVECAPTION)));
}

// A window narrower or lower than its frame, caption buttons and menu bar (sized so by another
// program, or by a manager) paints nothing outside itself: around it the screen still shows the
// desktop, and its frame's outer corner keeps its look.
TEST_F(WindowPaintTest, AWindowOfAnySizeDownToOnePixelPaintsOnlyWithinItself) {
  struct Case {
    const char* name;
    DWORD style;
    bool child;
    bool menu;
  } cases[] = {
      {"a frame with a menu bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false, true},
      {"a dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, false, false},
      {"a child with a caption and scroll bars",
       WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, true, false},
  };
  const uint32_t light = px(GetSysColor(COLOR_3DLIGHT));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parent is a borderless popup at 0,0, so 100,100 within it is also 100,100 on the screen
    // and the same checks serve both kinds of window. It has no entry in gColours and shows its
    // white class brush around the child.
    HWND parent = c.child ? top("parent", WS_POPUP | WS_VISIBLE, {0, 0, 400, 400}) : nullptr;
    HWND w = c.child ? child(parent, 1, {100, 100, 300, 300}, c.style) : top("A long title", c.style, {100, 100, 300, 300});
    if (c.menu) {
      HMENU bar = CreateMenu();
      AppendMenuA(bar, MF_STRING, 1, "&File");
      AppendMenuA(bar, MF_STRING, 2, "&Design");
      SetMenu(w, bar);
    }
    pump();
    for (int width = 1; width <= 80; ++width)
      for (int height : {1, 2, 5, 30, 60}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // SWP_FRAMECHANGED has the non-client area worked out again for the new size.
        SetWindowPos(w, nullptr, 100, 100, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        pump();
        RECT r;
        GetWindowRect(w, &r);
        // A minimum size imposed on the window would make the loop test the same size again and
        // again, so the size asked for must be the size it has.
        ASSERT_EQ(r.right - r.left, width);
        ASSERT_EQ(r.bottom - r.top, height);
        Surface screen;
        composeScreen(screen);
        auto at = [&](LONG x, LONG y) { return screen.pixels[static_cast<size_t>(y) * screen.width + x]; };
        const uint32_t around = c.child ? px(GetSysColor(COLOR_WINDOW)) : kDesktop;
        // Checks the ring one pixel wide around the window. These rows run from left - 1 to right
        // and so include the corners; for a 1 x 1 window at 100,100 they are x 99 to 101 at y 99
        // and y 101, and the columns below add (99, 100) and (101, 100).
        for (LONG x = r.left - 1; x <= r.right; ++x) {
          ASSERT_EQ(at(x, r.top - 1), around) << "above, at x = " << x;
          ASSERT_EQ(at(x, r.bottom), around) << "below, at x = " << x;
        }
        for (LONG y = r.top; y < r.bottom; ++y) {
          ASSERT_EQ(at(r.left - 1, y), around) << "left, at y = " << y;
          ASSERT_EQ(at(r.right, y), around) << "right, at y = " << y;
        }
        // (Lower down, a menu bar wrapped into many rows may cover the frame, as it does there.)
        if (width >= 2 && height >= 2) {
          // With a width or height of 1 the light and the dark edge would share the same pixels,
          // so the corner is checked only from 2 x 2 on.
          EXPECT_EQ(at(r.left, r.top), light);
        }
      }
    // Destroying the parent destroys the child too, and a window takes its menu bar with it.
    DestroyWindow(parent ? parent : w);
  }
}

}  // namespace

#include "internal/window_menu.h"

namespace {

TEST_F(WindowPaintTest, MenuBarShowsItsItemsAndChangesTheClientArea) {
  HWND h = top("m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  pump();
  RECT before;
  GetClientRect(h, &before);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  AppendMenuA(bar, MF_STRING, 2, "&Edit");
  AppendMenuA(bar, MF_STRING, 3, "&Help");
  probe().clear();
  ASSERT_TRUE(SetMenu(h, bar));
  EXPECT_EQ(GetMenu(h), bar);
  RECT after;
  GetClientRect(h, &after);
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  auto sizes = probe().of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(HIWORD(sizes[0].lParam), after.bottom);

  // Items are laid out left to right on the bar, below the caption, in black text.
  int y = 100 + 4 + 23 + 10;
  RECT file, help;
  EXPECT_EQ(platform::detail::menuBarItemAt(h, POINT{100 + 4 + 8, y}, &file), 0);
  EXPECT_EQ(platform::detail::menuBarItemAt(h, POINT{file.right + 2, y}, nullptr), 1);
  int last = -1;
  // Walks right from the end of the first item until the third answers, so the test needs no
  // widths of its own.
  for (int x = file.right; x < 300 && last != 2; ++x) last = platform::detail::menuBarItemAt(h, POINT{x, y}, &help);
  EXPECT_EQ(last, 2);
  // Still on the bar, which reaches almost to 500, but right of the last item.
  EXPECT_EQ(platform::detail::menuBarItemAt(h, POINT{450, y}, nullptr), -1);
  Surface s;
  composeScreen(s);
  int dark = 0;
  // The mask keeps the top bit of each channel, so a pixel counts as dark when all three are below
  // 0x80: 0x404040 counts, 0xC0C0C0 does not.
  for (int yy = file.top; yy < file.bottom; ++yy)
    for (int x = file.left; x < file.right; ++x)
      if ((s.pixels[static_cast<size_t>(yy) * s.width + x] & 0x808080) == 0) ++dark;  // black, anti-aliased
  EXPECT_GT(dark, 10) << "the item text is drawn";
  // Takes the bar off the window first, so that the test owns it again and can destroy it itself.
  SetMenu(h, nullptr);
  DestroyMenu(bar);
}

}  // namespace
