// Pixel rules of the rasteriser: lines, wide pens, styled pens, rectangles, ellipses, rounded
// rectangles, polygons, arcs, raster operations, fills, clipping and origins.
#include <cmath>

#include "gdi_fixture.h"

namespace {

// Canvas pixels read as 0xRRGGBB, while RGB() packs a COLORREF with red in the low byte. RGB(255,
// 0, 0) is therefore the number 0x0000FF, yet a pixel painted with it must compare equal to kRed.
// Never compare a COLORREF with at() directly unless the colour is symmetric in red and blue.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kBlack = 0x000000;

void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Pixels whose centre lies within r of the segment (the round-capped wide-pen footprint).
Pixels capsule(int x0, int y0, int x1, int y1, double r, int w, int h) {
  Pixels s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // len2 is the squared length of the segment, and t below is the pixel's projection onto it
      // as a fraction. Clamping t to 0..1 makes pixels beyond an end measure their distance to
      // that end point, which is what rounds the caps. A zero-length segment would divide by zero,
      // so it takes t = 0 and becomes a disc.
      double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0.0;
      double px = x0 + t * dx - x, py = y0 + t * dy - y;
      // Squared distances avoid a square root, and the small tolerance keeps pixels lying exactly
      // on the rim inside despite rounding. With r = 2.5 the limit is 6.25: an offset of (2, 1)
      // gives 5 and is in, while (2, 2) gives 8 and is out.
      if (px * px + py * py <= r * r + 1e-9) s.insert({x, y});
    }
  return s;
}

// The start pixel is painted and the end pixel is not, so direction matters: 2 to 7 paints columns
// 2..6, whereas 7 to 2 paints 7..3. A zero-length line therefore paints nothing.
TEST(GdiLines, OnePixelLinesExcludeTheirEndPoint) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    Pixels expected;
  };
  const Case cases[] = {
      {"horizontal", 2, 3, 7, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {"horizontal right to left", 7, 3, 2, 3, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
      {"vertical", 4, 1, 4, 5, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {"vertical upward", 4, 5, 4, 1, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
      {"diagonal", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"anti-diagonal", 6, 1, 2, 5, {{6, 1}, {5, 2}, {4, 3}, {3, 4}}},
      {"zero length", 3, 3, 3, 3, {}},
  };
  for (const Case& c : cases) {
    DibCanvas cv(12, 8);
    line(cv.dc, c.x0, c.y0, c.x1, c.y1);
    // Comparing both the changed pixels and the black pixels with one set proves that the right
    // places were touched and that they got the full pen colour, with no blended neighbours.
    EXPECT_EQ(cv.changed(), c.expected) << c.name;
    EXPECT_EQ(cv.withColour(kBlack), c.expected) << c.name << ": default pen is black";
    POINT pos;
    // The current position moves to the end point although that pixel stays unpainted. The next
    // LineTo then starts by painting it, so a chain of lines has no gaps at its joints.
    GetCurrentPositionEx(cv.dc, &pos);
    EXPECT_EQ(pos.x, c.x1) << c.name;
    EXPECT_EQ(pos.y, c.y1) << c.name;
  }
}

TEST(GdiLines, ShallowLineStepsOncePerColumn) {
  DibCanvas cv(20, 8);
  line(cv.dc, 0, 0, 10, 3);
  Pixels px = cv.changed();
  // Ten pixels in total, together with the loop below finding one in each of the ten columns,
  // means exactly one pixel per column. Neither check proves that by itself.
  ASSERT_EQ(px.size(), 10u);
  for (int x = 0; x < 10; ++x) {
    int y = -1;
    for (auto& p : px)
      if (p.first == x) y = p.second;
    ASSERT_GE(y, 0) << "column " << x;
    // The ideal height is x * 3 / 10. Column 5 falls on 1.5, where rows 1 and 2 are equally near,
    // so the half-pixel tolerance accepts either rounding of the tie.
    EXPECT_LE(std::fabs(y - x * 0.3), 0.5 + 1e-9) << "column " << x;
  }
}

TEST(GdiLines, FarAwayEndPointsCostNothingAndKeepTheLineExact) {
  // The visible part of a line with a distant end is the same as that of the full line.
  DibCanvas near(40, 30), far(40, 30);
  // Both lines have the slope 17/30 and start at the same pixel, so they cover the same pixels
  // within the canvas. The far end is at about 1.5 billion, which still fits a 32-bit int.
  line(near.dc, 5, 5, 5 + 30 * 1000, 5 + 17 * 1000);
  line(far.dc, 5, 5, 5 + 30 * 50000000, 5 + 17 * 50000000);
  EXPECT_EQ(far.snapshot(), near.snapshot());
  // Guards the comparison above, which two blank canvases would also satisfy.
  EXPECT_EQ(near.at(5, 5), kBlack);
  DibCanvas a(40, 30), b(40, 30);
  // The ends are four billion apart, more than a 32-bit int can hold, so the rasteriser has to
  // take coordinate differences in a wider type. Stepping from the start pixel by pixel would also
  // take far too long.
  line(a.dc, -2000000000, 12, 2000000000, 12);
  // Along this line x + y stays 35, so row 0 is crossed at column 35 and row 29 at column 6. That
  // puts one pixel in each of the 30 rows, all within the 40 columns.
  line(b.dc, 2000000035, -2000000000, -1999999965, 2000000000);
  EXPECT_EQ(a.withColour(kBlack).size(), 40u);
  EXPECT_EQ(b.changed().size(), 30u) << "the anti-diagonal crosses each row once";
}

TEST(GdiLines, FivePixelPenHasRoundCapsTwoPixelsDeep) {
  DibCanvas cv(40, 30);
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 164, 0));
  {
    Selected s(cv.dc, pen);
    line(cv.dc, 10, 10, 20, 10);
  }
  Pixels expected;
  // Between the end points the pen covers two rows on either side of row 10. Column 20 is
  // included, unlike with a one-pixel pen, because the wide footprint surrounds the end point
  // instead of stopping before it.
  for (int x = 10; x <= 20; ++x)
    for (int y = 8; y <= 12; ++y) expected.insert({x, y});
  // The caps follow from the radius 2.5. One column out, an offset of two rows gives 1 + 4 = 5,
  // within 6.25, so five rows remain; two columns out it gives 8, so three remain.
  for (int x : {9, 21})
    for (int y = 8; y <= 12; ++y) expected.insert({x, y});
  for (int x : {8, 22})
    for (int y = 9; y <= 11; ++y) expected.insert({x, y});
  EXPECT_EQ(cv.changed(), expected);
  EXPECT_EQ(cv.withColour(0x00A400), expected);
  DeleteObject(pen);
}

TEST(GdiLines, WidePenFootprintIsTheRoundCappedSegment) {
  struct Case {
    int width;
    int x0, y0, x1, y1;
  };
  // The cases cover a rising slope, a vertical, a falling slope and a line drawn from right to
  // left, since the footprint must not depend on direction or octant.
  for (const Case& c : {Case{5, 8, 20, 30, 9}, Case{5, 20, 5, 20, 25}, Case{3, 5, 5, 30, 20}, Case{7, 30, 8, 10, 22}}) {
    DibCanvas cv(40, 30);
    HPEN pen = CreatePen(PS_SOLID, c.width, RGB(255, 0, 0));
    {
      Selected s(cv.dc, pen);
      line(cv.dc, c.x0, c.y0, c.x1, c.y1);
    }
    // The division by 2.0 keeps the half pixel. Integer division would give a radius of 2 for
    // width 5 and lose the pixels at offset (2, 1), whose squared distance 5 exceeds 4.
    EXPECT_EQ(cv.changed(), capsule(c.x0, c.y0, c.x1, c.y1, c.width / 2.0, 40, 30))
        << "width " << c.width << " from (" << c.x0 << "," << c.y0 << ")";
    DeleteObject(pen);
  }
}

TEST(GdiLines, TwoPixelPenIsTwoRowsThick) {
  DibCanvas cv(30, 20);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 192));
  {
    Selected s(cv.dc, pen);
    line(cv.dc, 5, 10, 25, 10);
  }
  // An even width cannot be centred on a pixel row, so the test counts painted rows without saying
  // which two they are. It stays three columns clear of the start and about as far from the end,
  // where the caps may be thinner.
  for (int x = 8; x < 23; ++x) {
    int count = 0;
    for (int y = 0; y < 20; ++y) count += cv.at(x, y) != kWhite;
    EXPECT_EQ(count, 2) << "column " << x;
  }
  DeleteObject(pen);
}

// Gaps in a styled pen follow the background mode of the DC: TRANSPARENT leaves the canvas
// showing, OPAQUE paints the background colour. Each line starts at column 0, so its pattern can
// be computed from x alone.
TEST(GdiLines, StyledPensLeaveOrFillTheirGaps) {
  DibCanvas cv(30, 4);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  Selected s(cv.dc, dot);
  SetBkColor(cv.dc, RGB(255, 0, 0));

  SetBkMode(cv.dc, TRANSPARENT);
  line(cv.dc, 0, 1, 12, 1);
  // A dot is three pixels on and three off: x / 3 is even for columns 0..2 and 6..8, which are
  // black, and odd for 3..5 and 9..11, which are gaps.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(cv.at(x, 1), (x / 3) % 2 == 0 ? kBlack : kWhite) << "x " << x;

  SetBkMode(cv.dc, OPAQUE);
  line(cv.dc, 0, 2, 12, 2);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(cv.at(x, 2), (x / 3) % 2 == 0 ? kBlack : kRed) << "x " << x;

  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
  SelectObject(cv.dc, dash);
  SetBkMode(cv.dc, TRANSPARENT);
  line(cv.dc, 0, 3, 30, 3);
  // A dash is 18 pixels on and 6 off. Thirty columns reach past one period of 24: columns 18..23
  // are the gap, and 24..29 begin the next dash.
  for (int x = 0; x < 30; ++x) EXPECT_EQ(cv.at(x, 3), (x % 24) < 18 ? kBlack : kWhite) << "x " << x;
  // A pen that is still selected into a DC cannot be deleted, so each one is replaced before its
  // DeleteObject: dot takes the place of dash, then the stock black pen takes the place of dot.
  SelectObject(cv.dc, dot);
  DeleteObject(dash);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
}

TEST(GdiLines, WideStyledPenIsDrawnSolid) {
  DibCanvas cv(40, 10);
  HPEN pen = CreatePen(PS_DOT, 3, RGB(0, 0, 0));
  {
    Selected s(cv.dc, pen);
    // With a transparent background any gap in the pattern would leave white pixels on the centre
    // row, so a row that is black throughout shows that the style was dropped for a pen wider than
    // one pixel.
    SetBkMode(cv.dc, TRANSPARENT);
    line(cv.dc, 5, 5, 35, 5);
  }
  for (int x = 5; x <= 35; ++x) EXPECT_EQ(cv.at(x, 5), kBlack) << "x " << x;
  DeleteObject(pen);
}

TEST(GdiLines, PolylineAndPolylineToMatchLineToChains) {
  POINT pts[] = {{2, 2}, {15, 2}, {15, 12}, {4, 9}};
  DibCanvas a(20, 15), b(20, 15), c(20, 15);
  // Polyline takes its start from the array and ignores the current position. PolylineTo starts at
  // the current position, which is why its canvas gets a MoveToEx to the first point and only the
  // remaining three points.
  Polyline(a.dc, pts, 4);
  MoveToEx(b.dc, pts[0].x, pts[0].y, nullptr);
  for (int i = 1; i < 4; ++i) LineTo(b.dc, pts[i].x, pts[i].y);
  MoveToEx(c.dc, pts[0].x, pts[0].y, nullptr);
  PolylineTo(c.dc, pts + 1, 3);
  EXPECT_EQ(a.snapshot(), b.snapshot());
  EXPECT_EQ(c.snapshot(), b.snapshot());
  EXPECT_EQ(a.at(4, 9), kWhite) << "last point excluded";
  POINT pos;
  GetCurrentPositionEx(c.dc, &pos);
  EXPECT_EQ(pos.x, 4);
  EXPECT_EQ(pos.y, 9);
}

TEST(GdiShapes, RectangleOutlinesWithThePenAndFillsWithTheBrushRightBottomExclusive) {
  DibCanvas cv(12, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  Selected sp(cv.dc, pen), sb(cv.dc, brush);
  Rectangle(cv.dc, 2, 2, 8, 6);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // Right and bottom are exclusive, so the box 2,2,8,6 covers columns 2..7 and rows 2..5. Of
      // its 24 pixels, 16 are border and the inner 4 by 2 belong to the brush.
      bool inBox = x >= 2 && x <= 7 && y >= 2 && y <= 5;
      bool border = inBox && (x == 2 || x == 7 || y == 2 || y == 5);
      uint32_t want = !inBox ? kWhite : border ? kRed : kBlue;
      EXPECT_EQ(cv.at(x, y), want) << x << "," << y;
    }
  SelectObject(cv.dc, GetStockObject(NULL_PEN));
  cv.clear(kWhite);
  Rectangle(cv.dc, 2, 2, 8, 6);
  // bounds() reports right and bottom one past the last changed pixel. Here 7 and 5 mean columns
  // 2..6 and rows 2..4, which gives the 15 brush pixels checked below.
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 2);
  EXPECT_EQ(b.top, 2);
  EXPECT_EQ(b.right, 7) << "a null pen leaves the figure one pixel smaller";
  EXPECT_EQ(b.bottom, 5);
  EXPECT_EQ(cv.withColour(kBlue).size(), 15u);
  SelectObject(cv.dc, pen);
  SelectObject(cv.dc, GetStockObject(HOLLOW_BRUSH));
  cv.clear(kWhite);
  Rectangle(cv.dc, 2, 2, 8, 6);
  EXPECT_EQ(cv.withColour(kRed).size(), 16u);
  EXPECT_EQ(cv.changed().size(), 16u) << "a hollow brush leaves the inside alone";
  // The original pen and brush go back into the DC first, because DeleteObject fails on an object
  // that is still selected.
  SelectObject(cv.dc, sp.previous);
  SelectObject(cv.dc, sb.previous);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiShapes, WidePenRectangleOutlineIsCentredOnTheBorder) {
  DibCanvas cv(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  {
    Selected sp(cv.dc, pen), sb(cv.dc, brush);
    Rectangle(cv.dc, 10, 10, 30, 30);
  }
  // Middle row: pen on columns 8..12 and 27..31, brush between.
  for (int x = 0; x < 40; ++x) {
    // The border pixels sit at columns 10 and 29, since the right edge is exclusive. A five-pixel
    // pen reaches two pixels to either side, which gives 8..12 and 27..31.
    uint32_t want = (x >= 8 && x <= 12) || (x >= 27 && x <= 31) ? kRed : (x > 12 && x < 27) ? kBlue : kWhite;
    EXPECT_EQ(cv.at(x, 20), want) << "x " << x;
  }
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 8);
  EXPECT_EQ(b.top, 8);
  EXPECT_EQ(b.right, 32);
  EXPECT_EQ(b.bottom, 32);
  // An inside-frame pen keeps the whole figure within the box.
  HPEN inside = CreatePen(PS_INSIDEFRAME, 5, RGB(255, 0, 0));
  cv.clear(kWhite);
  {
    Selected sp(cv.dc, inside), sb(cv.dc, brush);
    Rectangle(cv.dc, 10, 10, 30, 30);
  }
  b = cv.bounds();
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 10);
  EXPECT_EQ(b.right, 30);
  EXPECT_EQ(b.bottom, 30);
  // The inside-frame pen has moved inwards by two pixels and occupies columns 10..14, so column 15
  // is the first that the brush fills.
  EXPECT_EQ(cv.at(14, 20), kRed);
  EXPECT_EQ(cv.at(15, 20), kBlue);
  DeleteObject(inside);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(GdiShapes, EllipseIsSymmetricAndTouchesItsBox) {
  struct Box {
    int l, t, r, b;
  };
  // The boxes mix odd and even sizes, 21 by 11, 20 by 20 and 9 by 26, because the centre falls on
  // a pixel in one case and between two pixels in the other.
  for (Box box : {Box{10, 10, 31, 21}, Box{5, 5, 25, 25}, Box{3, 4, 12, 30}}) {
    DibCanvas cv(40, 40);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    {
      Selected sb(cv.dc, brush);
      Ellipse(cv.dc, box.l, box.t, box.r, box.b);
    }
    RECT bounds = cv.bounds();
    EXPECT_EQ(bounds.left, box.l);
    EXPECT_EQ(bounds.top, box.t);
    EXPECT_EQ(bounds.right, box.r);
    EXPECT_EQ(bounds.bottom, box.b);
    for (int y = box.t; y < box.b; ++y)
      for (int x = box.l; x < box.r; ++x) {
        // With exclusive right and bottom edges the mirror of x is l + r - 1 - x. For the box
        // 10..31 column 10 maps to 30, the last column of the figure.
        int mx = box.l + box.r - 1 - x, my = box.t + box.b - 1 - y;
        ASSERT_EQ(cv.at(x, y), cv.at(mx, y)) << x << "," << y;
        ASSERT_EQ(cv.at(x, y), cv.at(x, my)) << x << "," << y;
      }
    EXPECT_EQ(cv.at(box.l, box.t), kWhite) << "corner outside the ellipse";
    EXPECT_EQ(cv.at((box.l + box.r) / 2, (box.t + box.b) / 2), kBlue) << "centre filled with the brush";
    // The outline is closed: every row of the figure starts and ends with a pen pixel.
    for (int y = box.t; y < box.b; ++y) {
      // first and last bracket the changed pixels of the row. Starting at -1 lets the assertion
      // report an empty row, instead of at() being called with a column outside the canvas.
      int first = -1, last = -1;
      for (int x = box.l; x < box.r; ++x)
        if (cv.at(x, y) != kWhite) {
          if (first < 0) first = x;
          last = x;
        }
      ASSERT_GE(first, 0) << "row " << y;
      EXPECT_EQ(cv.at(first, y), kBlack);
      EXPECT_EQ(cv.at(last, y), kBlack);
    }
    DeleteObject(brush);
  }
}

TEST(GdiShapes, OutlineIsTheBoundaryOfTheShapeSampledAtPixelCentres) {
  // Pixel (x, y) is in the figure when its centre lies in the ideal rounded rectangle (ellipse:
  // corner radii of half the box); the pen takes the figure's pixels with a 4-neighbour outside it,
  // the brush the rest.
  struct Case {
    int l, t, r, b, w, h;
  };
  // In the first four cases the corner size equals the box, so RoundRect has to draw a full
  // ellipse. The last two keep straight edges between their corners.
  const Case cases[] = {{2, 2, 5, 5, 3, 3},     {1, 1, 3, 7, 2, 6},     {4, 3, 41, 20, 37, 17},
                        {0, 0, 30, 30, 30, 30}, {3, 5, 38, 27, 15, 15}, {2, 2, 22, 12, 5, 9}};
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  for (const Case& c : cases) {
    double rx = c.w / 2.0, ry = c.h / 2.0;
    auto inside = [&](int x, int y) {
      double px = x + 0.5, py = y + 0.5;
      if (px <= c.l || px >= c.r || py <= c.t || py >= c.b) return false;
      // The clamp finds the nearest corner centre. Along the straight parts px or py is left as it
      // is, so u or v becomes 0 and the test passes there. The corner size must not exceed the
      // box, or the clamp's lower bound would pass its upper one.
      double ex = std::clamp(px, c.l + rx, c.r - rx), ey = std::clamp(py, c.t + ry, c.b - ry);
      double u = (px - ex) / rx, v = (py - ey) / ry;
      // In the first case, 2,2,5,5 with corners of 3, the pixel (2, 2) has its centre 1 away from
      // 3.5 on both axes. That gives 2 * (1 / 1.5)^2 = 0.89, so it is inside: the figure is a full
      // 3 by 3 square with one brush pixel in the middle.
      return u * u + v * v <= 1.0 + 1e-9;
    };
    DibCanvas cv(45, 32);
    {
      Selected sb(cv.dc, brush);
      RoundRect(cv.dc, c.l, c.t, c.r, c.b, c.w, c.h);
    }
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 45; ++x) {
        bool in = inside(x, y);
        bool edge = in && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
        ASSERT_EQ(cv.at(x, y), !in ? kWhite : edge ? kBlack : kBlue)
            << "box " << c.l << "," << c.t << "," << c.r << "," << c.b << " at " << x << "," << y;
      }
  }
  DeleteObject(brush);
}

TEST(GdiShapes, RoundRectCutsItsCorners) {
  DibCanvas cv(30, 30);
  RoundRect(cv.dc, 2, 2, 22, 22, 10, 10);
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 2);
  EXPECT_EQ(b.top, 2);
  EXPECT_EQ(b.right, 22);
  EXPECT_EQ(b.bottom, 22);
  // The corner radius is 5, so the corner centre is at (7, 7). The centre of pixel (2, 3) gives
  // 0.9^2 + 0.7^2 = 1.3, more than 1, and stays outside; (2, 2) lies further out still.
  EXPECT_EQ(cv.at(2, 2), kWhite);
  EXPECT_EQ(cv.at(2, 3), kWhite);
  EXPECT_EQ(cv.at(3, 2), kWhite);
  EXPECT_EQ(cv.at(12, 2), kBlack) << "straight top edge";
  EXPECT_EQ(cv.at(2, 12), kBlack) << "straight left edge";
  EXPECT_EQ(cv.at(21, 12), kBlack) << "straight right edge";
  // The columns run from 2 to 21, so x and its mirror add up to 23.
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 22; ++x) ASSERT_EQ(cv.at(x, y), cv.at(23 - x, y));
  // With a hollow brush only the outline is drawn (the title boxes of the plots).
  cv.clear(0x123456);
  {
    Selected sb(cv.dc, GetStockObject(HOLLOW_BRUSH));
    RoundRect(cv.dc, 2, 2, 22, 22, 15, 15);
  }
  // The default brush of a DC is white, and on a white canvas its fill would go unnoticed. The
  // coloured background makes the check able to fail.
  EXPECT_EQ(cv.at(12, 12), 0x123456u);
  EXPECT_EQ(cv.at(12, 2), kBlack);
}

TEST(GdiShapes, PolygonFillRules) {
  // A five-pointed star: its centre is inside by WINDING and outside by ALTERNATE.
  POINT star[5];
  for (int i = 0; i < 5; ++i) {
    // Each step turns by 4/5 of pi, or 144 degrees, so consecutive points skip a neighbour and the
    // edges cross into a star. It starts at -pi/2, which is the top because y grows downwards.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i] = POINT{LONG(std::lround(30 + 25 * std::cos(a))), LONG(std::lround(30 + 25 * std::sin(a)))};
  }
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  for (int mode : {ALTERNATE, WINDING}) {
    DibCanvas cv(60, 60);
    Selected sb(cv.dc, brush);
    SetPolyFillMode(cv.dc, mode);
    Polygon(cv.dc, star, 5);
    // The edges wind twice around the centre. ALTERNATE counts two crossings, an even number, and
    // leaves it empty; WINDING sees a total of 2, which is not zero, and fills it.
    EXPECT_EQ(cv.at(30, 32), mode == WINDING ? kBlue : kWhite) << "mode " << mode;
    EXPECT_EQ(cv.at(30, 10), kBlue) << "a point of the star";
  }
  // Two nested squares in one PolyPolygon: ALTERNATE leaves a hole, WINDING (same direction) does not.
  POINT nested[] = {{5, 5}, {45, 5}, {45, 45}, {5, 45}, {15, 15}, {35, 15}, {35, 35}, {15, 35}};
  // The counts split the flat point array: the first four points are the outer square and the next
  // four the inner one. Both run in the same direction, so between the squares the winding is 1
  // and inside the inner one it is 2.
  INT counts[] = {4, 4};
  for (int mode : {ALTERNATE, WINDING}) {
    DibCanvas cv(60, 60);
    Selected sb(cv.dc, brush);
    SetPolyFillMode(cv.dc, mode);
    PolyPolygon(cv.dc, nested, counts, 2);
    EXPECT_EQ(cv.at(25, 25), mode == WINDING ? kBlue : kWhite) << "mode " << mode;
    EXPECT_EQ(cv.at(10, 25), kBlue);
    EXPECT_EQ(cv.at(15, 25), kBlack) << "inner outline";
  }
  // A square polygon: the closing edge is drawn and the outline includes every vertex.
  DibCanvas cv(12, 12);
  POINT sq[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  {
    Selected sb(cv.dc, brush);
    Polygon(cv.dc, sq, 4);
  }
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // A polygon includes its far vertices, so this square covers columns 2..8, seven pixels.
      // Rectangle with the same corners would stop at 7.
      bool in = x >= 2 && x <= 8 && y >= 2 && y <= 8;
      bool edge = in && (x == 2 || x == 8 || y == 2 || y == 8);
      EXPECT_EQ(cv.at(x, y), !in ? kWhite : edge ? kBlack : kBlue) << x << "," << y;
    }
  DeleteObject(brush);
}

TEST(GdiShapes, ArcDrawsOnlyItsCounterClockwiseSpan) {
  DibCanvas full(40, 40), half(40, 40), ellipse(40, 40);
  // The last four arguments are two points that give only the directions of the start and end
  // radials, seen from the centre of the box. They need not lie on the ellipse.
  Arc(full.dc, 5, 5, 35, 35, 35, 20, 35, 20);
  {
    // Arc has no interior, so the ellipse it is compared with must not fill its own.
    Selected sb(ellipse.dc, GetStockObject(HOLLOW_BRUSH));
    Ellipse(ellipse.dc, 5, 5, 35, 35);
  }
  EXPECT_EQ(full.snapshot(), ellipse.snapshot()) << "equal start and end radials draw the whole ellipse";
  // From the right-hand point counter-clockwise to the left-hand point: the upper half.
  Arc(half.dc, 5, 5, 35, 35, 35, 20, 5, 20);
  RECT b = half.bounds();
  EXPECT_EQ(b.top, 5);
  // The centre is near row 20, so the upper half may reach that row but not pass it. bounds() is
  // exclusive at the bottom, hence 21.
  EXPECT_LE(b.bottom, 21);
  EXPECT_FALSE(half.changed().empty());
}

TEST(GdiShapes, PieAndChordFillOnlyTheirPart) {
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  // The upper-right quarter: from the right-hand point counter-clockwise to the top point.
  DibCanvas pie(40, 40), chord(40, 40), clockwise(40, 40);
  {
    Selected sb(pie.dc, brush);
    Pie(pie.dc, 0, 0, 40, 40, 40, 20, 20, 0);
  }
  // The centre is (20, 20) and the radius 20. Each probe lies 8 columns and 8 rows from the
  // centre, about 11 pixels away, well inside the circle, so the result depends only on which
  // quarter it is in.
  EXPECT_EQ(pie.at(28, 12), kBlue) << "inside the quarter";
  EXPECT_EQ(pie.at(12, 12), kWhite);
  EXPECT_EQ(pie.at(28, 28), kWhite);
  EXPECT_EQ(pie.at(30, 20), kBlack) << "the radius to the start point";
  EXPECT_EQ(pie.at(20, 10), kBlack) << "the radius to the end point";
  {
    Selected sb(chord.dc, brush);
    Chord(chord.dc, 0, 0, 40, 40, 40, 20, 20, 0);
  }
  // The chord from (40, 20) to (20, 0) is the line x - y = 20. The probe (32, 8) has a difference
  // of 24 and lies on the arc's side; (24, 16) has 8 and lies on the side of the centre.
  EXPECT_EQ(chord.at(32, 8), kBlue) << "between the arc and the chord";
  EXPECT_EQ(chord.at(24, 16), kWhite) << "on the centre's side of the chord";
  {
    Selected sb(clockwise.dc, brush);
    // The arc direction is state of the DC. The same two radials now bound the complementary span,
    // so the quarter filled before stays empty.
    SetArcDirection(clockwise.dc, AD_CLOCKWISE);
    Pie(clockwise.dc, 0, 0, 40, 40, 40, 20, 20, 0);
  }
  EXPECT_EQ(clockwise.at(28, 12), kWhite) << "clockwise takes the other three quarters";
  EXPECT_EQ(clockwise.at(12, 28), kBlue);
  DeleteObject(brush);
}

TEST(GdiRops, AllSixteenBinaryRasterOperations) {
  // P and D are chosen so that their bits pair up in all four ways: 0xCC over 0x55 already
  // contains 0/0, 0/1, 1/0 and 1/1. Sixteen different truth tables therefore give sixteen
  // different results. M removes the top byte, which the ~ operator would set.
  const uint32_t P = 0x00CC66, D = 0x3355AA, M = 0xFFFFFF;
  struct Case {
    int rop;
    uint32_t expected;
  };
  const Case cases[] = {
      {R2_BLACK, 0},
      {R2_NOTMERGEPEN, ~(P | D) & M},
      {R2_MASKNOTPEN, ~P & D & M},
      {R2_NOTCOPYPEN, ~P & M},
      {R2_MASKPENNOT, P & ~D & M},
      {R2_NOT, ~D & M},
      {R2_XORPEN, (P ^ D) & M},
      {R2_NOTMASKPEN, ~(P & D) & M},
      {R2_MASKPEN, P & D},
      {R2_NOTXORPEN, ~(P ^ D) & M},
      {R2_NOP, D},
      {R2_MERGENOTPEN, (~P | D) & M},
      {R2_COPYPEN, P},
      {R2_MERGEPENNOT, (P | ~D) & M},
      {R2_MERGEPEN, P | D},
      {R2_WHITE, M},
  };
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x00, 0xCC, 0x66));
  for (const Case& c : cases) {
    DibCanvas cv(4, 1, D);
    Selected s(cv.dc, pen);
    // SetROP2 returns the mode it replaces, so this also checks that a fresh DC starts in
    // R2_COPYPEN.
    EXPECT_EQ(SetROP2(cv.dc, c.rop), R2_COPYPEN);
    EXPECT_EQ(GetROP2(cv.dc), c.rop);
    // The end point is excluded, so the line paints just column 1, and its neighbours on both
    // sides must keep D.
    line(cv.dc, 1, 0, 2, 0);
    EXPECT_EQ(cv.at(1, 0), c.expected) << "rop " << c.rop;
    EXPECT_EQ(cv.at(0, 0), D);
    EXPECT_EQ(cv.at(2, 0), D);
  }
  DeleteObject(pen);
}

TEST(GdiRops, InvertingFiguresDrawnTwiceGiveThePixelsBack) {
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(10, 200, 30));
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(200, 10, 90));
  HBRUSH brush = CreateSolidBrush(RGB(40, 80, 160));
  using Draw = void (*)(HDC);
  // Lambdas without captures convert to plain function pointers. A figure gets everything it needs
  // through the DC, so one table serves each pen and each raster operation.
  struct Figure {
    const char* name;
    Draw draw;
  };
  const Figure figures[] = {
      {"line", [](HDC dc) { line(dc, 3, 4, 50, 33); }},
      {"polyline crossing itself",
       [](HDC dc) {
         POINT p[] = {{5, 5}, {50, 35}, {50, 5}, {5, 35}};
         Polyline(dc, p, 4);
       }},
      {"rectangle", [](HDC dc) { Rectangle(dc, 8, 6, 44, 30); }},
      {"ellipse", [](HDC dc) { Ellipse(dc, 8, 6, 44, 30); }},
      {"round rect", [](HDC dc) { RoundRect(dc, 8, 6, 44, 30, 10, 10); }},
      {"polygon",
       [](HDC dc) {
         POINT p[] = {{5, 5}, {50, 35}, {50, 5}, {5, 35}};
         Polygon(dc, p, 4);
       }},
      {"pie", [](HDC dc) { Pie(dc, 8, 6, 44, 30, 44, 18, 26, 6); }},
  };
  // The three operations are their own inverse for a fixed pen or brush: D ^ P ^ P is D again.
  // Applying one twice must restore the canvas under the outline as well as under the fill.
  for (HPEN pen : {thin, wide})
    for (int rop : {R2_NOT, R2_XORPEN, R2_NOTXORPEN})
      for (const Figure& f : figures) {
        DibCanvas cv(60, 40);
        // The background differs from pixel to pixel, with x * 4 up to 236 in red and y * 6 up to
        // 234 in green, so a flat colour painted over it could not pass for the original.
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 60; ++x) cv.bits[y * 60 + x] = uint32_t(x * 4) << 16 | uint32_t(y * 6) << 8 | 0x40;
        auto before = cv.snapshot();
        Selected sp(cv.dc, pen), sb(cv.dc, brush);
        SetROP2(cv.dc, rop);
        f.draw(cv.dc);
        // A figure that drew nothing would also leave the canvas as it was, so the first pass has
        // to show a change.
        EXPECT_NE(cv.snapshot(), before) << f.name << " rop " << rop;
        f.draw(cv.dc);
        EXPECT_EQ(cv.snapshot(), before) << f.name << " rop " << rop << (pen == wide ? " wide" : " thin");
      }
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(brush);
}

TEST(GdiRops, FocusRectangleInvertsEveryOtherBorderPixelAndUndoesItself) {
  DibCanvas cv(30, 20, 0x808080);
  RECT r{5, 4, 25, 15};
  auto before = cv.snapshot();
  DrawFocusRect(cv.dc, &r);
  Pixels px = cv.changed(0x808080);
  EXPECT_FALSE(px.empty());
  for (auto& p : px) {
    // The rectangle ends before 25 and 15, so its border lies on columns 5 and 24 and rows 4 and
    // 14. Inverting 0x808080 gives 0x7F7F7F, close in value but still distinct.
    bool onBorder = p.first == 5 || p.first == 24 || p.second == 4 || p.second == 14;
    EXPECT_TRUE(onBorder) << p.first << "," << p.second;
    EXPECT_EQ(cv.at(p.first, p.second), 0x7F7F7Fu);
  }
  // Exactly one of two neighbouring pixels may be inverted. The loop keeps to columns 6..23,
  // leaving out the corners, where two sides meet.
  for (int x = 6; x < 23; ++x) EXPECT_NE(cv.at(x, 4) == 0x808080, cv.at(x + 1, 4) == 0x808080) << "dotted at " << x;
  DrawFocusRect(cv.dc, &r);
  EXPECT_EQ(cv.snapshot(), before);
}

TEST(GdiFills, FillRectFrameRectInvertRectAndPatBlt) {
  DibCanvas cv(20, 20);
  RECT r{2, 3, 7, 9};
  // A system colour index plus one may stand in for a brush handle; the one keeps index 0 from
  // looking like a null handle. Such a value needs no DeleteObject.
  FillRect(cv.dc, &r, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(cv.bounds().right, 7);
  EXPECT_EQ(cv.bounds().bottom, 9);
  EXPECT_EQ(cv.withColour(0xF0F0F0).size(), 30u);

  cv.clear(kWhite);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRect(cv.dc, &r, red);
  // The box is 5 wide and 6 high. Top and bottom take five pixels each, and the two sides add the
  // four rows between them, 18 in all.
  EXPECT_EQ(cv.withColour(kRed).size(), 2u * 5 + 2u * 4);
  EXPECT_EQ(cv.at(4, 5), kWhite);

  auto before = cv.snapshot();
  RECT all{0, 0, 20, 20};
  InvertRect(cv.dc, &all);
  EXPECT_EQ(cv.at(4, 5), 0u);
  EXPECT_EQ(cv.at(2, 3), 0x00FFFFu);
  InvertRect(cv.dc, &all);
  EXPECT_EQ(cv.snapshot(), before);

  Selected sb(cv.dc, red);
  struct Case {
    DWORD rop;
    uint32_t dst, expected;
  };
  // The selected brush is red, so PATINVERT changes only the top byte, 0x12 ^ 0xFF = 0xED, while
  // DSTINVERT ignores the brush and inverts the three colour bytes.
  for (Case c : {Case{PATCOPY, 0x123456, kRed}, Case{PATINVERT, 0x123456, 0xED3456}, Case{DSTINVERT, 0x123456, 0xEDCBA9},
                 Case{BLACKNESS, 0x123456, 0}, Case{WHITENESS, 0x123456, kWhite}}) {
    cv.clear(c.dst);
    // PatBlt takes a width and a height, not a right and bottom edge. It covers columns 5..8 and
    // rows 5..7, so (8, 7) is the last pixel inside and (9, 7) and (8, 8) are the first outside.
    PatBlt(cv.dc, 5, 5, 4, 3, c.rop);
    EXPECT_EQ(cv.at(5, 5), c.expected) << std::hex << c.rop;
    EXPECT_EQ(cv.at(8, 7), c.expected) << std::hex << c.rop;
    EXPECT_EQ(cv.at(9, 7), c.dst) << std::hex << c.rop;
    EXPECT_EQ(cv.at(8, 8), c.dst) << std::hex << c.rop;
  }
  SelectObject(cv.dc, sb.previous);
  DeleteObject(red);
}

TEST(GdiFills, HatchBrushesDrawLinesOverTheBackgroundOrLeaveIt) {
  HBRUSH cross = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
  DibCanvas cv(16, 16, 0x00FF00);
  RECT r{0, 0, 16, 16};
  SetBkColor(cv.dc, RGB(0, 0, 255));
  FillRect(cv.dc, &r, cross);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The pattern repeats every 8 pixels with its lines on the last column and row of each tile.
      // A DC starts in OPAQUE mode, so the gaps get the background colour here.
      bool line = (x % 8) == 7 || (y % 8) == 7;
      ASSERT_EQ(cv.at(x, y), line ? kRed : kBlue) << x << "," << y;
    }
  cv.clear(0x00FF00);
  SetBkMode(cv.dc, TRANSPARENT);
  FillRect(cv.dc, &r, cross);
  EXPECT_EQ(cv.at(7, 3), kRed);
  EXPECT_EQ(cv.at(3, 3), 0x00FF00u) << "transparent gaps";
  LOGBRUSH lb{};
  GetObjectA(cross, sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
  DeleteObject(cross);
}

TEST(GdiFills, EdgesUseTheClassicThreeDColours) {
  DibCanvas cv(20, 20);
  RECT r{2, 2, 12, 10};
  DrawEdge(cv.dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  // BF_ADJUST shrinks the caller's rectangle by the two pixels of edge on each side, leaving the
  // area for content. The second DrawEdge below does without it, so s keeps its values.
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 8);
  EXPECT_EQ(cv.at(5, 2), 0xE3E3E3u) << "outer light";
  EXPECT_EQ(cv.at(5, 3), 0xFFFFFFu) << "inner highlight";
  EXPECT_EQ(cv.at(5, 9), 0x696969u) << "outer dark shadow";
  EXPECT_EQ(cv.at(5, 8), 0xA0A0A0u) << "inner shadow";
  EXPECT_EQ(cv.at(11, 2), 0x696969u) << "top-right corner belongs to the right side";
  EXPECT_EQ(cv.at(6, 6), 0xF0F0F0u) << "face";
  RECT s{2, 12, 12, 18};
  DrawEdge(cv.dc, &s, EDGE_SUNKEN, BF_RECT);
  // A sunken edge puts the shadows at the top left and the highlight at the bottom right. The
  // bottom edge 18 is exclusive, so the outer highlight is on row 17.
  EXPECT_EQ(cv.at(5, 12), 0xA0A0A0u);
  EXPECT_EQ(cv.at(5, 13), 0x696969u);
  EXPECT_EQ(cv.at(5, 17), 0xFFFFFFu);
}

TEST(GdiFills, PixelsRespectBoundsAndReturnWhatWasSet) {
  DibCanvas cv(10, 10);
  EXPECT_EQ(SetPixel(cv.dc, 3, 4, RGB(0, 128, 0)), RGB(0, 128, 0));
  EXPECT_EQ(GetPixel(cv.dc, 3, 4), RGB(0, 128, 0));
  EXPECT_EQ(cv.at(3, 4), 0x008000u);
  // Column 10 is the first past a canvas of ten, so the pixel cannot be set and the call returns
  // CLR_INVALID instead of a colour.
  EXPECT_EQ(SetPixel(cv.dc, 10, 4, RGB(0, 128, 0)), CLR_INVALID);
  EXPECT_EQ(GetPixel(cv.dc, -1, 0), CLR_INVALID);
  SetROP2(cv.dc, R2_NOT);
  SetPixel(cv.dc, 5, 5, RGB(1, 2, 3));
  EXPECT_EQ(cv.at(5, 5), 0x010203u) << "SetPixel ignores the raster operation";
}

TEST(GdiClip, ClipRectanglesOriginsAndSaveRestore) {
  DibCanvas cv(20, 20);
  RECT all{0, 0, 20, 20};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // SaveDC returns the depth of the saved state, 1 for the first. RestoreDC(-1) takes back the
  // latest one, and with it the clip set in between.
  int level = SaveDC(cv.dc);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(IntersectClipRect(cv.dc, 5, 5, 10, 8), SIMPLEREGION);
  FillRect(cv.dc, &all, red);
  RECT b = cv.bounds();
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 5);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 8);
  RECT box;
  EXPECT_EQ(GetClipBox(cv.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_FALSE(RestoreDC(cv.dc, -1)) << "nothing left to restore";
  cv.clear(kWhite);
  FillRect(cv.dc, &all, red);
  EXPECT_EQ(cv.withColour(kRed).size(), 400u) << "clip gone after RestoreDC";

  HRGN rgn = CreateRectRgn(0, 0, 4, 4);
  // SelectClipRgn works with a copy of the region, so rgn stays the caller's to delete. Passing
  // null afterwards removes the clip altogether.
  SelectClipRgn(cv.dc, rgn);
  cv.clear(kWhite);
  FillRect(cv.dc, &all, red);
  EXPECT_EQ(cv.withColour(kRed).size(), 16u);
  SelectClipRgn(cv.dc, nullptr);
  DeleteObject(rgn);

  // Excluding the right half of the DC leaves the left half.
  cv.clear(kWhite);
  ExcludeClipRect(cv.dc, 10, 0, 20, 20);
  FillRect(cv.dc, &all, red);
  EXPECT_EQ(cv.bounds().right, 10);
  EXPECT_EQ(cv.withColour(kRed).size(), 200u);
  SelectClipRgn(cv.dc, nullptr);

  cv.clear(kWhite);
  // A device coordinate is the logical one minus the window origin plus the viewport origin. Here
  // 0 - 0 + 6 gives column 6; after the window origin moves to 2, logical 2 lands there again.
  SetViewportOrgEx(cv.dc, 6, 7, nullptr);
  SetPixel(cv.dc, 0, 0, RGB(0, 0, 255));
  EXPECT_EQ(cv.at(6, 7), kBlue);
  SetWindowOrgEx(cv.dc, 2, 2, nullptr);
  SetPixel(cv.dc, 2, 2, RGB(255, 0, 0));
  EXPECT_EQ(cv.at(6, 7), kRed);
  POINT prev;
  OffsetViewportOrgEx(cv.dc, 1, 0, &prev);
  EXPECT_EQ(prev.x, 6);
  // The viewport origin is now (7, 7), so row 3 maps to 3 - 2 + 7 = 8 and columns 2 and 3 to 7 and
  // 8. The end point would be column 9 and stays unpainted.
  line(cv.dc, 2, 3, 4, 3);
  EXPECT_EQ(cv.at(7, 8), kBlack);
  EXPECT_EQ(cv.at(8, 8), kBlack);
  EXPECT_EQ(cv.at(9, 8), kWhite);
  DeleteObject(red);
}

}  // namespace
