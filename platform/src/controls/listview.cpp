// "SysListView32": the report view: a header with column titles over rows of item and
// sub-item texts, item states (selected, focused), texts supplied by the parent on demand
// (LPSTR_TEXTCALLBACK), grid lines and full-row selection. Other views are shown as reports.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

// Keeps a list of items and columns per window and draws them as a scrolling table. listViewProc
// gets the window's ListViewState and passes LVM_ messages to listViewMessage and the rest to the
// painting, mouse, keyboard and scrolling handlers. Changes to rows, columns or size go through
// updateScrollBars, which fits the scroll position to the new content, and then request a repaint.
// Selection and focus are bits in the items, changed through changeState so that the parent is
// told. Notifications run the parent's code, which may delete items or destroy the window, so
// indexes and the window have to be tested again after them.
struct Column {
  std::string text;
  // Pixels. This default stays when a column is inserted without LVCF_WIDTH.
  int cx = 50;
  int fmt = LVCFMT_LEFT;
  // Which cell of an item this column shows. It need not equal the column's position.
  int subItem = 0;
};

// Three cases matter to cellText: set false means nothing was ever stored, set true with callback
// false means text is the answer (even when empty), and both true means the parent is asked and
// text stays empty.
struct Cell {
  std::string text;
  bool callback = false;
  bool set = false;  // given a text (or the callback marker) by the program
};

struct Item {
  // May be shorter than the number of columns, because cellOf grows it only when a text is stored.
  // insertItem creates cell 0.
  std::vector<Cell> cells;  // indexed by sub-item
  UINT state = 0;
  LPARAM param = 0;
  int image = 0;
};

struct ListViewState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  std::vector<Column> columns;
  std::vector<Item> items;
  DWORD exStyle = 0;
  // Index of the first row shown under the header, so vertical scrolling moves by whole rows.
  int top = 0;
  // Pixels by which the header and the rows are shifted to the left.
  int scrollX = 0;
  // The fixed end of a Shift-click range, -1 for none. insertItem and deleteItem move it along
  // with its item.
  int selectionMark = -1;
  // True between a left press on the rows and its release. Losing the mouse capture clears it, and
  // then no NM_CLICK follows.
  bool pressed = false;
  // The row, sub-item and point of the last press, kept because sendActivate reports the place of
  // the press and not that of the release.
  int downItem = -1;
  int downSubItem = -1;
  POINT downPoint{};
  // CLR_DEFAULT stands for the system colour, which colorOr looks up at each use, so a changed
  // system colour takes effect at the next paint.
  COLORREF bkColor = CLR_DEFAULT;
  COLORREF textColor = CLR_DEFAULT;
  COLORREF textBkColor = CLR_DEFAULT;
  // Set while updateScrollBars runs. Showing or hiding a bar resizes the client area, and the
  // WM_SIZE that follows calls updateScrollBars again.
  bool updatingScroll = false;
};

int itemCount(ListViewState* st) { return static_cast<int>(st->items.size()); }
bool validItem(ListViewState* st, int i) { return i >= 0 && i < itemCount(st); }

int lineHeight(ListViewState* st) { return fontLineHeight(st->hwnd, st->font); }
// The height is 0 without a header, so code that adds it or compares with it needs no special
// case. With a line height of 16 the header takes 24 pixels and a row takes 20.
int headerHeight(ListViewState* st) {
  if (styleOf(st->hwnd) & LVS_NOCOLUMNHEADER) return 0;
  return lineHeight(st) + 8;
}
int rowHeight(ListViewState* st) { return lineHeight(st) + 4; }

int totalWidth(ListViewState* st) {
  int w = 0;
  for (const Column& c : st->columns) w += c.cx;
  return w;
}

RECT clientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// Counts whole rows only: a client height of 200 with a 24-pixel header and 20-pixel rows gives
// 176 / 20 = 8. The result is at least 1, even when the header fills the window, so that paging
// still moves.
int rowsPerPage(ListViewState* st) {
  RECT r = clientOf(st->hwnd);
  return std::max(1, static_cast<int>((r.bottom - headerHeight(st)) / rowHeight(st)));
}

// CLR_NONE is treated like CLR_DEFAULT, so the caller gets a colour it can paint with.
COLORREF colorOr(COLORREF c, int sys) { return (c == CLR_DEFAULT || c == CLR_NONE) ? sysColor(sys) : c; }

// Shows the rows and the column widths on the window's bars. A bar appearing or going away
// changes the client area, so the values are set again until the area stays the same.
void updateScrollBars(ListViewState* st) {
  if (st->updatingScroll || (styleOf(st->hwnd) & LVS_NOSCROLL)) return;
  st->updatingScroll = true;
  // The limit of three passes ends the loop even if the two bars keep changing each other's space.
  for (int pass = 0; pass < 3; ++pass) {
    RECT before = clientOf(st->hwnd);
    int rows = rowsPerPage(st);
    int width = totalWidth(st);
    // With 100 items and 8 rows top can be 92 at most, and with fewer items than rows it is 0.
    // This also pulls the view back after items were deleted.
    st->top = std::clamp(st->top, 0, std::max(0, itemCount(st) - rows));
    st->scrollX = std::clamp(st->scrollX, 0, std::max(0, width - static_cast<int>(before.right)));
    setItemScrollBar(st->hwnd, SB_VERT, itemCount(st), rows, st->top, true);
    setItemScrollBar(st->hwnd, SB_HORZ, width, before.right, st->scrollX, true);
    RECT after = clientOf(st->hwnd);
    if (EqualRect(&before, &after)) break;
  }
  st->updatingScroll = false;
}

void invalidate(ListViewState* st) { InvalidateRect(st->hwnd, nullptr, TRUE); }

// Text of item i, sub-item sub: stored, or asked from the parent with LVN_GETDISPINFO.
std::string cellText(ListViewState* st, int i, int sub) {
  if (!validItem(st, i)) return {};
  Item& item = st->items[static_cast<size_t>(i)];
  // A negative sub turns into a huge size_t and so finds no cell, like one past the end.
  const Cell* cell = static_cast<size_t>(sub) < item.cells.size() ? &item.cells[static_cast<size_t>(sub)] : nullptr;
  // Sub-items never given a text follow the item: an item whose text comes from the parent
  // has its sub-item texts asked for too.
  bool callback = (cell && cell->set) ? cell->callback : (!item.cells.empty() && item.cells[0].callback);
  if (!callback) return cell ? cell->text : std::string();
  char buffer[1024];
  // Starts as an empty string, so a parent that does not answer yields an empty text.
  buffer[0] = '\0';
  NMLVDISPINFOA info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = i;
  info.item.iSubItem = sub;
  info.item.state = item.state;
  info.item.lParam = item.param;
  info.item.pszText = buffer;
  info.item.cchTextMax = static_cast<int>(sizeof(buffer));
  notifyParent(st->hwnd, LVN_GETDISPINFOA, &info.hdr);
  // The callback marker is not a readable address, so it has to be caught before the pointer is
  // used as a string.
  if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACKA) return {};
  // The parent may write into the buffer or point pszText at a string of its own. Either way the
  // text is copied into the result at once, so the parent's string is not needed after the return.
  if (info.item.pszText == buffer) {
    // The parent may have filled the buffer to the last byte without a terminator. At most 1023
    // characters remain.
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
  }
  return info.item.pszText;
}

void notifyItem(ListViewState* st, UINT code, int item, int sub, UINT newState, UINT oldState, UINT changed, POINT pt = {}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.ptAction = pt;
  // Notifications that concern no item, such as a header click with item -1, carry 0 here.
  nm.lParam = validItem(st, item) ? st->items[static_cast<size_t>(item)].param : 0;
  notifyParent(st->hwnd, code, &nm.hdr);
}

// Changes the state bits in mask of item i to value; the parent hears LVN_ITEMCHANGING (and
// may refuse) and LVN_ITEMCHANGED.
bool changeState(ListViewState* st, int i, UINT value, UINT mask) {
  if (!validItem(st, i)) return false;
  UINT old = st->items[static_cast<size_t>(i)].state;
  // Bits outside mask keep their value: an item with LVIS_FOCUSED (1) that gets value 2 and mask 2
  // for LVIS_SELECTED ends with 3.
  UINT next = (old & ~mask) | (value & mask);
  // Nothing changes, so the parent is not told and the call counts as a success.
  if (next == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = st->items[static_cast<size_t>(i)].param;
  if (notifyParent(st->hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
  // The parent may have destroyed the window or deleted items during LVN_ITEMCHANGING. For the
  // same reason the item is looked up by index again instead of through a reference kept from
  // before.
  if (!IsWindow(st->hwnd) || !validItem(st, i)) return false;
  st->items[static_cast<size_t>(i)].state = next;
  notifyItem(st, LVN_ITEMCHANGED, i, 0, next, old, LVIF_STATE);
  return true;
}

// Sets state on item i (or every item for -1), keeping the focus unique and, with
// LVS_SINGLESEL, the selection too.
void setItemState(ListViewState* st, int i, UINT value, UINT mask) {
  // Copied so that the IsWindow tests after a notification need not read st.
  HWND hwnd = st->hwnd;
  if (i == -1) {
    // The count is read again on each round because changeState calls the parent, which may remove
    // items.
    for (int k = 0; k < itemCount(st) && IsWindow(hwnd); ++k) {
      UINT m = mask;
      // Only setting the focus is blocked. With value 0 and LVIS_FOCUSED in the mask the bit stays
      // in m, so the focus can still be cleared on all items.
      if ((value & mask & LVIS_FOCUSED)) m &= ~static_cast<UINT>(LVIS_FOCUSED);  // focus cannot go on all
      changeState(st, k, value, m);
    }
    invalidate(st);
    return;
  }
  if (!validItem(st, i)) return;
  // The old holder loses the focus before item i gets it, so the parent does not see two focused
  // items, unless it refuses the first change. The selection below follows the same order.
  if ((mask & LVIS_FOCUSED) && (value & LVIS_FOCUSED))
    for (int k = 0; k < itemCount(st) && IsWindow(hwnd); ++k)
      if (k != i && (st->items[static_cast<size_t>(k)].state & LVIS_FOCUSED)) changeState(st, k, 0, LVIS_FOCUSED);
  if ((mask & LVIS_SELECTED) && (value & LVIS_SELECTED) && (styleOf(hwnd) & LVS_SINGLESEL))
    for (int k = 0; k < itemCount(st) && IsWindow(hwnd); ++k)
      if (k != i && (st->items[static_cast<size_t>(k)].state & LVIS_SELECTED)) changeState(st, k, 0, LVIS_SELECTED);
  if (IsWindow(hwnd)) changeState(st, i, value, mask);
  if (IsWindow(hwnd)) invalidate(st);
}

// Column index whose cells hold sub-item sub, and the x range of column c.
int columnLeft(ListViewState* st, int c) {
  int x = -st->scrollX;
  for (int k = 0; k < c; ++k) x += st->columns[static_cast<size_t>(k)].cx;
  return x;
}

// Works for rows outside the view too, in client coordinates. With top 5, a 24-pixel header and
// 20-pixel rows, row 7 starts at 24 + 2 * 20 = 64.
RECT rowRect(ListViewState* st, int i) {
  int y = headerHeight(st) + (i - st->top) * rowHeight(st);
  int width = std::max(totalWidth(st), 0);
  return RECT{-st->scrollX, y, -st->scrollX + width, y + rowHeight(st)};
}

// The part of the row under the first column, which is what can be clicked and highlighted without
// LVS_EX_FULLROWSELECT.
RECT labelRect(ListViewState* st, int i) {
  RECT r = rowRect(st, i);
  if (!st->columns.empty()) r.right = r.left + st->columns[0].cx;
  return r;
}

// Returns the row under p or -1, and in subItem the sub-item of the column there. With full-row
// selection a point beside the columns still hits the row, with subItem left at -1.
int hitItem(ListViewState* st, POINT p, int* subItem) {
  if (subItem) *subItem = -1;
  // Has to come before the division, which rounds towards zero: a point up to one row height above
  // the rows would otherwise count as row top.
  if (p.y < headerHeight(st)) return -1;
  int i = st->top + (p.y - headerHeight(st)) / rowHeight(st);
  if (!validItem(st, i)) return -1;
  RECT r = (st->exStyle & LVS_EX_FULLROWSELECT) ? rowRect(st, i) : labelRect(st, i);
  // Without columns the row has no width, so the client width decides what counts as a hit.
  if (st->columns.empty()) r.right = r.left + clientOf(st->hwnd).right;
  if (p.x < r.left || p.x >= r.right) {
    if (!(st->exStyle & LVS_EX_FULLROWSELECT)) return -1;
  }
  if (subItem) {
    int x = -st->scrollX;
    for (size_t c = 0; c < st->columns.size(); ++c) {
      if (p.x >= x && p.x < x + st->columns[c].cx) {
        *subItem = st->columns[c].subItem;
        break;
      }
      x += st->columns[c].cx;
    }
  }
  return i;
}

// Scrolls no further than needed. With 8 rows and top 0, item 10 gives top 3, so rows 3 to 10 are
// shown.
void ensureVisible(ListViewState* st, int i) {
  if (!validItem(st, i)) return;
  int rows = rowsPerPage(st);
  if (i < st->top) st->top = i;
  else if (i >= st->top + rows) st->top = i - rows + 1;
  updateScrollBars(st);
  invalidate(st);
}

// The item the keys move from: the focused one, else the first selected, else -1.
int currentItem(ListViewState* st) {
  int selected = -1;
  for (int k = 0; k < itemCount(st); ++k) {
    const UINT state = st->items[static_cast<size_t>(k)].state;
    if (state & LVIS_FOCUSED) return k;
    if ((state & LVIS_SELECTED) && selected < 0) selected = k;
  }
  return selected;
}

// Clears the selection of the other items first, then selects and focuses i and makes it the start
// of later Shift ranges. With i below 0 it only clears, leaving the focus and the mark as they
// are.
void selectOnly(ListViewState* st, int i) {
  HWND hwnd = st->hwnd;
  for (int k = 0; k < itemCount(st) && IsWindow(hwnd); ++k)
    if (k != i && (st->items[static_cast<size_t>(k)].state & LVIS_SELECTED)) changeState(st, k, 0, LVIS_SELECTED);
  if (!IsWindow(hwnd) || i < 0) return;
  setItemState(st, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  st->selectionMark = i;
}

void drawCellText(HDC hdc, const std::string& text, RECT r, int fmt, int pad) {
  r.left += pad;
  r.right -= pad;
  // The padding can use up a narrow column, and then nothing is drawn.
  if (r.right <= r.left) return;
  UINT align = DT_LEFT;
  if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) align = DT_RIGHT;
  else if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) align = DT_CENTER;
  // DT_NOPREFIX keeps an ampersand in a text as a character instead of turning it into an
  // underline.
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// How rows are drawn this time: selection shows in the highlight colours while the view has
// the focus, in the face colour without it (LVS_SHOWSELALWAYS), else not at all. With the focus,
// the focus rectangle marks the current item, or the first when there is none (a view tabbed
// into shows where the keys will act).
struct RowLook {
  COLORREF text;
  COLORREF selText;
  COLORREF selBack;
  bool showSelection;
  bool focused;
  bool fullRow;
  bool enabled;
  int focusItem;  // -1: no focus rectangle
};

RowLook rowLook(ListViewState* st) {
  RowLook look{};
  look.focused = hasFocus(st->hwnd);
  look.text = colorOr(st->textColor, COLOR_WINDOWTEXT);
  // Without the focus a shown selection has the face colour behind it, so its text keeps the
  // normal colour.
  look.selText = look.focused ? sysColor(COLOR_HIGHLIGHTTEXT) : look.text;
  look.selBack = look.focused ? sysColor(COLOR_HIGHLIGHT) : sysColor(COLOR_BTNFACE);
  look.showSelection = look.focused || (styleOf(st->hwnd) & LVS_SHOWSELALWAYS);
  look.fullRow = (st->exStyle & LVS_EX_FULLROWSELECT) != 0;
  look.enabled = IsWindowEnabled(st->hwnd) != FALSE;
  const int current = currentItem(st);
  // Falling back to item 0 matches keyDown, where VK_SPACE with no current item selects item 0.
  look.focusItem = !look.focused ? -1 : current >= 0 ? current : itemCount(st) > 0 ? 0 : -1;
  return look;
}

// Paints row i; false if the parent destroyed the view while answering for a text.
bool paintRow(ListViewState* st, HDC hdc, int i, const RECT& client, const RowLook& look) {
  RECT row = rowRect(st, i);
  const Item& item = st->items[static_cast<size_t>(i)];
  bool selected = (item.state & LVIS_SELECTED) && look.showSelection;
  if (selected) {
    RECT sel = look.fullRow ? row : labelRect(st, i);
    // The highlight ends with the text but stays inside the column. The 8 pixels are the padding
    // of 4 on both sides that the first cell is drawn with.
    if (!look.fullRow) sel.right = std::min<LONG>(sel.right, sel.left + textWidth(hdc, cellText(st, i, 0)) + 8);
    fillSolid(hdc, sel, look.selBack);
  }
  for (size_t c = 0; c < std::max<size_t>(st->columns.size(), 1); ++c) {
    bool noColumns = st->columns.empty();
    const Column* col = noColumns ? nullptr : &st->columns[c];
    int x = noColumns ? row.left : columnLeft(st, static_cast<int>(c));
    RECT cell{x, row.top, noColumns ? row.right : x + col->cx, row.bottom};
    // Skipped before the text is fetched, so the parent is not asked for cells scrolled out of
    // sight.
    if (cell.right <= client.left || cell.left >= client.right) continue;
    std::string s = cellText(st, i, noColumns ? 0 : col->subItem);
    if (!IsWindow(st->hwnd)) return false;
    // Without full-row selection only the first column has the highlight behind it, so the other
    // columns keep the normal text colour.
    bool highlighted = selected && (look.fullRow || c == 0);
    SetTextColor(hdc, !look.enabled ? sysColor(COLOR_GRAYTEXT) : highlighted ? look.selText : look.text);
    int fmt = (noColumns || c == 0) ? LVCFMT_LEFT : col->fmt;  // the first column is always left-aligned
    drawCellText(hdc, s, cell, fmt, c == 0 ? 4 : 6);
  }
  if (i == look.focusItem) focusRect(hdc, look.fullRow ? row : labelRect(st, i));
  return true;
}

// LVS_EX_GRIDLINES: a line under every row height down to the bottom and right of every column.
void paintGrid(ListViewState* st, HDC hdc, const RECT& client) {
  COLORREF grid = sysColor(COLOR_BTNFACE);
  int top = headerHeight(st), rh = rowHeight(st);
  int right = std::min<int>(client.right, totalWidth(st) - st->scrollX);
  // Each line takes the last pixel of a row: with a 24-pixel header and 20-pixel rows they lie at
  // 43, 63 and so on. The scroll position does not matter, because the view scrolls by whole rows.
  for (int y = top + rh - 1; y < client.bottom; y += rh) fillSolid(hdc, RECT{client.left, y, right, y + 1}, grid);
  int x = -st->scrollX;
  for (const Column& col : st->columns) {
    x += col.cx;
    fillSolid(hdc, RECT{x - 1, top, x, client.bottom}, grid);
  }
}

// Draws a raised button. The face goes first because the frame and the inner shadow at the right
// and bottom are drawn over it.
void paintHeaderCell(HDC hdc, const RECT& cell) {
  fillSys(hdc, cell, COLOR_BTNFACE);
  frame3d(hdc, cell, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_3DDKSHADOW));
  fillSolid(hdc, RECT{cell.left + 1, cell.bottom - 2, cell.right - 1, cell.bottom - 1}, sysColor(COLOR_BTNSHADOW));
  fillSolid(hdc, RECT{cell.right - 2, cell.top + 1, cell.right - 1, cell.bottom - 1}, sysColor(COLOR_BTNSHADOW));
}

void paintHeader(ListViewState* st, HDC hdc, const RECT& client) {
  int height = headerHeight(st);
  if (height <= 0) return;
  int x = -st->scrollX;
  SetTextColor(hdc, sysColor(COLOR_BTNTEXT));
  for (const Column& col : st->columns) {
    RECT cell{x, 0, x + col.cx, height};
    paintHeaderCell(hdc, cell);
    drawCellText(hdc, col.text, cell, col.fmt, 6);
    x += col.cx;
  }
  // An empty cell covers the space beside the last column, so the header reaches the right edge of
  // the window.
  if (x < client.right) paintHeaderCell(hdc, RECT{x, 0, client.right, height});
}

void paintListView(ListViewState* st, HDC hdc) {
  RECT client = clientOf(st->hwnd);
  int saved = SaveDC(hdc);
  // Covers the whole client area, which is needed because WM_ERASEBKGND paints nothing.
  fillSolid(hdc, client, colorOr(st->bkColor, COLOR_WINDOW));
  useFont(hdc, st->font);
  SetBkMode(hdc, TRANSPARENT);
  RowLook look = rowLook(st);
  // A second save level inside the first, holding only the clip. Restoring it lets the header be
  // painted, which lies outside the clip, while the font and text mode stay selected.
  int rows = SaveDC(hdc);
  IntersectClipRect(hdc, client.left, client.top + headerHeight(st), client.right, client.bottom);
  bool alive = true;
  // Runs until a row would start below the client area, so a partly visible last row is painted
  // too.
  for (int i = st->top; alive && i < itemCount(st) && rowRect(st, i).top < client.bottom; ++i)
    alive = paintRow(st, hdc, i, client, look);
  // After the rows, so that the highlight does not cover the lines.
  if (alive && (st->exStyle & LVS_EX_GRIDLINES)) paintGrid(st, hdc, client);
  RestoreDC(hdc, rows);
  if (alive) paintHeader(st, hdc, client);
  RestoreDC(hdc, saved);
}

void storeText(Cell& cell, LPSTR text) {
  cell.set = true;
  // Compared as a pointer before anything reads it, because the marker does not point to a string.
  if (text == LPSTR_TEXTCALLBACKA) {
    cell.callback = true;
    cell.text.clear();
  } else {
    cell.callback = false;
    // A null text is stored as an empty one. Since set is true now, the cell no longer follows the
    // callback of the first cell.
    cell.text = text ? text : "";
  }
}

Cell& cellOf(Item& item, int sub) {
  // Cells added on the way to sub stay unset, so cellText lets them follow cell 0. Growing may
  // move the cells, which ends references obtained earlier.
  if (item.cells.size() <= static_cast<size_t>(sub)) item.cells.resize(static_cast<size_t>(sub) + 1);
  return item.cells[static_cast<size_t>(sub)];
}

// Writes into the caller's buffer and leaves pszText pointing to it. Also serves getItem for
// LVIF_TEXT.
LRESULT getItemText(ListViewState* st, int i, LVITEMA* out) {
  if (!out || !validItem(st, i) || !out->pszText || out->cchTextMax <= 0) return 0;
  std::string s = cellText(st, i, out->iSubItem);
  return copyText(s, static_cast<WPARAM>(out->cchTextMax), reinterpret_cast<LPARAM>(out->pszText));
}

// Ctrl toggles one row, Shift selects from the mark to the row, and a plain press selects that row
// alone or, on empty space, clears the selection. Without multiple selection Ctrl and Shift on a
// row act like a plain press.
void clickAt(ListViewState* st, POINT p, WPARAM keys) {
  int sub = -1;
  int i = hitItem(st, p, &sub);
  bool multi = !(styleOf(st->hwnd) & LVS_SINGLESEL);
  if (i >= 0 && (keys & MK_CONTROL) && multi) {
    bool selected = (st->items[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
    // Both bits are in the mask, so a selected row loses its selection here and still takes the
    // focus.
    setItemState(st, i, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    st->selectionMark = i;
  } else if (i >= 0 && (keys & MK_SHIFT) && multi && validItem(st, st->selectionMark)) {
    // The mark itself does not move, so the next Shift press starts from the same row: with mark
    // 2, a press on 5 selects 2 to 5, and one on 1 afterwards selects 1 to 2.
    int a = std::min(i, st->selectionMark), b = std::max(i, st->selectionMark);
    for (int k = 0; k < itemCount(st); ++k) changeState(st, k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    setItemState(st, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (i >= 0) {
    selectOnly(st, i);
  } else if (!(keys & (MK_CONTROL | MK_SHIFT))) {
    selectOnly(st, -1);
  }
  st->downItem = i;
  st->downSubItem = i >= 0 ? sub : -1;
  st->downPoint = p;
  if (i >= 0) ensureVisible(st, i);
  invalidate(st);
}

// Reports the remembered press under the given code. The item is -1 for a press on empty space,
// and a missing sub-item is sent as 0.
void sendActivate(ListViewState* st, UINT code, WPARAM keys) {
  NMITEMACTIVATE nm{};
  nm.iItem = st->downItem;
  nm.iSubItem = st->downSubItem < 0 ? 0 : st->downSubItem;
  nm.ptAction = st->downPoint;
  // The parent may have deleted items since the press, so the index is tested before it is used.
  nm.lParam = validItem(st, st->downItem) ? st->items[static_cast<size_t>(st->downItem)].param : 0;
  nm.uKeyFlags = ((keys & MK_CONTROL) ? 0x0008u : 0u) | ((keys & MK_SHIFT) ? 0x0004u : 0u);  // LVKF_CONTROL, LVKF_SHIFT
  notifyParent(st->hwnd, code, &nm.hdr);
}

void keyDown(ListViewState* st, WPARAM vk) {
  NMLVKEYDOWN kd{};
  kd.wVKey = static_cast<WORD>(vk);
  notifyParent(st->hwnd, LVN_KEYDOWN, &kd.hdr);
  // Tested after the notification, since the parent may have emptied the list in it. A non-empty
  // list also gives the clamp below a valid range.
  if (!IsWindow(st->hwnd) || itemCount(st) == 0) return;
  const int focus = currentItem(st);
  int next;
  int rows = rowsPerPage(st);
  switch (vk) {
    // With no current item focus is -1, so both VK_UP and VK_DOWN go to item 0.
    case VK_UP: next = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: next = focus + 1; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = itemCount(st) - 1; break;
    case VK_PRIOR: next = focus - std::max(1, rows - 1); break;
    // A page is one row less than the view shows, so that a row of the old page remains visible:
    // with 8 rows, item 10 leads to 17.
    case VK_NEXT: next = focus + std::max(1, rows - 1); break;
    case VK_SPACE:  // selects the item the focus rectangle marks
      setItemState(st, std::max(focus, 0), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return;
    default: return;
  }
  next = std::clamp(next, 0, itemCount(st) - 1);
  selectOnly(st, next);
  ensureVisible(st, next);
}

// ---------------------------------------------------------------------------------------------
// Messages from the window manager and the user.

void onFocus(ListViewState* st, bool gained) {
  // The selection colours and the focus rectangle depend on the focus. The repaint is requested
  // before the parent is told, so nothing uses st after that call.
  invalidate(st);
  NMHDR hdr{};
  notifyParent(st->hwnd, gained ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
}

// Returns the position in columns, not the sub-item that hitItem reports, and -1 beside the last
// column.
int columnAt(ListViewState* st, int x) {
  int left = -st->scrollX;
  for (size_t c = 0; c < st->columns.size(); ++c) {
    if (x >= left && x < left + st->columns[c].cx) return static_cast<int>(c);
    left += st->columns[c].cx;
  }
  return -1;
}

// A press on a row selects it (the parent hears LVN_ITEMCHANGED now and NM_CLICK on release);
// a press on the header reports the column.
void onButtonDown(ListViewState* st, WPARAM keys, POINT p) {
  HWND hwnd = st->hwnd;
  if (GetFocus() != hwnd) SetFocus(hwnd);
  // SetFocus leads to a notification through onFocus, in which the parent may have destroyed the
  // view.
  if (!IsWindow(hwnd)) return;
  if (p.y < headerHeight(st)) {
    int c = columnAt(st, p.x);
    // The column index travels in iSubItem, with -1 as the item.
    if (c >= 0) notifyItem(st, LVN_COLUMNCLICK, -1, c, 0, 0, 0, p);
    return;
  }
  clickAt(st, p, keys);
  if (!IsWindow(hwnd)) return;
  st->pressed = true;
  // With the capture the release reaches onButtonUp even when the mouse has left the window.
  SetCapture(hwnd);
}

void onButtonUp(ListViewState* st, WPARAM keys) {
  // Ignores releases whose press was on the header, began elsewhere or lost the capture.
  if (!st->pressed) return;
  st->pressed = false;
  if (GetCapture() == st->hwnd) ReleaseCapture();
  sendActivate(st, NM_CLICK, keys);
}

void onDoubleClick(ListViewState* st, WPARAM keys, POINT p) {
  HWND hwnd = st->hwnd;
  if (p.y < headerHeight(st)) return;
  clickAt(st, p, keys);
  if (!IsWindow(hwnd)) return;
  sendActivate(st, NM_DBLCLK, keys);
  // NM_DBLCLK is sent for empty space too, but activation needs an item.
  if (IsWindow(hwnd) && st->downItem >= 0) sendActivate(st, LVN_ITEMACTIVATE, keys);
}

// A right press selects the row under it unless it is selected already.
void onRightButtonDown(ListViewState* st, WPARAM keys, POINT p) {
  if (GetFocus() != st->hwnd) SetFocus(st->hwnd);
  int sub = -1;
  int i = hitItem(st, p, &sub);
  // A row that is already selected is left alone, so a right press inside a multiple selection
  // keeps all of it.
  if (i >= 0 && !(st->items[static_cast<size_t>(i)].state & LVIS_SELECTED)) selectOnly(st, i);
  st->downItem = i;
  st->downSubItem = sub;
  st->downPoint = p;
  sendActivate(st, NM_RCLICK, keys);
}

// Callers pass the position they want without checking the range. In views with scroll bars
// updateScrollBars clamps it.
void scrollTo(ListViewState* st, int top, int scrollX) {
  st->top = top;
  st->scrollX = scrollX;
  updateScrollBars(st);
  invalidate(st);
}

// The position counts items here, with the visible rows as the page, whereas horizontal positions
// count pixels.
void onVScroll(ListViewState* st, WPARAM wParam) {
  scrollTo(st, scrolledPosition(st->hwnd, SB_VERT, wParam, st->top, rowsPerPage(st), itemCount(st)), st->scrollX);
}

// Horizontal scrolling goes by pixels, 16 a line and a client width a page.
void onHScroll(ListViewState* st, WPARAM wParam) {
  RECT r = clientOf(st->hwnd);
  int x = st->scrollX;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: x -= 16; break;
    case SB_LINERIGHT: x += 16; break;
    default: x = scrolledPosition(st->hwnd, SB_HORZ, wParam, x, r.right, totalWidth(st)); break;
  }
  scrollTo(st, st->top, x);
}

// ---------------------------------------------------------------------------------------------
// LVM_ messages.

LRESULT insertItem(ListViewState* st, const LVITEMA* in) {
  if (!in || in->iItem < 0 || in->iSubItem != 0) return -1;
  Item item;
  Cell& cell = cellOf(item, 0);
  if (in->mask & LVIF_TEXT) storeText(cell, in->pszText);
  if (in->mask & LVIF_PARAM) item.param = in->lParam;
  if (in->mask & LVIF_IMAGE) item.image = in->iImage;
  // Stored directly, so inserting an item with a state sends no LVN_ITEMCHANGED.
  if (in->mask & LVIF_STATE) item.state = in->state & in->stateMask;
  int at = std::min(in->iItem, itemCount(st));
  DWORD style = styleOf(st->hwnd);
  // In a sorted view the text decides the place and iItem is ignored. A text supplied by the
  // parent is not known here, so such an item stays at the index asked for.
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !cell.callback) {
    bool ascending = (style & LVS_SORTASCENDING) != 0;
    for (at = 0; at < itemCount(st); ++at) {
      const Item& other = st->items[static_cast<size_t>(at)];
      int cmp = compareNoCase(other.cells.empty() ? std::string() : other.cells[0].text, cell.text);
      // Stops at the first item that belongs after the new one, so equal texts keep their order of
      // insertion. Ascending, "fig" between "apple" and "pear" stops at "pear" and gets index 1.
      // The search relies on the list being in order already.
      if (ascending ? cmp > 0 : cmp < 0) break;
    }
  }
  st->items.insert(st->items.begin() + at, std::move(item));
  // The mark stays with its item: mark 3 becomes 4 when a row is inserted at 3. A mark of -1 is
  // below any index and stays.
  if (st->selectionMark >= at) ++st->selectionMark;
  updateScrollBars(st);
  invalidate(st);
  notifyItem(st, LVN_INSERTITEM, at, 0, 0, 0, 0);
  return at;
}

BOOL setItem(ListViewState* st, const LVITEMA* in) {
  if (!in || !validItem(st, in->iItem)) return FALSE;
  Item& item = st->items[static_cast<size_t>(in->iItem)];
  if (in->mask & LVIF_TEXT) storeText(cellOf(item, in->iSubItem), in->pszText);
  // Parameter, image and state belong to the whole item, so they are ignored when a sub-item is
  // addressed.
  if (in->iSubItem == 0) {
    if (in->mask & LVIF_PARAM) item.param = in->lParam;
    if (in->mask & LVIF_IMAGE) item.image = in->iImage;
    // Comes last because it notifies the parent, which may change the list and make the reference
    // item invalid.
    if (in->mask & LVIF_STATE) setItemState(st, in->iItem, in->state, in->stateMask);
  }
  invalidate(st);
  return TRUE;
}

// The structure is both question and answer: index, mask, stateMask and text buffer are read from
// it, and the fields named in mask are filled in. Without a usable text buffer the text is left
// out and the result is still TRUE.
BOOL getItem(ListViewState* st, LVITEMA* out) {
  if (!out || !validItem(st, out->iItem)) return FALSE;
  const Item& item = st->items[static_cast<size_t>(out->iItem)];
  if (out->mask & LVIF_TEXT) getItemText(st, out->iItem, out);
  if (out->mask & LVIF_PARAM) out->lParam = item.param;
  if (out->mask & LVIF_IMAGE) out->iImage = item.image;
  if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
  return TRUE;
}

// The item comes from the message's wParam. The iItem and mask in the structure are not looked at.
BOOL setItemText(ListViewState* st, int i, const LVITEMA* in) {
  if (!in || !validItem(st, i) || in->iSubItem < 0) return FALSE;
  storeText(cellOf(st->items[static_cast<size_t>(i)], in->iSubItem), in->pszText);
  invalidate(st);
  return TRUE;
}

BOOL deleteItem(ListViewState* st, int i) {
  if (!validItem(st, i)) return FALSE;
  // Sent while the item still exists, so the parent can use its parameter, for example to release
  // data tied to it.
  notifyItem(st, LVN_DELETEITEM, i, 0, 0, 0, 0);
  if (!IsWindow(st->hwnd) || !validItem(st, i)) return FALSE;
  st->items.erase(st->items.begin() + i);
  // With mark 5, deleting item 3 makes it 4, and deleting item 5 itself leaves no mark.
  if (st->selectionMark == i) st->selectionMark = -1;
  else if (st->selectionMark > i) --st->selectionMark;
  updateScrollBars(st);
  invalidate(st);
  return TRUE;
}

// LVN_DELETEALLITEMS first; unless the parent answers TRUE, LVN_DELETEITEM for every item.
BOOL deleteAllItems(ListViewState* st) {
  HWND hwnd = st->hwnd;
  NMLISTVIEW nm{};
  nm.iItem = -1;
  bool quiet = notifyParent(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
  // The items stay in the list until all notifications are sent, so each one still carries its own
  // parameter.
  for (int i = 0; !quiet && IsWindow(hwnd) && i < itemCount(st); ++i) notifyItem(st, LVN_DELETEITEM, i, 0, 0, 0, 0);
  if (!IsWindow(hwnd)) return FALSE;
  st->items.clear();
  st->selectionMark = -1;
  st->top = 0;
  updateScrollBars(st);
  invalidate(st);
  return TRUE;
}

// LVM_GETNEXTITEM: the next item after start (-1: from the first) with every state flag
// asked for; LVNI_ABOVE searches upwards.
LRESULT nextItem(ListViewState* st, int start, UINT flags) {
  // These flags have the same values as the matching item states, which allows the direct
  // comparison below. With none of them given want is 0 and the next item matches whatever its
  // state.
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  int step = (flags & LVNI_ABOVE) ? -1 : 1;
  if (start < 0 && step < 0) return -1;
  for (int i = start < 0 ? 0 : start + step; i >= 0 && i < itemCount(st); i += step)
    if ((st->items[static_cast<size_t>(i)].state & want) == want) return i;
  return -1;
}

BOOL setItemStateMessage(ListViewState* st, int i, const LVITEMA* in) {
  if (!in || (i != -1 && !validItem(st, i))) return FALSE;
  setItemState(st, i, in->state, in->stateMask);
  // Selecting an item by message also makes it the start of the next Shift range. The bit has to
  // be both in the mask and set.
  if (i >= 0 && (in->stateMask & in->state & LVIS_SELECTED)) st->selectionMark = i;
  return TRUE;
}

BOOL getItemRect(ListViewState* st, int i, RECT* r) {
  if (!r || !validItem(st, i)) return FALSE;
  // The caller passes the kind of rectangle in left, so it has to be read before the result
  // overwrites it.
  int code = r->left;
  bool labelOnly = code == LVIR_LABEL || code == LVIR_ICON ||
                   (code == LVIR_SELECTBOUNDS && !(st->exStyle & LVS_EX_FULLROWSELECT));
  *r = labelOnly ? labelRect(st, i) : rowRect(st, i);
  // No images are drawn, so the icon area is empty and lies at the left edge of the label.
  if (code == LVIR_ICON) r->right = r->left;
  return TRUE;
}

// A miss gives item -1 with LVHT_NOWHERE, and a missing sub-item is reported as 0.
LRESULT hitTestMessage(ListViewState* st, LVHITTESTINFO* info) {
  if (!info) return -1;
  int sub = -1;
  int i = hitItem(st, info->pt, &sub);
  info->iItem = i;
  info->iSubItem = sub < 0 ? 0 : sub;
  info->flags = i >= 0 ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
  return i;
}

// Takes over only the fields named in mask. The others keep the old values in setColumn and the
// defaults in insertColumn.
void readColumn(const LVCOLUMNA* in, Column& col) {
  if (in->mask & LVCF_TEXT) col.text = in->pszText ? in->pszText : "";
  // Column positions are sums of the widths, so a negative one would pull later columns over
  // earlier ones.
  if (in->mask & LVCF_WIDTH) col.cx = std::max(0, in->cx);
  if (in->mask & LVCF_FMT) col.fmt = in->fmt;
  if (in->mask & LVCF_SUBITEM) col.subItem = in->iSubItem;
}

bool validColumn(ListViewState* st, int c) { return c >= 0 && static_cast<size_t>(c) < st->columns.size(); }

// Also used for WM_SIZE, since the range of the horizontal bar depends on both the column widths
// and the client width.
void columnsChanged(ListViewState* st) {
  updateScrollBars(st);
  invalidate(st);
}

LRESULT insertColumn(ListViewState* st, int c, const LVCOLUMNA* in) {
  if (!in || c < 0) return -1;
  c = std::min(c, static_cast<int>(st->columns.size()));
  Column col;
  // Set before readColumn so that an explicit LVCF_SUBITEM replaces it.
  col.subItem = c;
  readColumn(in, col);
  st->columns.insert(st->columns.begin() + c, std::move(col));
  columnsChanged(st);
  return c;
}

BOOL setColumn(ListViewState* st, int c, const LVCOLUMNA* in) {
  if (!in || !validColumn(st, c)) return FALSE;
  readColumn(in, st->columns[static_cast<size_t>(c)]);
  columnsChanged(st);
  return TRUE;
}

BOOL getColumn(ListViewState* st, int c, LVCOLUMNA* out) {
  if (!out || !validColumn(st, c)) return FALSE;
  const Column& col = st->columns[static_cast<size_t>(c)];
  if ((out->mask & LVCF_TEXT) && out->pszText && out->cchTextMax > 0)
    copyText(col.text, static_cast<WPARAM>(out->cchTextMax), reinterpret_cast<LPARAM>(out->pszText));
  if (out->mask & LVCF_WIDTH) out->cx = col.cx;
  if (out->mask & LVCF_FMT) out->fmt = col.fmt;
  if (out->mask & LVCF_SUBITEM) out->iSubItem = col.subItem;
  return TRUE;
}

// The items keep their cells and the remaining columns their sub-items: after deleting the middle
// one of columns showing 0, 1 and 2, the other two still show 0 and 2.
BOOL deleteColumn(ListViewState* st, int c) {
  if (!validColumn(st, c)) return FALSE;
  st->columns.erase(st->columns.begin() + c);
  columnsChanged(st);
  return TRUE;
}

// The widest text of column c (and its title, with the header), plus the cell padding.
int fittingWidth(ListViewState* st, const Column& col, bool withHeader) {
  HDC dc = GetDC(st->hwnd);
  if (!dc) return col.cx;
  // The texts have to be measured in the font they are painted with. The old font is selected
  // again before the DC is released.
  HGDIOBJ old = useFont(dc, st->font);
  int w = withHeader ? textWidth(dc, col.text) : 0;
  for (int k = 0; k < itemCount(st); ++k) w = std::max(w, textWidth(dc, cellText(st, k, col.subItem)));
  SelectObject(dc, old);
  ReleaseDC(st->hwnd, dc);
  // The 12 pixels are the padding of 6 on both sides that drawCellText takes away again.
  return w + 12;
}

// LVM_SETCOLUMNWIDTH: a width, or LVSCW_AUTOSIZE(_USEHEADER) to fit the texts; the last
// column with LVSCW_AUTOSIZE_USEHEADER also fills the rest of the control.
BOOL setColumnWidth(ListViewState* st, int c, int cx) {
  if (!validColumn(st, c)) return FALSE;
  Column& col = st->columns[static_cast<size_t>(c)];
  if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
    int fit = fittingWidth(st, col, cx == LVSCW_AUTOSIZE_USEHEADER);
    // The other columns take the total less this one's width. With a client width of 400 and 250
    // for the others, a fitted 90 grows to 150. If less room is left, the fitted width stays.
    if (cx == LVSCW_AUTOSIZE_USEHEADER && static_cast<size_t>(c) + 1 == st->columns.size())
      fit = std::max(fit, static_cast<int>(clientOf(st->hwnd).right) - (totalWidth(st) - col.cx));
    cx = fit;
  }
  col.cx = std::max(0, cx);
  columnsChanged(st);
  return TRUE;
}

LRESULT setExtendedStyle(ListViewState* st, DWORD mask, DWORD style) {
  DWORD previous = st->exStyle;
  // A zero mask means that all bits are replaced by style.
  if (mask == 0) mask = 0xFFFFFFFFu;
  st->exStyle = (st->exStyle & ~mask) | (style & mask);
  invalidate(st);
  return static_cast<LRESULT>(previous);
}

// slot refers to one of the colour fields in st, so one function serves three messages.
BOOL setColor(ListViewState* st, COLORREF& slot, LPARAM color) {
  slot = static_cast<COLORREF>(color);
  invalidate(st);
  return TRUE;
}

LRESULT listViewMessage(ListViewState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A wParam of -1 survives this conversion, which the messages that take -1 for "all" or "from
  // the start" need.
  int index = static_cast<int>(wParam);
  switch (msg) {
    case LVM_GETITEMCOUNT: return itemCount(st);
    case LVM_INSERTITEMA: return insertItem(st, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMA: return setItem(st, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMA: return getItem(st, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMTEXTA: return setItemText(st, index, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA: return getItemText(st, index, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_DELETEITEM: return deleteItem(st, index);
    case LVM_DELETEALLITEMS: return deleteAllItems(st);
    case LVM_GETNEXTITEM: return nextItem(st, index, LOWORD(lParam));
    case LVM_SETITEMSTATE: return setItemStateMessage(st, index, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMSTATE: return validItem(st, index) ? st->items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(st->items.begin(), st->items.end(), [](const Item& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return st->selectionMark;
    case LVM_SETSELECTIONMARK: {
      int previous = st->selectionMark;
      // Stored unchecked. clickAt tests the mark before it builds a range from it.
      st->selectionMark = static_cast<int>(lParam);
      return previous;
    }
    case LVM_ENSUREVISIBLE:
      if (!validItem(st, index)) return FALSE;
      ensureVisible(st, index);
      return TRUE;
    case LVM_GETITEMRECT: return getItemRect(st, index, reinterpret_cast<RECT*>(lParam));
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: return hitTestMessage(st, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_GETTOPINDEX: return st->top;
    case LVM_GETCOUNTPERPAGE: return rowsPerPage(st);
    case LVM_INSERTCOLUMNA: return insertColumn(st, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_SETCOLUMNA: return setColumn(st, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_GETCOLUMNA: return getColumn(st, index, reinterpret_cast<LVCOLUMNA*>(lParam));
    case LVM_DELETECOLUMN: return deleteColumn(st, index);
    case LVM_GETCOLUMNWIDTH: return validColumn(st, index) ? st->columns[static_cast<size_t>(index)].cx : 0;
    // The width comes in the low word. The cast to short brings back negative values, so 0xFFFF
    // becomes -1, which is LVSCW_AUTOSIZE.
    case LVM_SETCOLUMNWIDTH: return setColumnWidth(st, index, static_cast<short>(LOWORD(lParam)));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: return setExtendedStyle(st, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(st->exStyle);
    case LVM_SETBKCOLOR: return setColor(st, st->bkColor, lParam);
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(colorOr(st->bkColor, COLOR_WINDOW));
    case LVM_SETTEXTCOLOR: return setColor(st, st->textColor, lParam);
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(colorOr(st->textColor, COLOR_WINDOWTEXT));
    case LVM_SETTEXTBKCOLOR: return setColor(st, st->textBkColor, lParam);
    case LVM_GETTEXTBKCOLOR:
      // CLR_NONE is returned as it is here, unlike for the other two colours, and only CLR_DEFAULT
      // falls back to the background.
      return static_cast<LRESULT>(st->textBkColor == CLR_DEFAULT ? colorOr(st->bkColor, COLOR_WINDOW) : st->textBkColor);
    case LVM_REDRAWITEMS:
    case LVM_UPDATE: invalidate(st); return TRUE;
    // Only reserves memory: the number of items stays the same until they are inserted.
    case LVM_SETITEMCOUNT: st->items.reserve(static_cast<size_t>(wParam)); return TRUE;
    default: return 0;
  }
}

// "SysListView32" window procedure.
LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListViewState* st = lifecycle<ListViewState>(hwnd, msg);
  // Without a state for the window there is nothing to work on, so the message gets the default
  // treatment.
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) return listViewMessage(st, msg, wParam, lParam);
  // The macros keep the sign, which matters because captured mouse positions can lie left of or
  // above the window. For messages without a position p is simply not used.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_CREATE: updateScrollBars(st); return 0;
    case WM_NCDESTROY: return onNcDestroy<ListViewState>(hwnd, wParam, lParam);
    // Claims that the background is erased, since paintListView fills it. Erasing here as well
    // would cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintListView(st, hdc); });
    case WM_SIZE: columnsChanged(st); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      // A new font changes the row and header heights, and with them the number of rows on a page.
      updateScrollBars(st);
      if (LOWORD(lParam)) invalidate(st);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Inside a dialog this makes the arrow keys reach keyDown instead of moving between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: onFocus(st, true); return 0;
    case WM_KILLFOCUS: onFocus(st, false); return 0;
    case WM_LBUTTONDOWN: onButtonDown(st, wParam, p); return 0;
    case WM_LBUTTONUP: onButtonUp(st, wParam); return 0;
    case WM_CAPTURECHANGED: st->pressed = false; return 0;
    case WM_LBUTTONDBLCLK: onDoubleClick(st, wParam, p); return 0;
    case WM_RBUTTONDOWN: onRightButtonDown(st, wParam, p); return 0;
    case WM_KEYDOWN: keyDown(st, wParam); return 0;
    case WM_VSCROLL: onVScroll(st, wParam); return 0;
    case WM_HSCROLL: onHScroll(st, wParam); return 0;
    // One wheel notch is 120 and scrolls three rows. Turning towards the user gives negative
    // values, so -240 moves top down by 6.
    case WM_MOUSEWHEEL: scrollTo(st, st->top - static_cast<short>(HIWORD(wParam)) / 120 * 3, st->scrollX); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK at all.
void registerListViewClass() { registerControlClass(WC_LISTVIEWA, listViewProc, CS_DBLCLKS); }

}  // namespace platform::detail::controls
