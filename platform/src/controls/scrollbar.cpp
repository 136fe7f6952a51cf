// "SCROLLBAR" control, the scroll bars of ordinary windows and the scroll bar functions.
// A bar reports clicks to its owner with WM_HSCROLL / WM_VSCROLL and never moves on its own:
// the owner sets the new position.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <vector>

#include "controls/common.h"
#include "controls/scroll_bars.h"

namespace platform::detail {

namespace {

using controls::fillSys;
using controls::frame3d;
using controls::raisedEdge;
using controls::sysColor;

// Pixel layout of one bar, in the coordinates of the rect given to geometry(). Painting, hit
// testing and dragging all derive from it, so what is drawn and what is clicked agree.
struct Geometry {
  RECT arrowLow{}, pageLow{}, thumb{}, pageHigh{}, arrowHigh{};
  // Measured along the bar: trackStart is an absolute coordinate, the two lengths are in pixels.
  int trackStart = 0, trackLength = 0, thumbLength = 0;
  // False when nothing can be scrolled, both arrows are disabled or the track is shorter than the
  // thumb.
  bool hasThumb = false;
};

// Number of steps the position can move above min. The last page has to stay in view, so a page
// takes page - 1 off the range: 0..99 with page 10 gives 90, so positions run 0..90. Pages 0 and 1
// both take off nothing. Zero or less means there is nothing to scroll.
int span(const ScrollBarValues& v) {
  int page = v.page > 0 ? static_cast<int>(v.page) - 1 : 0;
  return v.max - v.min - page;
}

// Lays out a bar along its length, then make() turns each stretch into a rect of the right
// orientation. Example: a vertical bar 16 wide and 232 high at top 0, range 0..99, page 10,
// position 45: arrows of 16, a track of 200 from 16, a thumb of 200 * 10 / 100 = 20 and a span of
// 90, so the thumb starts at 16 + 45 * 180 / 90 = 106.
Geometry geometry(const RECT& r, bool vertical, const ScrollBarValues& v) {
  Geometry g;
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  int thickness = vertical ? r.right - r.left : r.bottom - r.top;
  // Arrows are square until the bar is too short for two of them, then they share its length: 20
  // long and 16 thick gives two arrows of 10 and no track.
  int arrow = std::min(thickness, length / 2);
  int origin = vertical ? r.top : r.left;
  g.trackStart = origin + arrow;
  g.trackLength = std::max(0, length - 2 * arrow);
  int range = v.max - v.min + 1;
  // With a page size the thumb is proportional to the visible share, but at least 8 pixels so it
  // can still be grabbed. The product is taken in 64 bits because track times page can exceed an
  // int.
  if (v.page > 0 && range > 0) g.thumbLength = std::max(8, static_cast<int>(static_cast<long long>(g.trackLength) * v.page / range));
  else g.thumbLength = std::min(thickness, 17);
  int s = span(v);
  g.hasThumb = s > 0 && g.thumbLength <= g.trackLength && (v.disabledArrows & ESB_DISABLE_BOTH) != ESB_DISABLE_BOTH;
  // During a drag the thumb follows the pointer while pos keeps the value the owner last set.
  int pos = v.tracking ? v.trackPos : v.pos;
  int thumbStart = g.trackStart;
  if (g.hasThumb) {
    // The position may lie outside the current range, for instance a trackPos kept from before the
    // owner changed the range in mid-drag. hasThumb guarantees s > 0, which both the clamp and the
    // division below need.
    int clamped = std::clamp(pos, v.min, v.min + s);
    thumbStart = g.trackStart + static_cast<int>(static_cast<long long>(clamped - v.min) * (g.trackLength - g.thumbLength) / s);
  }
  auto make = [&](int a, int b) {
    return vertical ? RECT{r.left, a, r.right, b} : RECT{a, r.top, b, r.bottom};
  };
  g.arrowLow = make(origin, origin + arrow);
  g.arrowHigh = make(origin + length - arrow, origin + length);
  if (g.hasThumb) {
    g.pageLow = make(g.trackStart, thumbStart);
    g.thumb = make(thumbStart, thumbStart + g.thumbLength);
    g.pageHigh = make(thumbStart + g.thumbLength, g.trackStart + g.trackLength);
  } else {
    // Without a thumb the low part takes the whole track and the other two rects are empty, so
    // filling both page parts still covers the track.
    g.pageLow = make(g.trackStart, g.trackStart + g.trackLength);
    g.thumb = make(g.trackStart, g.trackStart);
    g.pageHigh = make(g.trackStart + g.trackLength, g.trackStart + g.trackLength);
  }
  return g;
}

// Position whose thumb starts at pixel thumbStart (along the bar).
int positionAt(const Geometry& g, const ScrollBarValues& v, int thumbStart) {
  int s = span(v);
  // Inverse of the thumb placement in geometry(): room is how many pixels the thumb can travel.
  int room = g.trackLength - g.thumbLength;
  // Keeps the division below from dividing by zero when the thumb fills the track.
  if (room <= 0 || s <= 0) return v.min;
  int offset = std::clamp(thumbStart - g.trackStart, 0, room);
  // Adding room / 2 rounds to the nearest position instead of down. With a room of 180 and a span
  // of 90, offset 90 gives (8100 + 90) / 180 = 45, and offset 1 gives 180 / 180 = 1.
  return v.min + static_cast<int>((static_cast<long long>(offset) * s + room / 2) / room);
}

// Draws one arrow button. As paintScrollBar passes it, direction is 0 left, 1 up, 2 right, 3 down.
void paintArrow(HDC hdc, RECT r, int direction, bool pressed, bool disabled) {
  fillSys(hdc, r, COLOR_BTNFACE);
  RECT glyph = r;
  if (pressed) {
    frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW));
    // Moving the glyph one pixel down and right makes the button look pushed in.
    OffsetRect(&glyph, 1, 1);
  } else {
    RECT edge = r;
    raisedEdge(hdc, edge);
  }
  if (disabled) {
    // The disabled look is etched: a highlight copy one pixel down and right goes first, so the
    // shadow-coloured glyph lands on top of it.
    RECT shadow = glyph;
    OffsetRect(&shadow, 1, 1);
    controls::arrowGlyph(hdc, shadow, direction, sysColor(COLOR_BTNHIGHLIGHT));
    controls::arrowGlyph(hdc, glyph, direction, sysColor(COLOR_BTNSHADOW));
  } else {
    controls::arrowGlyph(hdc, glyph, direction, sysColor(COLOR_BTNTEXT));
  }
}

}  // namespace

// An arrow is drawn disabled by its own ESB_DISABLE_* bit or because there is nothing to scroll.
// The latter is how a bar kept visible with SIF_DISABLENOSCROLL gets its greyed look without any
// bit being set.
void paintScrollBar(HDC hdc, const RECT& rect, bool vertical, const ScrollBarValues& v) {
  Geometry g = geometry(rect, vertical, v);
  bool lowDisabled = (v.disabledArrows & ESB_DISABLE_LTUP) || span(v) <= 0;
  bool highDisabled = (v.disabledArrows & ESB_DISABLE_RTDN) || span(v) <= 0;
  paintArrow(hdc, g.arrowLow, vertical ? 1 : 0, v.pressedPart == kScrollArrowLow, lowDisabled);
  paintArrow(hdc, g.arrowHigh, vertical ? 3 : 2, v.pressedPart == kScrollArrowHigh, highDisabled);
  fillSys(hdc, g.pageLow, v.pressedPart == kScrollPageLow ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR);
  fillSys(hdc, g.pageHigh, v.pressedPart == kScrollPageHigh ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR);
  if (g.hasThumb) {
    RECT t = g.thumb;
    fillSys(hdc, t, COLOR_BTNFACE);
    raisedEdge(hdc, t);
  }
}

// PtInRect leaves out the right and bottom edges, so neighbouring parts never both claim a pixel.
// On a bar without a thumb every track point counts as kScrollPageLow; callers use partEnabled()
// to turn down presses when nothing can be scrolled.
int scrollBarPartAt(const RECT& rect, bool vertical, const ScrollBarValues& v, POINT p) {
  if (!PtInRect(&rect, p)) return kScrollNone;
  Geometry g = geometry(rect, vertical, v);
  if (PtInRect(&g.arrowLow, p)) return kScrollArrowLow;
  if (PtInRect(&g.arrowHigh, p)) return kScrollArrowHigh;
  if (g.hasThumb && PtInRect(&g.thumb, p)) return kScrollThumb;
  if (PtInRect(&g.pageLow, p)) return kScrollPageLow;
  if (PtInRect(&g.pageHigh, p)) return kScrollPageHigh;
  return kScrollNone;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Window scroll bars, kept per window. Entries of destroyed windows are dropped lazily.

struct WindowBars {
  // Indexed directly by SB_HORZ (0) and SB_VERT (1), hence the isWindowBar() checks before a bar
  // number reaches this array.
  std::array<ScrollBarValues, 2> bars;
  WindowBars() {
    // A new window bar starts with the range 0..100; the control's own state starts at 0..0
    // instead.
    for (auto& b : bars) b.max = 100;
  }
};

// Guards sBars and sInsertsSincePurge. It is not recursive, and painting a bar takes it, so it
// must be released before any call that can send messages or repaint.
std::mutex sBarsLock;
std::map<HWND, WindowBars> sBars;
// Counts entries added since the last purge, so that most calls skip the walk over all windows.
size_t sInsertsSincePurge = 0;

// Called with sBarsLock held.
WindowBars& barsOf(HWND hwnd) {
  // The returned reference is good only while the lock is held, as a purge may erase the entry.
  // Reading the values of an unknown window also lands here and creates an entry with the
  // defaults.
  auto it = sBars.find(hwnd);
  if (it != sBars.end()) return it->second;
  ++sInsertsSincePurge;
  return sBars[hwnd];
}

// Now and then drops the entries of destroyed windows. IsWindow takes the window core's lock,
// so it is asked without sBarsLock held (the core may call in here holding its own).
void purgeDestroyedWindows() {
  // Works in three steps: copy the handles under the lock, test them without it, then erase under
  // the lock again.
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> lock(sBarsLock);
    // The 65th new entry since the last purge triggers the next one.
    if (sInsertsSincePurge <= 64) return;
    sInsertsSincePurge = 0;
    for (const auto& entry : sBars) windows.push_back(entry.first);
  }
  std::vector<HWND> gone;
  for (HWND h : windows)
    if (!IsWindow(h)) gone.push_back(h);
  std::lock_guard<std::mutex> lock(sBarsLock);
  for (HWND h : gone) sBars.erase(h);
}

// Whether the range exceeds the page, which is the same test as span() > 0. The range 0..99 needs
// a bar with page 99 but not with page 100.
bool barNeeded(const ScrollBarValues& v) {
  if (v.page == 0) return v.max > v.min;
  return v.max - v.min + 1 > static_cast<int>(v.page);
}

// Restores the rules the layout relies on: page no larger than the range, and pos from min to min
// + span. With range 0..100 and page 11, position 150 becomes 90. The page is cut first because
// the top position depends on it.
void clampValues(ScrollBarValues& v) {
  int range = v.max - v.min + 1;
  if (range < 0) range = 0;
  if (v.page > static_cast<UINT>(range)) v.page = static_cast<UINT>(range);
  // For a reversed or empty range top falls back to min, so the clamp below always gets a valid
  // pair of bounds and pos becomes min.
  int top = v.min + std::max(0, span(v));
  v.pos = std::clamp(v.pos, v.min, std::max(v.min, top));
}

// Takes the fields of info its mask names, then keeps the position within the range.
void applyInfo(ScrollBarValues& v, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    v.min = info.nMin;
    v.max = info.nMax;
  }
  if (info.fMask & SIF_PAGE) v.page = info.nPage;
  if (info.fMask & SIF_POS) v.pos = info.nPos;
  clampValues(v);
}

DWORD barStyle(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

// Adds or removes the scroll bar style bits and has the frame recalculated, as the client area
// grows or shrinks with the bar.
void showWindowBars(HWND hwnd, DWORD bits, bool show) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  DWORD next = show ? (style | bits) : (style & ~bits);
  // Without a change of style the costly frame recalculation is skipped.
  if (next == style) return;
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(next));
  // A style change alone does not alter the frame; SWP_FRAMECHANGED makes the window work out its
  // non-client area again. The other flags leave size, position, z-order and activation as they
  // were.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// RDW_FRAME takes effect only together with RDW_INVALIDATE, so the client area is invalidated as
// well.
void redrawFrame(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN); }

bool isWindowBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Applies info to a window bar; returns the new position.
int setWindowBarInfo(HWND hwnd, int bar, const SCROLLINFO& info, bool redraw) {
  purgeDestroyedWindows();
  // Only a new range or page can show or hide the bar; setting just the position never does.
  bool rangeChanged = (info.fMask & (SIF_RANGE | SIF_PAGE)) != 0;
  bool needed;
  int pos;
  {
    // The new values are stored and the results copied out in this scope, so the lock is free
    // again before the style and redraw calls below, which can lead back into this code.
    std::lock_guard<std::mutex> lock(sBarsLock);
    ScrollBarValues& v = barsOf(hwnd).bars[static_cast<size_t>(bar)];
    applyInfo(v, info);
    needed = barNeeded(v);
    pos = v.pos;
  }
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  bool shown = (style & barStyle(bar)) != 0;
  if (rangeChanged && needed != shown) {
    // A bar that became unnecessary is hidden, unless SIF_DISABLENOSCROLL asks to keep it; then it
    // stays and is painted disabled.
    if (needed || !(info.fMask & SIF_DISABLENOSCROLL)) {
      showWindowBars(hwnd, barStyle(bar), needed);
      // The frame change has already brought the bar up to date, so no further redraw is
      // requested.
      return pos;
    }
  }
  if (redraw && shown) redrawFrame(hwnd);
  return pos;
}

// Fills only the fields that fMask names and returns FALSE if it names none of them.
BOOL readInfo(const ScrollBarValues& v, SCROLLINFO* info) {
  if (!info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = v.min;
    info->nMax = v.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = v.page;
  if (info->fMask & SIF_POS) info->nPos = v.pos;
  // Outside a drag the track position is simply the current position.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = v.tracking ? v.trackPos : v.pos;
  return (info->fMask & SIF_ALL) ? TRUE : FALSE;
}

bool getWindowBarInfo(HWND hwnd, int bar, SCROLLINFO& info) {
  // Asked before sBarsLock is taken, for the reason given at purgeDestroyedWindows(). The values
  // are then copied, so readInfo() works without the lock.
  if (!IsWindow(hwnd)) return false;
  ScrollBarValues v;
  {
    std::lock_guard<std::mutex> lock(sBarsLock);
    v = barsOf(hwnd).bars[static_cast<size_t>(bar)];
  }
  return readInfo(v, &info) != FALSE;
}

// Records the drag and pressed state where the painter and GetScrollInfo read it. Callers do this
// before redrawing or sending, so both already see the new state.
void setWindowBarTracking(HWND hwnd, int bar, bool tracking, int trackPos, int pressedPart) {
  std::lock_guard<std::mutex> lock(sBarsLock);
  ScrollBarValues& v = barsOf(hwnd).bars[static_cast<size_t>(bar)];
  v.tracking = tracking;
  v.trackPos = trackPos;
  v.pressedPart = pressedPart;
}

// ---------------------------------------------------------------------------------------------
// The control.

constexpr UINT_PTR kRepeatTimer = 0x5C01;
// Milliseconds from the first report to the first repeat; later repeats come at the shorter
// interval.
constexpr UINT kRepeatDelay = 400;
constexpr UINT kRepeatInterval = 50;

// Per-control state. pressed is the part that took the press and stays set until the release;
// v.pressedPart is what is drawn, and drops to none while the pointer is off that part.
struct ScrollBarState {
  HWND hwnd = nullptr;
  ScrollBarValues v;
  int pressed = kScrollNone;  // part held down (mouse or key)
  POINT lastMouse{};
  int grabOffset = 0;         // pointer offset inside the thumb while dragging
  bool keyScrolling = false;
};

bool isVertical(HWND hwnd) { return (controls::styleOf(hwnd) & SBS_VERT) != 0; }

// Notifies the parent, with the control's handle in lParam; window bars send 0 there. The position
// travels in the high word of wParam, so only its low 16 bits arrive: 70000 is received as 4464.
// Owners with larger ranges read the full value through SIF_TRACKPOS.
void sendScroll(HWND hwnd, int code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  UINT msg = isVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd));
}

RECT clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

void controlRedraw(ScrollBarState* st) { InvalidateRect(st->hwnd, nullptr, FALSE); }

// The up and down codes have the same values as the left and right ones, so one table serves both
// directions. The thumb has no entry, as it reports with SB_THUMBTRACK and SB_THUMBPOSITION.
int codeForPart(int part) {
  switch (part) {
    case kScrollArrowLow: return SB_LINEUP;
    case kScrollArrowHigh: return SB_LINEDOWN;
    case kScrollPageLow: return SB_PAGEUP;
    case kScrollPageHigh: return SB_PAGEDOWN;
    default: return -1;
  }
}

// Disabling one arrow leaves the track and thumb usable; only disabling both turns them off.
bool partEnabled(const ScrollBarValues& v, int part) {
  if (span(v) <= 0) return false;
  if (part == kScrollArrowLow) return !(v.disabledArrows & ESB_DISABLE_LTUP);
  if (part == kScrollArrowHigh) return !(v.disabledArrows & ESB_DISABLE_RTDN);
  return (v.disabledArrows & ESB_DISABLE_BOTH) != ESB_DISABLE_BOTH;
}

// Returns to the idle state without notifying the owner. With tracking off the thumb goes back to
// v.pos, so it stays where it was dropped only if the owner has set that position.
void endPress(ScrollBarState* st) {
  KillTimer(st->hwnd, kRepeatTimer);
  st->pressed = kScrollNone;
  st->v.pressedPart = kScrollNone;
  st->v.tracking = false;
  controlRedraw(st);
}

void paintControl(ScrollBarState* st, HDC hdc) {
  RECT r = clientOf(st->hwnd);
  if (controls::styleOf(st->hwnd) & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
    fillSys(hdc, r, COLOR_BTNFACE);
    return;
  }
  // The copy lets a disabled window look disabled without overwriting the arrow bits set through
  // SBM_ENABLE_ARROWS.
  ScrollBarValues v = st->v;
  if (!IsWindowEnabled(st->hwnd)) v.disabledArrows = ESB_DISABLE_BOTH;
  paintScrollBar(hdc, r, isVertical(st->hwnd), v);
}

// A press on an arrow or the track reports at once and then repeats on a timer while held;
// a press on the thumb starts dragging it.
void onButtonDown(ScrollBarState* st, POINT p) {
  HWND hwnd = st->hwnd;
  RECT r = clientOf(hwnd);
  int part = scrollBarPartAt(r, isVertical(hwnd), st->v, p);
  if (part == kScrollNone || !partEnabled(st->v, part)) return;
  if (controls::styleOf(hwnd) & WS_TABSTOP) SetFocus(hwnd);
  st->pressed = part;
  st->lastMouse = p;
  st->v.pressedPart = part;
  SetCapture(hwnd);
  if (part == kScrollThumb) {
    Geometry g = geometry(r, isVertical(hwnd), st->v);
    // Remembering where in the thumb it was grabbed keeps it from jumping to the pointer on the
    // first move.
    st->grabOffset = isVertical(hwnd) ? p.y - g.thumb.top : p.x - g.thumb.left;
    st->v.tracking = true;
    // Starting from the current position means no SB_THUMBTRACK is sent until the drag reaches a
    // different one.
    st->v.trackPos = st->v.pos;
    controlRedraw(st);
    return;
  }
  controlRedraw(st);
  sendScroll(hwnd, codeForPart(part), 0);
  // The owner may destroy the control while handling the message, so IsWindow is asked before st
  // is read again. If the press has ended meanwhile, no timer is started.
  if (IsWindow(hwnd) && st->pressed == part) SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
}

// Dragging the thumb reports each new position with SB_THUMBTRACK; elsewhere the pressed part
// shows pressed only while the pointer is over it.
void onMouseMove(ScrollBarState* st, POINT p) {
  if (st->pressed == kScrollNone) return;
  st->lastMouse = p;
  RECT r = clientOf(st->hwnd);
  bool vertical = isVertical(st->hwnd);
  if (st->pressed == kScrollThumb) {
    Geometry g = geometry(r, vertical, st->v);
    int pos = positionAt(g, st->v, (vertical ? p.y : p.x) - st->grabOffset);
    // Several pixels can map to one position; the owner hears only about real changes.
    if (pos == st->v.trackPos) return;
    st->v.trackPos = pos;
    controlRedraw(st);
    sendScroll(st->hwnd, SB_THUMBTRACK, pos);
    return;
  }
  int shown = scrollBarPartAt(r, vertical, st->v, p) == st->pressed ? st->pressed : kScrollNone;
  if (shown == st->v.pressedPart) return;
  st->v.pressedPart = shown;
  controlRedraw(st);
}

void onRepeat(ScrollBarState* st) {
  if (st->pressed == kScrollNone || st->pressed == kScrollThumb) {
    KillTimer(st->hwnd, kRepeatTimer);
    return;
  }
  // Setting the same timer id replaces the first, longer delay. It is done before the report,
  // after which st may no longer exist.
  SetTimer(st->hwnd, kRepeatTimer, kRepeatInterval, nullptr);
  // Tested against the present layout, so paging pauses when the pointer leaves the track part and
  // also once the thumb has moved under the pointer.
  if (scrollBarPartAt(clientOf(st->hwnd), isVertical(st->hwnd), st->v, st->lastMouse) == st->pressed)
    sendScroll(st->hwnd, codeForPart(st->pressed), 0);
}

// The release ends the press: SB_THUMBPOSITION after a drag, then SB_ENDSCROLL.
void onButtonUp(ScrollBarState* st) {
  if (st->pressed == kScrollNone) return;
  HWND hwnd = st->hwnd;
  int part = st->pressed;
  // Copied now because st must not be touched after the report until IsWindow has confirmed the
  // control still exists.
  int trackPos = st->v.trackPos;
  KillTimer(hwnd, kRepeatTimer);
  // Cleared before ReleaseCapture: the resulting WM_CAPTURECHANGED then finds no press and does
  // not call endPress(), which would switch tracking off too early.
  st->pressed = kScrollNone;
  if (GetCapture() == hwnd) ReleaseCapture();
  // SIF_TRACKPOS still reads the thumb's position while SB_THUMBPOSITION is handled.
  if (part == kScrollThumb) sendScroll(hwnd, SB_THUMBPOSITION, trackPos);
  if (!IsWindow(hwnd)) return;
  endPress(st);
  sendScroll(hwnd, SB_ENDSCROLL, 0);
}

// Translates a key to a scroll code and reports it; holding the key repeats through the keyboard's
// own key-downs. Returns false for other keys so that they reach DefWindowProc.
bool onKeyDown(ScrollBarState* st, WPARAM vk) {
  int code;
  switch (vk) {
    case VK_LEFT: case VK_UP: code = SB_LINEUP; break;
    case VK_RIGHT: case VK_DOWN: code = SB_LINEDOWN; break;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_END: code = SB_BOTTOM; break;
    default: return false;
  }
  st->keyScrolling = true;
  sendScroll(st->hwnd, code, 0);
  return true;
}

// Sends SB_ENDSCROLL once per key scroll, and only if a key-down was handled here before.
bool onKeyUp(ScrollBarState* st) {
  if (!st->keyScrolling) return false;
  st->keyScrolling = false;
  sendScroll(st->hwnd, SB_ENDSCROLL, 0);
  return true;
}

// Returns the position before the change, as SBM_SETPOS requires, and repaints only if the clamped
// position really differs.
LRESULT setPos(ScrollBarState* st, int pos, bool redraw) {
  int previous = st->v.pos;
  st->v.pos = pos;
  clampValues(st->v);
  if (redraw && st->v.pos != previous) controlRedraw(st);
  return previous;
}

// SBM_SETRANGE: the previous position if the new range moved it, else 0.
LRESULT setRange(ScrollBarState* st, int minPos, int maxPos, bool redraw) {
  int previous = st->v.pos;
  st->v.min = minPos;
  st->v.max = maxPos;
  clampValues(st->v);
  if (redraw) controlRedraw(st);
  return st->v.pos != previous ? previous : 0;
}

// Replaces both arrow bits at once, so 0 enables both arrows. Returns FALSE if that changes
// nothing.
LRESULT enableArrows(ScrollBarState* st, UINT arrows) {
  UINT next = arrows & ESB_DISABLE_BOTH;
  if (next == st->v.disabledArrows) return FALSE;
  st->v.disabledArrows = next;
  controlRedraw(st);
  return TRUE;
}

// "SCROLLBAR" window procedure.
LRESULT CALLBACK scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace controls;
  ScrollBarState* st = lifecycle<ScrollBarState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_NCDESTROY: return onNcDestroy<ScrollBarState>(hwnd, wParam, lParam);
    // Painting covers the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintControl(st, hdc); });
    case WM_ENABLE: controlRedraw(st); return 0;
    // Keeps a dialog from using the arrow keys to move the focus, so they reach onKeyDown().
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives as a double-click and
    // must count as a press too.
    case WM_LBUTTONDBLCLK: onButtonDown(st, p); return 0;
    case WM_MOUSEMOVE: onMouseMove(st, p); return 0;
    case WM_TIMER:
      if (wParam != kRepeatTimer) break;
      onRepeat(st);
      return 0;
    case WM_LBUTTONUP: onButtonUp(st); return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without SB_THUMBPOSITION or
      // SB_ENDSCROLL.
      if (st->pressed != kScrollNone && reinterpret_cast<HWND>(lParam) != hwnd) endPress(st);
      return 0;
    case WM_KEYDOWN:
      if (onKeyDown(st, wParam)) return 0;
      break;
    case WM_KEYUP:
      if (onKeyUp(st)) return 0;
      break;
    case SBM_SETPOS: return setPos(st, static_cast<int>(wParam), lParam != 0);
    case SBM_GETPOS: return st->v.pos;
    case SBM_SETRANGE: return setRange(st, static_cast<int>(wParam), static_cast<int>(lParam), false);
    case SBM_SETRANGEREDRAW: return setRange(st, static_cast<int>(wParam), static_cast<int>(lParam), true);
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<LPINT>(wParam) = st->v.min;
      if (lParam) *reinterpret_cast<LPINT>(lParam) = st->v.max;
      return 0;
    case SBM_ENABLE_ARROWS: return enableArrows(st, static_cast<UINT>(wParam));
    case SBM_SETSCROLLINFO:
      // A null pointer leaves the values alone; the current position is returned either way.
      if (auto* info = reinterpret_cast<const SCROLLINFO*>(lParam)) applyInfo(st->v, *info);
      if (wParam) controlRedraw(st);
      return st->v.pos;
    case SBM_GETSCROLLINFO: return readInfo(st->v, reinterpret_cast<SCROLLINFO*>(lParam));
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

ScrollBarValues windowScrollBarValues(HWND hwnd, int bar) {
  if (!isWindowBar(bar)) return {};
  std::lock_guard<std::mutex> lock(sBarsLock);
  return barsOf(hwnd).bars[static_cast<size_t>(bar)];
}

void paintWindowScrollBar(HWND hwnd, int bar, HDC hdc, const RECT& rect) {
  ScrollBarValues v = windowScrollBarValues(hwnd, bar);
  // Changes only the local copy, so the stored arrow bits return to view when the window is
  // enabled again.
  if (!IsWindowEnabled(hwnd)) v.disabledArrows = ESB_DISABLE_BOTH;
  paintScrollBar(hdc, rect, bar == SB_VERT, v);
}

namespace {

// One press on a window's scroll bar, from the button-down to the release.
struct WindowBarPress {
  // trackWindowScrollBar fills this by position, so the order of the members matters.
  HWND hwnd;
  int bar;
  RECT barRect;     // screen coordinates
  bool vertical;
  UINT scrollMsg;   // WM_VSCROLL or WM_HSCROLL, to hwnd with lParam 0
  int part;         // ScrollBarPart pressed
  int grab;         // pointer offset inside the thumb
  int trackPos;
  POINT pointer;

  void send(int code, int pos) { SendMessageA(hwnd, scrollMsg, MAKEWPARAM(code, pos), 0); }

  void moveTo(POINT p) {
    pointer = p;
    if (part != kScrollThumb) return;
    // Read afresh on each move, since the owner may change the range or page while handling
    // SB_THUMBTRACK.
    ScrollBarValues now = windowScrollBarValues(hwnd, bar);
    int pos = positionAt(geometry(barRect, vertical, now), now, (vertical ? p.y : p.x) - grab);
    if (pos == trackPos) return;
    trackPos = pos;
    // Stored before sending, so a handler asking for SIF_TRACKPOS gets this position in full.
    setWindowBarTracking(hwnd, bar, true, trackPos, part);
    redrawFrame(hwnd);
    send(SB_THUMBTRACK, pos);
  }

  // Arrows and the track repeat while held over the part pressed.
  void repeat() {
    SetTimer(hwnd, kRepeatTimer, kRepeatInterval, nullptr);
    ScrollBarValues now = windowScrollBarValues(hwnd, bar);
    if (scrollBarPartAt(barRect, vertical, now, pointer) == part) send(codeForPart(part), 0);
  }

  // Runs however the loop ended: release, lost capture, quit or destroyed window. SB_THUMBPOSITION
  // comes first, then tracking is cleared, then SB_ENDSCROLL goes out last. IsWindow is asked
  // again because the owner may destroy the window in between.
  void finish() {
    KillTimer(hwnd, kRepeatTimer);
    if (GetCapture() == hwnd) ReleaseCapture();
    // SIF_TRACKPOS still reads the thumb's position while SB_THUMBPOSITION is handled.
    if (part == kScrollThumb && IsWindow(hwnd)) send(SB_THUMBPOSITION, trackPos);
    setWindowBarTracking(hwnd, bar, false, trackPos, kScrollNone);
    if (!IsWindow(hwnd)) return;
    redrawFrame(hwnd);
    send(SB_ENDSCROLL, 0);
  }
};

}  // namespace

void trackWindowScrollBar(HWND hwnd, int bar, const RECT& barRect, POINT point) {
  if (!isWindowBar(bar) || !IsWindow(hwnd)) return;
  bool vertical = bar == SB_VERT;
  ScrollBarValues v = windowScrollBarValues(hwnd, bar);
  int part = scrollBarPartAt(barRect, vertical, v, point);
  if (part == kScrollNone || !partEnabled(v, part)) return;
  Geometry g = geometry(barRect, vertical, v);
  WindowBarPress press{hwnd, bar, barRect, vertical, static_cast<UINT>(vertical ? WM_VSCROLL : WM_HSCROLL), part,
                       vertical ? point.y - g.thumb.top : point.x - g.thumb.left, v.pos, point};
  // For arrows and track this only marks the pressed part; tracking is on for the thumb alone.
  setWindowBarTracking(hwnd, bar, part == kScrollThumb, v.pos, part);
  redrawFrame(hwnd);
  if (part != kScrollThumb) {
    press.send(codeForPart(part), 0);
    SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
  }
  SetCapture(hwnd);
  MSG msg{};
  bool quit = false;
  // Besides the release, the loop ends when the capture goes elsewhere or a dispatched message
  // destroys the window.
  while (IsWindow(hwnd) && GetCapture() == hwnd) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    // Message filter hooks see each message first; one they consume is not processed further.
    if (CallMsgFilterA(&msg, MSGF_SCROLLBAR)) continue;
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
    // msg.pt is in screen coordinates like barRect, so client and non-client moves are handled
    // alike.
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) press.moveTo(msg.pt);
    else if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kRepeatTimer) press.repeat();
    else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  press.finish();
  // The loop has taken WM_QUIT off the queue; posting it again with the same exit code lets the
  // outer message loop end as well.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
}

namespace controls {

// The layout depends on the size, so CS_HREDRAW and CS_VREDRAW repaint the whole bar on a resize.
void registerScrollBarClass() { registerControlClass("ScrollBar", scrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace controls
}  // namespace platform::detail

// ---------------------------------------------------------------------------------------------
// The scroll bar functions: SB_CTL goes to the control, SB_HORZ / SB_VERT to the window's bars.

using platform::detail::isWindowBar;

// Returns the position after clamping, which can differ from the one requested, or 0 for bad
// arguments.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(hwnd)) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  if (!isWindowBar(bar)) return 0;
  return platform::detail::setWindowBarInfo(hwnd, bar, *info, redraw != 0);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (!isWindowBar(bar)) return FALSE;
  return platform::detail::getWindowBarInfo(hwnd, bar, *info) ? TRUE : FALSE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (!IsWindow(hwnd)) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  if (!isWindowBar(bar)) return 0;
  // Read before the update, because setWindowBarInfo() returns the new position while this
  // function has to return the old one.
  int previous = GetScrollPos(hwnd, bar);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_POS;
  si.nPos = pos;
  platform::detail::setWindowBarInfo(hwnd, bar, si, redraw != 0);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (!IsWindow(hwnd)) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
  if (!isWindowBar(bar)) return 0;
  return platform::detail::windowScrollBarValues(hwnd, bar).pos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos), maxPos);
    return TRUE;
  }
  if (!isWindowBar(bar)) return FALSE;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  // The page is kept, though clamped to the new range. On a window bar this can hide it: the range
  // 0..0 leaves nothing to scroll, so the style bit is removed.
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  platform::detail::setWindowBarInfo(hwnd, bar, si, redraw != 0);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    SendMessageA(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
    return TRUE;
  }
  if (!isWindowBar(bar)) return FALSE;
  auto v = platform::detail::windowScrollBarValues(hwnd, bar);
  // Either pointer may be null if the caller wants only one of the bounds.
  if (minPos) *minPos = v.min;
  if (maxPos) *maxPos = v.max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // Both bars are switched with one style change and so one frame recalculation. An unknown bar
  // gives 0 and fails.
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
  if (!bits) return FALSE;
  platform::detail::showWindowBars(hwnd, bits, show != 0);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  bool changed = false;
  // SB_HORZ and SB_VERT are 0 and 1, so b is also the index into bars. The lock is taken per bar
  // and is free again before the redraw.
  for (int b = SB_HORZ; b <= SB_VERT; ++b) {
    if (!(bar == SB_BOTH || static_cast<int>(bar) == b)) continue;
    std::lock_guard<std::mutex> lock(platform::detail::sBarsLock);
    auto& v = platform::detail::barsOf(hwnd).bars[static_cast<size_t>(b)];
    UINT next = arrows & ESB_DISABLE_BOTH;
    if (v.disabledArrows != next) {
      v.disabledArrows = next;
      changed = true;
    }
  }
  if (changed) platform::detail::redrawFrame(hwnd);
  // TRUE means at least one bar changed, so repeating the same call returns FALSE.
  return changed ? TRUE : FALSE;
}
