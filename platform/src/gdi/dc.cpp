// Device contexts: creation, state, selection, save/restore, origins, clipping, device caps, and
// the pixel targets and sources behind each kind of DC.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "gdi/gdi_internal.h"
#include "internal/gdi_dc.h"

// The window core and the screen compositor are linked in whenever window DCs exist (the window
// DC unit refers to them); a program that only uses memory DCs does without them.
namespace platform::detail {
// A weak function that nothing defines has a null address, so these names are tested before they
// are called: readWindowRect checks composeWindowArea, readScreenRect checks composeScreen, and
// the screen size helpers check GetSystemMetrics. A call without the test would jump to address
// zero in a program that only uses memory DCs.
bool windowTarget(HWND hwnd, bool wholeWindow, WindowTarget& target) __attribute__((weak));
bool composeWindowArea(HWND hwnd, bool wholeWindow, const RECT& rect, uint32_t* out) __attribute__((weak));
void composeScreen(Surface& out) __attribute__((weak));
}  // namespace platform::detail
int GetSystemMetrics(int index) __attribute__((weak));

namespace platform::detail::gdi {

// Falls back to 1920, and screenHeight to 1080, both when the window core is not linked in and
// when it reports zero or less, so bounds and capabilities built on these are never empty.
int screenWidth() {
  int w = GetSystemMetrics ? GetSystemMetrics(SM_CXSCREEN) : 0;
  return w > 0 ? w : 1920;
}
int screenHeight() {
  int h = GetSystemMetrics ? GetSystemMetrics(SM_CYSCREEN) : 0;
  return h > 0 ? h : 1080;
}

namespace {

RECT offsetRect(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

// Takes (delta > 0) or drops one full set of references for a DcState. A DcState copy holds raw
// pointers, so each copy that is kept, live or on the saved stack, needs its own call.
// selectedInto counts the states that hold a bitmap, separately from its references.
void refState(DcState& s, int delta) {
  GdiObject* objs[] = {s.pen, s.brush, s.font, s.palette, s.bitmap};
  if (delta > 0) {
    for (GdiObject* o : objs) addRef(o);
    if (s.bitmap) {
      std::lock_guard<std::mutex> hold(tableLock());
      ++s.bitmap->selectedInto;
    }
  } else {
    // The counter goes down before the release loop, because release may free the bitmap. The
    // table lock covers only the counter and is given up before release runs.
    if (s.bitmap) {
      std::lock_guard<std::mutex> hold(tableLock());
      --s.bitmap->selectedInto;
    }
    for (GdiObject* o : objs) release(o);
  }
}

}  // namespace

// For a freshly built Dc only: the old state is overwritten without dropping its references. The
// kind must already be set, since a memory DC starts with the default bitmap selected and the
// other kinds have none.
void initDcState(Dc* dc) {
  dc->st = DcState{};
  dc->st.pen = stockPen(BLACK_PEN);
  dc->st.brush = stockBrush(WHITE_BRUSH);
  dc->st.font = stockFont(SYSTEM_FONT);
  dc->st.palette = defaultPalette();
  dc->st.bitmap = dc->kind == DcKind::Memory ? defaultBitmap() : nullptr;
  refState(dc->st, +1);
}

// Drops the references of the live state and of each state still on the saved stack, so a DC may
// be deleted with SaveDC calls left open. The Dc itself goes last because its state is read until
// then.
void destroyDc(Dc* dc) {
  refState(dc->st, -1);
  for (auto& s : dc->saved) refState(s, -1);
  dc->saved.clear();
  destroyObject(dc);
}

// The device rectangle of a DC (what GetClipBox reports with no clip region).
static RECT deviceBounds(Dc* dc) {
  switch (dc->kind) {
    case DcKind::Memory:
      return dc->st.bitmap ? RECT{0, 0, dc->st.bitmap->width, dc->st.bitmap->height} : RECT{0, 0, 0, 0};
    case DcKind::Window: {
      // target.clip is in surface coordinates and limit in device coordinates, so the clip is
      // shifted before the two are cut. With originX 100, a clip from 100 to 300 becomes 0 to 200.
      RECT r = offsetRect(dc->target.clip, -dc->target.originX, -dc->target.originY);
      if (dc->hasLimit) r = intersect(r, dc->limit);
      return r;
    }
    case DcKind::Printer:
      return RECT{0, 0, printerCaps(dc, HORZRES), printerCaps(dc, VERTRES)};
    case DcKind::Display:
    default:
      return RECT{0, 0, screenWidth(), screenHeight()};
  }
}

// Fills t with the pixels, the clip in canvas coordinates and two offsets: devX/devY take device
// to canvas coordinates, dx/dy take logical to canvas coordinates. t.hold keeps the pixel mutex
// for as long as t lives, so a caller must let t go before locking the same pixels again. A false
// return means there is nothing to draw on, as for a Display DC.
bool lockTarget(Dc* dc, DrawTarget& t) {
  switch (dc->kind) {
    case DcKind::Memory: {
      Bitmap* b = dc->st.bitmap;
      if (!b) return false;
      // The lock comes before the canvas and size are read, so they describe the pixels as they
      // stay while t is held.
      t.hold = std::unique_lock<std::mutex>(b->lock);
      t.canvas = b->canvas();
      t.devX = t.devY = 0;
      t.clip = RECT{0, 0, b->width, b->height};
      break;
    }
    case DcKind::Window: {
      Surface* s = dc->target.surface.get();
      if (!s) return false;
      t.hold = std::unique_lock<std::mutex>(s->lock);
      t.canvas = canvasOf(*s);
      t.devX = dc->target.originX;
      t.devY = dc->target.originY;
      // The window's clip is also cut to the surface's own size, which keeps drawing inside the
      // pixel memory even if the two disagree.
      t.clip = intersect(dc->target.clip, RECT{0, 0, s->width, s->height});
      if (dc->hasLimit) t.clip = intersect(t.clip, offsetRect(dc->limit, t.devX, t.devY));
      // The area is marked before the caller draws, while the surface lock is held. The
      // application's clip is worked in here because it reaches t.clip only after the switch;
      // without it a small clipped drawing would mark the whole window area.
      s->markDirty(dc->st.hasClip ? intersect(t.clip, offsetRect(dc->st.clip, t.devX, t.devY)) : t.clip);
      break;
    }
    // The printer code fills in t itself; the clip and origin steps after the switch then apply to
    // it as to the other kinds.
    case DcKind::Printer:
      if (!lockPrinterTarget(dc, t)) return false;
      break;
    case DcKind::Display:
    default:
      return false;
  }
  if (dc->st.hasClip) t.clip = intersect(t.clip, offsetRect(dc->st.clip, t.devX, t.devY));
  // Subtracts the window origin and adds the viewport origin on top of the device offset. With
  // devX 100, windowOrg.x 10 and viewportOrg.x 5, dx is 95, so logical x 20 lands on canvas column
  // 115.
  t.dx = t.devX - dc->st.windowOrg.x + dc->st.viewportOrg.x;
  t.dy = t.devY - dc->st.windowOrg.y + dc->st.viewportOrg.y;
  return true;
}

// Reads a w x h block at device position (x, y) into rows from top to bottom. The sizes must not
// be negative, which readDeviceRect checks before calling. Pixels that lie outside the window's
// visible part stay 0.
bool readWindowRect(Dc* dc, int x, int y, int w, int h, std::vector<uint32_t>& out) {
  out.assign(size_t(w) * size_t(h), 0);
  if (w <= 0 || h <= 0) return true;
  if (composeWindowArea && dc->hwnd) {
    RECT r{x, y, x + w, y + h};
    // A false result is not an error yet: the read goes on with the window's own surface.
    if (composeWindowArea(dc->hwnd, dc->wholeWindow, r, out.data())) return true;
  }
  // Without the compositor: the window's own pixels. A DC whose window is gone has none.
  Surface* s = dc->target.surface.get();
  if (!s) return false;
  std::lock_guard<std::mutex> hold(s->lock);
  if (s->width == 0 || s->height == 0) return false;
  RECT src = intersect(dc->target.clip, RECT{0, 0, s->width, s->height});
  for (int j = 0; j < h; ++j) {
    int sy = y + j + dc->target.originY;
    if (sy < src.top || sy >= src.bottom) continue;
    for (int i = 0; i < w; ++i) {
      int sx = x + i + dc->target.originX;
      // The mask clears the top byte, leaving a plain 24-bit colour that can be compared with
      // other pixels. Columns outside the clip keep the 0 from the assign above.
      if (sx >= src.left && sx < src.right) out[size_t(j) * w + i] = s->row(sy)[sx] & 0xFFFFFF;
    }
  }
  return true;
}

// Composes the whole screen into a local surface and copies the wanted block out of it. Parts
// beyond the screen edges are 0, and without a compositor the entire block is 0 and the read still
// succeeds.
bool readScreenRect(int x, int y, int w, int h, std::vector<uint32_t>& out) {
  out.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
  if (w <= 0 || h <= 0 || !composeScreen) return true;
  Surface screen;
  composeScreen(screen);
  for (int j = 0; j < h; ++j) {
    int sy = y + j;
    if (sy < 0 || sy >= screen.height) continue;
    for (int i = 0; i < w; ++i) {
      int sx = x + i;
      if (sx >= 0 && sx < screen.width) out[size_t(j) * w + i] = screen.row(sy)[sx] & 0xFFFFFF;
    }
  }
  return true;
}

// Reads device pixels for use as a blit source. Window and display DCs have their own readers;
// memory and printer DCs go through lockTarget, whose lock ends on return, so the caller can then
// lock a destination that shares the same pixels.
bool readDeviceRect(Dc* dc, int x, int y, int w, int h, std::vector<uint32_t>& out) {
  if (w < 0 || h < 0) return false;
  switch (dc->kind) {
    case DcKind::Window:
      return readWindowRect(dc, x, y, w, h, out);
    case DcKind::Display:
      return readScreenRect(x, y, w, h, out);
    default:
      break;
  }
  out.assign(size_t(w) * size_t(h), 0);
  DrawTarget t;
  if (!lockTarget(dc, t)) return false;
  for (int j = 0; j < h; ++j) {
    int sy = y + j + t.devY;
    // The bounds are those of the canvas and not t.clip, so a clip region on the source DC does
    // not limit what is read. Only devX/devY are added, since x and y are device coordinates with
    // the origins already applied.
    if (sy < 0 || sy >= t.canvas.height) continue;
    for (int i = 0; i < w; ++i) {
      int sx = x + i + t.devX;
      if (sx >= 0 && sx < t.canvas.width) out[size_t(j) * w + i] = t.canvas.get(sx, sy);
    }
  }
  return true;
}

}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

// ---------------------------------------------------------------------------------------------
// Creation and deletion.

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted, but a non-null one must name a live DC. The reference DC is only
  // checked; the new DC takes nothing from it.
  if (hdc && !lookupDc(hdc)) return nullptr;
  auto* dc = new Dc(DcKind::Memory);
  initDcState(dc);
  registerObject(dc);
  return dcHandle(dc);
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
  // The driver name is compared without regard to case. With a null driver the device name
  // decides, and its second form is matched on the first 11 characters only, so a name with a
  // display number after them also counts.
  bool display = (driver && strcasecmp(driver, "DISPLAY") == 0) ||
                 (!driver && device && (strcasecmp(device, "DISPLAY") == 0 || strncmp(device, "\\\\.\\DISPLAY", 11) == 0));
  if (display) {
    auto* dc = new Dc(DcKind::Display);
    initDcState(dc);
    registerObject(dc);
    return dcHandle(dc);
  }
  // Any other non-empty driver or device name yields the printer DC, whichever name was given.
  // Null or empty names yield no DC.
  if ((driver && *driver) || (device && *device)) return createPrinterDC();
  return nullptr;
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
  return CreateDCA(driver, device, output, init);
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  destroyDc(dc);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// State.

int SaveDC(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return 0;
  // The copy duplicates only pointers, so it takes its own references; otherwise an object
  // selected out and deleted later could vanish from under the saved state. The returned depth is
  // the level RestoreDC accepts, starting at 1.
  dc->saved.push_back(dc->st);
  refState(dc->saved.back(), +1);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  // A negative value counts back from the newest state, a positive one is an absolute level. With
  // three saved states, -1 gives level 3 and -3 gives level 1. Zero, or a level outside the stack,
  // fails and changes nothing.
  int level = savedDC < 0 ? n + 1 + savedDC : savedDC;
  if (level < 1 || level > n) return FALSE;
  DcState restored = dc->saved[size_t(level - 1)];
  // References for the restored state are taken before the stack is unwound, since popping its
  // entry might drop the last ones. They then pass to dc->st with the plain assignment below.
  refState(restored, +1);
  // Removes the restored level and all levels above it, leaving level - 1 entries.
  while (int(dc->saved.size()) >= level) {
    refState(dc->saved.back(), -1);
    dc->saved.pop_back();
  }
  refState(dc->st, -1);
  dc->st = restored;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return nullptr;
  // For a pen, brush, font or palette the lookup has already taken a reference, which the DC keeps
  // on success and a refusal must give back. A bitmap gets its reference further down, once it is
  // known to be selectable.
  GdiObject* o = lookupForSelection(object);
  if (!o) return nullptr;
  GdiObject* previous = nullptr;
  switch (o->type) {
    case OBJ_PEN:
      previous = dc->st.pen;
      dc->st.pen = static_cast<Pen*>(o);
      break;
    case OBJ_BRUSH:
      previous = dc->st.brush;
      dc->st.brush = static_cast<Brush*>(o);
      break;
    case OBJ_FONT:
      previous = dc->st.font;
      dc->st.font = static_cast<Font*>(o);
      break;
    case OBJ_PAL:
      release(o);  // palettes go in through SelectPalette
      return nullptr;
    case OBJ_BITMAP: {
      if (dc->kind != DcKind::Memory) return nullptr;
      auto* b = static_cast<Bitmap*>(o);
      // Selecting the current bitmap again changes no counts. It has to leave here, because the
      // check below would refuse it as already selected.
      if (b == dc->st.bitmap) return o;
      {
        // The test and the increments share one lock, so two threads cannot both find the bitmap
        // free and select it into different DCs. Stock bitmaps are exempt from the limit.
        std::lock_guard<std::mutex> hold(tableLock());
        if (b->selectedInto > 0 && !b->stock) return nullptr;  // a bitmap lives in one DC at a time
        ++b->selectedInto;
        ++b->refs;
      }
      previous = dc->st.bitmap;
      if (previous) {
        std::lock_guard<std::mutex> hold(tableLock());
        // Only the selection count drops here; the reference is dropped by the release at the end,
        // as for the other types.
        --static_cast<Bitmap*>(previous)->selectedInto;
      }
      dc->st.bitmap = b;
      break;
    }
    case OBJ_REGION: {
      // A region is not held by the DC: its box is copied into the clip. The value returned is
      // therefore the kind of the resulting clip and not a previous object.
      int kind = SelectClipRgn(hdc, reinterpret_cast<HRGN>(object));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
      return nullptr;
  }
  // The previous object goes back to the caller; its selection reference is dropped (an object
  // deleted while selected is freed here, after the caller can no longer have selected it).
  // It stays valid as a handle unless it was deleted.
  HGDIOBJ result = previous;
  release(previous);
  return result;
}

// Returns the handle without adding a reference, so it is good only as long as the object lives.
// The bitmap is null for a DC that is not a memory DC.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return static_cast<GdiObject*>(dc->st.pen);
    case OBJ_BRUSH:
      return static_cast<GdiObject*>(dc->st.brush);
    case OBJ_FONT:
      return static_cast<GdiObject*>(dc->st.font);
    case OBJ_PAL:
      return static_cast<GdiObject*>(dc->st.palette);
    case OBJ_BITMAP:
      return static_cast<GdiObject*>(dc->st.bitmap);
    default:
      return nullptr;
  }
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return nullptr;
  GdiObject* o = lookupForSelection(palette);
  if (!o) return nullptr;
  if (o->type != OBJ_PAL) {
    // Gives back the reference that lookupForSelection took for these types. Other types carry
    // none at this point, so releasing them would unbalance their count.
    if (o->type == OBJ_PEN || o->type == OBJ_BRUSH || o->type == OBJ_FONT) release(o);
    return nullptr;
  }
  auto* p = static_cast<Palette*>(o);
  Palette* previous = dc->st.palette;
  // The reference from the lookup moves into the DC, and the one held for the old palette is
  // released below.
  dc->st.palette = p;
  HPALETTE result = reinterpret_cast<HPALETTE>(static_cast<GdiObject*>(previous));
  release(previous);
  return result;
}

UINT RealizePalette(HDC hdc) { return lookupDc(hdc) ? 0 : GDI_ERROR; }

// Like the other mode setters, returns the previous value and leaves the state alone when the new
// one is out of range. 0 can signal failure because the raster modes start at 1.
int SetROP2(HDC hdc, int rop2) {
  Dc* dc = lookupDc(hdc);
  if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = rop2;
  return old;
}
int GetROP2(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.rop2 : 0;
}

int SetBkMode(HDC hdc, int mode) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.bkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.bkColor;
  // Keeps only the 24 colour bits. A colour stored this way can never equal CLR_INVALID, so that
  // value stays unambiguous as the error result.
  dc->st.bkColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.textColor;
  dc->st.textColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.textColor : CLR_INVALID;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return GDI_ERROR;
  UINT old = dc->st.textAlign;
  dc->st.textAlign = align;
  return old;
}
UINT GetTextAlign(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.textAlign : GDI_ERROR;
}

int SetPolyFillMode(HDC hdc, int mode) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->st.polyFillMode;
  dc->st.polyFillMode = mode;
  return old;
}
int GetPolyFillMode(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.polyFillMode : 0;
}

// The mode is stored, saved and reported, but drawPlan samples the nearest source pixel whatever
// it is.
int SetStretchBltMode(HDC hdc, int mode) {
  Dc* dc = lookupDc(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.stretchMode : 0;
}

int SetMapMode(HDC hdc, int mode) {
  // Only MM_TEXT: one logical unit is one pixel.
  return lookupDc(hdc) && mode == MM_TEXT ? MM_TEXT : 0;
}
int GetMapMode(HDC hdc) { return lookupDc(hdc) ? MM_TEXT : 0; }

int SetArcDirection(HDC hdc, int direction) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  int old = dc->st.arcDirection;
  dc->st.arcDirection = direction;
  return old;
}
int GetArcDirection(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.arcDirection : 0;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
  Dc* dc = lookupDc(hdc);
  // 0 is an ordinary spacing, so failure is reported with the lowest int value instead.
  if (!dc) return int(0x80000000);
  int old = dc->st.charExtra;
  dc->st.charExtra = extra;
  return old;
}
int GetTextCharacterExtra(HDC hdc) {
  Dc* dc = lookupDc(hdc);
  return dc ? dc->st.charExtra : int(0x80000000);
}

// Shared by the viewport, window and brush origin functions; the member pointer picks the field,
// and offset chooses between adding to it and replacing it.
static BOOL setPoint(HDC hdc, POINT DcState::*field, int x, int y, bool offset, LPPOINT previous) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  POINT& p = dc->st.*field;
  // Copied out before the change, so an offset call also reports the old point. The pointer may be
  // null.
  if (previous) *previous = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return setPoint(hdc, &DcState::viewportOrg, x, y, false, previous);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  return setPoint(hdc, &DcState::viewportOrg, dx, dy, true, previous);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->st.viewportOrg;
  return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return setPoint(hdc, &DcState::windowOrg, x, y, false, previous);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  return setPoint(hdc, &DcState::windowOrg, dx, dy, true, previous);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !origin) return FALSE;
  *origin = dc->st.windowOrg;
  return TRUE;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  return setPoint(hdc, &DcState::brushOrg, x, y, false, previous);
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  Dc* dc = lookupDc(hdc);
  // A null array is accepted when there are no points to convert.
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = POINT{devX(dc, points[i].x), devY(dc, points[i].y)};
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  Dc* dc = lookupDc(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    // The reverse of LPtoDP: adds the window origin and subtracts the viewport origin. With
    // windowOrg.x 10 and viewportOrg.x 5, device x 15 becomes logical x 20.
    points[i].x += dc->st.windowOrg.x - dc->st.viewportOrg.x;
    points[i].y += dc->st.windowOrg.y - dc->st.viewportOrg.y;
  }
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT position) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !position) return FALSE;
  *position = dc->st.pos;
  return TRUE;
}

BOOL GdiFlush() { return TRUE; }

// ---------------------------------------------------------------------------------------------
// Device capabilities.

int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return 0;
  // Printers answer for themselves. Memory, window and display DCs all report the screen's
  // figures, whatever bitmap or window they draw on.
  if (dc->kind == DcKind::Printer) return printerCaps(dc, index);
  int w = screenWidth(), h = screenHeight();
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Size in millimetres at 96 pixels per inch and 25.4 mm per inch; the 0.5 rounds to nearest.
      // A width of 1920 gives 508, and a height of 1080 gives 285.75, reported as 286.
      return int(w * 25.4 / 96 + 0.5);
    case VERTSIZE:
      return int(h * 25.4 / 96 + 0.5);
    case HORZRES:
    case DESKTOPHORZRES:
      return w;
    case VERTRES:
    case DESKTOPVERTRES:
      return h;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case NUMFONTS:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
             RC_FLOODFILL | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      // The diagonal of the 36 by 36 aspect above: the square root of 2592 is about 50.9, rounded
      // to 51. The three values have to change together.
      return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    case VREFRESH:
      return 60;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Clipping (rectangles, device coordinates).

static int clipKind(Dc* dc) {
  // The stored clip is cut to the device each time it is asked about, not when it is set. A clip
  // that lies wholly outside the device thus reports NULLREGION while its stored box stays as
  // given.
  RECT r = dc->st.hasClip ? intersect(dc->st.clip, deviceBounds(dc)) : deviceBounds(dc);
  return rectEmpty(r) ? NULLREGION : SIMPLEREGION;
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

// Combines the DC's clip with a region's box, both in device coordinates. The clip is a single
// rectangle. A null region is valid only with RGN_COPY, where it removes the clip.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return ERROR;
  if (!region) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.hasClip = false;
    return clipKind(dc);
  }
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!r) return ERROR;
  // With no clip set, the whole device area stands in for it, so RGN_AND, RGN_OR and RGN_DIFF have
  // a rectangle to work on.
  RECT current = dc->st.hasClip ? dc->st.clip : deviceBounds(dc);
  switch (mode) {
    case RGN_COPY:
      // The box is copied, so the caller may change or delete the region afterwards without
      // affecting the DC.
      dc->st.clip = r->box;
      break;
    case RGN_AND:
      dc->st.clip = intersect(current, r->box);
      break;
    case RGN_OR:
      // The result is the rectangle around both: (0,0,10,10) with (20,20,30,30) gives (0,0,30,30),
      // including the gap between them. An empty current clip is replaced outright, so its
      // leftover coordinates cannot stretch the result.
      dc->st.clip = rectEmpty(current) ? r->box
                                       : RECT{std::min(current.left, r->box.left), std::min(current.top, r->box.top),
                                              std::max(current.right, r->box.right),
                                              std::max(current.bottom, r->box.bottom)};
      break;
    case RGN_DIFF: {
      // The subtraction is left to CombineRgn on a temporary region, and the bounding box of what
      // remains becomes the clip.
      HRGN a = CreateRectRgn(current.left, current.top, current.right, current.bottom);
      CombineRgn(a, a, region, RGN_DIFF);
      GetRgnBox(a, &dc->st.clip);
      DeleteObject(a);
      break;
    }
    default:
      return ERROR;
  }
  // Set even when the resulting box is empty: an empty clip hides everything, while hasClip false
  // means no restriction. An unknown mode returns before this point and leaves the old clip in
  // force.
  dc->st.hasClip = true;
  return clipKind(dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return ERROR;
  // The corners are converted to device coordinates now, so moving the origins later does not move
  // the clip. Swapped corners are put in order first.
  RECT r = normalized(RECT{devX(dc, left), devY(dc, top), devX(dc, right), devY(dc, bottom)});
  dc->st.clip = dc->st.hasClip ? intersect(dc->st.clip, r) : intersect(deviceBounds(dc), r);
  dc->st.hasClip = true;
  return clipKind(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return ERROR;
  RECT r = normalized(RECT{devX(dc, left), devY(dc, top), devX(dc, right), devY(dc, bottom)});
  // The temporary region holds device coordinates, as ExtSelectClipRgn expects, and can be deleted
  // straight away because the DC keeps only the resulting rectangle.
  HRGN rg = CreateRectRgnIndirect(&r);
  int kind = ExtSelectClipRgn(hdc, rg, RGN_DIFF);
  DeleteObject(rg);
  return kind;
}

int GetClipBox(HDC hdc, LPRECT rect) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return ERROR;
  RECT r = dc->st.hasClip ? intersect(dc->st.clip, deviceBounds(dc)) : deviceBounds(dc);
  // Takes the box back to logical coordinates with the same shift as DPtoLP. An empty box is
  // reported as all zeros and is not shifted.
  int ox = dc->st.windowOrg.x - dc->st.viewportOrg.x, oy = dc->st.windowOrg.y - dc->st.viewportOrg.y;
  *rect = rectEmpty(r) ? RECT{0, 0, 0, 0} : offsetRect(r, ox, oy);
  return rectEmpty(r) ? NULLREGION : SIMPLEREGION;
}

int GetClipRgn(HDC hdc, HRGN region) {
  Dc* dc = lookupDc(hdc);
  auto* r = lookupAs<Region>(region, OBJ_REGION);
  if (!dc || !r) return -1;
  // 0 means no clip is set, and the caller's region is left untouched. Otherwise it receives the
  // stored box in device coordinates, not cut to the device as GetClipBox does.
  if (!dc->st.hasClip) return 0;
  r->box = dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  Dc* dc = lookupDc(hdc);
  if (!dc) return FALSE;
  RECT r = dc->st.hasClip ? intersect(dc->st.clip, deviceBounds(dc)) : deviceBounds(dc);
  int dx = devX(dc, x), dy = devY(dc, y);
  // The right and bottom edges are exclusive: with a clip from 0 to 100, x 99 is visible and x 100
  // is not.
  return dx >= r.left && dx < r.right && dy >= r.top && dy < r.bottom;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !rect) return FALSE;
  RECT r = dc->st.hasClip ? intersect(dc->st.clip, deviceBounds(dc)) : deviceBounds(dc);
  RECT q = normalized(RECT{devX(dc, rect->left), devY(dc, rect->top), devX(dc, rect->right), devY(dc, rect->bottom)});
  // Any overlap is enough; the rectangle need not lie wholly inside the clip.
  return !rectEmpty(intersect(r, q));
}
