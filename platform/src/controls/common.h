// Shared pieces of the control window classes: per-window state, notifications to the parent,
// colours from the parent, fonts and the classic 3-D drawing primitives.
#pragma once

#include <string>

#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail::controls {

// Every control class reserves one pointer of window extra bytes at offset 0 for its state.
constexpr int kStateSlot = 0;
constexpr int kExtraBytes = sizeof(void*);

template <class T>
T* stateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, kStateSlot));
}
inline void attachState(HWND hwnd, void* state) { SetWindowLongPtrA(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(state)); }

// Creates T on WM_NCCREATE and deletes it on WM_NCDESTROY around the class procedure body.
// Returns the state, or nullptr for messages that arrive before creation or after destruction.
template <class T>
T* lifecycle(HWND hwnd, UINT msg) {
  T* st = stateOf<T>(hwnd);
  if (msg == WM_NCCREATE && !st) {
    st = new T();
    st->hwnd = hwnd;
    attachState(hwnd, st);
  }
  return st;
}
template <class T>
void destroyState(HWND hwnd) {
  T* st = stateOf<T>(hwnd);
  attachState(hwnd, nullptr);
  delete st;
}

// WM_NCDESTROY: lets the default procedure finish, then frees the state.
template <class T>
LRESULT onNcDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  LRESULT result = DefWindowProcA(hwnd, WM_NCDESTROY, wParam, lParam);
  destroyState<T>(hwnd);
  return result;
}

// WM_PAINT: paint(hdc) between BeginPaint and EndPaint.
template <class F>
LRESULT paintWith(HWND hwnd, F paint) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc) paint(hdc);
  EndPaint(hwnd, &ps);
  return 0;
}

// Registers a control class: global, one state pointer of extra bytes, no background brush
// (every control paints all of its client area).
void registerControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor = IDC_ARROW);

DWORD styleOf(HWND hwnd);
// Stores image (BM_SETIMAGE, STM_SETIMAGE) into slot, repaints hwnd; returns the previous one.
HANDLE replaceImage(HWND hwnd, HANDLE& slot, HANDLE image);
bool hasFocus(HWND hwnd);

// WM_COMMAND(MAKEWPARAM(id, code), hwnd) to the parent.
LRESULT notifyCommand(HWND hwnd, int code);
// WM_NOTIFY(id, hdr) to the parent; fills hwndFrom, idFrom and code of hdr.
LRESULT notifyParent(HWND hwnd, UINT code, NMHDR* hdr);

// Sends msg (a WM_CTLCOLOR* message) to the parent after putting the default colours into hdc.
// Returns the parent's brush, or the default brush for the message when the parent has none.
HBRUSH controlColor(HWND hwnd, HDC hdc, UINT msg);
// The same, asking target (instead of hwnd's parent) on behalf of hwnd.
HBRUSH controlColorFrom(HWND target, HWND hwnd, HDC hdc, UINT msg);

// The font a control draws with: the one set by WM_SETFONT, else the default GUI font.
HFONT effectiveFont(HFONT font);
// Height of a line of text in font, as GetTextMetrics reports it (13 px for the GUI font).
int fontLineHeight(HWND hwnd, HFONT font);
int textWidth(HDC hdc, const std::string& text);
int textWidth(HDC hdc, const char* text, int count);

std::string windowText(HWND hwnd);
// Copies text into a WM_GETTEXT style buffer of size chars (NUL included); returns chars copied.
LRESULT copyText(const std::string& text, WPARAM size, LPARAM buffer);
// Case-insensitive comparison in the order list boxes and combo boxes sort their strings.
int compareNoCase(const std::string& a, const std::string& b);
bool startsWithNoCase(const std::string& text, const std::string& prefix);

// Drawing.
void fillSolid(HDC hdc, const RECT& rect, COLORREF color);
void fillSys(HDC hdc, const RECT& rect, int colorIndex);
// A one-pixel frame with topLeft colour on the left and top sides and bottomRight on the others.
void frame3d(HDC hdc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
void raisedEdge(HDC hdc, RECT& rect);  // classic raised two-pixel edge; shrinks rect
void sunkenEdge(HDC hdc, RECT& rect);  // classic sunken two-pixel edge; shrinks rect
void etchedFrame(HDC hdc, const RECT& rect);
void focusRect(HDC hdc, const RECT& rect);
// Solid triangle pointing in direction 0 left, 1 up, 2 right, 3 down, centred in rect.
void arrowGlyph(HDC hdc, const RECT& rect, int direction, COLORREF color);
COLORREF sysColor(int index);

// Selects font and returns the previous one; restore with SelectObject.
HGDIOBJ useFont(HDC hdc, HFONT font);

// Scrolling by lines of items: sets a window bar (SB_HORZ / SB_VERT) to the range 0..count-1
// with page rows visible and pos at the top.
void setItemScrollBar(HWND hwnd, int bar, int count, int page, int pos, bool redraw, bool keepWhenUseless = false);
// The first visible item after a WM_VSCROLL / WM_HSCROLL with wParam, one item a line.
int scrolledPosition(HWND hwnd, int bar, WPARAM wParam, int pos, int page, int count);

// Per-class registration (one per source file).
void registerButtonClass();
void registerStaticClass();
void registerEditClass();
void registerListBoxClass();
void registerComboBoxClass();
void registerScrollBarClass();
void registerTabClass();
void registerListViewClass();

}  // namespace platform::detail::controls
