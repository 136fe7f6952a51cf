// The item list shared by the list box and the combo box, and the painter of list rows.
#pragma once

#include <string>
#include <vector>

#include "controls/common.h"

namespace platform::detail::controls {

struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes only
};

struct ListModel {
  std::vector<ListItem> items;

  int count() const { return static_cast<int>(items.size()); }
  bool valid(int index) const { return index >= 0 && index < count(); }
  // Index at which text goes in a sorted list: after every item that does not sort after it.
  int sortedPosition(const std::string& text) const;
  // Inserts at index (-1 appends); returns the index or -1 when index is past the end.
  int insert(int index, std::string text, ULONG_PTR data);
  // First item after start (wrapping, start -1 = from the top) whose text begins with (or
  // equals, when exact) text, ignoring case; -1 when none.
  int find(int start, const std::string& text, bool exact) const;

  // The item messages shared by list boxes and combo boxes. strings tells whether items hold
  // text (else the lParam of an addition is the item's data). Failures return -1 (LB_ERR,
  // CB_ERR).
  int add(LPARAM lParam, int index, bool sorted, bool strings);
  LRESULT getText(int index, LPARAM buffer, bool strings) const;
  LRESULT textLength(int index, bool strings) const;
  // LB_FINDSTRING(EXACT) / CB_FINDSTRING(EXACT); items without text are matched by data.
  int findItem(int start, LPARAM key, bool strings, bool exact) const;
  LRESULT setData(int index, LPARAM data);
  LRESULT getData(int index) const;
};

// Adjusts an index that refers to an item after an insertion at position at.
inline int shiftForInsert(int index, int at) { return index >= at ? index + 1 : index; }
// Adjusts an index after the item at position at was removed; the removed item gives -1.
inline int shiftForDelete(int index, int at) { return index == at ? -1 : (index > at ? index - 1 : index); }

struct ListPaint {
  HWND hwnd = nullptr;          // window painted
  const ListModel* model = nullptr;
  int top = 0;
  int itemHeight = 13;
  int width = 0;
  int height = 0;
  int caret = -1;               // drawn with a focus rectangle when focused
  bool focused = false;
  HFONT font = nullptr;
  // Owner drawing: the window that receives WM_DRAWITEM, and the fields it reports.
  HWND ownerDrawTarget = nullptr;
  UINT ctlType = ODT_LISTBOX;
  UINT ctlId = 0;
  HWND ctlHwnd = nullptr;
  bool hasStrings = true;
};

// Paints the visible rows; isSelected(i) tells whether row i is drawn highlighted. The
// background must already be filled; text colour is taken from hdc for unselected rows.
template <class F>
void paintListRows(HDC hdc, const ListPaint& p, F isSelected);

void paintListRow(HDC hdc, const ListPaint& p, int index, bool selected, COLORREF textColor);

template <class F>
void paintListRows(HDC hdc, const ListPaint& p, F isSelected) {
  COLORREF textColor = GetTextColor(hdc);
  for (int i = p.top; i < p.model->count(); ++i) {
    int y = (i - p.top) * p.itemHeight;
    if (y >= p.height) break;
    paintListRow(hdc, p, i, isSelected(i), textColor);
  }
  if (p.focused && p.caret >= p.top && p.caret < p.model->count() && !p.ownerDrawTarget) {
    RECT r{0, (p.caret - p.top) * p.itemHeight, p.width, (p.caret - p.top + 1) * p.itemHeight};
    focusRect(hdc, r);
  }
}

}  // namespace platform::detail::controls
