// "COMBOBOX": drop-down lists and drop-down combos (with an edit). The list drops down as a
// popup window of the class "ComboLBox" that holds the mouse while it is open.
#include <algorithm>
#include <atomic>

#include "controls/list_model.h"

namespace platform::detail::controls {
namespace {

// Runs a combo box as two cooperating windows, the field and a popup list, that share one
// ComboState per combo. comboProc turns window messages and CB_ messages into calls on that state,
// and openList creates the popup on first use, passing the state as its creation parameter so that
// comboListProc can find it. While the list is open it holds the mouse capture, but the keyboard
// focus stays with the field or its edit, so keys reach onKeyDown and mouse presses reach the list
// procedure. Moving the highlight changes hot alone; a choice goes through pickFromList or
// keySelect, which update sel before they notify the parent. Handlers in the parent run inside
// those notifications and may even destroy the combo.
constexpr int kEditId = 1001;
constexpr WPARAM kVkF4 = 0x73;

// State shared by the combo's window procedure and the popup's. The indexes sel and hot refer to
// rows of model, with -1 for none, so whatever inserts or removes items has to adjust both.
struct ComboState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  ListModel model;
  int sel = -1;
  HWND edit = nullptr;
  HWND list = nullptr;         // the drop-down popup, created on first use
  bool dropped = false;
  int hot = -1;                // highlighted row of the open list
  // First row shown in the open list. updateListScroll clamps it, but not before the popup exists.
  int listTop = 0;
  int droppedHeight = 100;     // window height asked for at creation: field plus list
  // Height of a row in pixels; 0 means not measured yet, and rowHeight then fills it in from the
  // font.
  int itemHeight = 0;
  bool arrowPressed = false;
  bool listPressed = false;    // button went down inside the open list
  // Set while setEditText changes the edit, so that the edit's own change reports are not taken
  // for typing.
  bool settingEditText = false;
  bool extendedUi = false;
  // Least width of the open list. The list is never narrower than the combo, so 0 means the
  // combo's own width.
  int droppedWidth = 0;
  // Set in onCreate; until then onPosChanging leaves every requested size alone.
  bool created = false;
  bool listScrollBar = false;  // created with WS_VSCROLL: the open list shows a scroll bar
};

DWORD comboStyle(ComboState* st) { return styleOf(st->hwnd); }
// The low two bits of the style hold the combo's kind. CBS_SIMPLE and CBS_DROPDOWN get an edit,
// CBS_DROPDOWNLIST does not. This is asked once, in onCreate; later code tests st->edit instead.
bool hasEdit(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_SIMPLE; }
bool ownerDrawCombo(ComboState* st) { return (comboStyle(st) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn combo without CBS_HASSTRINGS holds just the caller's value for each item, so text
// lookups and typed letters must not treat its items as strings.
bool comboStoresStrings(ComboState* st) { return !ownerDrawCombo(st) || (comboStyle(st) & CBS_HASSTRINGS); }

// Measures on first use and keeps the result. The lower bound of 1 matters because visibleListRows
// and listRowAt divide by it.
int rowHeight(ComboState* st) {
  if (st->itemHeight <= 0) st->itemHeight = fontLineHeight(st->hwnd, st->font);
  return std::max(1, st->itemHeight);
}
// The extra 6 pixels are the insets around the edit: 2 above and below in textRect and 1 above and
// below in layoutEdit. With 16-pixel rows the field is 24 high, which leaves 18 inside a combo
// that has no frame of its own.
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
  // In a very narrow combo the button shrinks to the space there is instead of reaching past the
  // left edge.
  r.left = std::max(r.left, r.right - arrowWidth());
  return r;
}

// What the arrow button leaves of the field. In a client area 120 wide with a 17-pixel button, the
// button covers 101 to 118 and the text 2 to 101.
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
  // Setting an edit's text makes it send EN_UPDATE and EN_CHANGE before the call returns. The flag
  // makes onEditNotification drop them, so the parent does not hear a selection change as if the
  // user had typed.
  st->settingEditText = true;
  SetWindowTextA(st->edit, text.c_str());
  // Selects the whole text, so that typing replaces it.
  SendMessageA(st->edit, EM_SETSEL, 0, -1);
  st->settingEditText = false;
}

// The common path for changing sel to a chosen row. An invalid index becomes -1, which also
// empties the edit because selectedText then returns an empty string. It notifies nobody; callers
// that act for the user send CBN_SELCHANGE themselves.
void setSelection(ComboState* st, int index) {
  st->sel = st->model.valid(index) ? index : -1;
  if (st->sel >= 0) st->hot = st->sel;
  if (st->edit) setEditText(st, selectedText(st));
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (st->list) InvalidateRect(st->list, nullptr, TRUE);
}

// droppedHeight covers the field and the list together, so the field is taken off first. With a
// height of 100 and 16-pixel rows, 76 remain for the list, and (76 - 2) / 16 gives 4 rows. A
// height too small for that still yields one row.
int visibleListRows(ComboState* st) {
  int h = std::max(st->droppedHeight - fieldHeight(st), rowHeight(st) + 2);
  return std::max(1, (h - 2) / rowHeight(st));
}

void updateListScroll(ComboState* st) {
  if (!st->list) return;
  int rows = visibleListRows(st);
  // Keeps the last page full: with 10 items and 4 visible rows the top row can be at most 6. If
  // all items fit, it is 0.
  st->listTop = std::clamp(st->listTop, 0, std::max(0, st->model.count() - rows));
  // Without WS_VSCROLL the list keeps its rows' full width and scrolls by keys and wheel only.
  if (st->listScrollBar) setItemScrollBar(st->list, SB_VERT, st->model.count(), rows, st->listTop, true);
}

// Scrolls by the least amount that shows the row. With 4 visible rows and top row 0, index 6 moves
// the top to 3, so rows 3 to 6 show. A negative index changes nothing.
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
  // Sent before the list is measured, so a parent that fills the combo in its CBN_DROPDOWN handler
  // gets a list sized for the new items.
  notifyCommand(st->hwnd, CBN_DROPDOWN);
  // The handler may have destroyed the combo, in which case there is nothing left to open.
  if (!IsWindow(st->hwnd)) return;
  RECT wr{};
  GetWindowRect(st->hwnd, &wr);
  // Sizes the list to its items, up to the visible limit; an empty list still gets the height of
  // one row. Three 16-pixel rows make a popup 50 pixels high with the 2 for its border.
  int rows = std::min(std::max(st->model.count(), 1), visibleListRows(st));
  int height = rows * rowHeight(st) + 2;
  int width = std::max(static_cast<int>(wr.right - wr.left), st->droppedWidth);
  int y = wr.bottom;
  int screenBottom = GetSystemMetrics(SM_CYSCREEN);
  // Opens above the field when the list would pass the bottom of the screen and there is room
  // above. On a screen 768 high, a field from 726 to 750 with a 50-pixel list puts the list at
  // 676. If neither side has room it stays below.
  if (y + height > screenBottom && wr.top - height >= 0) y = wr.top - height;
  if (!st->list) {
    // st->list is still null while this call runs, so comboListProc hands the creation messages
    // after WM_NCCREATE to the default procedure.
    st->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP | WS_BORDER, wr.left, y, width,
                               height, st->hwnd, nullptr, nullptr, st);
    if (!st->list) return;
  } else {
    SetWindowPos(st->list, HWND_TOPMOST, wr.left, y, width, height, SWP_NOACTIVATE);
  }
  st->dropped = true;
  // Each opening starts with the highlight on the current selection and forgets where it stood
  // when the list was last closed.
  st->hot = st->sel;
  st->listPressed = false;
  listEnsureVisible(st, st->sel);
  // Needed as well as the call above, which returns early when nothing is selected and would leave
  // the top row and scroll bar unadjusted.
  updateListScroll(st);
  // Shown without activation, so the focus stays in the combo or its edit and the keys keep
  // arriving there.
  ShowWindow(st->list, SW_SHOWNA);
  SetCapture(st->list);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  InvalidateRect(st->list, nullptr, TRUE);
}

// Closes the list without changing the selection. When accepted is false the parent hears
// CBN_SELENDCANCEL before CBN_CLOSEUP; when it is true, as for F4, it hears CBN_CLOSEUP alone.
// Calling it with the list already closed does nothing.
void closeList(ComboState* st, bool accepted) {
  if (!st->dropped) return;
  // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED to the list at once. With
  // dropped still set, that handler would call closeList again and the parent would be notified
  // twice.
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
  // Kept in a local because the parent's handlers below may destroy the combo, after which the
  // state must not be read.
  HWND hwnd = st->hwnd;
  setSelection(st, index);
  // As in closeList, cleared before the capture is released; otherwise WM_CAPTURECHANGED would
  // report the pick as a cancel.
  st->dropped = false;
  st->listPressed = false;
  if (st->list) {
    if (GetCapture() == st->list) ReleaseCapture();
    ShowWindow(st->list, SW_HIDE);
  }
  if (st->edit && GetFocus() != st->edit) SetFocus(st->edit);
  InvalidateRect(hwnd, nullptr, TRUE);
  // The selection is already stored and the list hidden, so a handler that asks for CB_GETCURSEL
  // gets the new row. CBN_SELCHANGE is sent even if the row picked was already selected.
  notifyCommand(hwnd, CBN_SELCHANGE);
  if (!IsWindow(hwnd)) return;
  notifyCommand(hwnd, CBN_SELENDOK);
  if (!IsWindow(hwnd)) return;
  notifyCommand(hwnd, CBN_CLOSEUP);
}

// Selection moved by keys in the closed combo: the parent hears CBN_SELCHANGE.
void keySelect(ComboState* st, int index) {
  // Needs at least one item, since std::clamp requires the lower bound not to exceed the upper.
  // onKeyDown returns early for an empty model, and onChar passes a row it has found.
  index = std::clamp(index, 0, st->model.count() - 1);
  // A key that cannot move further, such as Up on row 0, sends no notification.
  if (index == st->sel) return;
  setSelection(st, index);
  notifyCommand(st->hwnd, CBN_SELCHANGE);
}

void paintField(ComboState* st, HDC hdc) {
  HWND hwnd = st->hwnd;
  RECT client = clientOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  // Paired with RestoreDC at the end, so that fonts, colours and modes set here or by the parent
  // do not stay in the device context.
  int saved = SaveDC(hdc);
  // A disabled field asks for the colours of static text, an enabled one for those of an edit.
  HBRUSH brush = controlColor(hwnd, hdc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  COLORREF textColor = GetTextColor(hdc);
  RECT inner = client;
  sunkenEdge(hdc, inner);
  FillRect(hdc, &inner, brush);
  RECT ar = arrowRect(st);
  fillSys(hdc, ar, COLOR_BTNFACE);
  RECT glyph = ar;
  // The button looks pressed as long as the press lasts and the list is open; the glyph moves by
  // one pixel to match.
  if (st->arrowPressed && st->dropped) {
    frame3d(hdc, ar, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW));
    OffsetRect(&glyph, 1, 1);
  } else {
    RECT e = ar;
    raisedEdge(hdc, e);
  }
  arrowGlyph(hdc, glyph, 3, sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // With an edit the child window draws the text itself, so this part is for drop-down lists.
  if (!st->edit) {
    RECT tr = textRect(st);
    InflateRect(&tr, -1, -1);
    // While the list is open the highlight belongs to its hot row, so the field does not show one
    // too.
    bool focused = hasFocus(hwnd) && !st->dropped;
    if (ownerDrawCombo(st)) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_COMBOBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      // With nothing selected, -1 becomes the largest UINT value, and itemData below is 0; the
      // parent's drawing code has to expect both.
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
      // DT_NOPREFIX draws an ampersand in an item as it is instead of underlining the next letter.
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
  // The size is kept from going negative when the combo is smaller than its insets.
  MoveWindow(st->edit, tr.left + 1, tr.top + 1, std::max<LONG>(0, tr.right - tr.left - 2), std::max<LONG>(0, tr.bottom - tr.top - 2), TRUE);
}

// Serves CB_ADDSTRING and CB_INSERTSTRING. CBS_SORT applies to the first alone; an insertion at a
// given index stays where the caller put it. Returns the new item's row, or CB_ERR.
LRESULT addItem(ComboState* st, LPARAM lParam, int index, bool sortable) {
  bool sorted = sortable && (comboStyle(st) & CBS_SORT);
  int at = st->model.add(lParam, index, sorted, comboStoresStrings(st));
  if (at < 0) return CB_ERR;
  // sel is a row number, so it has to follow its item when one is inserted; hot likewise.
  if (st->sel >= 0) st->sel = shiftForInsert(st->sel, at);
  if (st->hot >= 0) st->hot = shiftForInsert(st->hot, at);
  updateListScroll(st);
  if (st->list) InvalidateRect(st->list, nullptr, TRUE);
  return at;
}

// ---------------------------------------------------------------------------------------------
// The combo box window.

void resizeToField(ComboState* st) {
  RECT wr{};
  GetWindowRect(st->hwnd, &wr);
  // This passes through onPosChanging with exactly the field's height, which returns early there,
  // so droppedHeight is not overwritten.
  SetWindowPos(st->hwnd, nullptr, 0, 0, wr.right - wr.left, fieldHeight(st), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The edit of a drop-down combo leaves the list keys to the combo: Up and Down choose items,
// F4 opens and closes the list, and Enter and Escape close an open list.
std::atomic<WNDPROC> sEditProc{nullptr};  // the edit class procedure, the same for every edit

LRESULT CALLBACK comboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN) {
    HWND combo = GetParent(hwnd);
    // Enter and Escape go to the combo while the list is open and otherwise stay with the edit.
    // Left, Right, Home and End always stay with the edit, where they move the caret.
    bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    bool listKey = wParam == VK_UP || wParam == VK_DOWN || wParam == kVkF4 ||
                   (dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE));
    if (listKey) return SendMessageA(combo, WM_KEYDOWN, wParam, lParam);
  }
  return CallWindowProcA(sEditProc.load(), hwnd, msg, wParam, lParam);
}

void onCreate(ComboState* st) {
  HWND hwnd = st->hwnd;
  DWORD style = comboStyle(st);
  if (ownerDrawCombo(st)) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    // Starts from the font's line height, so a parent that leaves the structure alone gets rows of
    // that size.
    mis.itemHeight = static_cast<UINT>(rowHeight(st));
    if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) st->itemHeight = static_cast<int>(mis.itemHeight);
  }
  // Set before resizeToField so that the size rule in onPosChanging already holds for that call.
  st->created = true;
  resizeToField(st);
  if (!hasEdit(style)) return;
  DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
             ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
  st->edit = CreateWindowExA(0, "Edit", "", es, 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                             nullptr, nullptr);
  // Without an edit the combo goes on as a drop-down list, since later code looks at st->edit and
  // not at the style.
  if (!st->edit) return;
  sEditProc.store(reinterpret_cast<WNDPROC>(SetWindowLongPtrA(st->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(comboEditProc))));
  // The WM_SIZE from resizeToField arrived before the edit existed, so the edit is still 0 by 0
  // and has to be placed here.
  layoutEdit(st);
  if (st->edit && st->font) SendMessageA(st->edit, WM_SETFONT, reinterpret_cast<WPARAM>(st->font), 0);
}

// The window keeps the height of its selection field; a taller size asked for is the height
// the list may drop down to.
void onPosChanging(ComboState* st, WINDOWPOS* wp) {
  if (!st->created || !wp || (wp->flags & SWP_NOSIZE)) return;
  int field = fieldHeight(st);
  if (wp->cy == field) return;
  // With a 24-pixel field, a request for 200 sets droppedHeight to 200 and the window to 24;
  // 16-pixel rows then give (176 - 2) / 16, or 10 visible rows. A request below the field's height
  // is raised to it and leaves droppedHeight as it was.
  if (wp->cy > field) st->droppedHeight = wp->cy;
  wp->cy = field;
}

void onDestroy(ComboState* st) {
  if (!st->list) return;
  HWND list = st->list;
  // Cleared before DestroyWindow so that comboListProc no longer accepts the popup's messages. A
  // WM_CAPTURECHANGED during the teardown then cannot reach closeList.
  st->list = nullptr;
  DestroyWindow(list);
}

// m may be null, since a dialog can ask for the code without a particular message at hand.
LRESULT dialogCode(ComboState* st, const MSG* m) {
  LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  // While the list is down, Enter and Escape close it instead of the dialog.
  if (st->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
    code |= DLGC_WANTMESSAGE;
  return code;
}

void onSetFont(ComboState* st, WPARAM font, LPARAM redraw) {
  st->font = reinterpret_cast<HFONT>(font);
  // Makes rowHeight measure the new font, which also drops a height set by CB_SETITEMHEIGHT.
  // Owner-drawn rows keep the height they have, whatever the font.
  if (!ownerDrawCombo(st)) st->itemHeight = 0;
  if (st->edit) SendMessageA(st->edit, WM_SETFONT, font, redraw);
  resizeToField(st);
  if (LOWORD(redraw)) InvalidateRect(st->hwnd, nullptr, TRUE);
}

void onEnable(ComboState* st, bool enabled) {
  if (st->edit) EnableWindow(st->edit, enabled);
  // A list left open would still hold the mouse for a control that no longer accepts input, so it
  // closes as a cancel.
  if (!enabled) closeList(st, false);
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

// WM_SETTEXT: the edit's text, or for a drop-down list the item with exactly that text.
LRESULT onSetText(ComboState* st, const char* text) {
  // Set directly and not through setEditText, so the edit's change reports do reach the parent,
  // and sel stays as it was.
  if (st->edit) {
    SetWindowTextA(st->edit, text ? text : "");
    return TRUE;
  }
  int i = st->model.find(-1, text ? text : "", true);
  // With no matching item the selection is left alone.
  if (i < 0) return CB_ERR;
  setSelection(st, i);
  return TRUE;
}

// What the edit inside reports becomes the combo's own notification.
void onEditNotification(ComboState* st, int code) {
  HWND hwnd = st->hwnd;
  switch (code) {
    case EN_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      notifyCommand(hwnd, CBN_SETFOCUS);
      break;
    case EN_KILLFOCUS:
      closeList(st, false);
      // Focus that moves from the edit to the combo itself has not left the control, and
      // onSetFocus sends it straight back, so the parent is not told.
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
}

// A combo with an edit passes the focus on to it; the edit reports the focus for both.
void onSetFocus(ComboState* st) {
  if (st->edit) {
    SetFocus(st->edit);
    return;
  }
  InvalidateRect(st->hwnd, nullptr, TRUE);
  notifyCommand(st->hwnd, CBN_SETFOCUS);
}

void onKillFocus(ComboState* st, HWND newFocus) {
  // Handing the focus to its own edit is not a loss of focus; without this the list would close at
  // that point.
  if (st->edit && newFocus == st->edit) return;
  closeList(st, false);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (!st->edit) notifyCommand(st->hwnd, CBN_KILLFOCUS);
}

// A click on the field of a drop-down list, or on the arrow button, opens or closes the list.
void onButtonDown(ComboState* st, LPARAM lParam) {
  HWND hwnd = st->hwnd;
  HWND focusTarget = st->edit ? st->edit : hwnd;
  // Moving the focus comes first and may run the parent's handlers, hence the window check that
  // follows.
  if (GetFocus() != focusTarget) SetFocus(focusTarget);
  if (!IsWindow(hwnd)) return;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT ar = arrowRect(st);
  // With an edit, just the arrow button works the list.
  if (st->edit && !PtInRect(&ar, p)) return;
  st->arrowPressed = true;
  if (st->dropped) closeList(st, false);
  else openList(st);
}

void moveHot(ComboState* st, int index) {
  // Positions past either end stop there, so Up with no highlight (-1 - 1) lands on row 0. In an
  // empty list hot becomes 0, which is no valid row, and Enter then cancels.
  st->hot = std::clamp(index, 0, std::max(0, st->model.count() - 1));
  listEnsureVisible(st, st->hot);
  InvalidateRect(st->list, nullptr, TRUE);
}

// The open list's keys move its highlight as the closed combo's move the selection: a row, a
// list's height less one, or to either end.
void droppedKey(ComboState* st, WPARAM vk) {
  // One row less than the page, so a row of the old view stays in sight: with 4 visible rows, Page
  // Down takes the highlight from 5 to 8. The max(1, page) below keeps a list of a single visible
  // row moving.
  const int page = visibleListRows(st) - 1;
  switch (vk) {
    case VK_UP: moveHot(st, st->hot - 1); break;
    case VK_DOWN: moveHot(st, st->hot + 1); break;
    case VK_HOME: moveHot(st, 0); break;
    case VK_END: moveHot(st, st->model.count() - 1); break;
    case VK_PRIOR: moveHot(st, st->hot - std::max(1, page)); break;
    case VK_NEXT: moveHot(st, st->hot + std::max(1, page)); break;
    case VK_RETURN:
      if (st->model.valid(st->hot)) pickFromList(st, st->hot);
      else closeList(st, false);
      break;
    case VK_ESCAPE: closeList(st, false); break;
    case kVkF4: closeList(st, true); break;
    default: break;
  }
}

void onKeyDown(ComboState* st, WPARAM vk) {
  if (st->dropped) {
    droppedKey(st, vk);
    return;
  }
  // Also guards keySelect, whose clamp needs at least one item.
  if (st->model.count() == 0) return;
  int page = visibleListRows(st) - 1;
  switch (vk) {
    case kVkF4: openList(st); break;
    // With nothing selected, Up picks the first row; Down reaches it too, since -1 + 1 is 0.
    case VK_UP: case VK_LEFT: keySelect(st, st->sel < 0 ? 0 : st->sel - 1); break;
    case VK_DOWN: case VK_RIGHT:
      if (GetKeyState(VK_MENU) < 0) openList(st);
      else keySelect(st, st->sel + 1);
      break;
    case VK_HOME: keySelect(st, 0); break;
    case VK_END: keySelect(st, st->model.count() - 1); break;
    case VK_PRIOR: keySelect(st, std::max(0, st->sel - page)); break;
    case VK_NEXT: keySelect(st, st->sel + page); break;
    default: break;
  }
}

void onChar(ComboState* st, char c) {
  // An edit handles its own typing. The cast keeps characters from 0x80 up from counting as
  // negative and being dropped with the control characters.
  if (st->edit || static_cast<unsigned char>(c) < 0x20 || !comboStoresStrings(st)) return;
  int i = st->model.find(st->sel, std::string(1, c), false);
  if (i >= 0) keySelect(st, i);
}

// ---------------------------------------------------------------------------------------------
// CB_ messages.

LRESULT deleteString(ComboState* st, int i) {
  if (!st->model.valid(i)) return CB_ERR;
  st->model.items.erase(st->model.items.begin() + i);
  st->sel = shiftForDelete(st->sel, i);
  st->hot = shiftForDelete(st->hot, i);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  updateListScroll(st);
  if (st->list) InvalidateRect(st->list, nullptr, TRUE);
  return st->model.count();
}

// setEditText empties the edit under its flag, so the parent gets no CBN_EDITCHANGE for it.
void resetContent(ComboState* st) {
  st->model.items.clear();
  st->sel = -1;
  st->hot = -1;
  st->listTop = 0;
  if (st->edit) setEditText(st, "");
  updateListScroll(st);
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

// CB_SETCURSEL shows the item's text and tells the parent nothing; an invalid index clears.
LRESULT setCurSel(ComboState* st, int i) {
  if (!st->model.valid(i)) {
    setSelection(st, -1);
    return CB_ERR;
  }
  setSelection(st, i);
  listEnsureVisible(st, i);
  return i;
}

LRESULT selectString(ComboState* st, int start, LPARAM text) {
  int i = st->model.findItem(start, text, comboStoresStrings(st), false);
  if (i < 0) return CB_ERR;
  setSelection(st, i);
  return i;
}

LRESULT droppedControlRect(ComboState* st, RECT* r) {
  if (!r) return CB_ERR;
  RECT wr{};
  GetWindowRect(st->hwnd, &wr);
  *r = RECT{wr.left, wr.top, std::max(wr.right, wr.left + st->droppedWidth), wr.top + st->droppedHeight};
  return CB_OKAY;
}

LRESULT setEditSel(ComboState* st, LPARAM range) {
  if (!st->edit) return CB_ERR;
  // The message packs start and end into 16-bit halves. Going through short turns 0xFFFF back into
  // -1, which EM_SETSEL treats specially; without it the edit would get position 65535.
  SendMessageA(st->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(range))), static_cast<short>(HIWORD(range)));
  return TRUE;
}

LRESULT droppedWidth(ComboState* st) {
  RECT wr{};
  GetWindowRect(st->hwnd, &wr);
  return std::max(static_cast<int>(wr.right - wr.left), st->droppedWidth);
}

LRESULT comboMessage(ComboState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Many of these messages carry an item index in wParam; the cast gives callers who pass -1 a
  // signed -1.
  int index = static_cast<int>(wParam);
  bool strings = comboStoresStrings(st);
  switch (msg) {
    case CB_ADDSTRING: return addItem(st, lParam, -1, true);
    case CB_INSERTSTRING: return addItem(st, lParam, index, false);
    case CB_DELETESTRING: return deleteString(st, index);
    case CB_RESETCONTENT: resetContent(st); return CB_OKAY;
    case CB_GETCOUNT: return st->model.count();
    case CB_SETCURSEL: return setCurSel(st, index);
    case CB_GETCURSEL: return st->sel;
    case CB_GETLBTEXT: return st->model.getText(index, lParam, strings);
    case CB_GETLBTEXTLEN: return st->model.textLength(index, strings);
    case CB_FINDSTRING: return st->model.findItem(index, lParam, strings, false);
    case CB_FINDSTRINGEXACT: return st->model.findItem(index, lParam, strings, true);
    case CB_SELECTSTRING: return selectString(st, index, lParam);
    case CB_SETITEMDATA: return st->model.setData(index, lParam);
    case CB_GETITEMDATA: return st->model.getData(index);
    case CB_SHOWDROPDOWN:
      if (wParam) openList(st);
      else closeList(st, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return st->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: return droppedControlRect(st, reinterpret_cast<RECT*>(lParam));
    case CB_LIMITTEXT:
      if (st->edit) SendMessageA(st->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL: return st->edit ? SendMessageA(st->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL: return setEditSel(st, lParam);
    // Index -1 asks about the field: its height without the 6 pixels of insets, so 18 for 16-pixel
    // rows.
    case CB_GETITEMHEIGHT: return index == -1 ? fieldHeight(st) - 6 : rowHeight(st);
    case CB_SETITEMHEIGHT:
      if (LOWORD(lParam) == 0) return CB_ERR;
      if (index != -1) st->itemHeight = LOWORD(lParam);
      return CB_OKAY;
    case CB_SETEXTENDEDUI: st->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return st->extendedUi ? TRUE : FALSE;
    case CB_GETTOPINDEX: return st->listTop;
    case CB_SETTOPINDEX:
      if (!st->model.valid(index)) return CB_ERR;
      // Any valid row is accepted, and updateListScroll then limits it once the popup exists: with
      // 10 items and 4 visible rows, 8 becomes 6.
      st->listTop = index;
      updateListScroll(st);
      return CB_OKAY;
    case CB_SETDROPPEDWIDTH: st->droppedWidth = index; return st->droppedWidth;
    case CB_GETDROPPEDWIDTH: return droppedWidth(st);
    case CB_INITSTORAGE:
      // Reserves room beyond the items already held; wParam counts additional items.
      st->model.items.reserve(st->model.items.size() + static_cast<size_t>(wParam));
      return static_cast<LRESULT>(st->model.items.capacity());
    case CB_SETLOCALE:
    case CB_GETLOCALE: return 0x0409;
    default: return 0;
  }
}

// "COMBOBOX" window procedure.
LRESULT CALLBACK comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* st = lifecycle<ComboState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // The whole CB_ range goes to comboMessage, which answers 0 for messages it does not handle, so
  // none of them reach the default procedure.
  if (msg >= CB_GETEDITSEL && msg <= CB_INITSTORAGE) return comboMessage(st, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      // The height given at creation is taken here, before resizeToField shrinks the window to its
      // field and the figure is lost.
      if (auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam)) st->droppedHeight = cs->cy;
      st->listScrollBar = (styleOf(hwnd) & WS_VSCROLL) != 0;
      // WS_VSCROLL and WS_HSCROLL ask for the drop-down list's scroll bars; the combo itself
      // has none, so they leave its own style before its frame is measured.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(styleOf(hwnd) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CREATE: onCreate(st); return 0;
    case WM_WINDOWPOSCHANGING:
      onPosChanging(st, reinterpret_cast<WINDOWPOS*>(lParam));
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SIZE:
      layoutEdit(st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_DESTROY: onDestroy(st); return 0;
    case WM_NCDESTROY: return onNcDestroy<ComboState>(hwnd, wParam, lParam);
    case WM_GETDLGCODE: return dialogCode(st, reinterpret_cast<const MSG*>(lParam));
    // paintField fills the client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintField(st, hdc); });
    case WM_SETFONT: onSetFont(st, wParam, lParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: onEnable(st, wParam != 0); return 0;
    case WM_SETTEXT: return onSetText(st, reinterpret_cast<const char*>(lParam));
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
      break;
    case WM_COMMAND:
      if (st->edit && reinterpret_cast<HWND>(lParam) == st->edit) onEditNotification(st, HIWORD(wParam));
      return 0;
    case WM_SETFOCUS: onSetFocus(st); return 0;
    case WM_KILLFOCUS: onKillFocus(st, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives as a double click and
    // has to count as a press.
    case WM_LBUTTONDBLCLK: onButtonDown(st, lParam); return 0;
    case WM_LBUTTONUP:
      st->arrowPressed = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN: onKeyDown(st, wParam); return 0;
    case WM_CHAR: onChar(st, static_cast<char>(wParam)); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// The drop-down list popup. Its extra bytes point to the owning combo's state.

int listRowAt(ComboState* st, HWND list, POINT p) {
  // Maps a client point to a row: with top row 3 and 16-pixel rows, y = 40 gives 3 + 2 = row 5.
  // Points outside the list or below its last item give -1.
  RECT r = clientOf(list);
  if (!PtInRect(&r, p)) return -1;
  int i = st->listTop + p.y / rowHeight(st);
  return st->model.valid(i) ? i : -1;
}

void paintList(ComboState* st, HWND list, HDC hdc) {
  RECT r = clientOf(list);
  int saved = SaveDC(hdc);
  FillRect(hdc, &r, controlColorFrom(GetParent(st->hwnd), st->hwnd, hdc, WM_CTLCOLORLISTBOX));
  ListPaint p;
  p.hwnd = list;
  p.model = &st->model;
  p.top = st->listTop;
  p.itemHeight = rowHeight(st);
  p.width = r.right;
  p.height = r.bottom;
  p.font = st->font;
  if (ownerDrawCombo(st)) {
    // Owner-drawn rows are drawn by the combo's parent under the combo's own window and id, since
    // the parent knows nothing of the popup.
    p.ownerDrawTarget = GetParent(st->hwnd);
    p.ctlType = ODT_COMBOBOX;
    p.ctlId = static_cast<UINT>(GetDlgCtrlID(st->hwnd));
    p.ctlHwnd = st->hwnd;
  }
  int hot = st->hot;
  // The marked row is hot, not sel, because the choice is not made until the list is left.
  paintListRows(hdc, p, [hot](int i) { return i == hot; });
  RestoreDC(hdc, saved);
}

// Callers may pass a top row out of range, such as listTop - 1 at row 0; updateListScroll clamps
// it.
void scrollList(ComboState* st, HWND list, int top) {
  st->listTop = top;
  updateListScroll(st);
  InvalidateRect(list, nullptr, TRUE);
}

void listMouseMove(ComboState* st, HWND list, POINT p) {
  int i = listRowAt(st, list, p);
  // Moving off the rows keeps the last highlight, and moving within a row causes no repaint.
  if (i < 0 || i == st->hot) return;
  st->hot = i;
  InvalidateRect(list, nullptr, TRUE);
}

// The list holds the mouse while it is open: a press on a row highlights it, a press on the
// list's scroll bar scrolls, and a press anywhere else closes the list without a choice.
void listButtonDown(ComboState* st, HWND list, POINT p) {
  RECT client = clientOf(list);
  if (PtInRect(&client, p)) {
    st->listPressed = true;
    listMouseMove(st, list, p);
    return;
  }
  POINT screen = p;
  ClientToScreen(list, &screen);
  RECT wr{};
  GetWindowRect(list, &wr);
  // With the capture, presses anywhere arrive here in the list's client coordinates, so they are
  // compared in screen coordinates. A press on the combo's own field also comes here; it closes
  // the list and does not reach onButtonDown, which would open it again.
  if (!PtInRect(&wr, screen)) {
    closeList(st, false);
    st->arrowPressed = false;
    return;
  }
  // Under capture the system does not run the scroll bar, so a press inside the window but outside
  // its client area is worked out by hand.
  if (!(styleOf(list) & WS_VSCROLL)) return;
  int h = rowHeight(st), rows = visibleListRows(st);
  // The top and bottom row heights of the bar act as its arrows and the rest pages. With a client
  // height of 64 and 16-pixel rows, y = 10 goes up one row, y = 20 up a page, y = 40 down a page
  // and y = 50 down one row.
  if (p.y < client.top + h) scrollList(st, list, st->listTop - 1);
  else if (p.y >= client.bottom - h) scrollList(st, list, st->listTop + 1);
  else scrollList(st, list, st->listTop + (p.y < client.bottom / 2 ? -rows : rows));
}

// Also receives the release of the press that opened the list, because the capture has moved here.
// Over the field it finds no row and the list stays open; after a drag onto a row it picks that
// row.
void listButtonUp(ComboState* st, HWND list, POINT p) {
  int i = listRowAt(st, list, p);
  st->listPressed = false;
  st->arrowPressed = false;
  if (i >= 0) pickFromList(st, i);
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

// "ComboLBox" window procedure.
LRESULT CALLBACK comboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    attachState(hwnd, cs ? cs->lpCreateParams : nullptr);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ComboState* st = stateOf<ComboState>(hwnd);
  // Holds off messages during the popup's creation and teardown, when st->list is null.
  if (!st || st->list != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_NCDESTROY:
      attachState(hwnd, nullptr);
      break;
    // Keeps a click on the list from activating it, which would take the focus from the combo and
    // make onKillFocus close the list.
    case WM_MOUSEACTIVATE: return 3;  // MA_NOACTIVATE
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st, hwnd](HDC hdc) { paintList(st, hwnd, hdc); });
    case WM_MOUSEMOVE: listMouseMove(st, hwnd, p); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: listButtonDown(st, hwnd, p); return 0;
    case WM_LBUTTONUP: listButtonUp(st, hwnd, p); return 0;
    case WM_CAPTURECHANGED:
      // Another window has taken the mouse, so the list can no longer notice a press outside it
      // and closes as a cancel. When closeList or pickFromList release the capture, dropped is
      // already false.
      if (st->dropped && reinterpret_cast<HWND>(lParam) != hwnd) closeList(st, false);
      return 0;
    // One wheel notch is 120 and scrolls three rows. Turning away from the user is positive and
    // lowers the top row: +120 takes it from 5 to 2.
    case WM_MOUSEWHEEL: scrollList(st, hwnd, st->listTop - static_cast<short>(HIWORD(wParam)) / 120 * 3); return 0;
    case WM_VSCROLL:
      scrollList(st, hwnd, scrolledPosition(hwnd, SB_VERT, wParam, st->listTop, visibleListRows(st), st->model.count()));
      return 0;
    // The popup answers as the list box it is.
    case LB_GETCOUNT: return st->model.count();
    case LB_GETTOPINDEX: return st->listTop;
    case LB_SETTOPINDEX:
      if (!st->model.valid(static_cast<int>(wParam))) return LB_ERR;
      scrollList(st, hwnd, static_cast<int>(wParam));
      return 0;
    case LB_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // Rows outside the view are answered too: with top row 3 and 16-pixel rows, row 5 spans 32
      // to 48 and row 2 spans -16 to 0.
      if (!rect || !st->model.valid(static_cast<int>(wParam))) return LB_ERR;
      const RECT client = clientOf(hwnd);
      const int h = rowHeight(st);
      *rect = {0, (static_cast<int>(wParam) - st->listTop) * h, client.right,
               (static_cast<int>(wParam) - st->listTop + 1) * h};
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Both classes must be registered before a combo opens its list, since openList creates the popup
// by the name "ComboLBox".
void registerComboBoxClass() {
  registerControlClass("ComboBox", comboProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  registerControlClass("ComboLBox", comboListProc, CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace platform::detail::controls
