// Update regions, WM_PAINT support, window DCs and the non-client look (frame, caption,
// close box, menu bar, window scroll bars).
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/scroll_bars.h"
#include "internal/caption_font.h"
#include "internal/window_menu.h"
#include "internal/window_target.h"
#include "window/core.h"
#include "window/external.h"

namespace platform::detail {

namespace {

RECT clientBounds(const Window* w) { return RECT{0, 0, clientWidth(w), clientHeight(w)}; }

}  // namespace

// The caller owns the font and must delete it. The negative height asks for a character height of
// 12 rather than a cell height.
HFONT createCaptionFont() {
  return CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "MS Shell Dlg");
}

// Adds to the window's update rectangle. Because it is one rectangle, {0,0,10,10} joined with
// {90,90,100,100} becomes {0,0,100,100}. The erase flag is only ever set here, so a later call
// without erase does not cancel an earlier request.
void invalidateWindow(Window* w, const RECT* rect, bool erase) {
  RECT bounds = clientBounds(w);
  RECT r = rect ? *rect : bounds;
  RECT clipped;
  // A rectangle that is empty or outside the client area changes nothing: no erase is noted and no
  // thread is woken.
  if (!IntersectRect(&clipped, &r, &bounds)) return;
  UnionRect(&w->update, &w->update, &clipped);
  if (erase) w->erasePending = true;
  if (ThreadQueue* q = queueFor(w->thread)) wakeQueue(q);
}

// Invalidates rect (client coordinates; nullptr = all) of w and, as Windows does, the parts of
// its visible children under it when w does not clip its children (or always with allChildren).
void invalidateTree(Window* w, const RECT* rect, bool erase, int childMode /* 0 default, 1 all, 2 none */) {
  invalidateWindow(w, rect, erase);
  if (childMode == 2) return;
  if (childMode == 0 && (w->style & WS_CLIPCHILDREN)) return;
  RECT area = rect ? *rect : clientBounds(w);
  POINT origin = clientOriginScreen(w);
  for (Window* c : w->children) {
    // A hidden child is skipped with everything below it.
    if (!(c->style & WS_VISIBLE)) continue;
    // The child's whole window, frame included, is brought into w's client coordinates to be
    // compared with area. invalidateWindow later cuts the hit down to the child's client area.
    RECT cr = windowRectScreen(c);
    OffsetRect(&cr, -origin.x, -origin.y);
    RECT hit;
    if (!IntersectRect(&hit, &cr, &area)) continue;
    POINT co = clientOriginScreen(c);
    // From w's client coordinates to the child's. With client origins at screen (100,100) and
    // (130,120), a hit of {40,40,60,60} becomes {10,20,30,40}.
    OffsetRect(&hit, origin.x - co.x, origin.y - co.y);
    invalidateTree(c, &hit, erase, childMode);
  }
}

// Describes where drawing for a window lands. The surface covers the whole window, frame included,
// so client drawing is shifted by the insets and clipped to the client area. When the window is
// not found, target is left as it was.
bool windowTarget(HWND hwnd, bool wholeWindow, WindowTarget& target) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return false;
  // The surface is made on first need, here or in paintNonClient.
  if (!w->surface) resizeSurface(w);
  target.surface = w->surface;
  RECT wr = windowRectScreen(w);
  target.screenX = wr.left;
  target.screenY = wr.top;
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  if (wholeWindow) {
    target.originX = 0;
    target.originY = 0;
    target.clip = RECT{0, 0, width, height};
  } else {
    // With insets of 4 on the left and 27 on top and a client area of 200 by 100, the origin is
    // (4,27) and the clip {4,27,204,127}.
    RECT in = windowInsets(w);
    target.originX = in.left;
    target.originY = in.top;
    target.clip = RECT{in.left, in.top, in.left + clientWidth(w), in.top + clientHeight(w)};
  }
  return true;
}

// Non-client painting ---------------------------------------------------------------------------

namespace {

uint32_t sysPixel(int index) { return pixelFromColorref(GetSysColor(index)); }

// Writes straight into the surface's pixels in window coordinates, without GDI. The user must hold
// the surface's lock. Right and bottom edges are exclusive, as in any RECT.
struct Painter {
  Surface& s;
  // Clipping comes first because the row pointers are used unchecked afterwards.
  void fill(RECT r, uint32_t c) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, s.width);
    r.bottom = std::min<LONG>(r.bottom, s.height);
    if (r.right <= r.left || r.bottom <= r.top) return;  // wholly outside (a window narrower than its parts)
    for (int y = r.top; y < r.bottom; ++y) std::fill(s.row(y) + r.left, s.row(y) + r.right, c);
  }
  void hline(int x0, int x1, int y, uint32_t c) { fill(RECT{x0, y, x1, y + 1}, c); }
  void vline(int x, int y0, int y1, uint32_t c) { fill(RECT{x, y0, x + 1, y1}, c); }
  // One ring of a 3-D edge: top-left colour and bottom-right colour; shrinks r by one.
  void ring(RECT& r, uint32_t tl, uint32_t br) {
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return;
    // The top and left lines stop one pixel short and the other two are drawn in full, so the
    // top-right and bottom-left corners take br. For {0,0,10,10} the top line covers x 0 to 8, the
    // bottom line x 0 to 9 at y 9, and r ends as {1,1,9,9}, ready for the next ring.
    hline(r.left, r.right - 1, r.top, tl);
    vline(r.left, r.top, r.bottom - 1, tl);
    hline(r.left, r.right, r.bottom - 1, br);
    vline(r.right - 1, r.top, r.bottom, br);
    InflateRect(&r, -1, -1);
  }
  void pixel(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.row(y)[x] = c;
  }
};

// A copy of what painting needs, taken under the core lock so that drawing can go on without it.
// The shared pointer keeps the pixels alive even if the window is destroyed meanwhile.
struct NcInfo {
  std::shared_ptr<Surface> surface;
  DWORD style = 0, exStyle = 0;
  int width = 0, height = 0;
  RECT insets{}, client{};  // client in window coordinates
  RECT caption{}, close{}, menuBar{};
  RECT minBox{}, maxBox{};
  RECT vbar{}, hbar{};
  bool active = false;
  std::string text;
  HMENU menu = nullptr;
};

}  // namespace

// Works in three stages: copy the window's state under the core lock, draw the flat parts into the
// pixels under the surface lock, then draw scroll bars and text through a DC with neither lock
// held by this function. Text comes last so that it lies on top of the fills.
void paintNonClient(HWND hwnd) {
  NcInfo n;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return;
    if (!w->surface) resizeSurface(w);
    n.surface = w->surface;
    n.style = w->style;
    n.exStyle = w->exStyle;
    n.width = w->rect.right - w->rect.left;
    n.height = w->rect.bottom - w->rect.top;
    n.insets = windowInsets(w);
    n.client = RECT{n.insets.left, n.insets.top, n.insets.left + clientWidth(w), n.insets.top + clientHeight(w)};
    n.caption = captionRect(w);
    n.close = closeButtonRect(w);
    n.minBox = sizeButtonRect(w, 0);
    n.maxBox = sizeButtonRect(w, 1);
    n.menuBar = menuBarRect(w);
    n.vbar = scrollBarRect(w, SB_VERT);
    n.hbar = scrollBarRect(w, SB_HORZ);
    n.active = w->ncActive;
    n.text = w->text;
    n.menu = w->menu;
  }
  // No insets means the client area fills the window, so there is nothing to paint around it.
  if (n.insets.left == 0 && n.insets.top == 0 && n.insets.right == 0 && n.insets.bottom == 0) return;

  const uint32_t face = sysPixel(COLOR_BTNFACE);
  const uint32_t light = sysPixel(COLOR_3DLIGHT);
  const uint32_t hi = sysPixel(COLOR_BTNHIGHLIGHT);
  const uint32_t shadow = sysPixel(COLOR_BTNSHADOW);
  const uint32_t dark = sysPixel(COLOR_3DDKSHADOW);
  const uint32_t frameColor = sysPixel(COLOR_WINDOWFRAME);
  std::vector<std::pair<RECT, int>> menuItems;  // laid out below, drawn with GDI text afterwards
  {
    // Held for this block only. GetSystemMetrics takes the metrics lock inside it, so code holding
    // the metrics lock must not go on to wait for a surface.
    std::lock_guard<std::mutex> hold(n.surface->lock);
    n.surface->markDirty(RECT{0, 0, n.width, n.height});
    Painter p{*n.surface};
    RECT r{0, 0, n.width, n.height};
    bool thick = n.style & WS_THICKFRAME;
    // A sizing frame wins when both kinds of style are set.
    bool dlg = !thick && ((n.style & WS_DLGFRAME) || (n.exStyle & WS_EX_DLGMODALFRAME));
    if (thick || dlg) {
      // One horizontal metric serves all four sides. With a frame of 4, a window of 200 by 100
      // leaves an inner area of {4,4,196,96}.
      int frame = GetSystemMetrics(thick ? SM_CXFRAME : SM_CXDLGFRAME);
      RECT inner = r;
      InflateRect(&inner, -frame, -frame);
      // face between the edges and the inner area
      p.fill(RECT{r.left, r.top, r.right, inner.top}, face);
      p.fill(RECT{r.left, inner.bottom, r.right, r.bottom}, face);
      p.fill(RECT{r.left, inner.top, inner.left, inner.bottom}, face);
      p.fill(RECT{inner.right, inner.top, r.right, inner.bottom}, face);
      RECT e = r;
      // Drawn over the face fill, so it must come after it. The two rings take the outermost two
      // pixels; a frame of 4 keeps two pixels of face inside them.
      p.ring(e, light, dark);
      p.ring(e, hi, shadow);
      r = inner;
    } else if (n.style & WS_BORDER) {
      RECT e = r;
      p.ring(e, frameColor, frameColor);
      r = e;
    }
    if (n.exStyle & WS_EX_CLIENTEDGE) {
      RECT e = n.client;
      // The edge lies outside the client area: two pixels out for two rings, and further right or
      // down to go round the scroll bars. A client right of 180 with a 17 pixel bar gives 182,
      // then 199.
      InflateRect(&e, 2, 2);
      if (n.style & WS_VSCROLL) e.right += GetSystemMetrics(SM_CXVSCROLL);
      if (n.style & WS_HSCROLL) e.bottom += GetSystemMetrics(SM_CYHSCROLL);
      p.ring(e, shadow, hi);
      p.ring(e, dark, light);
    } else if (n.exStyle & WS_EX_STATICEDGE) {
      RECT e = n.client;
      InflateRect(&e, 1, 1);
      p.ring(e, shadow, hi);
    }
    if (!IsRectEmpty(&n.caption)) {
      // caption: a left-to-right gradient, the line below it in the face colour
      uint32_t from = n.active ? sysPixel(COLOR_ACTIVECAPTION) : sysPixel(COLOR_INACTIVECAPTION);
      uint32_t to = sysPixel(n.active ? 27 /* COLOR_GRADIENTACTIVECAPTION */ : 28 /* COLOR_GRADIENTINACTIVECAPTION */);
      int w = std::max<int>(1, n.caption.right - n.caption.left);
      for (int x = n.caption.left; x < n.caption.right; ++x) {
        int t = x - n.caption.left;
        // Blends one colour channel in signed integers, so a channel may also fall: from 200 to
        // 100, halfway across, gives 150. As t stays below w, the last column stops just short of
        // the end colour.
        auto mix = [&](int shift) {
          int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
          return static_cast<uint32_t>(a + (b - a) * t / w) << shift;
        };
        p.vline(x, n.caption.top, n.caption.bottom, mix(16) | mix(8) | mix(0));
      }
      // Drawn at y = bottom, one row below the caption itself.
      p.hline(n.caption.left, n.caption.right, n.caption.bottom, face);
      auto button = [&](const RECT& b) {
        p.fill(b, face);
        RECT e = b;
        p.ring(e, hi, dark);
        p.ring(e, light, shadow);
      };
      const uint32_t grey = sysPixel(COLOR_GRAYTEXT);
      if (!IsRectEmpty(&n.close)) {
        RECT b = n.close;
        button(b);
        // The cross is two pixels thick, so it spans x from cx - 3 to cx + 4, eight columns by
        // seven rows. The -1 makes up for the extra column on the right.
        int cx = (b.left + b.right) / 2 - 1, cy = (b.top + b.bottom) / 2;
        for (int i = -3; i <= 3; ++i) {
          p.pixel(cx + i, cy + i, 0);
          p.pixel(cx + i + 1, cy + i, 0);
          p.pixel(cx + i, cy - i, 0);
          p.pixel(cx + i + 1, cy - i, 0);
        }
      }
      if (!IsRectEmpty(&n.minBox)) {
        RECT b = n.minBox;
        button(b);
        // The box can be present without its style bit; its mark is then drawn grey instead of
        // black.
        uint32_t ink = (n.style & WS_MINIMIZEBOX) ? 0 : grey;
        int cx = (b.left + b.right) / 2;
        p.fill(RECT{cx - 4, b.bottom - 6, cx + 3, b.bottom - 4}, ink);
      }
      if (!IsRectEmpty(&n.maxBox)) {
        RECT b = n.maxBox;
        button(b);
        uint32_t ink = (n.style & WS_MAXIMIZEBOX) ? 0 : grey;
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        // Nine pixels square, with a top edge two pixels thick like a small title bar.
        RECT box{cx - 5, cy - 5, cx + 4, cy + 4};
        p.fill(RECT{box.left, box.top, box.right, box.top + 2}, ink);
        p.vline(box.left, box.top, box.bottom, ink);
        p.vline(box.right - 1, box.top, box.bottom, ink);
        p.hline(box.left, box.right, box.bottom - 1, ink);
      }
    }
    if (!IsRectEmpty(&n.menuBar)) p.fill(n.menuBar, sysPixel(COLOR_MENU));
    // Fills the corner where the two bars meet: its columns come from the vertical bar and its
    // rows from the horizontal one.
    if ((n.style & WS_VSCROLL) && (n.style & WS_HSCROLL))
      p.fill(RECT{n.vbar.left, n.hbar.top, n.vbar.right, n.hbar.bottom}, face);
  }

  // Through GDI: the window scroll bars (painted by the scroll bar code), the title and the
  // menu bar items.
  bool wantTitle = !IsRectEmpty(&n.caption) && !n.text.empty();
  bool wantMenu = !IsRectEmpty(&n.menuBar) && n.menu;
  bool wantBars = !IsRectEmpty(&n.vbar) || !IsRectEmpty(&n.hbar);
  if (!(wantTitle || wantMenu || wantBars)) return;
  // The DC covers the whole window, so the rectangles in n can be used as they are. The window may
  // have gone since they were copied, hence the null test.
  HDC dc = createWindowDC(hwnd, true);
  if (!dc) return;
  if (!IsRectEmpty(&n.vbar)) paintWindowScrollBar(hwnd, SB_VERT, dc, n.vbar);
  if (!IsRectEmpty(&n.hbar)) paintWindowScrollBar(hwnd, SB_HORZ, dc, n.hbar);
  // Keeps the gradient and the menu colour visible behind the letters.
  SetBkMode(dc, TRANSPARENT);
  if (wantTitle) {
    HFONT font = createCaptionFont();
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(n.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // The title ends two pixels before the minimise box, else two before the close box, else at
    // the caption's end.
    int right = !IsRectEmpty(&n.minBox) ? n.minBox.left - 2 : IsRectEmpty(&n.close) ? n.caption.right : n.close.left - 2;
    std::string title = n.text;
    {
      SIZE sz{};
      // Drops characters from the end until the text fits, with no ellipsis. With the caption
      // starting at 4 and right at 100, the text may be 92 wide. A failed measurement also ends
      // the loop.
      while (!title.empty() && GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &sz) &&
             n.caption.left + 4 + sz.cx > right)
        title.pop_back();
    }
    // Centres a height of 14: in a caption 22 tall, the text starts 4 below the top.
    int y = n.caption.top + ((n.caption.bottom - n.caption.top) - 14) / 2;
    TextOutA(dc, n.caption.left + 4, y, title.c_str(), static_cast<int>(title.size()));
    // The old font goes back first, because a font should not be deleted while selected into a DC.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  if (wantMenu) {
    HFONT font = createMenuFont();
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    std::vector<RECT> items;
    for (const MenuBarItem& item : layoutMenuBar(dc, n.menu, n.menuBar.right - n.menuBar.left)) {
      RECT r = item.rect;
      // The layout is relative to the menu bar; the stored rectangles are relative to the window.
      OffsetRect(&r, n.menuBar.left, n.menuBar.top);
      // Rows beyond the bar's height (items added since the bar was laid out) wait for the next
      // layout; every item keeps its position.
      if (r.top >= n.menuBar.bottom) r = RECT{};
      else TextOutA(dc, r.left + 6, r.top + 3, item.label.c_str(), static_cast<int>(item.label.size()));
      // Pushed even when empty, so that an index in menuItems stays the item's index in the
      // layout.
      items.push_back(r);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    // The window is looked up again because no lock was held while drawing. menuBarItemAt and
    // menuBarItemRect answer from this list.
    CoreLock hold(coreMutex());
    if (Window* w = findWindow(hwnd)) w->menuItems = std::move(items);
  }
  releaseWindowDC(dc);
}

}  // namespace platform::detail

namespace platform::detail {

// Tests against the rectangles left by the last paint, so a bar not painted yet has no items. An
// empty rectangle contains no point and is never hit. Returns -1 for no item; itemRect is optional
// and filled in screen coordinates only on a hit.
int menuBarItemAt(HWND hwnd, POINT screenPt, RECT* itemRect) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return -1;
  RECT wr = windowRectScreen(w);
  POINT local{screenPt.x - wr.left, screenPt.y - wr.top};
  for (size_t i = 0; i < w->menuItems.size(); ++i)
    if (PtInRect(&w->menuItems[i], local)) {
      if (itemRect) {
        *itemRect = w->menuItems[i];
        OffsetRect(itemRect, wr.left, wr.top);
      }
      return static_cast<int>(i);
    }
  return -1;
}

// Here itemRect must not be null. An item that had no room in the bar still gives true, with an
// empty rectangle at the window's top-left corner.
bool menuBarItemRect(HWND hwnd, int item, RECT* itemRect) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || item < 0 || item >= static_cast<int>(w->menuItems.size())) return false;
  RECT wr = windowRectScreen(w);
  *itemRect = w->menuItems[item];
  OffsetRect(itemRect, wr.left, wr.top);
  return true;
}

}  // namespace platform::detail

using namespace platform::detail;

// Update regions ---------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  CoreLock hold(coreMutex());
  // With no window, rect is ignored and every live window is invalidated whole. The list is walked
  // directly, so no descent through children is needed.
  if (!hwnd) {
    for (auto& [h, w] : allWindows())
      if (!w->destroyed) invalidateWindow(w.get(), nullptr, erase);
    return TRUE;
  }
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  invalidateTree(w, rect, erase, 0);
  return TRUE;
}

namespace {

// Takes rect out of the update rectangle, as far as the remainder is still one rectangle. From
// {0,0,100,100}, validating {0,0,100,40} leaves {0,40,100,100}; validating the middle band
// {0,20,100,60}, or only a corner, changes nothing. The result may thus be too large but never too
// small.
void validate(Window* w, const RECT* rect) {
  if (!rect) {
    w->update = RECT{};
    w->erasePending = false;
    return;
  }
  RECT& u = w->update;
  RECT r = *rect;
  // The update region is kept as a rectangle: what rect covers completely on one side goes.
  if (r.left <= u.left && r.right >= u.right) {
    if (r.top <= u.top && r.bottom >= u.bottom) {
      u = RECT{};
    } else if (r.top <= u.top && r.bottom > u.top) {
      u.top = r.bottom;
    } else if (r.bottom >= u.bottom && r.top < u.bottom) {
      u.bottom = r.top;
    }
  } else if (r.top <= u.top && r.bottom >= u.bottom) {
    if (r.left <= u.left && r.right > u.left)
      u.left = r.right;
    else if (r.right >= u.right && r.left < u.right)
      u.right = r.left;
  }
  // Once nothing is left to paint, a pending erase has no area to act on and is dropped too.
  if (IsRectEmpty(&u)) {
    u = RECT{};
    w->erasePending = false;
  }
}

// Visits a parent before its children. The callers here hold the core lock throughout, so fn
// should only read or mark windows and not send messages or change the tree.
void forTree(Window* w, bool children, const std::function<void(Window*)>& fn) {
  fn(w);
  if (children)
    for (Window* c : w->children) forTree(c, true, fn);
}

}  // namespace

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  validate(w, rect);
  // Cleared even when rect covers only part of the update area.
  w->internalPaint = false;
  return TRUE;
}

// Reports the update rectangle without validating it, so WM_PAINT is still due afterwards.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool sendErase;
  BOOL result;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update;
    result = IsRectEmpty(&w->update) ? FALSE : TRUE;
    sendErase = erase && result && w->erasePending;
    // Cleared before the message goes out, so a BeginPaint in the meantime does not erase a second
    // time. The message itself is sent after the lock is released, because the handler may call
    // functions that take it.
    if (sendErase) w->erasePending = false;
  }
  if (sendErase) {
    HDC dc = GetDC(hwnd);
    if (dc) {
      SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(hwnd, dc);
    }
  }
  return result;
}

// Gathers handles rather than pointers, since painting one window may destroy another further down
// the list. Parents come before their children.
BOOL UpdateWindow(HWND hwnd) {
  std::vector<HWND> order;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    forTree(w, true, [&](Window* x) {
      if ((!IsRectEmpty(&x->update) || x->internalPaint) && reallyVisible(x)) order.push_back(x->handle);
    });
  }
  // Each window is looked at again on its own thread, just before its WM_PAINT: when another
  // thread calls, the owner may have painted the window meanwhile, and then there is nothing to do.
  for (HWND h : order) {
    runOnOwnerThread(h, [h]() -> LRESULT {
      bool still;
      {
        CoreLock hold(coreMutex());
        Window* x = findWindow(h);
        still = x && (!IsRectEmpty(&x->update) || x->internalPaint) && reallyVisible(x);
      }
      // The lock has been released again by now, so the window procedure does not run under it.
      if (still) callWindowProc(h, WM_PAINT, 0, 0);
      return 0;
    });
  }
  return TRUE;
}

// Marks first, under the core lock, then paints frames and updates after releasing it. The region
// argument is not used; only rect counts.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!hwnd) hwnd = desktopHandle();
  std::vector<HWND> frames;
  {
    CoreLock hold(coreMutex());
    std::vector<Window*> roots;
    if (hwnd == desktopHandle()) {
      roots = topLevelWindows();
    } else {
      Window* w = findWindow(hwnd);
      if (!w) return FALSE;
      roots.push_back(w);
    }
    // For the desktop the flags reach all descendants of each top-level window, while invalidation
    // still follows childMode.
    bool children = (flags & RDW_ALLCHILDREN) != 0 || hwnd == desktopHandle();
    int childMode = (flags & RDW_ALLCHILDREN) ? 1 : (flags & RDW_NOCHILDREN) ? 2 : 0;
    for (Window* root : roots) {
      // Runs before the walk below, so when flags contradict each other the clearing one wins:
      // RDW_VALIDATE and RDW_NOERASE undo what was just set here.
      if (flags & RDW_INVALIDATE) invalidateTree(root, rect, (flags & RDW_ERASE) != 0, childMode);
      forTree(root, children, [&](Window* x) {
        // rect is in the root's client coordinates and means nothing to its descendants, which are
        // validated whole.
        const RECT* r = x == root ? rect : nullptr;
        if (flags & RDW_INTERNALPAINT) x->internalPaint = true;
        if (flags & RDW_VALIDATE) validate(x, r);
        if (flags & RDW_NOINTERNALPAINT) x->internalPaint = false;
        if (flags & RDW_NOERASE) x->erasePending = false;
        if (flags & RDW_FRAME) frames.push_back(x->handle);
      });
    }
  }
  // Frames are drawn at once, whether or not an immediate update was asked for.
  for (HWND f : frames) paintNonClient(f);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (hwnd == desktopHandle()) {
      std::vector<HWND> tops;
      {
        // The handles are copied because UpdateWindow runs window procedures, which may open or
        // close top-level windows.
        CoreLock hold(coreMutex());
        for (Window* t : topLevelWindows()) tops.push_back(t->handle);
      }
      for (HWND t : tops) UpdateWindow(t);
    } else {
      UpdateWindow(hwnd);
    }
  }
  return TRUE;
}

// Device contexts ---------------------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  // The screen DC is made with a null window, whether asked for by NULL or by the desktop handle.
  // ReleaseDC turns the desktop handle into null to match.
  if (!hwnd || hwnd == desktopHandle()) return createWindowDC(nullptr, false);
  if (!IsWindow(hwnd)) return nullptr;
  return createWindowDC(hwnd, false);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == desktopHandle()) return createWindowDC(nullptr, true);
  if (!IsWindow(hwnd)) return nullptr;
  return createWindowDC(hwnd, true);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  if (!hdc) return 0;
  if (hwnd == desktopHandle()) hwnd = nullptr;
  // Only through the window the DC was got for (also once that window is gone); the screen DC
  // through NULL or the desktop.
  if (windowOfDC(hdc) != hwnd) return 0;
  return releaseWindowDC(hdc) ? 1 : 0;
}

// Takes over the update rectangle and clears it before any application code runs. What is
// invalidated during erasing or painting therefore stays for the next WM_PAINT instead of being
// lost.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  // Done before the window is looked up, so after a failure hdc is null and EndPaint has nothing
  // to release.
  memset(ps, 0, sizeof *ps);
  bool erase;
  RECT update;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return nullptr;
    erase = w->erasePending;
    update = w->update;
    w->update = RECT{};
    w->erasePending = false;
    w->internalPaint = false;
  }
  HDC dc = createWindowDC(hwnd, false);
  // An internal paint can arrive with an empty update rectangle; the DC then keeps its full client
  // area. The limit is set before WM_ERASEBKGND, so erasing is confined to it as well.
  if (dc && !IsRectEmpty(&update)) limitWindowDC(dc, update);
  ps->hdc = dc;
  ps->rcPaint = update;
  ps->fErase = FALSE;
  // fErase ends up TRUE only when an erase was due and the handler returned 0, which leaves the
  // erasing to the painting code.
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// Only gives back the DC, as BeginPaint has already cleared the update rectangle. Validating here
// would discard what was invalidated during painting.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (ps->hdc) releaseWindowDC(ps->hdc);
  return TRUE;
}
