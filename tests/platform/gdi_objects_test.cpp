// GDI objects and DC state: stock objects, GetObject, selection, deletion rules, live counts,
// save/restore, device caps, palettes, system colours and regions.
#include <cstring>

#include "gdi_fixture.h"

namespace {

// The order of the calls matters: each handle is fetched twice, typed, deleted and typed again, so
// the second type query is what proves that DeleteObject reported success without destroying
// anything.
TEST(GdiObjects, StockObjectsAreSharedTypedAndSurviveDeleteObject) {
  struct Case {
    int index;
    DWORD type;
  };
  const Case cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {LTGRAY_BRUSH, OBJ_BRUSH},   {GRAY_BRUSH, OBJ_BRUSH},
                        {DKGRAY_BRUSH, OBJ_BRUSH}, {BLACK_BRUSH, OBJ_BRUSH},   {NULL_BRUSH, OBJ_BRUSH},
                        {WHITE_PEN, OBJ_PEN},      {BLACK_PEN, OBJ_PEN},       {NULL_PEN, OBJ_PEN},
                        {SYSTEM_FONT, OBJ_FONT},   {DEFAULT_GUI_FONT, OBJ_FONT}, {ANSI_VAR_FONT, OBJ_FONT},
                        {DEFAULT_PALETTE, OBJ_PAL}};
  // Taken before this test fetches its first stock handle, so any change to the count made by
  // fetching or deleting one would show in the comparison after the loop.
  int live = platform::liveGdiObjects();
  for (const Case& c : cases) {
    HGDIOBJ o = GetStockObject(c.index);
    ASSERT_NE(o, nullptr) << c.index;
    EXPECT_EQ(GetStockObject(c.index), o);
    EXPECT_EQ(GetObjectType(o), c.type) << c.index;
    EXPECT_TRUE(DeleteObject(o)) << c.index;
    EXPECT_EQ(GetObjectType(o), c.type) << "stock object " << c.index << " still alive";
  }
  EXPECT_EQ(platform::liveGdiObjects(), live) << "stock objects are not counted";
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));

  LOGBRUSH lb{};
  // GetObject returns the number of bytes it wrote. The check is an ASSERT because the fields
  // compared next mean nothing if the structure was not filled.
  ASSERT_EQ(GetObjectA(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
  ASSERT_EQ(GetObjectA(GetStockObject(NULL_BRUSH), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_NULL));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_NULL));
  LOGFONTA lf{};
  ASSERT_GT(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf), 0);
  // A negative height asks for character height rather than cell height. 8 points at 96 dots per
  // inch is 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(lf.lfHeight, -11);

  // A stock object still draws after DeleteObject.
  DibCanvas cv(4, 4);
  // The canvas starts out white, so a zero pixel can only come from the fill. FillRect leaves out
  // the right and bottom edges, which makes (1, 1) the last pixel inside the rectangle 0, 0, 2, 2.
  DeleteObject(GetStockObject(BLACK_BRUSH));
  RECT r{0, 0, 2, 2};
  FillRect(cv.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(cv.at(1, 1), 0u);
}

TEST(GdiObjects, GetObjectDescribesWhatWasCreated) {
  HPEN pen = CreatePen(PS_DASH, 3, RGB(1, 2, 3));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  // The width is a POINT of which only x counts, so the pen is 5 wide and the 0 in y has no
  // effect.
  LOGPEN in{PS_SOLID, {5, 0}, RGB(9, 8, 7)};
  HPEN pen2 = CreatePenIndirect(&in);
  // The structure still holds the first pen's width 3 and colour (1, 2, 3). Every value of the
  // second pen differs, so a call that wrote nothing would fail the checks below.
  GetObjectA(pen2, sizeof lp, &lp);
  EXPECT_EQ(lp.lopnWidth.x, 5);
  EXPECT_EQ(lp.lopnColor, RGB(9, 8, 7));

  HBRUSH brush = CreateSolidBrush(RGB(158, 194, 216));
  LOGBRUSH lb{};
  EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(lb.lbColor, RGB(158, 194, 216));

  HFONT font = CreateFontA(24, 14, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH | FF_SWISS, "Arial");
  LOGFONTA lf{};
  EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, 24);
  EXPECT_EQ(lf.lfWidth, 14);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(GetObjectA(font, 0, nullptr), int(sizeof(LOGFONTA))) << "size query";

  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  // The bitmap takes its depth from the display DC, so a row is 33 * 4 = 132 bytes. It is device
  // dependent, and so GetObject has no pixel address to give, unlike the DIB section further down.
  HBITMAP bm = CreateCompatibleBitmap(screen, 33, 17);
  BITMAP b{};
  EXPECT_EQ(GetObjectA(bm, sizeof b, &b), int(sizeof b));
  EXPECT_EQ(b.bmWidth, 33);
  EXPECT_EQ(b.bmHeight, 17);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(b.bmPlanes, 1);
  EXPECT_EQ(b.bmWidthBytes, 33 * 4);
  EXPECT_EQ(b.bmBits, nullptr);

  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GetObjectA(dib, sizeof b, &b), int(sizeof b));
  EXPECT_EQ(b.bmBitsPixel, 24);
  // Five pixels of three bytes make 15 bytes, rounded up to the next multiple of four, 16.
  EXPECT_EQ(b.bmWidthBytes, 16) << "DIB rows are padded to four bytes";
  EXPECT_EQ(b.bmBits, bits);

  // None of these was ever selected into a DC, so each deletion takes effect at once and the
  // bitmaps are not refused. The casts give the list a single element type.
  for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(pen2), HGDIOBJ(brush), HGDIOBJ(font), HGDIOBJ(bm), HGDIOBJ(dib)})
    EXPECT_TRUE(DeleteObject(o));
  EXPECT_TRUE(DeleteDC(screen));
  // No GDI object is created between the deletion and these three calls, so the old handle value
  // cannot have been given to a new object in the meantime.
  EXPECT_EQ(GetObjectType(pen), 0u) << "a deleted handle is invalid";
  EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), 0);
  EXPECT_FALSE(DeleteObject(pen));
}

TEST(GdiObjects, NewDcHasDefaultObjectsAndSelectObjectReturnsThePreviousOne) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
  BITMAP b{};
  GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 1);
  EXPECT_EQ(b.bmHeight, 1);
  EXPECT_EQ(b.bmBitsPixel, 1) << "a new memory DC holds a 1x1 monochrome bitmap";
  // The format follows the bitmap currently selected into the DC, not the screen. Code that wants
  // a colour bitmap has to pass a screen DC or select a colour bitmap first.
  HBITMAP mono = CreateCompatibleBitmap(dc, 8, 8);
  GetObjectA(mono, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1) << "so a bitmap compatible with it is monochrome";
  DeleteObject(mono);

  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_LEFT | TA_TOP));

  HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
  HPEN b2 = CreatePen(PS_SOLID, 2, RGB(2, 2, 2));
  // Each call hands back what the one before it selected: the stock pen, then a, then b2. The
  // third call also leaves the stock pen selected, so both pens can be deleted below while no DC
  // holds them.
  EXPECT_EQ(SelectObject(dc, a), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, b2), HGDIOBJ(a));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), HGDIOBJ(b2));
  // A null object and a null DC both give a null result, which callers can tell from a previous
  // object.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, a), nullptr);
  DeleteObject(a);
  DeleteObject(b2);
  DeleteDC(dc);
}

TEST(GdiObjects, LiveCountsReturnToZeroAndDeletingSelectedObjectsIsDeferred) {
  // Both counts serve as baselines for differences, so objects left alive by other tests in the
  // same process do not disturb the checks.
  int base = platform::liveGdiObjects();
  int pens = platform::liveGdiObjects(OBJ_PEN);
  {
    // The inner scope destroys the canvas before the total is compared with base. Without it,
    // whatever the canvas itself adds to the count would still be there.
    DibCanvas cv(10, 10);
    std::vector<HGDIOBJ> made;
    // Widths run 0 to 5 twice and then 0 to 2. Width 0 is a valid pen, drawn one pixel wide.
    for (int i = 0; i < 15; ++i) made.push_back(CreatePen(PS_SOLID, i % 6, RGB(i, 0, 0)));
    for (int i = 0; i < 18; ++i) made.push_back(CreateSolidBrush(RGB(0, i, 0)));
    made.push_back(CreateFontA(12, 5, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    made.push_back(CreateRectRgn(0, 0, 5, 5));
    EXPECT_EQ(platform::liveGdiObjects(OBJ_PEN), pens + 15);
    for (HGDIOBJ o : made) {
      // Selecting a region sets the clipping area and returns a complexity code instead of the
      // previous object, so the select and put back steps below would not work for it.
      if (GetObjectType(o) == OBJ_REGION) continue;
      HGDIOBJ old = SelectObject(cv.dc, o);
      Rectangle(cv.dc, 1, 1, 8, 8);
      // Putting the old object back is what lets the DeleteObject loop free everything at once. An
      // object still selected would only be marked for deletion.
      SelectObject(cv.dc, old);
    }
    for (HGDIOBJ o : made) EXPECT_TRUE(DeleteObject(o));
  }
  EXPECT_EQ(platform::liveGdiObjects(), base);

  // A pen deleted while selected stays until it is deselected.
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  // DeleteObject has already reported success, yet the pen still counts. It goes only when the
  // next call selects the old pen in its place.
  EXPECT_EQ(platform::liveGdiObjects(OBJ_PEN), pens + 1);
  SelectObject(dc, old);
  EXPECT_EQ(platform::liveGdiObjects(OBJ_PEN), pens);

  // A bitmap selected into a DC cannot be deleted, nor selected into a second DC.
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  HDC other = CreateCompatibleDC(nullptr);
  // Bitmaps follow a stricter rule than pens: while dc holds this one, deletion is refused
  // outright rather than deferred, so it must be deselected first and then deleted again.
  HGDIOBJ oldBm = SelectObject(dc, bm);
  EXPECT_NE(oldBm, nullptr);
  EXPECT_EQ(SelectObject(other, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));
  SelectObject(dc, oldBm);
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(other);
  DeleteDC(dc);
  EXPECT_EQ(platform::liveGdiObjects(), base);
}

TEST(GdiObjects, SaveAndRestoreBringBackObjectsAndModes) {
  DibCanvas cv(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  // This level holds the defaults. The next one adds the pen, the XOR mode and the transparent
  // background, and the third adds the brush and the text colour.
  int one = SaveDC(cv.dc);
  SelectObject(cv.dc, pen);
  SetROP2(cv.dc, R2_XORPEN);
  SetBkMode(cv.dc, TRANSPARENT);
  int two = SaveDC(cv.dc);
  SelectObject(cv.dc, brush);
  SetTextColor(cv.dc, RGB(9, 9, 9));
  SaveDC(cv.dc);
  EXPECT_EQ(two, one + 1);
  // Restoring by number goes straight past the third level and discards it along with level two.
  // The brush and text colour fall back to defaults, while the pen and XOR mode, set before level
  // two was saved, remain.
  EXPECT_TRUE(RestoreDC(cv.dc, two));
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), HGDIOBJ(pen));
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetTextColor(cv.dc), RGB(0, 0, 0));
  EXPECT_EQ(GetROP2(cv.dc), R2_XORPEN);
  // A negative argument counts back from the top of the stack. Level two is already used up, so -1
  // means the first level and brings back the defaults.
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetBkMode(cv.dc), OPAQUE);
  // Both remaining levels have been consumed, so there is nothing left for level 1 to name.
  EXPECT_FALSE(RestoreDC(cv.dc, 1));
  DeleteObject(pen);
  DeleteObject(brush);
  EXPECT_EQ(GetObjectType(pen), 0u) << "nothing of the saved states keeps it alive";
}

TEST(GdiObjects, TrueColourDisplayCapsAndPalettes) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
  EXPECT_GT(GetDeviceCaps(screen, VERTRES), 0);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_STRETCHDIB, 0);
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);

  PALETTEENTRY entries[256];
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 0u) << "a true-colour display has no palette";
  // What a capture does with that: an empty logical palette, selected and realised.
  LOGPALETTE lp{0x300, 0, {}};
  // The structure carries version 0x300 and no entries. An empty palette is accepted, while the
  // same structure with version 0x200 is refused further down.
  HPALETTE pal = CreatePalette(&lp);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(GetObjectType(pal), DWORD(OBJ_PAL));
  HDC mem = CreateCompatibleDC(screen);
  HPALETTE old = SelectPalette(mem, pal, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(mem), 0u);
  // Selecting the old palette returns pal and takes it out of the DC before it is deleted.
  EXPECT_EQ(SelectPalette(mem, old, TRUE), pal);
  EXPECT_TRUE(DeleteObject(pal));
  LOGPALETTE bad{0x200, 0, {}};
  EXPECT_EQ(CreatePalette(&bad), nullptr);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST(GdiObjects, SystemColoursAndColourIndexBrushes) {
  struct Case {
    int index;
    COLORREF colour;
  };
  const Case cases[] = {{COLOR_BTNFACE, RGB(240, 240, 240)},       {COLOR_WINDOW, RGB(255, 255, 255)},
                        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},          {COLOR_BTNSHADOW, RGB(160, 160, 160)},
                        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},  {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
                        {COLOR_INACTIVECAPTION, RGB(191, 205, 219)}, {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
                        {COLOR_HIGHLIGHT, RGB(0, 120, 215)},       {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
                        {COLOR_APPWORKSPACE, RGB(171, 171, 171)},  {COLOR_GRAYTEXT, RGB(109, 109, 109)},
                        {COLOR_MENU, RGB(240, 240, 240)},          {COLOR_MENUTEXT, RGB(0, 0, 0)},
                        {COLOR_SCROLLBAR, RGB(200, 200, 200)},     {COLOR_BACKGROUND, RGB(0, 128, 128)}};
  DibCanvas cv(2, 1);
  for (const Case& c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
    RECT r{0, 0, 1, 1};
    // A brush argument may be a system colour index plus one. The one is needed because
    // COLOR_SCROLLBAR is index 0, which would otherwise look like a null handle.
    FillRect(cv.dc, &r, reinterpret_cast<HBRUSH>(intptr_t(c.index + 1)));
    // A COLORREF keeps red in the low byte, while a 32-bit DIB pixel keeps blue there, so the
    // channels are swapped before comparing. COLOR_HIGHLIGHT, RGB(0, 120, 215), is 0xD77800 as a
    // COLORREF and 0x0078D7 as a pixel.
    EXPECT_EQ(cv.at(0, 0), (uint32_t(GetRValue(c.colour)) << 16 | uint32_t(GetGValue(c.colour)) << 8 | GetBValue(c.colour))) << "colour-index brush " << c.index;
    HBRUSH sys = GetSysColorBrush(c.index);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(sys, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, c.colour);
    EXPECT_TRUE(DeleteObject(sys));
    EXPECT_EQ(GetObjectType(sys), DWORD(OBJ_BRUSH)) << "system colour brushes are never deleted";
  }
  // No exact value is fixed for this colour, only that blue exceeds red by more than 100.
  COLORREF active = GetSysColor(COLOR_ACTIVECAPTION);
  EXPECT_GT(GetBValue(active), GetRValue(active) + 100) << "blue captions";
}

TEST(GdiObjects, RectangularRegions) {
  // CombineRgn writes into an existing region and does not create one, so out has to be made
  // first, even though it is empty.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 20, 20), out = CreateRectRgn(0, 0, 0, 0);
  RECT r;
  // The squares 0 to 10 and 5 to 20 overlap from 5 to 10 on both axes, a single rectangle.
  EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), SIMPLEREGION);
  GetRgnBox(out, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
  HRGN far = CreateRectRgn(50, 50, 60, 60);
  EXPECT_EQ(CombineRgn(out, a, far, RGN_AND), NULLREGION);
  // The right and bottom edges lie outside the region: for a width of 10, x = 9 is the last column
  // inside.
  EXPECT_TRUE(PtInRegion(a, 9, 9));
  EXPECT_FALSE(PtInRegion(a, 10, 9));
  for (HRGN h : {a, b, out, far}) EXPECT_TRUE(DeleteObject(h));
}

}  // namespace
