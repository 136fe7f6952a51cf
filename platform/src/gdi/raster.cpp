// The rasteriser: raster operations, lines, polylines, polygons, rectangles, rounded rectangles,
// ellipses, arcs, pixels, pattern fills and the window manager's drawing helpers (FillRect,
// FrameRect, InvertRect, DrawFocusRect, DrawEdge).
//
// Pixel rules.
//  * Coordinates name pixels; a line of a one-pixel pen from A to B lights the Bresenham pixels
//    from A up to but excluding B. Styled one-pixel pens (PS_DASH 18 on/6 off, PS_DOT 3/3,
//    PS_DASHDOT 9/6/3/6, PS_DASHDOTDOT 9/3/3/3/3/3) fill their gaps with the background colour in
//    OPAQUE mode and leave them alone in TRANSPARENT mode.
//  * A pen wider than one pixel is drawn solid whatever its style, with round caps and round
//    joins: it lights every pixel whose centre lies within width/2 of the segment, end points
//    included. For an odd width the segment runs through the pixel centres; for an even width
//    through the pixel corners (the extra row goes up and to the left). So a 5-pixel pen from
//    (10,10) to (20,10) covers rows 8..12 for x = 10..20, and each end gets a round cap two
//    pixels deep: five pixels (rows 8..12) at one pixel beyond the end (x = 9 and x = 21) and three
//    pixels (rows 9..11) at two pixels beyond it (x = 8 and x = 22).
//  * Rectangle(l, t, r, b) covers columns l..r-1 and rows t..b-1: a one-pixel outline on that
//    border and the brush inside. Ellipse and RoundRect sample pixel centres against the ideal
//    shape in the same box, so they are symmetric and touch all four sides of the box. A wider
//    pen grows the outline outward by (width-1)/2 and inward by width/2. With a null pen the
//    brush covers the figure one pixel smaller on the right and bottom.
//  * Polygon fills the pixels whose centres lie inside (ALTERNATE or WINDING) and outlines the
//    closed path with the pen. Pen and brush pixels never overlap, so every pixel gets the raster
//    operation once per call: drawing a figure twice in R2_NOT, R2_XORPEN or R2_NOTXORPEN mode
//    gives back the pixels it started with.
#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "gdi/gdi_internal.h"
#include "platform/gdi_debug.h"

namespace platform::detail::gdi {

uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dst) {
  switch (rop2) {
    case R2_COPYPEN:
      return pen;
    case R2_NOP:
      return dst;
    case R2_BLACK:
      return 0;
    case R2_WHITE:
      return 0xFFFFFF;
    case R2_NOT:
      return ~dst & 0xFFFFFF;
    case R2_XORPEN:
      return (pen ^ dst) & 0xFFFFFF;
    default:
      break;
  }
  // Truth table in (rop2 - 1): bit (2*P + D) is the result for pen bit P and destination bit D.
  unsigned table = unsigned(rop2 - 1) & 0xF;
  uint32_t r = 0;
  for (unsigned i = 0; i < 4; ++i)
    if (table & (1u << i)) r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? dst : ~dst);
  return r & 0xFFFFFF;
}

uint32_t applyRop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst) {
  unsigned table = (rop >> 16) & 0xFF;
  switch (table) {
    case 0xCC:
      return src;
    case 0xF0:
      return pat;
    case 0x55:
      return ~dst & 0xFFFFFF;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFF;
    case 0x66:
      return (src ^ dst) & 0xFFFFFF;
    case 0x88:
      return src & dst;
    case 0xEE:
      return (src | dst) & 0xFFFFFF;
    case 0x5A:
      return (pat ^ dst) & 0xFFFFFF;
    default:
      break;
  }
  // Bit (4*P + 2*S + D) of the table is the result for those input bits.
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if (table & (1u << i)) r |= ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dst : ~dst);
  return r & 0xFFFFFF;
}

bool brushPixel(const BrushInfo& b, const DcState& st, int devx, int devy, uint32_t& out) {
  if (b.style == BS_NULL) return false;
  uint32_t fg = pixelFromColorref(b.color);
  if (b.style != BS_HATCHED) {
    out = fg;
    return true;
  }
  int x = (devx - st.brushOrg.x) & 7, y = (devy - st.brushOrg.y) & 7;
  bool on = false;
  switch (b.hatch) {
    case HS_HORIZONTAL:
      on = y == 7;
      break;
    case HS_VERTICAL:
      on = x == 7;
      break;
    case HS_FDIAGONAL:
      on = x == y;
      break;
    case HS_BDIAGONAL:
      on = x == 7 - y;
      break;
    case HS_CROSS:
      on = x == 7 || y == 7;
      break;
    case HS_DIAGCROSS:
      on = x == y || x == 7 - y;
      break;
  }
  if (on) {
    out = fg;
    return true;
  }
  if (st.bkMode == TRANSPARENT) return false;
  out = pixelFromColorref(st.bkColor);
  return true;
}

void fillRectRop3(DrawTarget& t, const RECT& rIn, const BrushInfo& b, const DcState& st, DWORD rop) {
  RECT r = intersect(normalized(rIn), t.clip);
  if (rectEmpty(r)) return;
  if (b.style == BS_SOLID && ((rop >> 16) & 0xFF) == 0xF0) {
    // Solid PATCOPY (FillRect, erasing backgrounds): plain stores.
    uint32_t c = pixelFromColorref(b.color);
    if (t.canvas.mono) c = Canvas::monoOf(c);
    for (int y = r.top; y < r.bottom; ++y) {
      if (t.canvas.bpp == 32) {
        auto* row = reinterpret_cast<uint32_t*>(t.canvas.base + y * t.canvas.stride);
        std::fill(row + r.left, row + r.right, c);
      } else {
        for (int x = r.left; x < r.right; ++x) t.canvas.set(x, y, c);
      }
    }
    return;
  }
  bool usesPat = ropUsesPattern(rop);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t pat = 0;
      if (usesPat && !brushPixel(b, st, x - t.devX, y - t.devY, pat)) {
        if (b.style == BS_NULL) return;
        continue;
      }
      t.canvas.set(x, y, applyRop3(rop, pat, 0, t.canvas.get(x, y)));
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Pixel sets.

struct Mask {
  RECT b{};
  int w = 0, h = 0;
  std::vector<uint8_t> bits;
  explicit Mask(RECT bounds) : b(bounds) {
    if (rectEmpty(b)) b = RECT{0, 0, 0, 0};
    w = b.right - b.left;
    h = b.bottom - b.top;
    bits.assign(size_t(w) * size_t(h), 0);
  }
  bool inside(int x, int y) const { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }
  void set(int x, int y) {
    if (inside(x, y)) bits[size_t(y - b.top) * w + (x - b.left)] = 1;
  }
  void clear(int x, int y) {
    if (inside(x, y)) bits[size_t(y - b.top) * w + (x - b.left)] = 0;
  }
  bool get(int x, int y) const { return inside(x, y) && bits[size_t(y - b.top) * w + (x - b.left)]; }
  void span(int y, int x0, int x1) {  // x0..x1 inclusive
    if (y < b.top || y >= b.bottom) return;
    x0 = std::max<int>(x0, b.left);
    x1 = std::min<int>(x1, b.right - 1);
    for (int x = x0; x <= x1; ++x) bits[size_t(y - b.top) * w + (x - b.left)] = 1;
  }
};

struct PenInfo {
  int style = PS_SOLID;
  int width = 1;
  uint32_t color = 0;
  bool null() const { return style == PS_NULL; }
};

PenInfo penOf(const Dc* dc) {
  PenInfo p;
  if (dc->st.pen) {
    p.style = dc->st.pen->style;
    p.width = std::max(1, dc->st.pen->width);
    p.color = pixelFromColorref(dc->st.pen->color);
  }
  return p;
}

inline void plot(DrawTarget& t, int x, int y, uint32_t color, int rop2) {
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return;
  t.canvas.set(x, y, applyRop2(rop2, color, t.canvas.get(x, y)));
}

void paintMask(DrawTarget& t, const Mask& m, uint32_t color, int rop2) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (m.bits[size_t(y) * m.w + x]) plot(t, m.b.left + x, m.b.top + y, color, rop2);
}

void paintMaskBrush(DrawTarget& t, const Mask& m, const BrushInfo& b, const DcState& st) {
  if (b.style == BS_NULL) return;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (!m.bits[size_t(y) * m.w + x]) continue;
      int cx = m.b.left + x, cy = m.b.top + y;
      uint32_t c;
      if (brushPixel(b, st, cx - t.devX, cy - t.devY, c)) plot(t, cx, cy, c, st.rop2);
    }
}

// ---------------------------------------------------------------------------------------------
// One-pixel lines.

// Calls f(x, y, i) for the pixels of the line from (x0, y0) up to but excluding (x1, y1), i being
// the pixel's step from the start; returns the number of steps. Only steps whose major-axis
// coordinate falls inside `within` are visited, so far-away end points cost nothing.
// Step i lies at major + i and minor + round-half-down(i * dminor / dmajor), which is what the
// usual error-term recurrence produces.
template <class F>
int64_t bresenham(int x0, int y0, int x1, int y1, const RECT& within, F&& f) {
  int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  bool xMajor = dx >= dy;
  int64_t n = xMajor ? dx : dy, m = xMajor ? dy : dx;
  if (n == 0) return 0;
  int start = xMajor ? x0 : y0, dir = xMajor ? sx : sy;
  int64_t lo = xMajor ? within.left : within.top, hi = (xMajor ? within.right : within.bottom) - 1;
  // Steps whose major coordinate start + dir * i lies in [lo, hi].
  int64_t a = dir > 0 ? lo - start : start - hi, b = dir > 0 ? hi - start : start - lo;
  int64_t i0 = std::max<int64_t>(0, a), i1 = std::min<int64_t>(n - 1, b);
  for (int64_t i = i0; i <= i1; ++i) {
    int64_t k = int64_t((__int128(2) * m * i + n - 1) / (__int128(2) * n));
    int64_t major = start + dir * i;
    int64_t minor = (xMajor ? y0 : x0) + (xMajor ? sy : sx) * k;
    if (xMajor) f(int(major), int(minor), i);
    else f(int(minor), int(major), i);
  }
  return n;
}

// Dash patterns of one-pixel styled pens, in pixels: on, off, on, off, ...
struct DashPattern {
  int count = 0;
  int len[6] = {};
  int total = 0;
};
DashPattern dashOf(int style) {
  DashPattern d;
  auto set = [&](std::initializer_list<int> v) {
    for (int n : v) {
      d.len[d.count++] = n;
      d.total += n;
    }
  };
  switch (style) {
    case PS_DASH:
      set({18, 6});
      break;
    case PS_DOT:
      set({3, 3});
      break;
    case PS_DASHDOT:
      set({9, 6, 3, 6});
      break;
    case PS_DASHDOTDOT:
      set({9, 3, 3, 3, 3, 3});
      break;
    default:
      break;
  }
  return d;
}
bool dashOn(const DashPattern& d, int step) {
  int p = step % d.total;
  for (int i = 0; i < d.count; ++i) {
    if (p < d.len[i]) return (i % 2) == 0;
    p -= d.len[i];
  }
  return true;
}

// Where a one-pixel pen puts its pixels: straight to the canvas or into a pixel set.
struct ThinSink {
  DrawTarget* t = nullptr;
  Mask* pen = nullptr;
  Mask* gap = nullptr;
};

void thinLine(ThinSink& s, const PenInfo& p, const DcState& st, int x0, int y0, int x1, int y1, int& styleStep) {
  DashPattern d = dashOf(p.style);
  uint32_t bk = pixelFromColorref(st.bkColor);
  bool opaque = st.bkMode == OPAQUE;
  RECT within = s.pen ? s.pen->b : s.t->clip;
  int64_t n = bresenham(x0, y0, x1, y1, within, [&](int x, int y, int64_t i) {
    bool on = d.count == 0 || dashOn(d, int((styleStep + i) % (d.total ? d.total : 1)));
    if (on) {
      if (s.pen) s.pen->set(x, y);
      else plot(*s.t, x, y, p.color, st.rop2);
    } else if (opaque) {
      if (s.gap) s.gap->set(x, y);
      else plot(*s.t, x, y, bk, st.rop2);
    }
  });
  styleStep = int((styleStep + n) % std::max(1, d.total));
}

// ---------------------------------------------------------------------------------------------
// Wide pens: the pixels whose centres lie within width/2 of a segment (a capsule).

struct Capsule {
  double ax, ay, bx, by, r2, r;
  double off;  // pixel centre = index + off relative to the segment coordinates
};

Capsule capsuleOf(int x0, int y0, int x1, int y1, int width) {
  Capsule c;
  c.off = (width % 2) ? 0.0 : 0.5;
  c.ax = x0;
  c.ay = y0;
  c.bx = x1;
  c.by = y1;
  c.r = width / 2.0;
  c.r2 = c.r * c.r;
  return c;
}

// The columns of row py inside the capsule, as an inclusive range; false if none.
bool capsuleRow(const Capsule& c, int py, int& xa, int& xb) {
  const double eps = 1e-9;
  double Y = py + c.off;
  double lo = 1e300, hi = -1e300;
  auto disc = [&](double cx, double cy) {
    double dy = Y - cy, s = c.r2 - dy * dy;
    if (s < -eps) return;
    double w = std::sqrt(std::max(0.0, s));
    lo = std::min(lo, cx - w);
    hi = std::max(hi, cx + w);
  };
  disc(c.ax, c.ay);
  disc(c.bx, c.by);
  double dx = c.bx - c.ax, dy = c.by - c.ay, len2 = dx * dx + dy * dy;
  if (len2 > 0) {
    // Band: 0 <= (P-A).D <= |D|^2 and |cross(D, P-A)| <= r |D|, both linear in X.
    double len = std::sqrt(len2);
    double l1 = -1e300, h1 = 1e300;
    auto clampLinear = [&](double a, double b, double vmin, double vmax) {
      // vmin <= a*X + b <= vmax
      if (std::fabs(a) < 1e-12) {
        if (b < vmin - eps || b > vmax + eps) {
          l1 = 1e300;
          h1 = -1e300;
        }
        return;
      }
      double p = (vmin - b) / a, q = (vmax - b) / a;
      if (p > q) std::swap(p, q);
      l1 = std::max(l1, p);
      h1 = std::min(h1, q);
    };
    // dot = (X - ax)*dx + (Y - ay)*dy
    clampLinear(dx, -c.ax * dx + (Y - c.ay) * dy, 0, len2);
    // cross = dx*(Y - ay) - dy*(X - ax)
    clampLinear(-dy, dx * (Y - c.ay) + dy * c.ax, -c.r * len, c.r * len);
    if (l1 <= h1 + eps) {
      lo = std::min(lo, l1);
      hi = std::max(hi, h1);
    }
  }
  if (lo > hi + eps) return false;
  xa = int(std::ceil(lo - c.off - eps));
  xb = int(std::floor(hi - c.off + eps));
  return xa <= xb;
}

template <class F>
void forCapsule(const Capsule& c, const RECT& clip, F&& f) {
  int y0 = int(std::floor(std::min(c.ay, c.by) - c.r - 1)), y1 = int(std::ceil(std::max(c.ay, c.by) + c.r + 1));
  y0 = std::max<int>(y0, clip.top);
  y1 = std::min<int>(y1, clip.bottom - 1);
  for (int y = y0; y <= y1; ++y) {
    int xa, xb;
    if (!capsuleRow(c, y, xa, xb)) continue;
    xa = std::max<int>(xa, clip.left);
    xb = std::min<int>(xb, clip.right - 1);
    for (int x = xa; x <= xb; ++x) f(x, y);
  }
}

RECT capsuleBounds(const Capsule& c) {
  return RECT{int(std::floor(std::min(c.ax, c.bx) - c.r - 1)), int(std::floor(std::min(c.ay, c.by) - c.r - 1)),
              int(std::ceil(std::max(c.ax, c.bx) + c.r + 2)), int(std::ceil(std::max(c.ay, c.by) + c.r + 2))};
}

bool ropIdempotent(int rop2) {
  // Applying these twice gives the same as once; the others (NOT, XOR, ...) must see each pixel once.
  switch (rop2) {
    case R2_BLACK:
    case R2_WHITE:
    case R2_NOP:
    case R2_COPYPEN:
    case R2_NOTCOPYPEN:
    case R2_MASKPEN:
    case R2_MERGEPEN:
    case R2_MASKNOTPEN:
    case R2_MERGENOTPEN:
      return true;
    default:
      return false;
  }
}

RECT unionRect(const RECT& a, const RECT& b) {
  if (rectEmpty(a)) return b;
  if (rectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Draws an open or closed path (canvas coordinates) with the DC's pen, or, when penMask is given,
// collects its pixels there (and the gaps of a styled pen in gapMask) for the caller to paint.
void strokePath(DrawTarget& t, const Dc* dc, const std::vector<POINT>& pts, bool closed, Mask* penMask,
                Mask* gapMask) {
  PenInfo p = penOf(dc);
  if (p.null() || pts.size() < 2) return;
  size_t n = pts.size(), segs = closed ? n : n - 1;
  if (p.width <= 1) {
    ThinSink s;
    s.t = &t;
    s.pen = penMask;
    s.gap = gapMask;
    int step = 0;
    for (size_t i = 0; i < segs; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % n];
      thinLine(s, p, dc->st, a.x, a.y, b.x, b.y, step);
    }
    return;
  }
  if (penMask) {
    for (size_t i = 0; i < segs; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % n];
      Capsule c = capsuleOf(a.x, a.y, b.x, b.y, p.width);
      forCapsule(c, penMask->b, [&](int x, int y) { penMask->set(x, y); });
    }
    return;
  }
  if (ropIdempotent(dc->st.rop2) || segs == 1) {
    for (size_t i = 0; i < segs; ++i) {
      const POINT& a = pts[i];
      const POINT& b = pts[(i + 1) % n];
      Capsule c = capsuleOf(a.x, a.y, b.x, b.y, p.width);
      forCapsule(c, t.clip, [&](int x, int y) { plot(t, x, y, p.color, dc->st.rop2); });
    }
    return;
  }
  RECT bounds{};
  for (size_t i = 0; i < segs; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % n];
    bounds = unionRect(bounds, capsuleBounds(capsuleOf(a.x, a.y, b.x, b.y, p.width)));
  }
  Mask m(intersect(bounds, t.clip));
  for (size_t i = 0; i < segs; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % n];
    forCapsule(capsuleOf(a.x, a.y, b.x, b.y, p.width), m.b, [&](int x, int y) { m.set(x, y); });
  }
  paintMask(t, m, p.color, dc->st.rop2);
}

// ---------------------------------------------------------------------------------------------
// Rounded rectangles (ellipses and rectangles are the limiting cases), sampled at pixel centres.

struct RoundShape {
  double l, t, r, b, rx, ry;
  bool inside(int px, int py) const {
    double x = px + 0.5, y = py + 0.5;
    if (x <= l || x >= r || y <= t || y >= b) return false;
    if (rx <= 0 || ry <= 0) return true;
    double ex, ey;
    if (x < l + rx) ex = l + rx;
    else if (x > r - rx) ex = r - rx;
    else return true;
    if (y < t + ry) ey = t + ry;
    else if (y > b - ry) ey = b - ry;
    else return true;
    double u = (x - ex) / rx, v = (y - ey) / ry;
    return u * u + v * v <= 1.0 + 1e-9;
  }
  bool interior(int px, int py) const {
    return inside(px, py) && inside(px - 1, py) && inside(px + 1, py) && inside(px, py - 1) && inside(px, py + 1);
  }
  // The pixels of row py inside the shape, [xa, xb]; false if none. The shape is convex, so a row
  // is one run; the estimate from the closed form is settled against inside() at both ends.
  bool span(int py, int& xa, int& xb) const {
    double y = py + 0.5;
    if (y <= t || y >= b) return false;
    double lo = l, hi = r;
    if (rx > 0 && ry > 0 && (y < t + ry || y > b - ry)) {
      double ey = y < t + ry ? t + ry : b - ry, v = (y - ey) / ry;
      double w = v * v >= 1 ? 0 : rx * std::sqrt(1 - v * v);
      lo = std::max(l, l + rx - w);
      hi = std::min(r, r - rx + w);
    }
    xa = int(std::ceil(lo - 0.5));
    xb = int(std::floor(hi - 0.5));
    while (inside(xa - 1, py)) --xa;
    while (xa <= xb + 1 && !inside(xa, py)) ++xa;
    while (inside(xb + 1, py)) ++xb;
    while (xb >= xa && !inside(xb, py)) --xb;
    return xa <= xb;
  }
  // The interior pixels of row py (inside, with all four neighbours inside).
  bool interiorSpan(int py, int& xa, int& xb) const {
    int a0, b0, a1, b1, a2, b2;
    if (!span(py, a1, b1) || !span(py - 1, a0, b0) || !span(py + 1, a2, b2)) return false;
    xa = std::max({a1 + 1, a0, a2});
    xb = std::min({b1 - 1, b0, b2});
    return xa <= xb;
  }
};

RoundShape makeShape(double l, double t, double r, double b, double rx, double ry) {
  RoundShape s{l, t, r, b, std::max(0.0, std::min(rx, (r - l) / 2)), std::max(0.0, std::min(ry, (b - t) / 2))};
  return s;
}

// Pen pixels and brush pixels of a rounded figure in canvas coordinates.
void roundFigure(DrawTarget& t, const Dc* dc, RECT box, double rx, double ry, bool fill, Mask& pen, Mask& brush) {
  PenInfo p = penOf(dc);
  box = normalized(box);
  if (p.style == PS_INSIDEFRAME && p.width > 1) {
    int in = p.width / 2;
    box = RECT{box.left + in, box.top + in, box.right - (p.width - 1) / 2, box.bottom - (p.width - 1) / 2};
  }
  double L = box.left, T = box.top, R = box.right, B = box.bottom;
  if (p.null()) {
    RoundShape s = makeShape(L, T, R - 1, B - 1, rx, ry);
    if (fill)
      for (int y = brush.b.top; y < brush.b.bottom; ++y) {
        int xa, xb;
        if (s.span(y, xa, xb)) brush.span(y, xa, xb);
      }
    return;
  }
  int lo = p.width / 2, hi = (p.width - 1) / 2;
  RoundShape outer = makeShape(L - hi, T - hi, R + hi, B + hi, rx > 0 ? rx + hi : hi, ry > 0 ? ry + hi : hi);
  if (p.width == 1) outer = makeShape(L, T, R, B, rx, ry);
  RoundShape inner = makeShape(L + lo, T + lo, R - lo, B - lo, std::max(0.0, rx - lo), std::max(0.0, ry - lo));
  if (p.width == 1) inner = outer;
  for (int y = pen.b.top; y < pen.b.bottom; ++y) {
    int oa, ob, ia, ib;
    if (!outer.span(y, oa, ob)) continue;
    if (inner.interiorSpan(y, ia, ib)) {
      if (fill) brush.span(y, ia, ib);
      pen.span(y, oa, ia - 1);
      pen.span(y, ib + 1, ob);
    } else {
      pen.span(y, oa, ob);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Polygon fill.

struct Edge {
  double x0, y0, x1, y1;
  int dir;
};

void fillPolygons(const std::vector<std::vector<POINT>>& polys, int mode, Mask& out) {
  std::vector<Edge> edges;
  for (auto& poly : polys) {
    size_t n = poly.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; ++i) {
      const POINT& a = poly[i];
      const POINT& b = poly[(i + 1) % n];
      if (a.y == b.y) continue;
      if (a.y < b.y) edges.push_back(Edge{double(a.x), double(a.y), double(b.x), double(b.y), 1});
      else edges.push_back(Edge{double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
  }
  std::vector<std::pair<double, int>> xs;
  for (int y = out.b.top; y < out.b.bottom; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (auto& e : edges) {
      if (yc < e.y0 || yc >= e.y1) continue;
      double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
      xs.emplace_back(x, e.dir);
    }
    if (xs.empty()) continue;
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += (mode == WINDING) ? xs[i].second : 1;
      bool in = (mode == WINDING) ? wind != 0 : (wind % 2) != 0;
      if (!in) continue;
      // Pixels whose centre x + 0.5 lies in [xa, xb).
      int xa = int(std::ceil(xs[i].first - 0.5)), xb = int(std::ceil(xs[i + 1].first - 0.5)) - 1;
      if (xa <= xb) out.span(y, xa, xb);
    }
  }
}

RECT pointsBounds(const std::vector<POINT>& pts, int grow) {
  RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (auto& p : pts) {
    r.left = std::min<int>(r.left, p.x);
    r.top = std::min<int>(r.top, p.y);
    r.right = std::max<int>(r.right, p.x + 1);
    r.bottom = std::max<int>(r.bottom, p.y + 1);
  }
  return RECT{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

// ---------------------------------------------------------------------------------------------
// Arcs.

// Angle of a point around a centre, counter-clockwise on the screen (y grows downward), 0..2pi.
double screenAngle(double x, double y, double cx, double cy) {
  double a = std::atan2(-(y - cy), x - cx);
  return a < 0 ? a + 2 * M_PI : a;
}

bool angleBetween(double a, double start, double end) {
  double span = std::fmod(end - start + 4 * M_PI, 2 * M_PI);
  if (span < 1e-12) return true;  // start and end on the same radial: the whole ellipse
  double d = std::fmod(a - start + 4 * M_PI, 2 * M_PI);
  return d <= span + 1e-9;
}

// Where the radial through (px, py) meets the ellipse in the box.
POINT radialPoint(const RECT& box, int px, int py) {
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double a = (box.right - box.left) / 2.0, b = (box.bottom - box.top) / 2.0;
  double dx = px - cx, dy = py - cy;
  if (a <= 0 || b <= 0 || (dx == 0 && dy == 0)) return POINT{int(std::lround(cx)), int(std::lround(cy))};
  double s = 1.0 / std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
  return POINT{int(std::lround(cx + dx * s)), int(std::lround(cy + dy * s))};
}

enum class ArcKind { Arc, Pie, Chord };

bool arcFigure(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  DrawTarget tg;
  if (!lockTarget(dc, tg)) return TRUE;
  RECT box = normalized(RECT{l + tg.dx, t + tg.dy, r + tg.dx, b + tg.dy});
  xs += tg.dx;
  ys += tg.dy;
  xe += tg.dx;
  ye += tg.dy;
  if (dc->st.arcDirection == AD_CLOCKWISE) {
    std::swap(xs, xe);
    std::swap(ys, ye);
  }
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double a0 = screenAngle(xs, ys, cx, cy), a1 = screenAngle(xe, ye, cx, cy);
  PenInfo p = penOf(dc);
  RECT bounds = intersect(RECT{box.left - p.width - 1, box.top - p.width - 1, box.right + p.width + 1,
                               box.bottom + p.width + 1},
                          tg.clip);
  Mask pen(bounds), gap(bounds), brush(bounds);
  bool fill = kind != ArcKind::Arc;
  roundFigure(tg, dc, box, (box.right - box.left) / 2.0, (box.bottom - box.top) / 2.0, fill, pen, brush);
  POINT ps = radialPoint(box, xs, ys), pe = radialPoint(box, xe, ye);
  // Keep the part of the outline and of the inside that the arc spans.
  for (int y = bounds.top; y < bounds.bottom; ++y)
    for (int x = bounds.left; x < bounds.right; ++x) {
      double ang = screenAngle(x + 0.5, y + 0.5, cx, cy);
      if (!angleBetween(ang, a0, a1)) pen.clear(x, y);
      if (kind == ArcKind::Pie && !angleBetween(ang, a0, a1)) brush.clear(x, y);
      if (kind == ArcKind::Chord) {
        // Inside the chord: on the arc's side of the line from the start point to the end point.
        double side = double(pe.x - ps.x) * (y + 0.5 - ps.y) - double(pe.y - ps.y) * (x + 0.5 - ps.x);
        double mid = (a0 + std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI) / 2);
        double mx = cx + (box.right - box.left) / 2.0 * std::cos(mid), my = cy - (box.bottom - box.top) / 2.0 * std::sin(mid);
        double sideMid = double(pe.x - ps.x) * (my - ps.y) - double(pe.y - ps.y) * (mx - ps.x);
        if (side * sideMid < 0) brush.clear(x, y);
      }
    }
  if (kind != ArcKind::Arc) {
    std::vector<POINT> lines;
    if (kind == ArcKind::Pie) lines = {ps, POINT{int(std::lround(cx)), int(std::lround(cy))}, pe};
    else lines = {ps, pe};
    strokePath(tg, dc, lines, false, &pen, &gap);
    if (p.width <= 1 && !p.null()) pen.set(pe.x, pe.y);
    for (int y = bounds.top; y < bounds.bottom; ++y)
      for (int x = bounds.left; x < bounds.right; ++x)
        if (pen.get(x, y) || gap.get(x, y)) brush.clear(x, y);
  }
  BrushInfo bi = brushInfo(dc->st.brush);
  if (fill) paintMaskBrush(tg, brush, bi, dc->st);
  if (!p.null()) {
    paintMask(tg, gap, pixelFromColorref(dc->st.bkColor), dc->st.rop2);
    paintMask(tg, pen, p.color, dc->st.rop2);
  }
  return TRUE;
}

bool drawRound(HDC hdc, int l, int t, int r, int b, double rx, double ry) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return false;
  DrawTarget tg;
  if (!lockTarget(dc, tg)) return true;
  RECT box = normalized(RECT{l + tg.dx, t + tg.dy, r + tg.dx, b + tg.dy});
  PenInfo p = penOf(dc);
  int grow = p.null() ? 1 : p.width + 1;
  RECT bounds = intersect(RECT{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow}, tg.clip);
  Mask pen(bounds), brush(bounds);
  BrushInfo bi = brushInfo(dc->st.brush);
  roundFigure(tg, dc, box, rx, ry, bi.style != BS_NULL, pen, brush);
  paintMaskBrush(tg, brush, bi, dc->st);
  if (!p.null()) paintMask(tg, pen, p.color, dc->st.rop2);
  return true;
}

bool drawPolygons(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !points || !counts || polygons <= 0) return false;
  DrawTarget tg;
  if (!lockTarget(dc, tg)) return true;
  std::vector<std::vector<POINT>> polys;
  std::vector<POINT> all;
  const POINT* p = points;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return false;
    std::vector<POINT> poly;
    for (int k = 0; k < counts[i]; ++k) poly.push_back(POINT{p[k].x + tg.dx, p[k].y + tg.dy});
    p += counts[i];
    all.insert(all.end(), poly.begin(), poly.end());
    polys.push_back(std::move(poly));
  }
  PenInfo pen = penOf(dc);
  RECT bounds = intersect(pointsBounds(all, pen.width + 1), tg.clip);
  Mask penMask(bounds), gapMask(bounds), fill(bounds);
  BrushInfo bi = brushInfo(dc->st.brush);
  if (bi.style != BS_NULL) fillPolygons(polys, dc->st.polyFillMode, fill);
  for (auto& poly : polys) strokePath(tg, dc, poly, true, &penMask, &gapMask);
  for (int y = bounds.top; y < bounds.bottom; ++y)
    for (int x = bounds.left; x < bounds.right; ++x)
      if (penMask.get(x, y)) {
        fill.clear(x, y);
        gapMask.clear(x, y);
      } else if (gapMask.get(x, y)) {
        fill.clear(x, y);
      }
  paintMaskBrush(tg, fill, bi, dc->st);
  if (!pen.null()) {
    paintMask(tg, gapMask, pixelFromColorref(dc->st.bkColor), dc->st.rop2);
    paintMask(tg, penMask, pen.color, dc->st.rop2);
  }
  return true;
}

// Draws a polyline from the current DC state. Logical points.
bool drawPolyline(Dc* dc, const POINT* points, int count) {
  DrawTarget tg;
  if (!lockTarget(dc, tg)) return true;
  std::vector<POINT> pts;
  pts.reserve(size_t(count));
  for (int i = 0; i < count; ++i) pts.push_back(POINT{points[i].x + tg.dx, points[i].y + tg.dy});
  PenInfo p = penOf(dc);
  if (p.null()) return true;
  if (p.width <= 1) {
    ThinSink s;
    s.t = &tg;
    int step = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) thinLine(s, p, dc->st, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, step);
    return true;
  }
  strokePath(tg, dc, pts, false, nullptr, nullptr);
  return true;
}

// Solid rectangle in canvas coordinates, no raster operation.
void solidRect(DrawTarget& t, RECT r, uint32_t color) {
  r = intersect(r, t.clip);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) t.canvas.set(x, y, color);
}

}  // namespace
}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

// ---------------------------------------------------------------------------------------------
// Lines.

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = dc->st.pos;
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  POINT pts[2] = {dc->st.pos, POINT{x, y}};
  dc->st.pos = POINT{x, y};
  return drawPolyline(dc, pts, 2) ? TRUE : FALSE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !points || count < 2) return FALSE;
  return drawPolyline(dc, points, count) ? TRUE : FALSE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !points) return FALSE;
  if (count == 0) return TRUE;
  std::vector<POINT> pts;
  pts.push_back(dc->st.pos);
  pts.insert(pts.end(), points, points + count);
  dc->st.pos = points[count - 1];
  return drawPolyline(dc, pts.data(), int(pts.size())) ? TRUE : FALSE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  INT counts[1] = {count};
  return drawPolygons(hdc, points, counts, 1) ? TRUE : FALSE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  return drawPolygons(hdc, points, counts, polygons) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Shapes.

namespace {

std::mutex sFrameLock;
std::deque<platform::FrameRecord> sFrames;
constexpr size_t kMaxFrames = 20000;

// Logs a rectangle figure drawn with a visible pen (a plain fill is no frame).
void recordFrame(HDC hdc, int left, int top, int right, int bottom, bool rounded) {
  if (!drawingLogged()) return;
  Dc* dc = lookupDc(hdc);
  if (!dc || penOf(dc).null()) return;
  platform::FrameRecord r;
  r.hwnd = dc->hwnd;
  r.wholeWindow = dc->wholeWindow;
  r.box = normalized(RECT{devX(dc, left), devY(dc, top), devX(dc, right), devY(dc, bottom)});
  r.rounded = rounded;
  std::lock_guard<std::mutex> hold(sFrameLock);
  sFrames.push_back(r);
  while (sFrames.size() > kMaxFrames) sFrames.pop_front();
}

}  // namespace

std::vector<platform::FrameRecord> platform::recordedFrames(HWND hwnd) {
  std::lock_guard<std::mutex> hold(sFrameLock);
  std::vector<FrameRecord> out;
  for (const FrameRecord& r : sFrames)
    if (!hwnd || r.hwnd == hwnd) out.push_back(r);
  return out;
}

void platform::clearRecordedFrames() {
  std::lock_guard<std::mutex> hold(sFrameLock);
  sFrames.clear();
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  recordFrame(hdc, left, top, right, bottom, false);
  return drawRound(hdc, left, top, right, bottom, 0, 0) ? TRUE : FALSE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  recordFrame(hdc, left, top, right, bottom, true);
  return drawRound(hdc, left, top, right, bottom, std::abs(width) / 2.0, std::abs(height) / 2.0) ? TRUE : FALSE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return drawRound(hdc, left, top, right, bottom, std::abs(right - left) / 2.0, std::abs(bottom - top) / 2.0) ? TRUE
                                                                                                               : FALSE;
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return arcFigure(hdc, ArcKind::Arc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return arcFigure(hdc, ArcKind::Pie, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
  return arcFigure(hdc, ArcKind::Chord, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

// ---------------------------------------------------------------------------------------------
// Pixels.

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  DrawTarget t;
  if (!lockTarget(dc, t)) return CLR_INVALID;
  int cx = x + t.dx, cy = y + t.dy;
  if (cx < t.clip.left || cx >= t.clip.right || cy < t.clip.top || cy >= t.clip.bottom) return CLR_INVALID;
  t.canvas.set(cx, cy, pixelFromColorref(color));
  return colorrefFromPixel(t.canvas.get(cx, cy));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  if (dc->kind == DcKind::Window || dc->kind == DcKind::Display) {
    int dx = devX(dc, x), dy = devY(dc, y);
    if (dc->kind == DcKind::Window) {
      RECT bounds = intersect(dc->target.clip, RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2});
      int sx = dx + dc->target.originX, sy = dy + dc->target.originY;
      if (sx < bounds.left || sx >= bounds.right || sy < bounds.top || sy >= bounds.bottom) return CLR_INVALID;
    } else if (dx < 0 || dy < 0 || dx >= screenWidth() || dy >= screenHeight()) {
      return CLR_INVALID;
    }
    std::vector<uint32_t> px;
    if (!readDeviceRect(dc, dx, dy, 1, 1, px)) return CLR_INVALID;
    return colorrefFromPixel(px[0]);
  }
  DrawTarget t;
  if (!lockTarget(dc, t)) return CLR_INVALID;
  int cx = x + t.dx, cy = y + t.dy;
  if (cx < t.clip.left || cx >= t.clip.right || cy < t.clip.top || cy >= t.clip.bottom) return CLR_INVALID;
  return colorrefFromPixel(t.canvas.get(cx, cy));
}

// ---------------------------------------------------------------------------------------------
// Pattern fills.

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  if (ropUsesSource(rop)) return FALSE;
  DrawTarget t;
  if (!lockTarget(dc, t)) return TRUE;
  RECT r = normalized(RECT{x + t.dx, y + t.dy, x + width + t.dx, y + height + t.dy});
  fillRectRop3(t, r, brushInfo(dc->st.brush), dc->st, rop);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Dc* dc = lookupDc(hdc);
  BrushInfo b;
  if (!dc || !rect || !resolveBrush(brush, b)) return 0;
  DrawTarget t;
  if (!lockTarget(dc, t)) return 1;
  RECT r{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy};
  if (rectEmpty(r)) return 1;
  fillRectRop3(t, r, b, dc->st, PATCOPY);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  Dc* dc = lookupDc(hdc);
  BrushInfo b;
  if (!dc || !rect || !resolveBrush(brush, b)) return 0;
  DrawTarget t;
  if (!lockTarget(dc, t)) return 1;
  RECT r{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy};
  if (rectEmpty(r)) return 1;
  fillRectRop3(t, RECT{r.left, r.top, r.right, r.top + 1}, b, dc->st, PATCOPY);
  fillRectRop3(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, dc->st, PATCOPY);
  fillRectRop3(t, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, b, dc->st, PATCOPY);
  fillRectRop3(t, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, b, dc->st, PATCOPY);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return FALSE;
  DrawTarget t;
  if (!lockTarget(dc, t)) return TRUE;
  RECT r{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy};
  if (!rectEmpty(r)) fillRectRop3(t, r, BrushInfo{}, dc->st, DSTINVERT);
  return TRUE;
}

// The focus rectangle: every other pixel of the one-pixel border inverted (a checkerboard aligned
// to the device origin), so drawing it again gives the pixels back.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return FALSE;
  DrawTarget t;
  if (!lockTarget(dc, t)) return TRUE;
  RECT r{rect->left + t.dx, rect->top + t.dy, rect->right + t.dx, rect->bottom + t.dy};
  if (rectEmpty(r)) return TRUE;
  auto invert = [&](int x, int y) {
    if (((x - t.devX + y - t.devY) & 1) != 0) return;
    if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom) return;
    t.canvas.set(x, y, ~t.canvas.get(x, y) & 0xFFFFFF);
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
  return TRUE;
}

// Classic 3-D edges: each border is one pixel; the outer one is drawn first, the inner one inside
// it. Top and left sides take the first colour, bottom and right sides (corners included) the
// second.
BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT logical = *rect;
  RECT inner = logical;
  {
    DrawTarget t;
    bool drawing = lockTarget(dc, t);
    RECT r{logical.left + t.dx, logical.top + t.dy, logical.right + t.dx, logical.bottom + t.dy};
    auto colours = [&](bool outer, uint32_t& tl, uint32_t& br) -> bool {
      UINT raised = outer ? BDR_RAISEDOUTER : BDR_RAISEDINNER;
      UINT sunken = outer ? BDR_SUNKENOUTER : BDR_SUNKENINNER;
      if (!(edge & (raised | sunken))) return false;
      if (flags & BF_MONO) {
        tl = br = outer ? sysColorPixel(COLOR_WINDOWFRAME) : sysColorPixel(COLOR_WINDOW);
      } else if (flags & BF_FLAT) {
        tl = br = outer ? sysColorPixel(COLOR_BTNSHADOW) : sysColorPixel(COLOR_BTNFACE);
      } else if (edge & raised) {
        tl = outer ? sysColorPixel(COLOR_3DLIGHT) : sysColorPixel(COLOR_BTNHIGHLIGHT);
        br = outer ? sysColorPixel(COLOR_3DDKSHADOW) : sysColorPixel(COLOR_BTNSHADOW);
      } else {
        tl = outer ? sysColorPixel(COLOR_BTNSHADOW) : sysColorPixel(COLOR_3DDKSHADOW);
        br = outer ? sysColorPixel(COLOR_BTNHIGHLIGHT) : sysColorPixel(COLOR_3DLIGHT);
      }
      return true;
    };
    for (int pass = 0; pass < 2; ++pass) {
      uint32_t tl = 0, br = 0;
      if (!colours(pass == 0, tl, br)) continue;
      if (rectEmpty(r)) break;
      if (drawing) {
        if (flags & BF_TOP) solidRect(t, RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
        if (flags & BF_LEFT) solidRect(t, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
        if (flags & BF_BOTTOM) solidRect(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
        if (flags & BF_RIGHT) solidRect(t, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
      }
      if (flags & BF_LEFT) ++r.left, ++inner.left;
      if (flags & BF_TOP) ++r.top, ++inner.top;
      if (flags & BF_RIGHT) --r.right, --inner.right;
      if (flags & BF_BOTTOM) --r.bottom, --inner.bottom;
    }
    if (drawing && (flags & BF_MIDDLE) && !rectEmpty(r))
      solidRect(t, r, (flags & BF_MONO) ? sysColorPixel(COLOR_WINDOW) : sysColorPixel(COLOR_BTNFACE));
  }
  if (flags & BF_ADJUST) *rect = inner;
  return TRUE;
}
