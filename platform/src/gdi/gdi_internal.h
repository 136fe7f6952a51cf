// GDI's private model: objects behind the handles, device contexts and the pixel canvases the
// rasteriser draws into.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/surface.h"
#include "internal/window_target.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail::gdi {

// ---------------------------------------------------------------------------------------------
// Canvases: a view of 24- or 32-bit pixel rows; monochrome bitmaps are kept as 32-bit pixels
// that only ever hold black or white.

struct Canvas {
  uint8_t* base = nullptr;  // row 0 (the top row)
  ptrdiff_t stride = 0;     // bytes from one row to the next one below (negative for bottom-up)
  int width = 0;
  int height = 0;
  int bpp = 32;  // 24 or 32
  bool mono = false;

  uint32_t get(int x, int y) const {
    const uint8_t* p = base + y * stride + x * (bpp / 8);
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  void set(int x, int y, uint32_t v) {
    if (mono) v = monoOf(v);
    uint8_t* p = base + y * stride + x * (bpp / 8);
    if (bpp == 32) {
      *reinterpret_cast<uint32_t*>(p) = v & 0xFFFFFF;
    } else {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
    }
  }
  static uint32_t monoOf(uint32_t v) {
    int r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
    return (r * 299 + g * 587 + b * 114) >= 128000 ? 0xFFFFFF : 0;
  }
};

inline Canvas canvasOf(Surface& s) {
  Canvas c;
  c.base = reinterpret_cast<uint8_t*>(s.pixels.data());
  c.stride = ptrdiff_t(s.width) * 4;
  c.width = s.width;
  c.height = s.height;
  return c;
}

// ---------------------------------------------------------------------------------------------
// Objects.

struct GdiObject {
  explicit GdiObject(int t) : type(t) {}
  virtual ~GdiObject() = default;
  int type;
  bool stock = false;
  int refs = 0;                // selections into DCs (current and saved states); guarded by the table lock
  bool deletePending = false;  // DeleteObject while selected: freed when the last selection goes
  void* handle = nullptr;      // what callers hold: the object's address, or a DC's own number (registerObject)
};

struct Pen : GdiObject {
  Pen() : GdiObject(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;  // as created; 0 and 1 both draw one pixel wide
  COLORREF color = 0;
};

struct Brush : GdiObject {
  Brush() : GdiObject(OBJ_BRUSH) {}
  int style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
};

struct RealFont;  // text.cpp

struct Font : GdiObject {
  Font() : GdiObject(OBJ_FONT) {}
  LOGFONTA lf{};
  std::string reportedFace;  // GetTextFaceA
  std::shared_ptr<RealFont> real;  // realised lazily under the text lock
};

struct Bitmap : GdiObject {
  Bitmap() : GdiObject(OBJ_BITMAP) {}
  int width = 0;
  int height = 0;
  int bitsPixel = 32;  // what GetObject reports: 1, 24 or 32
  int storedBpp = 32;  // 24 or 32
  bool mono = false;
  bool dib = false;
  bool topDown = true;
  ptrdiff_t stride = 0;  // bytes per stored row
  std::vector<uint8_t> storage;
  uint8_t* bits = nullptr;
  std::mutex lock;  // held while drawing into or reading from the pixels
  int selectedInto = 0;  // memory DCs holding it

  Canvas canvas() {
    Canvas c;
    c.width = width;
    c.height = height;
    c.bpp = storedBpp;
    c.mono = mono;
    c.base = topDown ? bits : bits + (height - 1) * stride;
    c.stride = topDown ? stride : -stride;
    return c;
  }
};

struct Palette : GdiObject {
  Palette() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

struct Region : GdiObject {
  Region() : GdiObject(OBJ_REGION) {}
  RECT box{};  // rectangular regions only
};

// ---------------------------------------------------------------------------------------------
// Device contexts.

enum class DcKind { Memory, Window, Display, Printer };

struct DcState {
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Palette* palette = nullptr;
  Bitmap* bitmap = nullptr;
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  UINT textAlign = TA_LEFT | TA_TOP;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  int charExtra = 0;
  POINT pos{0, 0};
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};
  bool hasClip = false;
  RECT clip{};  // device coordinates
};

struct PrintJob;  // src/print

struct Dc : GdiObject {
  explicit Dc(DcKind k) : GdiObject(k == DcKind::Memory ? OBJ_MEMDC : OBJ_DC), kind(k) {}
  DcKind kind;
  DcState st;
  std::vector<DcState> saved;
  // Window DCs.
  HWND hwnd = nullptr;
  bool wholeWindow = false;
  WindowTarget target;
  bool hasLimit = false;
  RECT limit{};  // DC coordinates
  // Printer DCs.
  std::shared_ptr<PrintJob> job;
  // Window DCs: the thread they were got on (0 for other DCs); a DC never released goes when
  // that thread ends.
  uint64_t holder = 0;
};

// Whether drawn texts and frames go to the logs of gdi_debug.h.
bool drawingLogged();

// The object table, from handles to live objects. An object's handle is its address, except a
// DC's: DCs are numbered, and a number is never given twice, so the handle of a freed DC stays
// invalid however soon its memory comes back for another DC.
std::mutex& tableLock();
bool registerObject(GdiObject* o);  // counts it as live and gives it its handle
// Calls fn for every object in the table (tableLock() held by the caller).
void forEachObject(const std::function<void(GdiObject*)>& fn);
GdiObject* lookup(HGDIOBJ h);       // nullptr if not a live object
inline HDC dcHandle(const GdiObject* o) { return static_cast<HDC>(o->handle); }
template <class T>
T* lookupAs(HGDIOBJ h, int type) {
  GdiObject* o = lookup(h);
  return (o && o->type == type) ? static_cast<T*>(o) : nullptr;
}
Dc* lookupDc(HDC h);
// Looks an object up for SelectObject: a pen, brush, font or palette gets its selection
// reference in the same step, so another thread's DeleteObject cannot free it in between.
GdiObject* lookupForSelection(HGDIOBJ h);
void addRef(GdiObject* o);
void release(GdiObject* o);  // frees a pending-delete object on its last release
void destroyObject(GdiObject* o);  // removes from the table and frees

// Stock objects (never deleted).
Pen* stockPen(int index);
Brush* stockBrush(int index);
Font* stockFont(int index);
Palette* defaultPalette();
Bitmap* defaultBitmap();  // the 1x1 monochrome bitmap of a new memory DC

// A brush handle that may also be a system colour index + 1.
struct BrushInfo {
  int style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
};
bool resolveBrush(HBRUSH h, BrushInfo& out);
inline BrushInfo brushInfo(const Brush* b) {
  BrushInfo i;
  if (!b) {
    i.style = BS_NULL;
    return i;
  }
  i.style = b->style;
  i.color = b->color;
  i.hatch = b->hatch;
  return i;
}

// Initial state of a new DC (stock objects selected, references taken).
void initDcState(Dc* dc);
// Drops every reference a DC holds and frees it.
void destroyDc(Dc* dc);

// ---------------------------------------------------------------------------------------------
// Drawing targets.

struct DrawTarget {
  std::unique_lock<std::mutex> hold;
  Canvas canvas;
  RECT clip{};   // in canvas coordinates
  int dx = 0;    // canvas = logical + (dx, dy)
  int dy = 0;
  int devX = 0;  // canvas = device + (devX, devY)
  int devY = 0;
};

// Locks the pixels a DC draws into. False if there is nothing to draw into.
bool lockTarget(Dc* dc, DrawTarget& t);
// Logical to device coordinates (MM_TEXT: origins only).
inline int devX(const Dc* dc, int x) { return x - dc->st.windowOrg.x + dc->st.viewportOrg.x; }
inline int devY(const Dc* dc, int y) { return y - dc->st.windowOrg.y + dc->st.viewportOrg.y; }

// Reads a rectangle of a DC in device coordinates (what a BitBlt from it would see) into out
// (w*h pixels 0x00RRGGBB, top row first). Pixels outside the source are black.
bool readDeviceRect(Dc* dc, int x, int y, int w, int h, std::vector<uint32_t>& out);

// What a window DC (through the compositor when it is linked in) or the screen shows.
bool readWindowRect(Dc* dc, int x, int y, int w, int h, std::vector<uint32_t>& out);
bool readScreenRect(int x, int y, int w, int h, std::vector<uint32_t>& out);
int screenWidth();
int screenHeight();

// Printer DCs (src/print).
bool lockPrinterTarget(Dc* dc, DrawTarget& t);
int printerCaps(Dc* dc, int index);
// A StretchDIBits call on a printer DC; pixels = the source rectangle read from the DIB
// (|srcWidth| x |srcHeight|, top row first).
void recordPrinterStretch(Dc* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                          int srcWidth, int srcHeight, const BITMAPINFOHEADER& header,
                          const std::vector<uint32_t>& pixels);

// ---------------------------------------------------------------------------------------------
// Raster helpers shared by the drawing units.

uint32_t applyRop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t applyRop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);
inline bool ropUsesSource(DWORD rop) {
  DWORD r = (rop >> 16) & 0xFF;
  return ((r >> 2) & 0x33) != (r & 0x33);
}
inline bool ropUsesPattern(DWORD rop) {
  DWORD r = (rop >> 16) & 0xFF;
  return ((r >> 4) & 0x0F) != (r & 0x0F);
}
// The brush colour at a device pixel; false where a hatched brush leaves the pixel alone.
bool brushPixel(const BrushInfo& b, const DcState& st, int devx, int devy, uint32_t& out);
// Fills rect (canvas coordinates, clipped here) with a brush through a ternary rop.
void fillRectRop3(DrawTarget& t, const RECT& r, const BrushInfo& b, const DcState& st, DWORD rop);

// System colours.
uint32_t sysColorPixel(int index);

// Rectangles without the window core.
inline bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT intersect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  if (rectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}
inline RECT normalized(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace platform::detail::gdi
