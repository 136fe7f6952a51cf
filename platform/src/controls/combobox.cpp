// "COMBOBOX": drop-down lists and drop-down combos (with an edit). The list drops down as a
// popup window of the class "ComboLBox" that holds the mouse while it is open.
#include <algorithm>

#include "controls/list_model.h"
#include "controls/scroll_bars.h"

namespace platform::detail::controls {
namespace {

constexpr int kEditId = 1001;
constexpr WPARAM kVkF4 = 0x73;

struct ComboState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  ListModel model;
  int sel = -1;
  HWND edit = nullptr;
  HWND list = nullptr;         // the drop-down popup, created on first use
  bool dropped = false;
  int hot = -1;                // highlighted row of the open list
  int listTop = 0;
  int droppedHeight = 100;     // window height asked for at creation: field plus list
  int itemHeight = 0;
  bool arrowPressed = false;
  bool listPressed = false;    // button went down inside the open list
  bool settingEditText = false;
  bool extendedUi = false;
  int droppedWidth = 0;
  bool created = false;
};

DWORD comboStyle(ComboState* st) { return styleOf(st->hwnd); }
bool hasEdit(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_SIMPLE; }
bool ownerDrawCombo(ComboState* st) { return (comboStyle(st) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
bool comboStoresStrings(ComboState* st) { return !ownerDrawCombo(st) || (comboStyle(st) & CBS_HASSTRINGS); }

int rowHeight(ComboState* st) {
  if (st->itemHeight <= 0) st->itemHeight = fontLineHeight(st->hwnd, st->font);
  return std::max(1, st->itemHeight);
}
int fieldHeight(ComboState* st) { return rowHeight(st) + 2 + 6; }
int arrowWidth() { return GetSystemMetrics(SM_CXVSCROLL) > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 17; }

RECT clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

RECT arrowRect(ComboState* st) {
  RECT r = clientOf(st->hwnd);
  InflateRect(&r, -2, -2);
  r.left = std::max(r.left, r.right - arrowWidth());
  return r;
}

RECT textRect(ComboState* st) {
  RECT r = clientOf(st->hwnd);
  InflateRect(&r, -2, -2);
  r.right = arrowRect(st).left;
  return r;
}

std::string selectedText(ComboState* st) {
  if (!st->model.valid(st->sel)) return {};
  return st->model.items[static_cast<size_t>(st->sel)].text;
}

void setEditText(ComboState* st, const std::string& text) {
  if (!st->edit) return;
  st->settingEditText = true;
  SetWindowTextA(st->edit, text.c_str());
  SendMessageA(st->edit, EM_SETSEL, 0, -1);
  st->settingEditText = false;
}

void setSelection(ComboState* st, int index) {
  st->sel = st->model.valid(index) ? index : -1;
  if (st->sel >= 0) st->hot = st->sel;
  if (st->edit) setEditText(st, selectedText(st));
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (st->list) InvalidateRect(st->list, nullptr, TRUE);
}

int visibleListRows(ComboState* st) {
  int h = std::max(st->droppedHeight - fieldHeight(st), rowHeight(st) + 2);
  return std::max(1, (h - 2) / rowHeight(st));
}

void updateListScroll(ComboState* st) {
  if (!st->list) return;
  int rows = visibleListRows(st);
  st->listTop = std::clamp(st->listTop, 0, std::max(0, st->model.count() - rows));
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, st->model.count() - 1);
  si.nPage = static_cast<UINT>(rows);
  si.nPos = st->listTop;
  SetScrollInfo(st->list, SB_VERT, &si, TRUE);
}

void listEnsureVisible(ComboState* st, int index) {
  int rows = visibleListRows(st);
  if (index < 0) return;
  if (index < st->listTop) st->listTop = index;
  else if (index >= st->listTop + rows) st->listTop = index - rows + 1;
  updateListScroll(st);
}

void closeList(ComboState* st, bool accepted);

void openList(ComboState* st) {
  if (st->dropped || !IsWindowEnabled(st->hwnd)) return;
  notifyCommand(st->hwnd, CBN_DROPDOWN);
  if (!IsWindow(st->hwnd)) return;
  RECT wr{};
  GetWindowRect(st->hwnd, &wr);
  int rows = std::min(std::max(st->model.count(), 1), visibleListRows(st));
  int height = rows * rowHeight(st) + 2;
  int width = std::max(static_cast<int>(wr.right - wr.left), st->droppedWidth);
  int y = wr.bottom;
  int screenBottom = GetSystemMetrics(SM_CYSCREEN);
  if (y + height > screenBottom && wr.top - height >= 0) y = wr.top - height;
  if (!st->list) {
    st->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP | WS_BORDER, wr.left, y, width,
                               height, st->hwnd, nullptr, nullptr, st);
    if (!st->list) return;
  } else {
    SetWindowPos(st->list, HWND_TOPMOST, wr.left, y, width, height, SWP_NOACTIVATE);
  }
  st->dropped = true;
  st->hot = st->sel;
  st->listPressed = false;
  listEnsureVisible(st, st->sel);
  updateListScroll(st);
  ShowWindow(st->list, SW_SHOWNA);
  SetCapture(st->list);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  InvalidateRect(st->list, nullptr, TRUE);
}

void closeList(ComboState* st, bool accepted) {
  if (!st->dropped) return;
  st->dropped = false;
  st->listPressed = false;
  if (st->list) {
    if (GetCapture() == st->list) ReleaseCapture();
    ShowWindow(st->list, SW_HIDE);
  }
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (!accepted) notifyCommand(st->hwnd, CBN_SELENDCANCEL);
  notifyCommand(st->hwnd, CBN_CLOSEUP);
}

// The user picked row index of the open list.
void pickFromList(ComboState* st, int index) {
  HWND hwnd = st->hwnd;
  setSelection(st, index);
  st->dropped = false;
  st->listPressed = false;
  if (st->list) {
    if (GetCapture() == st->list) ReleaseCapture();
    ShowWindow(st->list, SW_HIDE);
  }
  if (st->edit && GetFocus() != st->edit) SetFocus(st->edit);
  InvalidateRect(hwnd, nullptr, TRUE);
  notifyCommand(hwnd, CBN_SELCHANGE);
  if (!IsWindow(hwnd)) return;
  notifyCommand(hwnd, CBN_SELENDOK);
  if (!IsWindow(hwnd)) return;
  notifyCommand(hwnd, CBN_CLOSEUP);
}

// Selection moved by keys in the closed combo: the parent hears CBN_SELCHANGE.
void keySelect(ComboState* st, int index) {
  index = std::clamp(index, 0, st->model.count() - 1);
  if (index == st->sel) return;
  setSelection(st, index);
  notifyCommand(st->hwnd, CBN_SELCHANGE);
}

void paintField(ComboState* st, HDC hdc) {
  HWND hwnd = st->hwnd;
  RECT client = clientOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  int saved = SaveDC(hdc);
  HBRUSH brush = controlColor(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  COLORREF textColor = GetTextColor(hdc);
  RECT inner = client;
  sunkenEdge(hdc, inner);
  FillRect(hdc, &inner, brush);
  RECT ar = arrowRect(st);
  fillSys(hdc, ar, COLOR_BTNFACE);
  RECT glyph = ar;
  if (st->arrowPressed && st->dropped) {
    frame3d(hdc, ar, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW));
    OffsetRect(&glyph, 1, 1);
  } else {
    RECT e = ar;
    raisedEdge(hdc, e);
  }
  arrowGlyph(hdc, glyph, 3, sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (!st->edit) {
    RECT tr = textRect(st);
    InflateRect(&tr, -1, -1);
    bool focused = hasFocus(hwnd) && !st->dropped;
    if (ownerDrawCombo(st)) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_COMBOBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemID = static_cast<UINT>(st->sel);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = ODS_COMBOBOXEDIT | (focused ? (ODS_SELECTED | ODS_FOCUS) : 0) | (enabled ? 0 : ODS_DISABLED);
      dis.hwndItem = hwnd;
      dis.hDC = hdc;
      dis.rcItem = tr;
      dis.itemData = st->model.valid(st->sel) ? st->model.items[static_cast<size_t>(st->sel)].data : 0;
      if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
      if (focused) fillSys(hdc, tr, COLOR_HIGHLIGHT);
      std::string text = selectedText(st);
      HGDIOBJ oldFont = useFont(hdc, st->font);
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, focused ? sysColor(COLOR_HIGHLIGHTTEXT) : textColor);
      RECT t = tr;
      t.left += 2;
      DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      SelectObject(hdc, oldFont);
      if (focused) focusRect(hdc, tr);
    }
  }
  RestoreDC(hdc, saved);
}

void layoutEdit(ComboState* st) {
  if (!st->edit) return;
  RECT tr = textRect(st);
  MoveWindow(st->edit, tr.left + 1, tr.top + 1, std::max<LONG>(0, tr.right - tr.left - 2), std::max<LONG>(0, tr.bottom - tr.top - 2), TRUE);
}

int addItem(ComboState* st, LPARAM lParam, int index, bool sortable) {
  std::string text;
  ULONG_PTR data = 0;
  if (comboStoresStrings(st)) {
    const char* s = reinterpret_cast<const char*>(lParam);
    text = s ? s : "";
  } else {
    data = static_cast<ULONG_PTR>(lParam);
  }
  if (sortable && (comboStyle(st) & CBS_SORT) && comboStoresStrings(st)) index = st->model.sortedPosition(text);
  int at = st->model.insert(index, std::move(text), data);
  if (at < 0) return CB_ERR;
  if (st->sel >= 0) st->sel = shiftForInsert(st->sel, at);
  if (st->hot >= 0) st->hot = shiftForInsert(st->hot, at);
  updateListScroll(st);
  if (st->list) InvalidateRect(st->list, nullptr, TRUE);
  return at;
}

LRESULT CALLBACK comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* st = lifecycle<ComboState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  DWORD style = styleOf(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (cs) st->droppedHeight = cs->cy;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE: {
      if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        mis.itemID = 0;
        mis.itemHeight = static_cast<UINT>(rowHeight(st));
        if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        if (mis.itemHeight > 0) st->itemHeight = static_cast<int>(mis.itemHeight);
      }
      RECT wr{};
      GetWindowRect(hwnd, &wr);
      st->created = true;
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, fieldHeight(st), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (hasEdit(style)) {
        RECT tr = textRect(st);
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                   ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        st->edit = CreateWindowExA(0, "Edit", "", es, tr.left + 1, tr.top + 1, std::max<LONG>(0, tr.right - tr.left - 2),
                                   std::max<LONG>(0, tr.bottom - tr.top - 2), hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                                   nullptr, nullptr);
        if (st->edit && st->font) SendMessageA(st->edit, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), 0);
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (st->created && wp && !(wp->flags & SWP_NOSIZE)) {
        int field = fieldHeight(st);
        if (wp->cy != field) {
          if (wp->cy > field) st->droppedHeight = wp->cy;
          wp->cy = field;
        }
      }
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_SIZE:
      layoutEdit(st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_DESTROY:
      if (st->list) {
        HWND list = st->list;
        st->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      destroyState<ComboState>(hwnd);
      return r;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto* m = reinterpret_cast<MSG*>(lParam);
      if (st->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) paintField(st, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (!ownerDrawCombo(st)) st->itemHeight = 0;
      if (st->edit) SendMessageA(st->edit, WM_SETFONT, wParam, lParam);
      {
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, fieldHeight(st), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      if (st->edit) EnableWindow(st->edit, wParam != 0);
      if (!wParam) closeList(st, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (st->edit) {
        SetWindowTextA(st->edit, text ? text : "");
        return TRUE;
      }
      int i = st->model.find(-1, text ? text : "", true);
      if (i < 0) return CB_ERR;
      setSelection(st, i);
      return TRUE;
    }
    case WM_GETTEXT:
      if (st->edit) return SendMessageA(st->edit, WM_GETTEXT, wParam, lParam);
      return copyText(selectedText(st), wParam, lParam);
    case WM_GETTEXTLENGTH:
      if (st->edit) return SendMessageA(st->edit, WM_GETTEXTLENGTH, 0, 0);
      return static_cast<LRESULT>(selectedText(st).size());
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
      // The edit and list inside ask the combo's parent for their colours.
      if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
      if (st->edit && reinterpret_cast<HWND>(lParam) == st->edit) {
        switch (HIWORD(wParam)) {
          case EN_SETFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            notifyCommand(hwnd, CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            closeList(st, false);
            if (GetFocus() != hwnd) notifyCommand(hwnd, CBN_KILLFOCUS);
            break;
          case EN_UPDATE:
            if (!st->settingEditText) notifyCommand(hwnd, CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!st->settingEditText) notifyCommand(hwnd, CBN_EDITCHANGE);
            break;
          default:
            break;
        }
        return 0;
      }
      return 0;
    case WM_SETFOCUS:
      if (st->edit) {
        SetFocus(st->edit);
        return 0;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      notifyCommand(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (st->edit && reinterpret_cast<HWND>(wParam) == st->edit) return 0;
      closeList(st, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!st->edit) notifyCommand(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (st->edit) {
        if (GetFocus() != st->edit) SetFocus(st->edit);
      } else if (GetFocus() != hwnd) {
        SetFocus(hwnd);
      }
      if (!IsWindow(hwnd)) return 0;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT ar = arrowRect(st);
      if (st->edit && !PtInRect(&ar, p)) return 0;
      st->arrowPressed = true;
      if (st->dropped) closeList(st, false);
      else openList(st);
      return 0;
    }
    case WM_LBUTTONUP:
      st->arrowPressed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN: {
      if (st->dropped) {
        switch (wParam) {
          case VK_UP: st->hot = std::max(0, st->hot - 1); listEnsureVisible(st, st->hot); InvalidateRect(st->list, nullptr, TRUE); return 0;
          case VK_DOWN: st->hot = std::min(st->model.count() - 1, st->hot + 1); listEnsureVisible(st, st->hot); InvalidateRect(st->list, nullptr, TRUE); return 0;
          case VK_RETURN: if (st->model.valid(st->hot)) pickFromList(st, st->hot); else closeList(st, false); return 0;
          case VK_ESCAPE: closeList(st, false); return 0;
          case kVkF4: closeList(st, true); return 0;
          default: return 0;
        }
      }
      if (st->model.count() == 0) return 0;
      switch (wParam) {
        case kVkF4: openList(st); return 0;
        case VK_UP: case VK_LEFT: keySelect(st, st->sel < 0 ? 0 : st->sel - 1); return 0;
        case VK_DOWN: case VK_RIGHT:
          if (GetKeyState(VK_MENU) < 0) openList(st);
          else keySelect(st, st->sel + 1);
          return 0;
        case VK_HOME: keySelect(st, 0); return 0;
        case VK_END: keySelect(st, st->model.count() - 1); return 0;
        case VK_PRIOR: keySelect(st, std::max(0, st->sel - visibleListRows(st) + 1)); return 0;
        case VK_NEXT: keySelect(st, st->sel + visibleListRows(st) - 1); return 0;
        default: break;
      }
      return 0;
    }
    case WM_CHAR: {
      unsigned char c = static_cast<unsigned char>(wParam);
      if (st->edit || c < 0x20 || !comboStoresStrings(st)) return 0;
      int i = st->model.find(st->sel, std::string(1, static_cast<char>(c)), false);
      if (i >= 0) keySelect(st, i);
      return 0;
    }

    case CB_ADDSTRING:
      return addItem(st, lParam, -1, true);
    case CB_INSERTSTRING:
      return addItem(st, lParam, static_cast<int>(wParam), false);
    case CB_DELETESTRING: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return CB_ERR;
      st->model.items.erase(st->model.items.begin() + i);
      bool wasSelected = st->sel == i;
      st->sel = shiftForDelete(st->sel, i);
      st->hot = shiftForDelete(st->hot, i);
      if (wasSelected && !st->edit) InvalidateRect(hwnd, nullptr, TRUE);
      updateListScroll(st);
      if (st->list) InvalidateRect(st->list, nullptr, TRUE);
      return st->model.count();
    }
    case CB_RESETCONTENT:
      st->model.items.clear();
      st->sel = -1;
      st->hot = -1;
      st->listTop = 0;
      if (st->edit) setEditText(st, "");
      updateListScroll(st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return st->model.count();
    case CB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) {
        setSelection(st, -1);
        return CB_ERR;
      }
      setSelection(st, i);
      listEnsureVisible(st, i);
      return i;
    }
    case CB_GETCURSEL:
      return st->sel;
    case CB_GETLBTEXT: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i) || !lParam) return CB_ERR;
      const ListItem& item = st->model.items[static_cast<size_t>(i)];
      if (!comboStoresStrings(st)) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = item.data;
        return sizeof(ULONG_PTR);
      }
      return copyText(item.text, item.text.size() + 1, lParam);
    }
    case CB_GETLBTEXTLEN: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return CB_ERR;
      if (!comboStoresStrings(st)) return sizeof(ULONG_PTR);
      return static_cast<LRESULT>(st->model.items[static_cast<size_t>(i)].text.size());
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT: {
      if (!comboStoresStrings(st)) {
        for (int i = 0; i < st->model.count(); ++i)
          if (st->model.items[static_cast<size_t>(i)].data == static_cast<ULONG_PTR>(lParam)) return i;
        return CB_ERR;
      }
      const char* s = reinterpret_cast<const char*>(lParam);
      int i = st->model.find(static_cast<int>(wParam), s ? s : "", msg == CB_FINDSTRINGEXACT);
      return i < 0 ? CB_ERR : i;
    }
    case CB_SELECTSTRING: {
      const char* s = reinterpret_cast<const char*>(lParam);
      int i = st->model.find(static_cast<int>(wParam), s ? s : "", false);
      if (i < 0) return CB_ERR;
      setSelection(st, i);
      return i;
    }
    case CB_SETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return CB_ERR;
      st->model.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return CB_OKAY;
    }
    case CB_GETITEMDATA: {
      int i = static_cast<int>(wParam);
      if (!st->model.valid(i)) return CB_ERR;
      return static_cast<LRESULT>(st->model.items[static_cast<size_t>(i)].data);
    }
    case CB_SHOWDROPDOWN:
      if (wParam) openList(st);
      else closeList(st, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return st->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return CB_ERR;
      RECT wr{};
      GetWindowRect(hwnd, &wr);
      *r = RECT{wr.left, wr.top, std::max(wr.right, wr.left + st->droppedWidth), wr.top + st->droppedHeight};
      return CB_OKAY;
    }
    case CB_LIMITTEXT:
      if (st->edit) SendMessageA(st->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!st->edit) return CB_ERR;
      return SendMessageA(st->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      if (!st->edit) return CB_ERR;
      SendMessageA(st->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                   static_cast<short>(HIWORD(lParam)));
      return TRUE;
    case CB_GETITEMHEIGHT:
      return static_cast<int>(wParam) == -1 ? fieldHeight(st) - 6 : rowHeight(st);
    case CB_SETITEMHEIGHT: {
      int h = LOWORD(lParam);
      if (h <= 0) return CB_ERR;
      if (static_cast<int>(wParam) != -1) st->itemHeight = h;
      return CB_OKAY;
    }
    case CB_SETEXTENDEDUI:
      st->extendedUi = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return st->extendedUi ? TRUE : FALSE;
    case CB_GETTOPINDEX:
      return st->listTop;
    case CB_SETTOPINDEX:
      if (!st->model.valid(static_cast<int>(wParam))) return CB_ERR;
      st->listTop = static_cast<int>(wParam);
      updateListScroll(st);
      return CB_OKAY;
    case CB_SETDROPPEDWIDTH:
      st->droppedWidth = static_cast<int>(wParam);
      return st->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT wr{};
      GetWindowRect(hwnd, &wr);
      return std::max(static_cast<int>(wr.right - wr.left), st->droppedWidth);
    }
    case CB_INITSTORAGE:
      st->model.items.reserve(st->model.items.size() + static_cast<size_t>(wParam));
      return static_cast<LRESULT>(st->model.items.capacity());
    case CB_SETLOCALE:
    case CB_GETLOCALE:
      return 0x0409;
    case CB_SETHORIZONTALEXTENT:
    case CB_GETHORIZONTALEXTENT:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// The drop-down list popup. Its extra bytes point to the owning combo's state.

ComboState* comboOfList(HWND list) { return stateOf<ComboState>(list); }

int listRowAt(ComboState* st, HWND list, POINT p) {
  RECT r = clientOf(list);
  if (!PtInRect(&r, p)) return -1;
  int i = st->listTop + p.y / rowHeight(st);
  return st->model.valid(i) ? i : -1;
}

LRESULT CALLBACK comboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    attachState(hwnd, cs ? cs->lpCreateParams : nullptr);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ComboState* st = comboOfList(hwnd);
  if (!st || st->list != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      attachState(hwnd, nullptr);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) {
        RECT r = clientOf(hwnd);
        int saved = SaveDC(hdc);
        HBRUSH brush = controlColorFrom(GetParent(st->hwnd), st->hwnd, hdc, WM_CTLCOLORLISTBOX);
        FillRect(hdc, &r, brush);
        ListPaint p;
        p.hwnd = hwnd;
        p.model = &st->model;
        p.top = st->listTop;
        p.itemHeight = rowHeight(st);
        p.width = r.right;
        p.height = r.bottom;
        p.font = st->font;
        if (ownerDrawCombo(st)) {
          p.ownerDrawTarget = GetParent(st->hwnd);
          p.ctlType = ODT_COMBOBOX;
          p.ctlId = static_cast<UINT>(GetDlgCtrlID(st->hwnd));
          p.ctlHwnd = st->hwnd;
        }
        int hot = st->hot;
        paintListRows(hdc, p, [hot](int i) { return i == hot; });
        RestoreDC(hdc, saved);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = listRowAt(st, hwnd, p);
      if (i >= 0 && i != st->hot) {
        st->hot = i;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client = clientOf(hwnd);
      if (PtInRect(&client, p)) {
        st->listPressed = true;
        int i = listRowAt(st, hwnd, p);
        if (i >= 0) {
          st->hot = i;
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      }
      // Outside the rows: on the list's own scroll bar it scrolls, anywhere else it closes.
      POINT screen = p;
      ClientToScreen(hwnd, &screen);
      RECT wr{};
      GetWindowRect(hwnd, &wr);
      if (PtInRect(&wr, screen)) {
        if (styleOf(hwnd) & WS_VSCROLL) {
          POINT cs = p;
          int rows = visibleListRows(st);
          if (cs.y < client.top + rowHeight(st)) st->listTop -= 1;
          else if (cs.y >= client.bottom - rowHeight(st)) st->listTop += 1;
          else st->listTop += cs.y < (client.bottom / 2) ? -rows : rows;
          updateListScroll(st);
          InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
      }
      RECT field{};
      GetWindowRect(st->hwnd, &field);
      closeList(st, false);
      if (PtInRect(&field, screen)) st->arrowPressed = false;
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = listRowAt(st, hwnd, p);
      if (i >= 0) {
        pickFromList(st, i);
      } else if (st->listPressed) {
        st->listPressed = false;
      }
      st->arrowPressed = false;
      InvalidateRect(st->hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (st->dropped && reinterpret_cast<HWND>(lParam) != hwnd) closeList(st, false);
      return 0;
    case WM_MOUSEWHEEL: {
      int delta = static_cast<short>(HIWORD(wParam));
      st->listTop -= delta / 120 * 3;
      updateListScroll(st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_VSCROLL: {
      int rows = visibleListRows(st);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: st->listTop -= 1; break;
        case SB_LINEDOWN: st->listTop += 1; break;
        case SB_PAGEUP: st->listTop -= rows; break;
        case SB_PAGEDOWN: st->listTop += rows; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: st->listTop = HIWORD(wParam); break;
        default: break;
      }
      updateListScroll(st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerComboBoxClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = comboProc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "ComboBox";
  RegisterClassA(&wc);

  WNDCLASSA lc{};
  lc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
  lc.lpfnWndProc = comboListProc;
  lc.cbWndExtra = kExtraBytes;
  lc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  lc.lpszClassName = "ComboLBox";
  RegisterClassA(&lc);
}

}  // namespace platform::detail::controls
