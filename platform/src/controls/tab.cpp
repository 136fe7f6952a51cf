// "SysTabControl32": one row of tabs over a raised page area.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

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
  int cur = -1;
  int fixedWidth = 0;
  int fixedHeight = 0;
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

std::vector<RECT> tabRects(TabState* st) {
  std::vector<RECT> rects;
  HDC dc = GetDC(st->hwnd);
  HGDIOBJ old = dc ? useFont(dc, st->font) : nullptr;
  int x = 2, h = tabHeight(st);
  for (const TabItem& item : st->items) {
    int w = st->fixedWidth > 0 ? st->fixedWidth : (dc ? textWidth(dc, item.text) : static_cast<int>(item.text.size()) * 6) + 12;
    w = std::max(w, 12);
    rects.push_back(RECT{x, 2, x + w, 2 + h});
    x += w;
  }
  if (dc) {
    SelectObject(dc, old);
    ReleaseDC(st->hwnd, dc);
  }
  return rects;
}

int hitTest(TabState* st, POINT p) {
  auto rects = tabRects(st);
  for (int i = 0; i < count(st); ++i) {
    RECT r = rects[static_cast<size_t>(i)];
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
  HWND hwnd = st->hwnd;
  if (notifyTab(st, TCN_SELCHANGING)) return;
  if (!IsWindow(hwnd)) return;
  st->cur = i;
  InvalidateRect(hwnd, nullptr, TRUE);
  notifyTab(st, TCN_SELCHANGE);
}

void paintTab(TabState* st, HDC hdc, const RECT& r, const TabItem& item, bool selected, bool focused) {
  RECT t = r;
  if (selected) {
    t.left -= 2;
    t.right += 2;
    t.top -= 2;
    t.bottom += 1;
  }
  fillSys(hdc, t, COLOR_BTNFACE);
  COLORREF light = sysColor(COLOR_BTNHIGHLIGHT), shadow = sysColor(COLOR_BTNSHADOW), dark = sysColor(COLOR_3DDKSHADOW);
  fillSolid(hdc, RECT{t.left, t.top + 2, t.left + 1, t.bottom}, light);        // left
  fillSolid(hdc, RECT{t.left + 1, t.top + 1, t.left + 2, t.top + 2}, light);   // corner
  fillSolid(hdc, RECT{t.left + 2, t.top, t.right - 2, t.top + 1}, light);      // top
  fillSolid(hdc, RECT{t.right - 2, t.top + 1, t.right - 1, t.top + 2}, dark);  // corner
  fillSolid(hdc, RECT{t.right - 1, t.top + 2, t.right, t.bottom}, dark);       // right
  fillSolid(hdc, RECT{t.right - 2, t.top + 2, t.right - 1, t.bottom}, shadow);
  RECT text = t;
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
  RECT body{client.left, count(st) > 0 ? rowBottom(st) : client.top, client.right, client.bottom};
  RECT edge = body;
  raisedEdge(hdc, edge);
  auto rects = tabRects(st);
  bool focused = hasFocus(st->hwnd);
  for (int i = 0; i < count(st); ++i)
    if (i != st->cur) paintTab(st, hdc, rects[static_cast<size_t>(i)], st->items[static_cast<size_t>(i)], false, false);
  if (valid(st, st->cur)) paintTab(st, hdc, rects[static_cast<size_t>(st->cur)], st->items[static_cast<size_t>(st->cur)], true, focused);
  RestoreDC(hdc, saved);
}

bool readItem(const TCITEMA* in, TabItem& item) {
  if (!in) return false;
  if (in->mask & TCIF_TEXT) item.text = in->pszText ? in->pszText : "";
  if (in->mask & TCIF_PARAM) item.param = in->lParam;
  if (in->mask & TCIF_IMAGE) item.image = in->iImage;
  if (in->mask & TCIF_STATE) item.state = (item.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  return true;
}

LRESULT CALLBACK tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TabState* st = lifecycle<TabState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      destroyState<TabState>(hwnd);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) paintTabs(st, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      DWORD style = styleOf(hwnd);
      if ((style & TCS_FOCUSONBUTTONDOWN) && !(style & TCS_FOCUSNEVER)) SetFocus(hwnd);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = hitTest(st, p);
      st->pressed = true;
      if (i >= 0) userSelect(st, i);
      return 0;
    }
    case WM_LBUTTONUP:
      if (st->pressed) {
        st->pressed = false;
        notifyTab(st, NM_CLICK);
      }
      return 0;
    case WM_RBUTTONUP:
      notifyTab(st, NM_RCLICK);
      return 0;
    case WM_KEYDOWN: {
      if (wParam == VK_LEFT && st->cur > 0) userSelect(st, st->cur - 1);
      else if (wParam == VK_RIGHT && st->cur + 1 < count(st)) userSelect(st, st->cur + 1);
      return 0;
    }

    case TCM_GETITEMCOUNT:
      return count(st);
    case TCM_INSERTITEMA: {
      int i = static_cast<int>(wParam);
      auto* in = reinterpret_cast<const TCITEMA*>(lParam);
      if (i < 0 || !in) return -1;
      i = std::min(i, count(st));
      TabItem item;
      readItem(in, item);
      st->items.insert(st->items.begin() + i, std::move(item));
      if (st->cur < 0) st->cur = 0;
      else if (i <= st->cur && count(st) > 1) ++st->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return i;
    }
    case TCM_SETITEMA: {
      int i = static_cast<int>(wParam);
      if (!valid(st, i)) return FALSE;
      readItem(reinterpret_cast<const TCITEMA*>(lParam), st->items[static_cast<size_t>(i)]);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMA: {
      int i = static_cast<int>(wParam);
      auto* out = reinterpret_cast<TCITEMA*>(lParam);
      if (!valid(st, i) || !out) return FALSE;
      const TabItem& item = st->items[static_cast<size_t>(i)];
      if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0)
        copyText(item.text, static_cast<WPARAM>(out->cchTextMax), reinterpret_cast<LPARAM>(out->pszText));
      if (out->mask & TCIF_PARAM) out->lParam = item.param;
      if (out->mask & TCIF_IMAGE) out->iImage = item.image;
      if (out->mask & TCIF_STATE) out->dwState = item.state & out->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      int i = static_cast<int>(wParam);
      if (!valid(st, i)) return FALSE;
      st->items.erase(st->items.begin() + i);
      if (st->cur == i) st->cur = -1;
      else if (st->cur > i) --st->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      st->items.clear();
      st->cur = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return st->cur;
    case TCM_SETCURSEL: {
      int i = static_cast<int>(wParam);
      if (!valid(st, i)) return -1;
      int previous = st->cur;
      st->cur = i;
      InvalidateRect(hwnd, nullptr, TRUE);
      return previous;
    }
    case TCM_GETCURFOCUS:
      return st->cur;
    case TCM_SETCURFOCUS:
      userSelect(st, static_cast<int>(wParam));
      return 0;
    case TCM_GETITEMRECT: {
      int i = static_cast<int>(wParam);
      RECT* out = reinterpret_cast<RECT*>(lParam);
      if (!valid(st, i) || !out) return FALSE;
      *out = tabRects(st)[static_cast<size_t>(i)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!info) return -1;
      int i = hitTest(st, info->pt);
      info->flags = i >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
      return i;
    }
    case TCM_ADJUSTRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      int top = count(st) > 0 ? rowBottom(st) : 0;
      if (wParam) {  // display rectangle -> window rectangle
        r->left -= 4;
        r->right += 4;
        r->bottom += 4;
        r->top -= top + 2;
      } else {       // window rectangle -> display rectangle
        r->left += 4;
        r->right -= 4;
        r->bottom -= 4;
        r->top += top + 2;
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      LRESULT previous = MAKELRESULT(st->fixedWidth, tabHeight(st));
      st->fixedWidth = LOWORD(lParam);
      st->fixedHeight = HIWORD(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return previous;
    }
    case TCM_GETROWCOUNT:
      return 1;
    case TCM_SETITEMEXTRA:
      return TRUE;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerTabClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = tabProc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_TABCONTROLA;
  RegisterClassA(&wc);
}

}  // namespace platform::detail::controls
