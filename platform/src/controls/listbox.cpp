// "LISTBOX": single and multiple selection lists, sorted or not, with the caret item, item
// data, owner drawing and a vertical scroll bar.
#include <algorithm>
#include <cctype>

#include "controls/list_model.h"

namespace platform::detail::controls {

int ListModel::sortedPosition(const std::string& text) const {
  int pos = 0;
  while (pos < count() && compareNoCase(items[static_cast<size_t>(pos)].text, text) <= 0) ++pos;
  return pos;
}

int ListModel::insert(int index, std::string text, ULONG_PTR data) {
  if (index < 0) index = count();
  if (index > count()) return -1;
  ListItem item;
  item.text = std::move(text);
  item.data = data;
  items.insert(items.begin() + index, std::move(item));
  return index;
}

int ListModel::find(int start, const std::string& text, bool exact) const {
  int n = count();
  if (n == 0) return -1;
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const std::string& t = items[static_cast<size_t>(i)].text;
    if (exact ? compareNoCase(t, text) == 0 : startsWithNoCase(t, text)) return i;
  }
  return -1;
}

void paintListRow(HDC hdc, const ListPaint& p, int index, bool selected, COLORREF textColor) {
  RECT r{0, (index - p.top) * p.itemHeight, p.width, (index - p.top + 1) * p.itemHeight};
  const ListItem& item = p.model->items[static_cast<size_t>(index)];
  if (p.ownerDrawTarget) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = p.ctlType;
    dis.CtlID = p.ctlId;
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (selected ? ODS_SELECTED : 0) | (p.focused && index == p.caret ? ODS_FOCUS : 0);
    dis.hwndItem = p.ctlHwnd;
    dis.hDC = hdc;
    dis.rcItem = r;
    dis.itemData = item.data;
    int saved = SaveDC(hdc);
    SendMessageA(p.ownerDrawTarget, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    RestoreDC(hdc, saved);
    return;
  }
  if (selected) fillSys(hdc, r, COLOR_HIGHLIGHT);
  HGDIOBJ oldFont = useFont(hdc, p.font);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, selected ? sysColor(COLOR_HIGHLIGHTTEXT) : textColor);
  RECT text = r;
  text.left += 2;
  DrawTextA(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(hdc, oldFont);
}

namespace {

struct ListBoxState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  ListModel model;
  int sel = -1;
  int caret = 0;
  int anchor = 0;
  int top = 0;
  int itemHeight = 0;  // 0 until measured
  bool tracking = false;
  bool wantsScrollBar = false;
  bool redraw = true;
};

DWORD lbStyle(ListBoxState* st) { return styleOf(st->hwnd); }
bool multiSel(ListBoxState* st) { return (lbStyle(st) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool ownerDraw(ListBoxState* st) { return (lbStyle(st) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool storesStrings(ListBoxState* st) { return !ownerDraw(st) || (lbStyle(st) & LBS_HASSTRINGS); }

int itemHeight(ListBoxState* st) {
  if (st->itemHeight <= 0) st->itemHeight = fontLineHeight(st->hwnd, st->font);
  return std::max(1, st->itemHeight);
}

int visibleRows(ListBoxState* st) {
  RECT r{};
  GetClientRect(st->hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / itemHeight(st));
}

void updateScrollBar(ListBoxState* st) {
  if (!st->wantsScrollBar) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (lbStyle(st) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, st->model.count() - 1);
  si.nPage = static_cast<UINT>(visibleRows(st));
  si.nPos = st->top;
  SetScrollInfo(st->hwnd, SB_VERT, &si, st->redraw);
}

void invalidate(ListBoxState* st) {
  if (st->redraw) InvalidateRect(st->hwnd, nullptr, TRUE);
}

void setTop(ListBoxState* st, int top) {
  int maxTop = std::max(0, st->model.count() - visibleRows(st));
  top = std::clamp(top, 0, maxTop);
  if (top == st->top) return;
  st->top = top;
  updateScrollBar(st);
  invalidate(st);
}

void ensureVisible(ListBoxState* st, int index) {
  if (!st->model.valid(index)) return;
  int rows = visibleRows(st);
  if (index < st->top) setTop(st, index);
  else if (index >= st->top + rows) setTop(st, index - rows + 1);
}

void contentChanged(ListBoxState* st) {
  setTop(st, st->top);
  updateScrollBar(st);
  invalidate(st);
}

bool isSelected(ListBoxState* st, int i) {
  if (multiSel(st)) return st->model.valid(i) && st->model.items[static_cast<size_t>(i)].selected;
  return i == st->sel;
}

// Selection by the user: moves selection and caret and tells the parent when LBS_NOTIFY.
void userSelect(ListBoxState* st, int index, bool notify) {
  if (!st->model.valid(index)) return;
  if (lbStyle(st) & LBS_NOSEL) {
    st->caret = index;
  } else if (multiSel(st)) {
    st->caret = index;
  } else {
    st->sel = index;
    st->caret = index;
  }
  ensureVisible(st, index);
  invalidate(st);
  if (notify && (lbStyle(st) & LBS_NOTIFY)) notifyCommand(st->hwnd, LBN_SELCHANGE);
}

int itemAt(ListBoxState* st, int y) {
  if (y < 0) return -1;
  int i = st->top + y / itemHeight(st);
  return st->model.valid(i) ? i : -1;
}

int addString(ListBoxState* st, LPARAM lParam, int index, bool sortable) {
  std::string text;
  ULONG_PTR data = 0;
  if (storesStrings(st)) {
    const char* s = reinterpret_cast<const char*>(lParam);
    text = s ? s : "";
  } else {
    data = static_cast<ULONG_PTR>(lParam);
  }
  if (sortable && (lbStyle(st) & LBS_SORT) && storesStrings(st)) index = st->model.sortedPosition(text);
  int at = st->model.insert(index, std::move(text), data);
  if (at < 0) return LB_ERR;
  if (st->sel >= 0) st->sel = shiftForInsert(st->sel, at);
  if (st->model.count() > 1) st->caret = shiftForInsert(st->caret, at);
  contentChanged(st);
  return at;
}

void paintListBox(ListBoxState* st, HDC hdc) {
  RECT r{};
  GetClientRect(st->hwnd, &r);
  int saved = SaveDC(hdc);
  HBRUSH brush = controlColor(st->hwnd, hdc, WM_CTLCOLORLISTBOX);
  FillRect(hdc, &r, brush);
  ListPaint p;
  p.hwnd = st->hwnd;
  p.model = &st->model;
  p.top = st->top;
  p.itemHeight = itemHeight(st);
  p.width = r.right;
  p.height = r.bottom;
  p.caret = st->caret;
  p.focused = hasFocus(st->hwnd);
  p.font = st->font;
  if (ownerDraw(st)) {
    p.ownerDrawTarget = GetParent(st->hwnd);
    p.ctlType = ODT_LISTBOX;
    p.ctlId = static_cast<UINT>(GetDlgCtrlID(st->hwnd));
    p.ctlHwnd = st->hwnd;
  }
  paintListRows(hdc, p, [st](int i) { return isSelected(st, i); });
  RestoreDC(hdc, saved);
}

void keyDown(ListBoxState* st, WPARAM vk) {
  int n = st->model.count();
  if (n == 0) return;
  int rows = visibleRows(st);
  int cur = st->caret;
  int next = cur;
  switch (vk) {
    case VK_UP: next = cur - 1; break;
    case VK_DOWN: next = cur + 1; break;
    case VK_PRIOR: next = cur - (rows - 1 > 0 ? rows - 1 : 1); break;
    case VK_NEXT: next = cur + (rows - 1 > 0 ? rows - 1 : 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_SPACE:
      if (multiSel(st) && st->model.valid(cur)) {
        auto& item = st->model.items[static_cast<size_t>(cur)];
        item.selected = !item.selected;
        invalidate(st);
        if (lbStyle(st) & LBS_NOTIFY) notifyCommand(st->hwnd, LBN_SELCHANGE);
      }
      return;
    default: return;
  }
  next = std::clamp(next, 0, n - 1);
  if (next == cur && st->sel == cur) return;
  userSelect(st, next, true);
}

LRESULT CALLBACK listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBoxState* st = lifecycle<ListBoxState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  DWORD style = styleOf(hwnd);
  switch (msg) {
    case WM_CREATE: {
      st->wantsScrollBar = (style & WS_VSCROLL) != 0;
      if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_LISTBOX;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        mis.itemHeight = static_cast<UINT>(itemHeight(st));
        if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight > 0) st->itemHeight = static_cast<int>(mis.itemHeight);
      }
      updateScrollBar(st);
      return 0;
    }
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      destroyState<ListBoxState>(hwnd);
      return r;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) paintListBox(st, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      contentChanged(st);
      return 0;
    case WM_SETREDRAW:
      st->redraw = wParam != 0;
      if (st->redraw) {
        updateScrollBar(st);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) st->itemHeight = 0;
      contentChanged(st);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      invalidate(st);
      notifyCommand(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (st->tracking && GetCapture() == hwnd) ReleaseCapture();
      st->tracking = false;
      invalidate(st);
      notifyCommand(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      int i = itemAt(st, GET_Y_LPARAM(lParam));
      if (i < 0) return 0;
      if (multiSel(st)) {
        auto& item = st->model.items[static_cast<size_t>(i)];
        bool extended = (style & LBS_EXTENDEDSEL) != 0;
        if (extended && !(wParam & MK_CONTROL)) {
          for (auto& it : st->model.items) it.selected = false;
          item.selected = true;
        } else {
          item.selected = !item.selected;
        }
        st->anchor = i;
      }
      userSelect(st, i, false);
      st->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st->tracking && !multiSel(st)) {
        int y = GET_Y_LPARAM(lParam);
        int i = itemAt(st, y);
        if (y < 0) i = std::max(0, st->top - 1);
        if (i >= 0 && i != st->sel) userSelect(st, i, false);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->tracking) {
        st->tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (style & LBS_NOTIFY) notifyCommand(hwnd, LBN_SELCHANGE);
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      int i = itemAt(st, GET_Y_LPARAM(lParam));
      if (i >= 0 && (style & LBS_NOTIFY)) notifyCommand(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_CAPTURECHANGED:
      st->tracking = false;
      return 0;
    case WM_KEYDOWN:
      keyDown(st, wParam);
      return 0;
    case WM_CHAR: {
      char c = static_cast<char>(wParam);
      if (static_cast<unsigned char>(c) < 0x20 || !storesStrings(st)) return 0;
      int i = st->model.find(st->caret, std::string(1, c), false);
      if (i >= 0 && i != st->caret) userSelect(st, i, true);
      return 0;
    }
    case WM_VSCROLL: {
      int rows = visibleRows(st);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: setTop(st, st->top - 1); break;
        case SB_LINEDOWN: setTop(st, st->top + 1); break;
        case SB_PAGEUP: setTop(st, st->top - rows); break;
        case SB_PAGEDOWN: setTop(st, st->top + rows); break;
        case SB_TOP: setTop(st, 0); break;
        case SB_BOTTOM: setTop(st, st->model.count()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si{};
          si.cbSize = sizeof(si);
          si.fMask = SIF_TRACKPOS;
          int pos = HIWORD(wParam);
          if (GetScrollInfo(hwnd, SB_VERT, &si)) pos = si.nTrackPos;
          setTop(st, pos);
          break;
        }
        default: break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int delta = static_cast<short>(HIWORD(wParam));
      setTop(st, st->top - delta / 120 * 3);
      return 0;
    }

    case LB_ADDSTRING:
      return addString(st, lParam, -1, true);
    case LB_INSERTSTRING:
      return addString(st, lParam, static_cast<int>(wParam), false);
    case LB_DELETESTRING: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      st->model.items.erase(st->model.items.begin() + i);
      st->sel = shiftForDelete(st->sel, i);
      if (st->caret > i) --st->caret;
      st->caret = std::clamp(st->caret, 0, std::max(0, st->model.count() - 1));
      contentChanged(st);
      return st->model.count();
    }
    case LB_RESETCONTENT:
      st->model.items.clear();
      st->sel = -1;
      st->caret = 0;
      st->anchor = 0;
      st->top = 0;
      contentChanged(st);
      return LB_OKAY;
    case LB_GETCOUNT:
      return st->model.count();
    case LB_GETTEXT: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i) || !lParam) return LB_ERR;
      const ListItem& item = st->model.items[static_cast<size_t>(i)];
      if (!storesStrings(st)) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = item.data;
        return sizeof(ULONG_PTR);
      }
      return copyText(item.text, item.text.size() + 1, lParam);
    }
    case LB_GETTEXTLEN: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      if (!storesStrings(st)) return sizeof(ULONG_PTR);
      return static_cast<LRESULT>(st->model.items[static_cast<size_t>(i)].text.size());
    }
    case LB_SETCURSEL: {
      if (multiSel(st)) return LB_ERR;
      int i = static_cast<int>(wParam);
      if (i == -1) {
        st->sel = -1;
        invalidate(st);
        return LB_ERR;
      }
      if (!st->model.valid(i)) return LB_ERR;
      st->sel = i;
      st->caret = i;
      ensureVisible(st, i);
      invalidate(st);
      return i;
    }
    case LB_GETCURSEL:
      if (multiSel(st)) return st->model.valid(st->caret) ? st->caret : LB_ERR;
      return st->sel;
    case LB_SETCARETINDEX: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      st->caret = i;
      if (!LOWORD(lParam)) ensureVisible(st, i);
      invalidate(st);
      return LB_OKAY;
    }
    case LB_GETCARETINDEX:
      return st->caret;
    case LB_SETSEL: {
      if (!multiSel(st)) return LB_ERR;
      int i = static_cast<int>(lParam);
      if (i == -1) {
        for (auto& item : st->model.items) item.selected = wParam != 0;
      } else {
        if (!st->model.valid(i)) return LB_ERR;
        st->model.items[static_cast<size_t>(i)].selected = wParam != 0;
        st->caret = i;
      }
      invalidate(st);
      return LB_OKAY;
    }
    case LB_GETSEL: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      return isSelected(st, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!multiSel(st)) return LB_ERR;
      return std::count_if(st->model.items.begin(), st->model.items.end(), [](const ListItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!multiSel(st)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      for (int i = 0; i < st->model.count() && n < static_cast<int>(wParam); ++i)
        if (st->model.items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multiSel(st)) return LB_ERR;
      int a, b;
      bool select;
      if (msg == LB_SELITEMRANGE) {
        a = LOWORD(lParam);
        b = HIWORD(lParam);
        select = wParam != 0;
      } else {
        a = static_cast<int>(wParam);
        b = static_cast<int>(lParam);
        select = a <= b;
      }
      if (a > b) std::swap(a, b);
      for (int i = std::max(a, 0); i <= b && i < st->model.count(); ++i) st->model.items[static_cast<size_t>(i)].selected = select;
      invalidate(st);
      return LB_OKAY;
    }
    case LB_SETANCHORINDEX:
      if (!st->model.valid(static_cast<int>(wParam))) return LB_ERR;
      st->anchor = static_cast<int>(wParam);
      return LB_OKAY;
    case LB_GETANCHORINDEX:
      return st->anchor;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      if (!storesStrings(st)) {
        for (int i = 0; i < st->model.count(); ++i)
          if (st->model.items[static_cast<size_t>(i)].data == static_cast<ULONG_PTR>(lParam)) return i;
        return LB_ERR;
      }
      const char* s = reinterpret_cast<const char*>(lParam);
      int i = st->model.find(static_cast<int>(wParam), s ? s : "", msg == LB_FINDSTRINGEXACT);
      return i < 0 ? LB_ERR : i;
    }
    case LB_SELECTSTRING: {
      const char* s = reinterpret_cast<const char*>(lParam);
      int i = st->model.find(static_cast<int>(wParam), s ? s : "", false);
      if (i < 0) return LB_ERR;
      if (multiSel(st)) {
        st->model.items[static_cast<size_t>(i)].selected = true;
      } else {
        st->sel = i;
      }
      st->caret = i;
      ensureVisible(st, i);
      invalidate(st);
      return i;
    }
    case LB_SETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      st->model.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return LB_OKAY;
    }
    case LB_GETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return LB_ERR;
      return static_cast<LRESULT>(st->model.items[static_cast<size_t>(i)].data);
    }
    case LB_SETTOPINDEX: {
      int i = static_cast<int>(wParam);
      if (i != 0 && !st->model.valid(i)) return LB_ERR;
      setTop(st, i);
      return LB_OKAY;
    }
    case LB_GETTOPINDEX:
      return st->top;
    case LB_GETITEMRECT: {
      int i = static_cast<int>(wParam);
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r || (i != 0 && !st->model.valid(i))) return LB_ERR;
      RECT client{};
      GetClientRect(hwnd, &client);
      int h = itemHeight(st);
      *r = RECT{0, (i - st->top) * h, client.right, (i - st->top + 1) * h};
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return itemHeight(st);
    case LB_SETITEMHEIGHT: {
      int h = LOWORD(lParam);
      if (h <= 0 || h > 255) return LB_ERR;
      st->itemHeight = h;
      contentChanged(st);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lParam), x = GET_X_LPARAM(lParam);
      RECT client{};
      GetClientRect(hwnd, &client);
      int n = st->model.count();
      int i = st->top + (y >= 0 ? y / itemHeight(st) : -1);
      bool outside = y < 0 || x < 0 || x >= client.right || i >= n || y >= client.bottom;
      i = std::clamp(i, 0, std::max(0, n - 1));
      return MAKELRESULT(i, outside ? 1 : 0);
    }
    case LB_INITSTORAGE:
      st->model.items.reserve(st->model.items.size() + static_cast<size_t>(wParam));
      return static_cast<LRESULT>(st->model.items.capacity());
    case LB_SETLOCALE:
    case LB_GETLOCALE:
      return 0x0409;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
    case LB_SETTABSTOPS:
      return msg == LB_SETTABSTOPS ? TRUE : 0;
    case LB_GETHORIZONTALEXTENT:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerListBoxClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = listBoxProc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "ListBox";
  RegisterClassA(&wc);
}

}  // namespace platform::detail::controls
