// Block transfers and DIBs: BitBlt raster operations, StretchBlt, StretchDIBits in both row orders
// and bit depths, GetDIBits (header query, then pixels) and the capture path of the program.
#include <cstring>

#include "gdi_fixture.h"
#include "internal/gdi_dc.h"

namespace {

// Fills bitmaps with a colour computed from the position, moves them through the transfer
// functions and compares the result with the colour that the source position should give. Pixels
// are 0x00RRGGBB values here, so pattern(1, 1) is 0x303507, whereas a COLORREF has red in its low
// byte. Since the colour depends on x and y, a shifted, mirrored or upside-down copy shows up as a
// mismatch. The same formula fills canvases and hand-built DIBs, so both can be checked alike.
uint32_t pattern(int x, int y) { return uint32_t((x * 37 + y * 11) & 0xff) << 16 | uint32_t((y * 53) & 0xff) << 8 | uint32_t(x * 7 & 0xff); }

void paint(DibCanvas& cv) {
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) cv.bits[y * cv.width + x] = pattern(x, y);
}

// A positive h describes a bottom-up image, a negative one a top-down image. The image size stays
// 0, which is allowed for BI_RGB.
BITMAPINFO header(int w, int h, int bpp) {
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, h, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
  return bi;
}

// A DIB of w x |h| holding pattern(x, y) with y counted from the top of the image.
std::vector<uint8_t> makeDib(int w, int h, int bpp) {
  // Rows are padded to four bytes: 7 pixels of 24 bits take 21 bytes, so the stride is 24. Padding
  // and the fourth byte of 32-bit pixels keep the filler 0xEE.
  int rows = std::abs(h), stride = ((w * bpp + 31) / 32) * 4;
  std::vector<uint8_t> d(size_t(stride) * rows, 0xEE);
  for (int y = 0; y < rows; ++y) {
    // In a bottom-up image the top row comes last in memory: with five rows, y = 0 goes to row 4.
    int memRow = h < 0 ? y : rows - 1 - y;
    for (int x = 0; x < w; ++x) {
      uint32_t p = pattern(x, y);
      // Bytes are stored blue, green, red, which is the low byte of the pattern first.
      uint8_t* q = d.data() + memRow * stride + x * (bpp / 8);
      q[0] = uint8_t(p);
      q[1] = uint8_t(p >> 8);
      q[2] = uint8_t(p >> 16);
    }
  }
  return d;
}

TEST(GdiBlit, BitBltRasterOperations) {
  DibCanvas src(8, 6), dst(12, 10);
  paint(src);
  const uint32_t D = 0x0F3C5A;
  HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
  const uint32_t P = 0x112233;
  Selected sb(dst.dc, brush);
  struct Case {
    const char* name;
    DWORD rop;
    // Computes the expected pixel from source, destination and brush. The inverting cases mask
    // their result to 24 bits, because ~ also sets the top byte.
    uint32_t (*f)(uint32_t s, uint32_t d, uint32_t p);
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {"SRCINVERT", SRCINVERT, [](uint32_t s, uint32_t d, uint32_t) { return s ^ d; }},
      {"SRCAND", SRCAND, [](uint32_t s, uint32_t d, uint32_t) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](uint32_t s, uint32_t d, uint32_t) { return s | d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t s, uint32_t, uint32_t) { return ~s & 0xFFFFFF; }},
      {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t d, uint32_t) { return ~d & 0xFFFFFF; }},
      {"PATCOPY", PATCOPY, [](uint32_t, uint32_t, uint32_t p) { return p; }},
      {"MERGECOPY", MERGECOPY, [](uint32_t s, uint32_t, uint32_t p) { return s & p; }},
  };
  for (const Case& c : cases) {
    // Each operation needs the known colour D underneath, both for the formula and for the check
    // that nothing outside the rectangle changed.
    dst.clear(D);
    ASSERT_TRUE(BitBlt(dst.dc, 3, 2, 5, 4, src.dc, 1, 1, c.rop)) << c.name;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        // The target covers columns 3 to 7 and rows 2 to 5. Its corner (3, 2) shows source pixel
        // (1, 1), hence the offsets in the next line.
        bool in = x >= 3 && x < 8 && y >= 2 && y < 6;
        uint32_t want = in ? c.f(pattern(x - 3 + 1, y - 2 + 1), D, P) : D;
        ASSERT_EQ(dst.at(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
  // The brush must be out of the DC before it is deleted.
  SelectObject(dst.dc, sb.previous);
  DeleteObject(brush);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY)) << "a source rop needs a source DC";
}

TEST(GdiBlit, BitBltWithinOneDcOverlapping) {
  DibCanvas cv(10, 4);
  paint(cv);
  // Source and target overlap by four columns. A plain left-to-right copy would overwrite column 2
  // before reading it for column 4, which would then show column 0.
  BitBlt(cv.dc, 2, 0, 6, 4, cv.dc, 0, 0, SRCCOPY);
  for (int x = 2; x < 8; ++x) EXPECT_EQ(cv.at(x, 1), pattern(x - 2, 1));
}

TEST(GdiBlit, StretchBltDoublesHalvesAndMirrors) {
  DibCanvas src(4, 3), dst(16, 12);
  paint(src);
  // This mode drops or repeats whole pixels without blending, so exact colours can be expected
  // below.
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  EXPECT_EQ(GetStretchBltMode(dst.dc), COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 8, 6, src.dc, 0, 0, 4, 3, SRCCOPY);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(dst.at(x, y), pattern(x / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(dst.at(8, 0), 0xFFFFFFu);

  dst.clear(0xFFFFFF);
  // Four columns shrink to two, and target column 1 takes source column 2.
  StretchBlt(dst.dc, 0, 0, 2, 3, src.dc, 0, 0, 4, 3, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), pattern(0, 0));
  EXPECT_EQ(dst.at(1, 2), pattern(2, 2));

  dst.clear(0xFFFFFF);
  // A negative width runs leftwards from x = 3, so column 3 shows source column 0 and column 0
  // shows source column 3.
  StretchBlt(dst.dc, 3, 0, -4, 3, src.dc, 0, 0, 4, 3, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, 1), pattern(3 - x, 1)) << "mirrored column " << x;
}

TEST(GdiBlit, HugeTransfersOnlyTouchWhatShows) {
  auto dib = makeDib(2, 2, 32);
  BITMAPINFO bi = header(2, 2, 32);
  DibCanvas cv(20, 20);
  // One source pixel becomes 100000000 pixels wide and high, so all 400 canvas pixels show the
  // first one. The return value counts source rows, not target rows.
  EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 200000000, 200000000, 0, 0, 2, 2, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(cv.withColour(pattern(0, 0)).size(), 400u);
  DibCanvas src(30, 30);
  paint(src);
  cv.clear(0xFFFFFF);
  // The target starts off the canvas, so canvas pixel (0, 0) corresponds to source (5, 7) and (19,
  // 19) to (24, 26).
  ASSERT_TRUE(BitBlt(cv.dc, -5, -7, 1000000000, 1000000000, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(cv.at(0, 0), pattern(5, 7));
  EXPECT_EQ(cv.at(19, 19), pattern(24, 26));
}

TEST(GdiBlit, StretchDibitsReadsBothRowOrdersAndDepths) {
  struct Case {
    int bpp, h;
  };
  // Both signs of the height must give the same picture, since makeDib counts y from the top in
  // either case.
  for (Case c : {Case{24, 5}, Case{24, -5}, Case{32, 5}, Case{32, -5}}) {
    auto dib = makeDib(7, c.h, c.bpp);
    BITMAPINFO bi = header(7, c.h, c.bpp);
    DibCanvas cv(20, 16);
    EXPECT_EQ(StretchDIBits(cv.dc, 2, 1, 7, 5, 0, 0, 7, 5, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(cv.at(2 + x, 1 + y), pattern(x, y)) << c.bpp << " bpp height " << c.h << " at " << x << "," << y;
    EXPECT_EQ(cv.at(9, 1), 0xFFFFFFu);

    cv.clear(0xFFFFFF);
    StretchDIBits(cv.dc, 0, 0, 14, 10, 0, 0, 7, 5, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 14; ++x) ASSERT_EQ(cv.at(x, y), pattern(x / 2, y / 2)) << "2:1 at " << x << "," << y;
  }
  // A source rectangle of a bottom-up DIB counts its y from the bottom row.
  auto dib = makeDib(7, 5, 24);
  BITMAPINFO bi = header(7, 5, 24);
  DibCanvas cv(10, 10);
  // Source y = 0 with height 2 means the two lowest rows, image rows 3 and 4; row 3 is drawn on
  // top.
  StretchDIBits(cv.dc, 0, 0, 3, 2, 1, 0, 3, 2, dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(cv.at(0, 0), pattern(1, 3));
  EXPECT_EQ(cv.at(2, 1), pattern(3, 4));
}

TEST(GdiBlit, GetDibitsQueriesTheHeaderThenCopiesRows) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 6, 4);
  HGDIOBJ old = SelectObject(mem, bm);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t p = pattern(x, y);
      SetPixel(mem, x, y, RGB(p >> 16, (p >> 8) & 0xff, p & 0xff));
    }
  // GetDIBits requires that the bitmap is not selected into a DC.
  SelectObject(mem, old);

  // The capture sequence: ask for the header with NULL bits, then read the rows.
  std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(block.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_NE(GetDIBits(screen, bm, 0, 4, nullptr, bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(bi->bmiHeader.biWidth, 6);
  EXPECT_EQ(bi->bmiHeader.biHeight, 4);
  EXPECT_EQ(bi->bmiHeader.biBitCount, 32);
  EXPECT_EQ(bi->bmiHeader.biPlanes, 1);
  EXPECT_EQ(bi->bmiHeader.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(bi->bmiHeader.biSizeImage, 6u * 4 * 4);
  std::vector<uint8_t> bits(bi->bmiHeader.biSizeImage);
  EXPECT_EQ(GetDIBits(screen, bm, 0, 4, bits.data(), bi, DIB_RGB_COLORS), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // A row is 6 * 4 = 24 bytes, so the top image row starts at byte 72.
      const uint8_t* q = bits.data() + (3 - y) * 24 + x * 4;  // bottom-up
      uint32_t p = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      ASSERT_EQ(p, pattern(x, y)) << x << "," << y;
    }

  // 24 bits, top-down, rows padded to four bytes; and partial scans.
  BITMAPINFO b24 = header(6, -4, 24);
  // Six 24-bit pixels take 18 bytes, padded to 20 per row.
  std::vector<uint8_t> rows(20 * 4, 0xAB);
  // Starts at scan 1 and reads two, so the first row in the buffer is image row 1.
  EXPECT_EQ(GetDIBits(screen, bm, 1, 2, rows.data(), &b24, DIB_RGB_COLORS), 2);
  for (int s = 0; s < 2; ++s)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* q = rows.data() + s * 20 + x * 3;
      EXPECT_EQ(uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0], pattern(x, s + 1));
    }
  // Two rows of 20 bytes end at index 39, so byte 40 must still hold the filler.
  EXPECT_EQ(rows[40], 0xAB) << "nothing past the requested scans";

  // Round trip: the rows drawn back with StretchDIBits give the same pixels.
  DibCanvas cv(6, 4);
  StretchDIBits(cv.dc, 0, 0, 6, 4, 0, 0, 6, 4, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(cv.at(x, y), pattern(x, y));

  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::detail::bitmapPixels(bm, w, h, px));
  EXPECT_EQ(w, 6);
  // Rows come from the top without padding: index 2 * 6 + 5 is pixel (5, 2).
  EXPECT_EQ(px[size_t(2 * 6 + 5)], pattern(5, 2));
  DeleteObject(bm);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST(GdiBlit, MonochromeConversions) {
  DibCanvas colour(4, 1);
  colour.bits[0] = 0x00FF00;
  colour.bits[1] = 0x123456;
  colour.bits[2] = 0x00FF00;
  colour.bits[3] = 0xFFFFFF;
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mbm = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mbm);
  // Colour to monochrome: the source's background colour becomes white, the rest black.
  SetBkColor(colour.dc, RGB(0, 255, 0));
  BitBlt(mono, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  // White turns black too, because only a match with the background colour counts, not brightness.
  EXPECT_EQ(GetPixel(mono, 3, 0), RGB(0, 0, 0));
  // Monochrome to colour: black takes the text colour, white the background colour.
  DibCanvas out(4, 1);
  SetTextColor(out.dc, RGB(255, 0, 0));
  SetBkColor(out.dc, RGB(0, 0, 255));
  // The first transfer left white at 0 and black at 1, so these become the blue background and the
  // red text colour.
  BitBlt(out.dc, 0, 0, 4, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(out.at(0, 0), 0x0000FFu);
  EXPECT_EQ(out.at(1, 0), 0xFF0000u);
  SelectObject(mono, old);
  DeleteObject(mbm);
  // Monochrome bits: rows padded to 16 bits, the high bit first, 1 = white.
  const uint8_t bits[] = {0xA0, 0x00, 0x0F, 0x00};
  // Eight pixels fill one byte, so the second byte of each pair is padding and row 1 starts at the
  // third.
  HBITMAP init = CreateBitmap(8, 2, 1, 1, bits);
  old = SelectObject(mono, init);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 2, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 3, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 4, 1), RGB(255, 255, 255));
  SelectObject(mono, old);
  DeleteObject(init);
  DeleteDC(mono);
}

TEST(GdiBlit, DrawingIntoBottomUpAndTwentyFourBitDibSections) {
  for (int bpp : {24, 32}) {
    BITMAPINFO bi = header(5, 4, bpp);
    void* p = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // A row takes 16 bytes at 24 bits and 20 at 32 bits, so four rows need 64 or 80 bytes.
    std::memset(p, 0xFF, size_t(((5 * bpp + 31) / 32) * 4 * 4));
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 1, 0, RGB(10, 20, 30));
    SetPixel(dc, 4, 3, RGB(40, 50, 60));
    int stride = ((5 * bpp + 31) / 32) * 4, bytes = bpp / 8;
    const uint8_t* bits = static_cast<const uint8_t*>(p);
    const uint8_t* top = bits + 3 * stride + 1 * bytes;  // the top row is the last one in memory
    EXPECT_EQ(top[0], 30);
    EXPECT_EQ(top[1], 20);
    EXPECT_EQ(top[2], 10);
    // The bottom row is first in memory, so pixel (4, 3) needs no row offset.
    const uint8_t* bottom = bits + 4 * bytes;
    EXPECT_EQ(bottom[2], 40);
    EXPECT_EQ(GetPixel(dc, 4, 3), RGB(40, 50, 60));
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
  }
}

TEST(GdiBlit, SetDibitsToDevicePlacesTheImageOneToOne) {
  auto dib = makeDib(5, 4, 24);
  BITMAPINFO bi = header(5, 4, 24);
  DibCanvas cv(12, 10);
  EXPECT_EQ(SetDIBitsToDevice(cv.dc, 3, 2, 5, 4, 0, 0, 0, 4, dib.data(), &bi, DIB_RGB_COLORS), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(cv.at(3 + x, 2 + y), pattern(x, y)) << x << "," << y;
  // Column 8 and row 6 are the first ones beyond the image, which starts at (3, 2) and measures 5
  // x 4.
  EXPECT_EQ(cv.at(8, 2), 0xFFFFFFu);
  EXPECT_EQ(cv.at(3, 6), 0xFFFFFFu);
  // CBM_INIT fills the new bitmap from the DIB; the last pixel, index 3 * 5 + 4, is checked below.
  HBITMAP bm = CreateDIBitmap(cv.dc, &bi.bmiHeader, CBM_INIT, dib.data(), &bi, DIB_RGB_COLORS);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::detail::bitmapPixels(bm, w, h, px));
  EXPECT_EQ(h, 4);
  EXPECT_EQ(px[size_t(3 * 5 + 4)], pattern(4, 3));
  DeleteObject(bm);
}

TEST(GdiBlit, CaptureThroughACompatibleBitmap) {
  // The clipboard path: a memory DC with a compatible bitmap, BitBlt from the drawing, GetDIBits.
  DibCanvas window(30, 20);
  paint(window);
  HDC mem = CreateCompatibleDC(window.dc);
  HBITMAP bm = CreateCompatibleBitmap(window.dc, 30, 20);
  HGDIOBJ old = SelectObject(mem, bm);
  ASSERT_TRUE(BitBlt(mem, 0, 0, 30, 20, window.dc, 0, 0, SRCCOPY));
  SelectObject(mem, old);
  // The negative height asks for rows from the top, and 32-bit rows need no padding, so y * 30 + x
  // indexes px directly.
  BITMAPINFO bi = header(30, -20, 32);
  std::vector<uint32_t> px(30 * 20);
  EXPECT_EQ(GetDIBits(window.dc, bm, 0, 20, px.data(), &bi, DIB_RGB_COLORS), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(px[size_t(y * 30 + x)] & 0xFFFFFF, pattern(x, y));
  DeleteObject(bm);
  DeleteDC(mem);
}

}  // namespace
