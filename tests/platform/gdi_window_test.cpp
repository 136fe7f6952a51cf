// Window DCs on the window core: client and whole-window origins, clipping to the client area,
// reading what is on screen (children included) through a window DC and the display DC, the
// update-rectangle limit of BeginPaint, and a DC held past its window's end.
#include "gdi_fixture.h"

namespace {

LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

// Registers the window class for each test and destroys the top-level windows that make()
// recorded, even when a failed assertion ends the test early.
class WindowDcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "GdiWindowProbe";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
  }
  void TearDown() override {
    for (HWND h : made) DestroyWindow(h);
  }
  HWND make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExA(0, "GdiWindowProbe", "GDI", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    // Children are left out because they are destroyed with their parent.
    if (!parent) made.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> made;
};

TEST_F(WindowDcTest, ClientDcDrawsAtTheClientOriginAndStaysInsideIt) {
  HWND hwnd = make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 220, 160);
  ASSERT_NE(hwnd, nullptr);
  RECT wr, cr;
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT co{0, 0};
  ClientToScreen(hwnd, &co);
  // Offset of the client area within the whole window, used to find one client pixel through both
  // DCs: client (0,0) is (ox, oy) in the window DC.
  int ox = co.x - wr.left, oy = co.y - wr.top;
  ASSERT_GT(oy, 0) << "a caption above the client area";

  HDC dc = GetDC(hwnd);
  HDC wdc = GetWindowDC(hwnd);
  ASSERT_NE(dc, nullptr);
  COLORREF above = GetPixel(wdc, ox + 5, oy - 1);
  RECT huge{-50, -50, 1000, 1000};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &huge, red);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(wdc, ox, oy), RGB(255, 0, 0)) << "client (0,0) is at the client origin of the window DC";
  EXPECT_EQ(GetPixel(wdc, ox + cr.right - 1, oy + cr.bottom - 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(wdc, ox + 5, oy - 1), above) << "the caption is outside a client DC";
  EXPECT_EQ(GetPixel(dc, cr.right, 0), CLR_INVALID) << "outside the client area";
  ReleaseDC(hwnd, wdc);
  ReleaseDC(hwnd, dc);
  DeleteObject(red);
}

TEST_F(WindowDcTest, ReadingAWindowDcSeesChildrenAndTheScreenDcSeesTheWindow) {
  HWND parent = make(WS_POPUP | WS_VISIBLE, 300, 200, 200, 150);
  HWND child = make(WS_CHILD | WS_VISIBLE, 50, 40, 60, 30, parent);
  ASSERT_NE(child, nullptr);
  // Pending paints are done now, so that no later background erase covers the fills.
  UpdateWindow(parent);
  UpdateWindow(child);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
  HDC pdc = GetDC(parent), cdc = GetDC(child);
  // Sized for the parent and far larger than the 60 by 30 child, whose own fill must be clipped.
  // The parent is filled first so that the child's red ends on top.
  RECT all{0, 0, 200, 150};
  FillRect(pdc, &all, blue);
  FillRect(cdc, &all, red);
  ReleaseDC(child, cdc);

  DibCanvas copy(200, 150);
  ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 200, 150, pdc, 0, 0, SRCCOPY));
  // The canvas gives 0xRRGGBB, while a COLORREF has red in its low byte, so blue is 0x0000FF here
  // but 0xFF0000 as RGB(0, 0, 255).
  EXPECT_EQ(copy.at(10, 10), 0x0000FFu);
  EXPECT_EQ(copy.at(60, 50), 0xFF0000u) << "the child shows through the parent's DC";
  // The child covers x 50 to 109 and y 40 to 69, so this is its last pixel and the next one read
  // is just outside it.
  EXPECT_EQ(copy.at(109, 69), 0xFF0000u);
  EXPECT_EQ(copy.at(110, 70), 0x0000FFu);
  EXPECT_EQ(GetPixel(pdc, 60, 50), RGB(255, 0, 0));
  ReleaseDC(parent, pdc);

  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  DibCanvas shot(200, 150);
  BitBlt(shot.dc, 0, 0, 200, 150, screen, 300, 200, SRCCOPY);
  EXPECT_EQ(shot.snapshot(), copy.snapshot());
  HDC desktop = GetDC(nullptr);
  // Screen (360,240) less the parent's origin (300,200) is (60,40), in the child's top row.
  EXPECT_EQ(GetPixel(desktop, 360, 240), RGB(255, 0, 0));
  ReleaseDC(nullptr, desktop);
  DeleteDC(screen);
  DeleteObject(blue);
  DeleteObject(red);
}

TEST_F(WindowDcTest, BeginPaintLimitsDrawingToTheUpdateRectangle) {
  HWND hwnd = make(WS_POPUP | WS_VISIBLE, 500, 100, 100, 100);
  // Clears the update region left by creating the window, so that the part invalidated next is the
  // only area BeginPaint finds.
  UpdateWindow(hwnd);
  RECT part{10, 20, 30, 40};
  InvalidateRect(hwnd, &part, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.bottom, 40);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(hwnd, &ps);
  HDC check = GetDC(hwnd);
  EXPECT_EQ(GetPixel(check, 10, 20), RGB(0, 0, 0));
  // Right and bottom are exclusive: x runs from 10 to 29 and y from 20 to 39, so x 30 keeps its
  // white background.
  EXPECT_EQ(GetPixel(check, 29, 39), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(check, 30, 39), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(check, 5, 5), RGB(255, 255, 255));
  ReleaseDC(hwnd, check);
}

TEST_F(WindowDcTest, ADcHeldPastItsWindowIsCutOffAndItsHandleNeverReachesAnotherDc) {
  HWND a = make(WS_POPUP | WS_VISIBLE, 700, 300, 120, 80);
  HWND b = make(WS_POPUP | WS_VISIBLE, 900, 300, 120, 80);
  ASSERT_NE(b, nullptr);
  HDC dcA = GetDC(a);
  ASSERT_NE(dcA, nullptr);
  DestroyWindow(a);
  HWND again = make(WS_POPUP | WS_VISIBLE, 700, 300, 120, 80);  // a new window where a was
  // Taken after dcA lost its window but before dcA was released, when a handle reused too early
  // would show up as equal to it.
  HDC dcB = GetDC(b);
  ASSERT_NE(dcB, nullptr);
  EXPECT_NE(dcB, dcA);

  // The DC held past its window draws into nothing.
  const COLORREF white = RGB(255, 255, 255);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 120, 80};
  FillRect(dcA, &all, red);
  TextOutA(dcA, 5, 5, "gone", 4);
  EXPECT_EQ(GetPixel(dcA, 10, 10), CLR_INVALID);
  EXPECT_EQ(GetPixel(dcB, 10, 10), white);
  HDC check = GetDC(again);
  EXPECT_EQ(GetPixel(check, 10, 10), white) << "the window now where the destroyed one was";
  ReleaseDC(again, check);

  // Released only through its own window; the wrong window releases nothing.
  EXPECT_EQ(ReleaseDC(a, dcB), 0);
  EXPECT_EQ(ReleaseDC(nullptr, dcB), 0);
  EXPECT_EQ(ReleaseDC(b, dcA), 0);
  // The holder still names the destroyed window to release its DC, and the refused calls above
  // must not have released it already.
  EXPECT_EQ(ReleaseDC(a, dcA), 1);

  // Its handle, now stale, fails everywhere and is never given to a later DC.
  EXPECT_EQ(ReleaseDC(a, dcA), 0);
  EXPECT_FALSE(DeleteDC(dcA));
  EXPECT_FALSE(FillRect(dcA, &all, red));
  // dcA has been released by now, so this is the DC that would receive its handle if handles were
  // reused.
  HDC later = GetDC(b);
  EXPECT_NE(later, dcA);
  EXPECT_EQ(ReleaseDC(b, later), 1);

  // b's DC is whole and still draws into b.
  EXPECT_TRUE(FillRect(dcB, &all, blue));
  EXPECT_EQ(GetPixel(dcB, 10, 10), RGB(0, 0, 255));
  HDC desktop = GetDC(nullptr);
  // b stands at (900,300), so screen (910,310) is its pixel (10,10); (710,310) is the same pixel
  // of the window made where a was.
  EXPECT_EQ(GetPixel(desktop, 910, 310), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(desktop, 710, 310), white);
  EXPECT_EQ(ReleaseDC(b, desktop), 0);
  EXPECT_EQ(ReleaseDC(nullptr, desktop), 1);
  EXPECT_EQ(ReleaseDC(b, dcB), 1);
  DeleteObject(red);
  DeleteObject(blue);
}

}  // namespace
