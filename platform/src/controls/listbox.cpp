// "LISTBOX": single and multiple selection lists, sorted or not, with the caret item, item
// data, owner drawing and a vertical scroll bar.
#include <algorithm>
#include <cctype>

#include "controls/list_model.h"

namespace platform::detail::controls {

// Linear scan that stops at the first item sorting after text, so equal texts keep their order of
// arrival: adding "b" to "a", "B", "c" gives 2. The result is only meaningful if the items are
// already in compareNoCase order; an empty list gives 0.
int ListModel::sortedPosition(const std::string& text) const {
  int pos = 0;
  while (pos < count() && compareNoCase(items[static_cast<size_t>(pos)].text, text) <= 0) ++pos;
  return pos;
}

// Any negative index appends, not just -1, and index == count() is accepted as an append too. With
// three items, 3 is valid and 4 fails before anything is changed.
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
  // The search begins one past start, so repeating it with the last hit steps through the matches.
  // An out-of-range start begins at the top. With n = 5 and start = 4, first is 5 and the modulo
  // below wraps it to 0; start itself is examined last.
  int first = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    const std::string& t = items[static_cast<size_t>(i)].text;
    if (exact ? compareNoCase(t, text) == 0 : startsWithNoCase(t, text)) return i;
  }
  return -1;
}

// Depending on strings, lParam is either a text pointer or the item's data, never both: a text
// item starts with data 0, a data item with empty text. A null text pointer is stored as an empty
// string.
int ListModel::add(LPARAM lParam, int index, bool sorted, bool strings) {
  std::string text;
  ULONG_PTR data = 0;
  if (strings) {
    const char* s = reinterpret_cast<const char*>(lParam);
    text = s ? s : "";
  } else {
    data = static_cast<ULONG_PTR>(lParam);
  }
  // The sorted position replaces the caller's index. Items without text have nothing to compare
  // here, so they go where index says.
  if (sorted && strings) index = sortedPosition(text);
  return insert(index, std::move(text), data);
}

// Without strings the buffer receives the item's ULONG_PTR data instead of characters, so the
// caller must provide room for that many bytes; textLength reports the same size.
LRESULT ListModel::getText(int index, LPARAM buffer, bool strings) const {
  if (!valid(index) || !buffer) return -1;
  const ListItem& item = items[static_cast<size_t>(index)];
  if (!strings) {
    *reinterpret_cast<ULONG_PTR*>(buffer) = item.data;
    return sizeof(ULONG_PTR);
  }
  // The extra one makes room for the terminating null, which textLength does not count.
  return copyText(item.text, item.text.size() + 1, buffer);
}

LRESULT ListModel::textLength(int index, bool strings) const {
  if (!valid(index)) return -1;
  return strings ? static_cast<LRESULT>(items[static_cast<size_t>(index)].text.size()) : sizeof(ULONG_PTR);
}

int ListModel::findItem(int start, LPARAM key, bool strings, bool exact) const {
  // Matching by data scans from the top and ignores both start and exact, so with duplicate data
  // it gives the lowest index.
  if (!strings) {
    for (int i = 0; i < count(); ++i)
      if (items[static_cast<size_t>(i)].data == static_cast<ULONG_PTR>(key)) return i;
    return -1;
  }
  const char* s = reinterpret_cast<const char*>(key);
  return find(start, s ? s : "", exact);
}

LRESULT ListModel::setData(int index, LPARAM data) {
  if (!valid(index)) return -1;
  items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(data);
  return 0;
}

LRESULT ListModel::getData(int index) const {
  if (!valid(index)) return -1;
  return static_cast<LRESULT>(items[static_cast<size_t>(index)].data);
}

// index must be a valid item, as it is used unchecked. The row's rectangle is relative to p.top:
// with top 3 and itemHeight 13, item 5 covers y 26 to 39.
void paintListRow(HDC hdc, const ListPaint& p, int index, bool selected, COLORREF textColor) {
  RECT r{0, (index - p.top) * p.itemHeight, p.width, (index - p.top + 1) * p.itemHeight};
  const ListItem& item = p.model->items[static_cast<size_t>(index)];
  if (p.ownerDrawTarget) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = p.ctlType;
    dis.CtlID = p.ctlId;
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    // The caret is reported through ODS_FOCUS because paintListRows draws no focus rectangle when
    // there is an owner-draw target.
    dis.itemState = (selected ? ODS_SELECTED : 0) | (p.focused && index == p.caret ? ODS_FOCUS : 0);
    dis.hwndItem = p.ctlHwnd;
    dis.hDC = hdc;
    dis.rcItem = r;
    dis.itemData = item.data;
    // The owner may select its own fonts, colours and clipping into hdc; saving and restoring
    // keeps those from leaking into the rows that follow.
    int saved = SaveDC(hdc);
    SendMessageA(p.ownerDrawTarget, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    RestoreDC(hdc, saved);
    return;
  }
  // Only highlighted rows are filled, since the caller has already painted the normal background.
  if (selected) fillSys(hdc, r, COLOR_HIGHLIGHT);
  HGDIOBJ oldFont = useFont(hdc, p.font);
  SetBkMode(hdc, TRANSPARENT);
  // Set for every row, because a highlighted row leaves its own colour in hdc. That is why
  // textColor is passed in rather than read here.
  SetTextColor(hdc, selected ? sysColor(COLOR_HIGHLIGHTTEXT) : textColor);
  RECT text = r;
  text.left += 2;
  // DT_NOPREFIX shows an ampersand as it is instead of turning it into an underline.
  DrawTextA(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(hdc, oldFont);
}

namespace {

// State of one list box window. A single-selection list records its choice in sel; a
// multiple-selection list uses the selected flag of each item and leaves sel alone, so code that
// asks about selection should go through isSelected.
struct ListBoxState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  ListModel model;
  int sel = -1;                  // selected item of a single-selection list, -1 for none
  int caret = 0;                 // item with the focus rectangle
  int anchor = 0;                // start of a range selection
  int top = 0;                   // first visible item
  int itemHeight = 0;            // pixels; 0 until measured from the font
  bool tracking = false;         // mouse captured after a button-down on an item
  // Remembered at creation rather than read from the style later, because hiding a scroll bar
  // clears WS_VSCROLL from the window style.
  bool wantsScrollBar = false;   // created with WS_VSCROLL
  bool redraw = true;            // WM_SETREDRAW
};

DWORD lbStyle(ListBoxState* st) { return styleOf(st->hwnd); }
bool multiSel(ListBoxState* st) { return (lbStyle(st) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool ownerDraw(ListBoxState* st) { return (lbStyle(st) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Only an owner-drawn list without LBS_HASSTRINGS holds bare data; other lists hold text. This
// decides how lParam is read in additions, searches and text queries.
bool storesStrings(ListBoxState* st) { return !ownerDraw(st) || (lbStyle(st) & LBS_HASSTRINGS); }
ListItem& itemAt(ListBoxState* st, int i) { return st->model.items[static_cast<size_t>(i)]; }

// Measures the font on first use and keeps the result; resetting the field to 0 forces a new
// measurement. The result is at least 1, so callers can divide by it.
int itemHeight(ListBoxState* st) {
  if (st->itemHeight <= 0) st->itemHeight = fontLineHeight(st->hwnd, st->font);
  return std::max(1, st->itemHeight);
}

// Counts whole rows only: a client height of 100 with 13-pixel items gives 7, though part of an
// eighth is painted. The minimum of 1 keeps paging and scrolling working in a tiny window.
int visibleRows(ListBoxState* st) {
  RECT r{};
  GetClientRect(st->hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / itemHeight(st));
}

void updateScrollBar(ListBoxState* st) {
  if (!st->wantsScrollBar) return;
  setItemScrollBar(st->hwnd, SB_VERT, st->model.count(), visibleRows(st), st->top, st->redraw,
                   (lbStyle(st) & LBS_DISABLENOSCROLL) != 0);
}

void invalidate(ListBoxState* st) {
  if (st->redraw) InvalidateRect(st->hwnd, nullptr, TRUE);
}

// Every scroll goes through here, which keeps top within range. With 20 items and 7 visible rows
// the largest top is 13, so the last page stays full; a list shorter than the window is held at 0.
void setTop(ListBoxState* st, int top) {
  int maxTop = std::max(0, st->model.count() - visibleRows(st));
  top = std::clamp(top, 0, maxTop);
  if (top == st->top) return;
  st->top = top;
  updateScrollBar(st);
  invalidate(st);
}

// Scrolls by the least amount needed. With top 0 and 7 rows, index 9 moves top to 3, making it the
// last whole row; an index above top becomes the first row.
void ensureVisible(ListBoxState* st, int index) {
  if (!st->model.valid(index)) return;
  int rows = visibleRows(st);
  if (index < st->top) setTop(st, index);
  else if (index >= st->top + rows) setTop(st, index - rows + 1);
}

// Call after anything that changes the item count, item height or window size. The old top is
// clamped again first, as it may now be too large. setTop returns early when top is unchanged, so
// the scroll bar and the repaint are requested here regardless.
void contentChanged(ListBoxState* st) {
  setTop(st, st->top);
  updateScrollBar(st);
  invalidate(st);
}

bool isSelected(ListBoxState* st, int i) {
  if (multiSel(st)) return st->model.valid(i) && itemAt(st, i).selected;
  return i == st->sel;
}

void notifySelChange(ListBoxState* st) {
  if (lbStyle(st) & LBS_NOTIFY) notifyCommand(st->hwnd, LBN_SELCHANGE);
}

// Selection by the user: moves selection and caret; notify tells the parent (LBS_NOTIFY).
void userSelect(ListBoxState* st, int index, bool notify) {
  // Out-of-range indexes are dropped, so callers may pass a raw hit-test result. For a
  // multiple-selection list only the caret moves here, and the caller sets the selected flags;
  // LBS_NOSEL likewise leaves just the caret moving.
  if (!st->model.valid(index)) return;
  if (!multiSel(st) && !(lbStyle(st) & LBS_NOSEL)) st->sel = index;
  st->caret = index;
  ensureVisible(st, index);
  invalidate(st);
  // The parent is told last, once selection, caret and scrolling agree, because its handler may
  // query the list straight away.
  if (notify) notifySelChange(st);
}

// Turns a client y into an item index. With top 3 and 13-pixel rows, y = 30 is row 2, hence item
// 5. The blank area below the last item gives -1.
int itemUnder(ListBoxState* st, int y) {
  if (y < 0) return -1;
  int i = st->top + y / itemHeight(st);
  return st->model.valid(i) ? i : -1;
}

LRESULT addString(ListBoxState* st, LPARAM lParam, int index, bool sortable) {
  // LB_INSERTSTRING passes sortable as false, so it honours its index even in a list with
  // LBS_SORT.
  bool sorted = sortable && (lbStyle(st) & LBS_SORT);
  int at = st->model.add(lParam, index, sorted, storesStrings(st));
  if (at < 0) return LB_ERR;
  // Keeps the same item selected: with sel 2, an insertion at 2 pushes that item to 3.
  if (st->sel >= 0) st->sel = shiftForInsert(st->sel, at);
  // The first item added to an empty list must not shift the caret, or it would go from 0 to 1,
  // past the only item.
  if (st->model.count() > 1) st->caret = shiftForInsert(st->caret, at);
  contentChanged(st);
  return at;
}

void paintListBox(ListBoxState* st, HDC hdc) {
  RECT r{};
  GetClientRect(st->hwnd, &r);
  int saved = SaveDC(hdc);
  // Has to run before paintListRows: handling WM_CTLCOLORLISTBOX can set the text colour in hdc,
  // and paintListRows reads that colour for unselected rows.
  FillRect(hdc, &r, controlColor(st->hwnd, hdc, WM_CTLCOLORLISTBOX));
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

// ---------------------------------------------------------------------------------------------
// Messages from the window manager and the user.

void onCreate(ListBoxState* st) {
  st->wantsScrollBar = (lbStyle(st) & WS_VSCROLL) != 0;
  if (ownerDraw(st)) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(st->hwnd));
    // The font-based height is offered as the default, so a parent that leaves the structure
    // untouched gets ordinary rows. A reply of 0 is ignored.
    mis.itemHeight = static_cast<UINT>(itemHeight(st));
    if (HWND parent = GetParent(st->hwnd)) SendMessageA(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) st->itemHeight = static_cast<int>(mis.itemHeight);
  }
  updateScrollBar(st);
}

// While redraw is off, invalidate does nothing, so many additions cause no repaints. Turning it on
// therefore refreshes the scroll bar and repaints the whole window to catch up.
void onSetRedraw(ListBoxState* st, bool redraw) {
  st->redraw = redraw;
  if (!redraw) return;
  updateScrollBar(st);
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

void onSetFont(ListBoxState* st, HFONT font, bool redraw) {
  st->font = font;
  // Zero makes itemHeight measure the new font. An owner-drawn list keeps the height its parent
  // chose.
  if (!ownerDraw(st)) st->itemHeight = 0;
  contentChanged(st);
  if (redraw) InvalidateRect(st->hwnd, nullptr, TRUE);
}

// LBN_SETFOCUS and LBN_KILLFOCUS go to the parent with or without LBS_NOTIFY.
void onFocus(ListBoxState* st, bool gained) {
  if (!gained) {
    // Losing the focus in the middle of a click abandons it: with tracking cleared, the later
    // button release sends no LBN_SELCHANGE.
    if (st->tracking && GetCapture() == st->hwnd) ReleaseCapture();
    st->tracking = false;
  }
  invalidate(st);
  notifyCommand(st->hwnd, gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

void onButtonDown(ListBoxState* st, WPARAM keys, int y) {
  HWND hwnd = st->hwnd;
  if (GetFocus() != hwnd) SetFocus(hwnd);
  // SetFocus runs focus handlers, including the parent's LBN_SETFOCUS code, which could destroy
  // this window and its state. st must not be touched before this check.
  if (!IsWindow(hwnd)) return;
  int i = itemUnder(st, y);
  if (i < 0) return;
  if (multiSel(st)) {
    bool extended = (lbStyle(st) & LBS_EXTENDEDSEL) != 0;
    // With LBS_EXTENDEDSEL a plain click selects just this item, while Ctrl+click toggles it. A
    // list with only LBS_MULTIPLESEL toggles on every click.
    if (extended && !(keys & MK_CONTROL)) {
      for (auto& it : st->model.items) it.selected = false;
      itemAt(st, i).selected = true;
    } else {
      itemAt(st, i).selected = !itemAt(st, i).selected;
    }
    st->anchor = i;
  }
  // No notification yet; onButtonUp sends it when the click completes.
  userSelect(st, i, false);
  st->tracking = true;
  SetCapture(hwnd);
}

// Dragging with the button down moves the selection of a single-selection list.
void onMouseMove(ListBoxState* st, int y) {
  if (!st->tracking || multiSel(st)) return;
  // Above the client area the target is the item just before top, so each mouse move there scrolls
  // up by one. Below it, itemUnder yields an item past the visible rows and ensureVisible scrolls
  // down to it.
  int i = y < 0 ? std::max(0, st->top - 1) : itemUnder(st, y);
  if (i >= 0 && i != st->sel) userSelect(st, i, false);
}

// The click completes on release: LBN_SELCHANGE (with LBS_NOTIFY), even for the same item.
void onButtonUp(ListBoxState* st) {
  if (!st->tracking) return;
  // Cleared before releasing the capture, since ReleaseCapture sends WM_CAPTURECHANGED back to
  // this window.
  st->tracking = false;
  if (GetCapture() == st->hwnd) ReleaseCapture();
  notifySelChange(st);
}

void onDoubleClick(ListBoxState* st, int y) {
  if (itemUnder(st, y) >= 0 && (lbStyle(st) & LBS_NOTIFY)) notifyCommand(st->hwnd, LBN_DBLCLK);
}

void onKeyDown(ListBoxState* st, WPARAM vk) {
  int n = st->model.count();
  if (n == 0) return;
  // A page is one row less than what is visible, so one row of context remains: 7 visible rows
  // move the caret by 6.
  int step = std::max(1, visibleRows(st) - 1);
  int cur = st->caret, next;
  switch (vk) {
    case VK_UP: next = cur - 1; break;
    case VK_DOWN: next = cur + 1; break;
    case VK_PRIOR: next = cur - step; break;
    case VK_NEXT: next = cur + step; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_SPACE:
      // Space toggles the caret item of a multiple-selection list and does nothing in a
      // single-selection one.
      if (!multiSel(st) || !st->model.valid(cur)) return;
      itemAt(st, cur).selected = !itemAt(st, cur).selected;
      invalidate(st);
      notifySelChange(st);
      return;
    default: return;
  }
  next = std::clamp(next, 0, n - 1);
  // The second test lets a key select the caret item when the caret cannot move. In a new list
  // with caret 0 and sel -1, Up clamps to 0 and still selects item 0.
  if (next != cur || st->sel != cur) userSelect(st, next, true);
}

// A typed character selects the next item starting with it.
void onChar(ListBoxState* st, char c) {
  // Control characters such as Enter and Backspace are skipped. The unsigned cast keeps characters
  // from 0x80 up from comparing as negative.
  if (static_cast<unsigned char>(c) < 0x20 || !storesStrings(st)) return;
  int i = st->model.find(st->caret, std::string(1, c), false);
  // The search wraps round to the caret item last, so a sole match that already has the caret
  // causes no second notification.
  if (i >= 0 && i != st->caret) userSelect(st, i, true);
}

// ---------------------------------------------------------------------------------------------
// LB_ messages.

LRESULT deleteString(ListBoxState* st, int i) {
  if (!st->model.valid(i)) return LB_ERR;
  st->model.items.erase(st->model.items.begin() + i);
  // Deleting the selected item leaves no selection; a later selection moves down by one.
  st->sel = shiftForDelete(st->sel, i);
  if (st->caret > i) --st->caret;
  // Covers removal of the last item while it holds the caret: with three items and caret 2,
  // deleting 2 leaves caret 1. An empty list gives 0.
  st->caret = std::clamp(st->caret, 0, std::max(0, st->model.count() - 1));
  contentChanged(st);
  return st->model.count();
}

void resetContent(ListBoxState* st) {
  st->model.items.clear();
  st->sel = -1;
  st->caret = 0;
  st->anchor = 0;
  st->top = 0;
  contentChanged(st);
}

// LB_SETCURSEL moves the caret with the selection and tells the parent nothing. -1 clears
// the selection and, as documented, still answers LB_ERR.
LRESULT setCurSel(ListBoxState* st, int i) {
  if (multiSel(st)) return LB_ERR;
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

LRESULT setCaretIndex(ListBoxState* st, int i, bool partialOk) {
  if (!st->model.valid(i)) return LB_ERR;
  st->caret = i;
  if (!partialOk) ensureVisible(st, i);
  invalidate(st);
  return LB_OKAY;
}

// An index of -1 sets or clears every item and leaves the caret where it is; a single index also
// moves the caret, but without scrolling to it.
LRESULT setSel(ListBoxState* st, bool select, int i) {
  if (!multiSel(st)) return LB_ERR;
  if (i == -1) {
    for (auto& item : st->model.items) item.selected = select;
  } else {
    if (!st->model.valid(i)) return LB_ERR;
    itemAt(st, i).selected = select;
    st->caret = i;
  }
  invalidate(st);
  return LB_OKAY;
}

// Writes at most max indexes in ascending order and returns how many were written. out must have
// room for max entries.
LRESULT getSelItems(ListBoxState* st, int max, int* out) {
  if (!multiSel(st)) return LB_ERR;
  int n = 0;
  for (int i = 0; i < st->model.count() && n < max; ++i)
    if (itemAt(st, i).selected) out[n++] = i;
  return n;
}

LRESULT selectRange(ListBoxState* st, int a, int b, bool select) {
  if (!multiSel(st)) return LB_ERR;
  if (a > b) std::swap(a, b);
  // Ends may come in either order and may reach outside the list; the range is cut to existing
  // items. In a list of 5, 7 to 3 affects items 3 and 4.
  for (int i = std::max(a, 0); i <= b && i < st->model.count(); ++i) itemAt(st, i).selected = select;
  invalidate(st);
  return LB_OKAY;
}

// Searches by prefix, or by data when items hold no text. In a multiple-selection list the match
// is added to the selection and the others stay selected. The parent is not notified.
LRESULT selectString(ListBoxState* st, int start, LPARAM text) {
  int i = st->model.findItem(start, text, storesStrings(st), false);
  if (i < 0) return LB_ERR;
  if (multiSel(st)) itemAt(st, i).selected = true;
  else st->sel = i;
  st->caret = i;
  ensureVisible(st, i);
  invalidate(st);
  return i;
}

LRESULT getItemRect(ListBoxState* st, int i, RECT* r) {
  // Index 0 is accepted even in an empty list, so a caller can learn the row size before adding
  // items.
  if (!r || (i != 0 && !st->model.valid(i))) return LB_ERR;
  RECT client{};
  GetClientRect(st->hwnd, &client);
  int h = itemHeight(st);
  *r = RECT{0, (i - st->top) * h, client.right, (i - st->top + 1) * h};
  return LB_OKAY;
}

LRESULT setItemHeight(ListBoxState* st, int h) {
  if (h <= 0 || h > 255) return LB_ERR;
  st->itemHeight = h;
  contentChanged(st);
  return LB_OKAY;
}

// LB_ITEMFROMPOINT: the nearest item, and in the high word whether the point is outside.
LRESULT itemFromPoint(ListBoxState* st, int x, int y) {
  RECT client{};
  GetClientRect(st->hwnd, &client);
  int n = st->model.count();
  // A y above the client area counts as one row before top. The clamp below turns that into a real
  // index: with top 0 the -1 becomes 0, with the high word set to 1.
  int i = st->top + (y >= 0 ? y / itemHeight(st) : -1);
  bool outside = y < 0 || x < 0 || x >= client.right || y >= client.bottom || i >= n;
  return MAKELRESULT(std::clamp(i, 0, std::max(0, n - 1)), outside ? 1 : 0);
}

LRESULT listMessage(ListBoxState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  int index = static_cast<int>(wParam);
  bool strings = storesStrings(st);
  switch (msg) {
    case LB_ADDSTRING: return addString(st, lParam, -1, true);
    case LB_INSERTSTRING: return addString(st, lParam, index, false);
    case LB_DELETESTRING: return deleteString(st, index);
    case LB_RESETCONTENT: resetContent(st); return LB_OKAY;
    case LB_GETCOUNT: return st->model.count();
    case LB_GETTEXT: return st->model.getText(index, lParam, strings);
    case LB_GETTEXTLEN: return st->model.textLength(index, strings);
    case LB_SETCURSEL: return setCurSel(st, index);
    case LB_GETCURSEL:
      // A multiple-selection list has no single selection, so the caret item is reported instead.
      if (multiSel(st)) return st->model.valid(st->caret) ? st->caret : LB_ERR;
      return st->sel;
    case LB_SETCARETINDEX: return setCaretIndex(st, index, LOWORD(lParam) != 0);
    case LB_GETCARETINDEX: return st->caret;
    case LB_SETSEL: return setSel(st, wParam != 0, static_cast<int>(lParam));
    case LB_GETSEL: return st->model.valid(index) ? (isSelected(st, index) ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!multiSel(st)) return LB_ERR;
      return std::count_if(st->model.items.begin(), st->model.items.end(), [](const ListItem& it) { return it.selected; });
    case LB_GETSELITEMS: return getSelItems(st, index, reinterpret_cast<int*>(lParam));
    case LB_SELITEMRANGE: return selectRange(st, LOWORD(lParam), HIWORD(lParam), wParam != 0);
    // The order of the ends carries the meaning: 2 to 5 selects, 5 to 2 deselects. It has to be
    // evaluated here because selectRange swaps the ends.
    case LB_SELITEMRANGEEX: return selectRange(st, index, static_cast<int>(lParam), index <= static_cast<int>(lParam));
    case LB_SETANCHORINDEX:
      if (!st->model.valid(index)) return LB_ERR;
      st->anchor = index;
      return LB_OKAY;
    case LB_GETANCHORINDEX: return st->anchor;
    case LB_FINDSTRING: return st->model.findItem(index, lParam, strings, false);
    case LB_FINDSTRINGEXACT: return st->model.findItem(index, lParam, strings, true);
    case LB_SELECTSTRING: return selectString(st, index, lParam);
    case LB_SETITEMDATA: return st->model.setData(index, lParam);
    case LB_GETITEMDATA: return st->model.getData(index);
    case LB_SETTOPINDEX:
      if (index != 0 && !st->model.valid(index)) return LB_ERR;
      setTop(st, index);
      return LB_OKAY;
    case LB_GETTOPINDEX: return st->top;
    case LB_GETITEMRECT: return getItemRect(st, index, reinterpret_cast<RECT*>(lParam));
    case LB_GETITEMHEIGHT: return itemHeight(st);
    case LB_SETITEMHEIGHT: return setItemHeight(st, LOWORD(lParam));
    case LB_ITEMFROMPOINT: return itemFromPoint(st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case LB_INITSTORAGE:
      st->model.items.reserve(st->model.items.size() + static_cast<size_t>(wParam));
      return static_cast<LRESULT>(st->model.items.capacity());
    case LB_SETLOCALE:
    case LB_GETLOCALE: return 0x0409;
    case LB_SETTABSTOPS: return TRUE;
    default: return 0;
  }
}

// "LISTBOX" window procedure.
LRESULT CALLBACK listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBoxState* st = lifecycle<ListBoxState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // The whole range of list messages ends in listMessage, which answers 0 for those it does not
  // handle; they never reach DefWindowProcA.
  if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) return listMessage(st, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: onCreate(st); return 0;
    case WM_NCDESTROY: return onNcDestroy<ListBoxState>(hwnd, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // paintListBox fills the entire client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintListBox(st, hdc); });
    case WM_SIZE: contentChanged(st); return 0;
    case WM_SETREDRAW: onSetRedraw(st, wParam != 0); return 0;
    case WM_SETFONT: onSetFont(st, reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS: onFocus(st, true); return 0;
    case WM_KILLFOCUS: onFocus(st, false); return 0;
    case WM_LBUTTONDOWN: onButtonDown(st, wParam, GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEMOVE: onMouseMove(st, GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: onButtonUp(st); return 0;
    case WM_LBUTTONDBLCLK: onDoubleClick(st, GET_Y_LPARAM(lParam)); return 0;
    case WM_CAPTURECHANGED: st->tracking = false; return 0;
    case WM_KEYDOWN: onKeyDown(st, wParam); return 0;
    case WM_CHAR: onChar(st, static_cast<char>(wParam)); return 0;
    case WM_VSCROLL:
      setTop(st, scrolledPosition(hwnd, SB_VERT, wParam, st->top, visibleRows(st), st->model.count()));
      return 0;
    // Three rows per wheel notch of 120, positive being away from the user: a delta of 120 lowers
    // top by 3 and -240 raises it by 6, with setTop clamping the result.
    case WM_MOUSEWHEEL: setTop(st, st->top - static_cast<short>(HIWORD(wParam)) / 120 * 3); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS is needed for Windows to send WM_LBUTTONDBLCLK, on which LBN_DBLCLK depends.
void registerListBoxClass() { registerControlClass("ListBox", listBoxProc, CS_DBLCLKS); }

}  // namespace platform::detail::controls
