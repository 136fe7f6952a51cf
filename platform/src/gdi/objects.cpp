// GDI objects: the handle table, stock objects, pens, brushes, fonts, bitmaps, palettes, regions,
// system colours and the live-object counts.
//
// Deleting an object that is selected into a DC: pens, brushes, fonts, palettes and regions are
// marked and freed when the last DC lets go of them (DeleteObject returns TRUE); a bitmap selected
// into a memory DC is not deleted and DeleteObject returns FALSE. Stock objects are never deleted
// (DeleteObject returns TRUE and does nothing).
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "platform/gdi_debug.h"

namespace platform::detail::gdi {
namespace {

// The table lives as long as the process (never destroyed), so objects still alive at exit stay
// reachable and threads drawing during exit find it intact.
std::mutex& tableMutex() {
  // The mutex is not recursive, and the table helpers below take it themselves. Code that already
  // holds it must not call them, or the thread blocks on itself.
  static auto* m = new std::mutex;
  return *m;
}
// Maps handle to object. For pens, brushes and the like both sides are the same address; for a DC
// the key is its number, so erasing must go by o->handle and not by the pointer.
std::unordered_map<void*, GdiObject*>& objectSet() {
  static auto* set = new std::unordered_map<void*, GdiObject*>;
  return *set;
}
// DC numbers: odd, so none is ever the address of an object, above the small integers some
// parameters also take, and counted up, so none comes twice.
uint64_t sNextDcNumber = 0x10001;  // guarded by the table lock

// Needs the table lock, because it reads and advances the DC counter. It must run before the
// object goes into the table, since the handle is the key. The step of 2 keeps the numbers odd:
// 0x10001, 0x10003, 0x10005.
void giveHandle(GdiObject* o) {
  if (o->type == OBJ_DC || o->type == OBJ_MEMDC) {
    o->handle = reinterpret_cast<void*>(static_cast<uintptr_t>(sNextDcNumber));
    sNextDcNumber += 2;
  } else {
    o->handle = o;
  }
}
// One tally per object type, with the OBJ_ value as the index. Stock objects are left out, so what
// the counts show is what callers have created and not yet had freed.
std::array<std::atomic<int>, 16> sLive{};
std::atomic<bool> sDrawingLog{true};

// A type outside the array is skipped, not counted elsewhere. Relaxed order is enough because the
// tallies guard no other data.
void countLive(int type, int delta) {
  if (type >= 0 && type < int(sLive.size())) sLive[type].fetch_add(delta, std::memory_order_relaxed);
}

// The stock counterpart of registerObject: it enters the object in the table but leaves the live
// counts alone. The stock flag is set before the object can be found, so no thread can look it up
// and take it for a deletable one.
template <class T>
T* makeStock(T* o) {
  o->stock = true;
  std::lock_guard<std::mutex> hold(tableMutex());
  giveHandle(o);
  objectSet().emplace(o->handle, o);
  return o;
}

}  // namespace

std::mutex& tableLock() { return tableMutex(); }

bool drawingLogged() { return sDrawingLog.load(std::memory_order_relaxed); }

// From here on other threads can find the object by its handle, so its fields should be filled in
// first; the Create functions below all register as their last step before returning. The result
// is always true.
bool registerObject(GdiObject* o) {
  std::lock_guard<std::mutex> hold(tableMutex());
  giveHandle(o);
  objectSet().emplace(o->handle, o);
  if (!o->stock) countLive(o->type, 1);
  return true;
}

// fn runs with the lock held and in the middle of an iteration, so it must not look up, register,
// release or destroy objects: the first lock attempt would hang, and a changed map could
// invalidate the iterator.
void forEachObject(const std::function<void(GdiObject*)>& fn) {
  for (auto& entry : objectSet()) fn(entry.second);
}

// The lock is dropped before returning and no reference is taken, so the pointer by itself does
// not keep the object alive. An object with a pending delete is still found here until its last
// release.
GdiObject* lookup(HGDIOBJ h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> hold(tableMutex());
  auto it = objectSet().find(h);
  return it == objectSet().end() ? nullptr : it->second;
}

GdiObject* lookupForSelection(HGDIOBJ h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> hold(tableMutex());
  auto it = objectSet().find(h);
  if (it == objectSet().end()) return nullptr;
  GdiObject* o = it->second;
  // Bitmaps are absent from this list because their selections are tracked by selectedInto; they,
  // regions and DCs come back with refs unchanged, and the caller must not balance them with
  // release().
  if (o->type == OBJ_PEN || o->type == OBJ_BRUSH || o->type == OBJ_FONT || o->type == OBJ_PAL) ++o->refs;
  return o;
}

// Memory DCs and other DCs carry different type values but share the Dc struct, so lookupAs with
// its single type cannot serve here.
Dc* lookupDc(HDC h) {
  GdiObject* o = lookup(h);
  return (o && (o->type == OBJ_DC || o->type == OBJ_MEMDC)) ? static_cast<Dc*>(o) : nullptr;
}

void addRef(GdiObject* o) {
  if (!o) return;
  std::lock_guard<std::mutex> hold(tableMutex());
  ++o->refs;
}

// Pairs with addRef and with the reference taken by lookupForSelection. Example: a pen selected
// into two DCs has refs 2; DeleteObject marks it; the first release leaves 1 and the pen stays,
// the second reaches 0 and frees it. Without the mark, reaching 0 frees nothing and the handle
// stays valid.
void release(GdiObject* o) {
  if (!o) return;
  bool free = false;
  {
    std::lock_guard<std::mutex> hold(tableMutex());
    if (--o->refs <= 0 && o->deletePending && !o->stock) {
      // The entry goes while the lock is still held, so no lookup can return the object once it
      // has been chosen for freeing. The delete itself waits until the lock is dropped, which
      // keeps destructors out of the locked section.
      objectSet().erase(o->handle);
      countLive(o->type, -1);
      free = true;
    }
  }
  if (free) delete o;
}

// Frees without looking at refs or deletePending, so those must be settled before the call.
void destroyObject(GdiObject* o) {
  {
    std::lock_guard<std::mutex> hold(tableMutex());
    auto it = objectSet().find(o->handle);
    if (it == objectSet().end() || it->second != o) return;
    objectSet().erase(it);
    if (!o->stock) countLive(o->type, -1);
  }
  delete o;
}

// ---------------------------------------------------------------------------------------------
// Stock objects.

Pen* stockPen(int index) {
  // Built once, on the first call, in the order WHITE_PEN, BLACK_PEN, NULL_PEN, which the index
  // arithmetic below relies on. Building takes the table lock through makeStock, so a first call
  // made while holding tableLock() would hang; the same goes for the other stock getters.
  static Pen* pens[3] = {
      [] { auto* p = new Pen; p->color = RGB(255, 255, 255); return makeStock(p); }(),
      [] { auto* p = new Pen; p->color = RGB(0, 0, 0); return makeStock(p); }(),
      [] { auto* p = new Pen; p->style = PS_NULL; return makeStock(p); }(),
  };
  if (index < WHITE_PEN || index > NULL_PEN) return nullptr;
  return pens[index - WHITE_PEN];
}

Brush* stockBrush(int index) {
  // The order follows the index values from WHITE_BRUSH to NULL_BRUSH. WHITE_BRUSH is 0, so the
  // index is used directly, with no offset as for the pens.
  static Brush* brushes[6] = {
      [] { auto* b = new Brush; b->color = RGB(255, 255, 255); return makeStock(b); }(),
      [] { auto* b = new Brush; b->color = RGB(192, 192, 192); return makeStock(b); }(),
      [] { auto* b = new Brush; b->color = RGB(128, 128, 128); return makeStock(b); }(),
      [] { auto* b = new Brush; b->color = RGB(64, 64, 64); return makeStock(b); }(),
      [] { auto* b = new Brush; b->color = RGB(0, 0, 0); return makeStock(b); }(),
      [] { auto* b = new Brush; b->style = BS_NULL; return makeStock(b); }(),
  };
  if (index < WHITE_BRUSH || index > NULL_BRUSH) return nullptr;
  return brushes[index];
}

namespace {
Font* makeStockFont(int height, int weight, const char* face, const char* reported, BYTE pitch) {
  auto* f = new Font;
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfPitchAndFamily = pitch;
  // The copy stops one short of the array and lf starts zeroed, so the name is always terminated.
  std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  f->reportedFace = reported;
  return makeStock(f);
}
}  // namespace

Font* stockFont(int index) {
  // SYSTEM_FONT: a bold sans serif with a 16-pixel cell. DEFAULT_GUI_FONT: the dialog font,
  // 8 point Arial metrics (-11 px at 96 dpi).
  static Font* system = makeStockFont(16, FW_BOLD, "System", "System", VARIABLE_PITCH | FF_SWISS);
  static Font* gui = makeStockFont(-11, FW_NORMAL, "MS Shell Dlg", "MS Shell Dlg", VARIABLE_PITCH | FF_SWISS);
  static Font* ansiVar = makeStockFont(-11, FW_NORMAL, "MS Sans Serif", "MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
  // The two names differ on purpose: lfFaceName holds "Courier New", while the reported face is
  // "Courier".
  static Font* fixed = makeStockFont(-12, FW_NORMAL, "Courier New", "Courier", FIXED_PITCH | FF_MODERN);
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      return system;
    case DEFAULT_GUI_FONT:
      return gui;
    case ANSI_VAR_FONT:
      return ansiVar;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      return fixed;
    default:
      return nullptr;
  }
}

Palette* defaultPalette() {
  static Palette* p = [] {
    auto* pal = new Palette;
    // The 20 static colours of the default palette.
    static const BYTE rgb[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                    {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                    {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (auto& c : rgb) pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    return makeStock(pal);
  }();
  return p;
}

namespace {
// Allocates and describes the pixels but does not register the bitmap; the caller does that.
// storedBpp is the real layout of the rows, reportedBpp what GetObjectA gives back: a monochrome
// bitmap stores 32 bits and reports 1.
Bitmap* newBitmap(int w, int h, int storedBpp, bool topDown, bool mono, int reportedBpp, bool dib) {
  auto* b = new Bitmap;
  b->width = w;
  b->height = h;
  b->storedBpp = storedBpp;
  b->topDown = topDown;
  b->mono = mono;
  b->bitsPixel = reportedBpp;
  b->dib = dib;
  // Rows are padded to whole 32-bit units. A 24-bit row of 5 pixels has 120 bits: (120 + 31) / 32
  // = 4 units, so 16 bytes. The product is widened to ptrdiff_t first so that wide rows do not
  // overflow an int.
  b->stride = ((ptrdiff_t(w) * storedBpp + 31) / 32) * 4;
  // Zero fill makes a new bitmap black. The vector must not be resized afterwards: bits points
  // into it, and for a DIB section the program holds that pointer as well.
  b->storage.assign(size_t(b->stride) * size_t(h) + 4, 0);
  b->bits = b->storage.data();
  return b;
}
}  // namespace

Bitmap* defaultBitmap() {
  static Bitmap* b = [] {
    Bitmap* bm = newBitmap(1, 1, 32, true, true, 1, false);
    // Storage starts black, so the single pixel has to be set to white explicitly.
    bm->canvas().set(0, 0, 0xFFFFFF);
    return makeStock(bm);
  }();
  return b;
}

// ---------------------------------------------------------------------------------------------
// System colours.

namespace {
struct SysColour {
  int index;
  COLORREF color;
};
// Entries are found by position, and the index field is not consulted, so entry n must describe
// colour n. That is why the unused index 25 still has a row: removing it would shift all the later
// colours by one.
constexpr SysColour kSysColours[] = {
    {COLOR_SCROLLBAR, RGB(200, 200, 200)},
    {COLOR_BACKGROUND, RGB(0, 128, 128)},
    {COLOR_ACTIVECAPTION, RGB(0, 84, 227)},
    {COLOR_INACTIVECAPTION, RGB(191, 205, 219)},
    {COLOR_MENU, RGB(240, 240, 240)},
    {COLOR_WINDOW, RGB(255, 255, 255)},
    {COLOR_WINDOWFRAME, RGB(100, 100, 100)},
    {COLOR_MENUTEXT, RGB(0, 0, 0)},
    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
    {COLOR_ACTIVEBORDER, RGB(180, 180, 180)},
    {COLOR_INACTIVEBORDER, RGB(244, 247, 252)},
    {COLOR_APPWORKSPACE, RGB(171, 171, 171)},
    {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(240, 240, 240)},
    {COLOR_BTNSHADOW, RGB(160, 160, 160)},
    {COLOR_GRAYTEXT, RGB(109, 109, 109)},
    {COLOR_BTNTEXT, RGB(0, 0, 0)},
    {COLOR_INACTIVECAPTIONTEXT, RGB(0, 0, 0)},
    {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
    {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
    {COLOR_3DLIGHT, RGB(227, 227, 227)},
    {COLOR_INFOTEXT, RGB(0, 0, 0)},
    {COLOR_INFOBK, RGB(255, 255, 225)},
    {25, RGB(0, 0, 0)},             // unused index
    {26, RGB(0, 102, 204)},         // COLOR_HOTLIGHT
    {27, RGB(185, 209, 234)},       // COLOR_GRADIENTACTIVECAPTION
    {28, RGB(215, 228, 242)},       // COLOR_GRADIENTINACTIVECAPTION
    {29, RGB(0, 120, 215)},         // COLOR_MENUHILIGHT
    {30, RGB(240, 240, 240)},       // COLOR_MENUBAR
};
constexpr int kSysColourCount = int(sizeof(kSysColours) / sizeof(kSysColours[0]));
}  // namespace

uint32_t sysColorPixel(int index) {
  // An index out of range gives 0, which is also plain black; callers cannot tell the two apart.
  if (index < 0 || index >= kSysColourCount) return 0;
  return pixelFromColorref(kSysColours[index].color);
}

bool resolveBrush(HBRUSH h, BrushInfo& out) {
  auto v = reinterpret_cast<uintptr_t>(h);
  // Small values are colour indexes plus one, the offset keeping index 0 apart from a null handle.
  // COLOR_WINDOW + 1 is 6, which reads entry 5, white. This test comes before the table lookup
  // because such a value is no object's handle; null falls through to the lookup and fails.
  if (v >= 1 && v <= uintptr_t(kSysColourCount)) {
    out.style = BS_SOLID;
    out.color = kSysColours[v - 1].color;
    out.hatch = 0;
    return true;
  }
  Brush* b = lookupAs<Brush>(h, OBJ_BRUSH);
  if (!b) return false;
  out = brushInfo(b);
  return true;
}

}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

void platform::setDrawingLog(bool on) { platform::detail::gdi::sDrawingLog.store(on, std::memory_order_relaxed); }

// Each counter is read separately, so while other threads create or free objects the sum is a
// close figure, not an exact snapshot. Objects waiting for their last release still count.
int platform::liveGdiObjects() {
  int n = 0;
  for (auto& c : sLive) n += c.load(std::memory_order_relaxed);
  return n;
}

int platform::liveGdiObjects(int objectType) {
  if (objectType < 0 || objectType >= int(sLive.size())) return 0;
  return sLive[objectType].load(std::memory_order_relaxed);
}

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColourCount) return 0;
  return kSysColours[index].color;
}

HBRUSH GetSysColorBrush(int index) {
  // All the brushes are made on the first call and kept, so asking again for an index gives the
  // same handle. Being stock, they survive a DeleteObject from callers and do not show in the live
  // counts.
  static std::array<Brush*, kSysColourCount> brushes = [] {
    std::array<Brush*, kSysColourCount> a{};
    for (int i = 0; i < kSysColourCount; ++i) {
      auto* b = new Brush;
      b->color = kSysColours[i].color;
      a[i] = makeStock(b);
    }
    return a;
  }();
  if (index < 0 || index >= kSysColourCount) return nullptr;
  return reinterpret_cast<HBRUSH>(static_cast<GdiObject*>(brushes[index]));
}

// ---------------------------------------------------------------------------------------------
// Creation.

template <class T>
static auto handleOf(T* o) {
  // Handles are table keys made from the GdiObject address. Converting to the base before the cast
  // to a handle type gives exactly that address, whatever the layout of the derived struct.
  return static_cast<GdiObject*>(o);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Drops the bits outside the style field before the range test, so a style combined with end cap
  // or join flags is judged by its line style alone.
  style &= PS_STYLE_MASK;
  if (style > PS_INSIDEFRAME) return nullptr;
  auto* p = new Pen;
  p->style = style;
  p->width = width < 0 ? 0 : width;  // 0 draws one pixel wide, as 1 does
  // Only the three colour bytes are kept: 0x020000FF becomes 0x0000FF, plain red. The brush
  // functions below do the same.
  p->color = color & 0xFFFFFF;
  registerObject(p);
  return reinterpret_cast<HPEN>(handleOf(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(int(pen->lopnStyle), int(pen->lopnWidth.x), pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new Brush;
  b->color = color & 0xFFFFFF;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(handleOf(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto* b = new Brush;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  registerObject(b);
  return reinterpret_cast<HBRUSH>(handleOf(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
      return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_NULL: {
      // This is an ordinary object and not the stock NULL_BRUSH, so it is counted as live and a
      // later DeleteObject really frees it. Its colour stays at the default.
      auto* b = new Brush;
      b->style = BS_NULL;
      registerObject(b);
      return reinterpret_cast<HBRUSH>(handleOf(b));
    }
    default:
      return nullptr;
  }
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto* f = new Font;
  f->lf = *lf;
  // The caller's array may be filled to the last byte. The forced terminator bounds the string
  // copy on the next line.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  f->reportedFace = f->lf.lfFaceName;
  registerObject(f);
  return reinterpret_cast<HFONT>(handleOf(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Reduced to 0 or 1 before narrowing: a true value such as 256 would turn into 0 if cast
  // straight to BYTE.
  lf.lfItalic = BYTE(italic ? 1 : 0);
  lf.lfUnderline = BYTE(underline ? 1 : 0);
  lf.lfStrikeOut = BYTE(strikeOut ? 1 : 0);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  // At most 31 characters are copied into the zeroed array, so a longer name is cut and still ends
  // in a zero. A null name leaves the face empty.
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

namespace {
HBITMAP registerBitmap(Bitmap* b) {
  registerObject(b);
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(b));
}
}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1) return nullptr;
  // An empty size yields a 1x1 monochrome bitmap instead of a failure. Width and height are then
  // 1, so if bits is given, one two-byte row is still read from it.
  if (width == 0 || height == 0) {
    width = height = 1;
    bitsPerPixel = 1;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  bool mono = bitsPerPixel == 1;
  Bitmap* b = newBitmap(width, height, 32, true, mono, int(bitsPerPixel), false);
  if (bits) {
    Canvas c = b->canvas();
    const auto* src = static_cast<const uint8_t*>(bits);
    if (mono) {
      // Source rows are padded to 16 bits, and the highest bit of a byte is the leftmost pixel.
      // With a width of 10 a row takes 2 bytes, and pixel 9 is tested in byte 1 with mask 0x40. A
      // set bit becomes white.
      int rowBytes = ((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          c.set(x, y, (src[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0);
    } else {
      int bytes = int(bitsPerPixel) / 8;
      // Padded to an even number of bytes, unlike the 4-byte rows of a DIB: 3 pixels at 24 bits
      // take 9 bytes, rounded up to 10. The bytes of a pixel come in the order blue, green, red.
      int rowBytes = ((width * bytes + 1) / 2) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = src + y * rowBytes + x * bytes;
          c.set(x, y, (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        }
    }
  }
  return registerBitmap(b);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Dc* dc = lookupDc(hdc);
  if (!dc || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return registerBitmap(newBitmap(1, 1, 32, true, true, 1, false));
  // The result follows the bitmap now selected into a memory DC. A new memory DC holds the 1x1
  // monochrome default, so until another bitmap is selected, bitmaps made compatible with it are
  // monochrome too.
  bool mono = dc->kind == DcKind::Memory && dc->st.bitmap && dc->st.bitmap->mono;
  // The limit is 2^28 pixels: 16384 x 16384 is just allowed. Multiplying as size_t keeps the test
  // itself from overflowing int on 64-bit builds.
  if (size_t(width) * size_t(height) > (size_t(1) << 28)) return nullptr;
  return registerBitmap(newBitmap(width, height, 32, true, mono, mono ? 1 : 32, false));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared first, so every failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (size_t(h.biWidth) * size_t(height) > (size_t(1) << 28)) return nullptr;
  // The sign of biHeight picks the row order: -480 gives 480 rows stored top first, +480 gives 480
  // rows stored bottom first. The pointer handed out is the start of storage, hence the bottom row
  // in the second case; canvas() hides the difference from the drawing code.
  Bitmap* b = newBitmap(h.biWidth, height, h.biBitCount, h.biHeight < 0, false, h.biBitCount, true);
  if (bits) *bits = b->bits;
  return registerBitmap(b);
}

HGDIOBJ GetStockObject(int index) {
  GdiObject* o = nullptr;
  // Indexes that match no brush, pen or palette fall through to stockFont, which returns null for
  // unknown ones. DC_BRUSH and DC_PEN share the white brush and black pen objects. Returning the
  // address as the handle works because none of these is a DC.
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) o = stockBrush(index);
  else if (index >= WHITE_PEN && index <= NULL_PEN) o = stockPen(index);
  else if (index == DEFAULT_PALETTE) o = defaultPalette();
  else if (index == DC_BRUSH) o = stockBrush(WHITE_BRUSH);
  else if (index == DC_PEN) o = stockPen(BLACK_PEN);
  else o = stockFont(index);
  return o;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = lookup(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  // DCs are refused here because they hold references to their selected objects, which destroyDc
  // has to drop.
  if (o->type == OBJ_DC || o->type == OBJ_MEMDC) return FALSE;
  {
    std::lock_guard<std::mutex> hold(tableMutex());
    // Bitmaps are tested by selectedInto and refused outright, with no pending mark, so the caller
    // has to select the bitmap out and call again.
    if (o->type == OBJ_BITMAP && static_cast<Bitmap*>(o)->selectedInto > 0) return FALSE;
    if (o->refs > 0) {
      // The handle stays in the table and usable until release() sees the last reference go.
      o->deletePending = true;
      return TRUE;
    }
  }
  destroyObject(o);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  GdiObject* o = lookup(object);
  return o ? DWORD(o->type) : 0;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  GdiObject* o = lookup(object);
  if (!o) return 0;
  // Gives the full size when out is null, so callers can ask how much room they need. Otherwise it
  // copies at most size bytes and returns the number copied; a short buffer gets a truncated
  // structure.
  auto copyOut = [&](const void* src, int n) {
    if (!out) return n;
    if (size < n) n = size;
    if (n <= 0) return 0;
    std::memcpy(out, src, size_t(n));
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
      return copyOut(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb{UINT(b->style), b->color, ULONG_PTR(b->hatch)};
      return copyOut(&lb, sizeof lb);
    }
    case OBJ_FONT:
      return copyOut(&static_cast<Font*>(o)->lf, sizeof(LOGFONTA));
    case OBJ_PAL: {
      WORD n = WORD(static_cast<Palette*>(o)->entries.size());
      return copyOut(&n, sizeof n);
    }
    case OBJ_BITMAP: {
      auto* b = static_cast<Bitmap*>(o);
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = WORD(b->bitsPixel);
      if (b->dib) {
        bm.bmWidthBytes = LONG(b->stride);
        bm.bmBits = b->bits;
      } else {
        // The size of a row padded to 16 bits at the reported depth, not the stored stride: a
        // monochrome bitmap 10 wide reports 2 bytes although it occupies 40 in storage. bmBits
        // stays null for these.
        bm.bmWidthBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
      }
      // The larger structure is given only when the buffer can hold all of it. With a smaller
      // buffer or a null one, a DIB section is answered as a plain BITMAP.
      if (b->dib && out && size >= int(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->width;
        // Negative again for top-down rows, matching the sign convention CreateDIBSection
        // accepted.
        ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(b->bitsPixel);
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = DWORD(b->stride * b->height);
        return copyOut(&ds, sizeof ds);
      }
      return copyOut(&bm, sizeof bm);
    }
    default:
      return 0;
  }
}

// There is no realised palette state to reset, so the result just tells whether the handle is
// live.
BOOL UnrealizeObject(HGDIOBJ object) { return lookup(object) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------------------------
// Palettes. The display is true colour: it has no palette of its own, so realising one changes
// nothing and the system palette has no entries.

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300) return nullptr;
  auto* p = new Palette;
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  registerObject(p);
  return reinterpret_cast<HPALETTE>(handleOf(p));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  auto* p = lookupAs<Palette>(palette, OBJ_PAL);
  if (!p) return 0;
  UINT n = UINT(p->entries.size());
  // Without a buffer the answer is the total number of entries, whatever start and count say.
  if (!entries) return n;
  // Has to come before the subtraction, which is unsigned and would wrap for a start beyond the
  // end. With 20 entries, start 15 and count 10, k is min(10, 5) = 5.
  if (start >= n) return 0;
  UINT k = std::min(count, n - start);
  std::copy(p->entries.begin() + start, p->entries.begin() + start + k, entries);
  return k;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries) { return 0; }

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  // A monochrome target can show just black or white, chosen by weighted brightness: grey 128 sums
  // to 128000 and becomes white, grey 127 sums to 127000 and becomes black.
  if (dc->kind == DcKind::Memory && dc->st.bitmap && dc->st.bitmap->mono)
    return colorrefFromPixel(Canvas::monoOf(pixelFromColorref(color)));
  return color & 0xFFFFFF;
}

// ---------------------------------------------------------------------------------------------
// Rectangular regions.

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* r = new Region;
  // Corners may come in any order: (10, 10, 5, 20) is stored as (5, 10, 10, 20). A box without
  // area is stored as all zeros, so empty regions have one form.
  r->box = normalized(RECT{left, top, right, bottom});
  if (rectEmpty(r->box)) r->box = RECT{0, 0, 0, 0};
  registerObject(r);
  return reinterpret_cast<HRGN>(handleOf(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

static int regionKind(const RECT& r) { return rectEmpty(r) ? NULLREGION : SIMPLEREGION; }

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto* d = lookupAs<Region>(dst, OBJ_REGION);
  auto* ra = lookupAs<Region>(a, OBJ_REGION);
  // RGN_COPY does not look at b, which may then be null or stale; a stands in so that the shared
  // check below passes.
  auto* rb = mode == RGN_COPY ? ra : lookupAs<Region>(b, OBJ_REGION);
  if (!d || !ra || !rb) return ERROR;
  // Works on copies and writes d at the end, so dst may be the same region as a or b. An unknown
  // mode returns before that write and leaves dst as it was.
  RECT A = ra->box, B = rb->box, out{};
  switch (mode) {
    case RGN_COPY:
      out = A;
      break;
    case RGN_AND:
      out = intersect(A, B);
      break;
    case RGN_OR:
    case RGN_XOR:
      // Rectangular regions only: the union is kept as its bounding box.
      if (rectEmpty(A)) out = B;
      else if (rectEmpty(B)) out = A;
      else out = RECT{std::min(A.left, B.left), std::min(A.top, B.top), std::max(A.right, B.right),
                      std::max(A.bottom, B.bottom)};
      break;
    case RGN_DIFF: {
      out = A;
      RECT i = intersect(A, B);
      if (rectEmpty(i)) break;
      // What is left is a rectangle only when B covers A across one whole side.
      if (i.top == A.top && i.bottom == A.bottom) {
        // Example: A = (0, 0, 10, 10) and B = (6, 0, 20, 10) meet in (6, 0, 10, 10). The full
        // height is covered and the right edges agree, so out.right becomes 6.
        if (i.left == A.left) out.left = i.right;
        else if (i.right == A.right) out.right = i.left;
      } else if (i.left == A.left && i.right == A.right) {
        if (i.top == A.top) out.top = i.bottom;
        else if (i.bottom == A.bottom) out.bottom = i.top;
      }
      // Reached with an empty box when B covers A entirely: the left edge has then moved to
      // A.right, and the result is reset to zeros and reported as NULLREGION.
      if (rectEmpty(out)) out = RECT{0, 0, 0, 0};
      break;
    }
    default:
      return ERROR;
  }
  d->box = out;
  return regionKind(out);
}

int GetRgnBox(HRGN region, LPRECT rect) {
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!r || !rect) return ERROR;
  *rect = r->box;
  return regionKind(r->box);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!r) return FALSE;
  // Replaces the box in place under the same handle, with the same ordering and empty form as
  // CreateRectRgn.
  r->box = normalized(RECT{left, top, right, bottom});
  if (rectEmpty(r->box)) r->box = RECT{0, 0, 0, 0};
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!r) return ERROR;
  // An empty region is not moved, which keeps it in its all-zero form.
  if (!rectEmpty(r->box)) {
    r->box.left += dx;
    r->box.right += dx;
    r->box.top += dy;
    r->box.bottom += dy;
  }
  return regionKind(r->box);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!r) return FALSE;
  // Right and bottom edges are outside: a box from 0 to 10 contains 9 but not 10. An empty region
  // therefore contains no point, without a separate test.
  return x >= r->box.left && x < r->box.right && y >= r->box.top && y < r->box.bottom;
}
