// "SysTabControl32": one row of tabs over a raised page area.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

// Keeps a list of tabs and a selected index, and draws them as one row above a raised page area.
// tabProc passes messages in the TCM_ range to tabMessage and handles painting, focus, mouse and
// keys itself. Painting, hit testing and TCM_GETITEMRECT all take their geometry from tabRects,
// which measures afresh, so no cached layout can go stale. Clicks, arrow keys and TCM_SETCURFOCUS
// go through userSelect, which asks the parent first, while TCM_SETCURSEL changes the selection
// silently. Inserting and deleting shift the index so that it keeps naming the same tab.
struct TabItem {
  std::string text;
  LPARAM param = 0;
  DWORD state = 0;
  int image = -1;
};

struct TabState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  std::vector<TabItem> items;
  // Index of the selected tab, or -1 for none.
  int cur = -1;
  // Zero means each tab is sized from its text; zero in fixedHeight means the height comes from
  // the font.
  int fixedWidth = 0;
  int fixedHeight = 0;
  // Set by a button press here, so that a release without one sends no NM_CLICK.
  bool pressed = false;
};

int count(TabState* st) { return static_cast<int>(st->items.size()); }
bool valid(TabState* st, int i) { return i >= 0 && i < count(st); }

int tabHeight(TabState* st) {
  if (st->fixedHeight > 0) return st->fixedHeight;
  return fontLineHeight(st->hwnd, st->font) + 8;
}

// Bottom of the tab row: where the page area starts.
int rowBottom(TabState* st) { return 2 + tabHeight(st); }

// Returns one rectangle per item in item order, so the indexes of both vectors match. These are
// the plain cells, without the growth paintTab gives the selected tab.
std::vector<RECT> tabRects(TabState* st) {
  std::vector<RECT> rects;
  HDC dc = GetDC(st->hwnd);
  HGDIOBJ old = dc ? useFont(dc, st->font) : nullptr;
  int x = 2, h = tabHeight(st);
  for (const TabItem& item : st->items) {
    // Text 30 pixels wide gives a 42-pixel tab. Without a DC the text is estimated at 6 pixels a
    // character, with the same 12 of padding.
    int w = st->fixedWidth > 0 ? st->fixedWidth : (dc ? textWidth(dc, item.text) : static_cast<int>(item.text.size()) * 6) + 12;
    w = std::max(w, 12);
    rects.push_back(RECT{x, 2, x + w, 2 + h});
    x += w;
  }
  if (dc) {
    // The font must be selected out before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(st->hwnd, dc);
  }
  return rects;
}

int hitTest(TabState* st, POINT p) {
  auto rects = tabRects(st);
  for (int i = 0; i < count(st); ++i) {
    RECT r = rects[static_cast<size_t>(i)];
    // The selected tab is drawn 2 pixels past its cell at the left, top and right, so its hit area
    // grows too.
    if (i == st->cur) InflateRect(&r, 2, 2);
    if (PtInRect(&r, p)) return i;
  }
  return -1;
}

LRESULT notifyTab(TabState* st, UINT code) {
  NMHDR hdr{};
  return notifyParent(st->hwnd, code, &hdr);
}

// A selection change asked for by the user: the parent may refuse it.
void userSelect(TabState* st, int i) {
  if (!valid(st, i) || i == st->cur) return;
  // Copied because the parent may destroy the window while handling TCN_SELCHANGING, and st can't
  // be relied on after that.
  HWND hwnd = st->hwnd;
  // A nonzero answer from the parent refuses the change, and the old tab stays selected.
  if (notifyTab(st, TCN_SELCHANGING)) return;
  if (!IsWindow(hwnd)) return;
  st->cur = i;
  InvalidateRect(hwnd, nullptr, TRUE);
  // Sent after cur is set, so a parent that asks for TCM_GETCURSEL in its handler gets the new
  // tab. It comes last, as nothing may touch st afterwards.
  notifyTab(st, TCN_SELCHANGE);
}

void paintTab(TabState* st, HDC hdc, const RECT& r, const TabItem& item, bool selected, bool focused) {
  RECT t = r;
  if (selected) {
    t.left -= 2;
    t.right += 2;
    t.top -= 2;
    // The extra row covers the top line of the page edge, so the selected tab seems joined to its
    // page.
    t.bottom += 1;
  }
  fillSys(hdc, t, COLOR_BTNFACE);
  COLORREF light = sysColor(COLOR_BTNHIGHLIGHT), shadow = sysColor(COLOR_BTNSHADOW), dark = sysColor(COLOR_3DDKSHADOW);
  // The sides start two pixels down and the top line stops two short of each end; single corner
  // pixels bridge them into a rounded shape.
  fillSolid(hdc, RECT{t.left, t.top + 2, t.left + 1, t.bottom}, light);        // left
  fillSolid(hdc, RECT{t.left + 1, t.top + 1, t.left + 2, t.top + 2}, light);   // corner
  fillSolid(hdc, RECT{t.left + 2, t.top, t.right - 2, t.top + 1}, light);      // top
  fillSolid(hdc, RECT{t.right - 2, t.top + 1, t.right - 1, t.top + 2}, dark);  // corner
  fillSolid(hdc, RECT{t.right - 1, t.top + 2, t.right, t.bottom}, dark);       // right
  fillSolid(hdc, RECT{t.right - 2, t.top + 2, t.right - 1, t.bottom}, shadow);
  RECT text = t;
  // Lifts the selected caption by one pixel. With a height of 21, the selected text box runs from
  // 1 to 24 and an unselected one from 4 to 23, so their centres are 12.5 and 13.5.
  text.top += selected ? 1 : 2;
  HGDIOBJ oldFont = useFont(hdc, st->font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, sysColor(IsWindowEnabled(st->hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextA(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  SelectObject(hdc, oldFont);
  if (selected && focused) {
    RECT f = t;
    InflateRect(&f, -3, -3);
    focusRect(hdc, f);
  }
}

void paintTabs(TabState* st, HDC hdc) {
  RECT client{};
  GetClientRect(st->hwnd, &client);
  int saved = SaveDC(hdc);
  fillSys(hdc, client, COLOR_BTNFACE);
  // With no tabs there is no row, and the page takes the whole client area.
  RECT body{client.left, count(st) > 0 ? rowBottom(st) : client.top, client.right, client.bottom};
  RECT edge = body;
  raisedEdge(hdc, edge);
  auto rects = tabRects(st);
  bool focused = hasFocus(st->hwnd);
  // The selected tab is left for last because it overlaps its neighbours and the page edge.
  for (int i = 0; i < count(st); ++i)
    if (i != st->cur) paintTab(st, hdc, rects[static_cast<size_t>(i)], st->items[static_cast<size_t>(i)], false, false);
  if (valid(st, st->cur)) paintTab(st, hdc, rects[static_cast<size_t>(st->cur)], st->items[static_cast<size_t>(st->cur)], true, focused);
  RestoreDC(hdc, saved);
}

bool readItem(const TCITEMA* in, TabItem& item) {
  if (!in) return false;
  // The string is copied, so the caller's buffer need not outlive the call; a null pointer gives
  // empty text.
  if (in->mask & TCIF_TEXT) item.text = in->pszText ? in->pszText : "";
  if (in->mask & TCIF_PARAM) item.param = in->lParam;
  if (in->mask & TCIF_IMAGE) item.image = in->iImage;
  // Only bits in the mask change: state 5 with mask 3 and new value 2 becomes 6.
  if (in->mask & TCIF_STATE) item.state = (item.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  return true;
}

void onButtonDown(TabState* st, POINT p) {
  DWORD style = styleOf(st->hwnd);
  if ((style & TCS_FOCUSONBUTTONDOWN) && !(style & TCS_FOCUSNEVER)) SetFocus(st->hwnd);
  st->pressed = true;
  int i = hitTest(st, p);
  // Done last, since the parent may destroy the window during the notifications.
  if (i >= 0) userSelect(st, i);
}

void onButtonUp(TabState* st) {
  if (!st->pressed) return;
  st->pressed = false;
  notifyTab(st, NM_CLICK);
}

void onKeyDown(TabState* st, WPARAM vk) {
  // Stops at either end without wrapping. With nothing selected, cur is -1 and the right arrow
  // picks tab 0.
  if (vk == VK_LEFT && st->cur > 0) userSelect(st, st->cur - 1);
  else if (vk == VK_RIGHT && st->cur + 1 < count(st)) userSelect(st, st->cur + 1);
}

// The first tab inserted becomes the selected one; the selection keeps its tab.
LRESULT insertItem(TabState* st, int i, const TCITEMA* in) {
  if (i < 0 || !in) return -1;
  // An index past the end appends: 10 with three tabs becomes 3, which is also the value returned.
  i = std::min(i, count(st));
  TabItem item;
  readItem(in, item);
  st->items.insert(st->items.begin() + i, std::move(item));
  // With tab 2 selected, inserting at 1 moves cur to 3, while inserting at 3 leaves it at 2.
  if (st->cur < 0) st->cur = 0;
  else if (i <= st->cur && count(st) > 1) ++st->cur;
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return i;
}

BOOL getItem(TabState* st, int i, TCITEMA* out) {
  if (!valid(st, i) || !out) return FALSE;
  const TabItem& item = st->items[static_cast<size_t>(i)];
  // The size is checked before the cast to WPARAM, where a negative one would turn into a huge
  // length.
  if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0)
    copyText(item.text, static_cast<WPARAM>(out->cchTextMax), reinterpret_cast<LPARAM>(out->pszText));
  if (out->mask & TCIF_PARAM) out->lParam = item.param;
  if (out->mask & TCIF_IMAGE) out->iImage = item.image;
  if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
  return TRUE;
}

BOOL setItem(TabState* st, int i, const TCITEMA* in) {
  if (!valid(st, i)) return FALSE;
  readItem(in, st->items[static_cast<size_t>(i)]);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return TRUE;
}

// Deleting the selected tab leaves none selected.
BOOL deleteItem(TabState* st, int i) {
  if (!valid(st, i)) return FALSE;
  st->items.erase(st->items.begin() + i);
  // With tab 3 selected, deleting tab 1 moves cur to 2.
  if (st->cur == i) st->cur = -1;
  else if (st->cur > i) --st->cur;
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return TRUE;
}

// TCM_SETCURSEL: the previous selection, or -1 for an invalid index; no notification.
LRESULT setCurSel(TabState* st, int i) {
  if (!valid(st, i)) return -1;
  int previous = st->cur;
  st->cur = i;
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return previous;
}

BOOL getItemRect(TabState* st, int i, RECT* out) {
  if (!valid(st, i) || !out) return FALSE;
  *out = tabRects(st)[static_cast<size_t>(i)];
  return TRUE;
}

LRESULT hitTestMessage(TabState* st, TCHITTESTINFO* info) {
  if (!info) return -1;
  int i = hitTest(st, info->pt);
  info->flags = i >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
  return i;
}

// TCM_ADJUSTRECT: larger turns a page rectangle into the control's, else the other way.
void adjustRect(TabState* st, bool larger, RECT* r) {
  if (!r) return;
  // With a tab height of 21, top is 25, so a control of 0,0,200,100 gives a page of 4,25,196,96.
  // The larger direction reverses exactly that.
  int top = (count(st) > 0 ? rowBottom(st) : 0) + 2;
  int sign = larger ? -1 : 1;
  r->left += sign * 4;
  r->right -= sign * 4;
  r->bottom -= sign * 4;
  r->top += sign * top;
}

LRESULT setItemSize(TabState* st, LPARAM size) {
  // Taken before the fields change. The height is the one in effect, even if it came from the
  // font, but a width of 0 means text-sized tabs.
  LRESULT previous = MAKELRESULT(st->fixedWidth, tabHeight(st));
  st->fixedWidth = LOWORD(size);
  st->fixedHeight = HIWORD(size);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return previous;
}

LRESULT tabMessage(TabState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  int index = static_cast<int>(wParam);
  switch (msg) {
    case TCM_GETITEMCOUNT: return count(st);
    case TCM_INSERTITEMA: return insertItem(st, index, reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_SETITEMA: return setItem(st, index, reinterpret_cast<const TCITEMA*>(lParam));
    case TCM_GETITEMA: return getItem(st, index, reinterpret_cast<TCITEMA*>(lParam));
    case TCM_DELETEITEM: return deleteItem(st, index);
    case TCM_DELETEALLITEMS:
      st->items.clear();
      st->cur = -1;
      InvalidateRect(st->hwnd, nullptr, TRUE);
      return TRUE;
    // Focus and selection are one index in this control.
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return st->cur;
    case TCM_SETCURSEL: return setCurSel(st, index);
    case TCM_SETCURFOCUS: userSelect(st, index); return 0;
    case TCM_GETITEMRECT: return getItemRect(st, index, reinterpret_cast<RECT*>(lParam));
    case TCM_HITTEST: return hitTestMessage(st, reinterpret_cast<TCHITTESTINFO*>(lParam));
    case TCM_ADJUSTRECT: adjustRect(st, wParam != 0, reinterpret_cast<RECT*>(lParam)); return 0;
    case TCM_SETITEMSIZE: return setItemSize(st, lParam);
    case TCM_GETROWCOUNT: return 1;
    case TCM_SETITEMEXTRA: return TRUE;
    default: return 0;
  }
}

// "SysTabControl32" window procedure.
LRESULT CALLBACK tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabState* st = lifecycle<TabState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg >= TCM_FIRST && msg < TCM_FIRST + 0x40) return tabMessage(st, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY: return onNcDestroy<TabState>(hwnd, wParam, lParam);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintTabs(st, hdc); });
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Makes a dialog leave the arrow keys to this control, so that onKeyDown receives them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: onButtonDown(st, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_LBUTTONUP: onButtonUp(st); return 0;
    case WM_RBUTTONUP: notifyTab(st, NM_RCLICK); return 0;
    case WM_KEYDOWN: onKeyDown(st, wParam); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerTabClass() { registerControlClass(WC_TABCONTROLA, tabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace platform::detail::controls
