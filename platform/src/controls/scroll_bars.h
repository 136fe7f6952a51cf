// Scroll bars shared by the scroll bar control and the scroll bars of ordinary windows
// (WS_HSCROLL / WS_VSCROLL). The window core paints and hit-tests the non-client bars with these.
#pragma once

#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace platform::detail {

struct ScrollBarValues {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;      // thumb being dragged: drawn at trackPos
  UINT disabledArrows = 0;    // ESB_DISABLE_* bits
  int pressedPart = 0;        // ScrollBarPart held down, drawn pressed
};

enum ScrollBarPart {
  kScrollNone = 0,
  kScrollArrowLow = 1,   // left / up arrow
  kScrollPageLow = 2,    // track before the thumb
  kScrollThumb = 3,
  kScrollPageHigh = 4,   // track after the thumb
  kScrollArrowHigh = 5,  // right / down arrow
};

// The values of a window's SB_HORZ or SB_VERT bar (defaults: range 0..100, position 0).
ScrollBarValues windowScrollBarValues(HWND hwnd, int bar);

// Paints a bar (arrows, track and thumb) filling rect of hdc in the classic look.
void paintScrollBar(HDC hdc, const RECT& rect, bool vertical, const ScrollBarValues& values);

// Convenience for the non-client painter: paints hwnd's SB_HORZ or SB_VERT bar into rect.
void paintWindowScrollBar(HWND hwnd, int bar, HDC hdc, const RECT& rect);

// Which part of a bar occupying rect lies under point (same coordinates as rect).
int scrollBarPartAt(const RECT& rect, bool vertical, const ScrollBarValues& values, POINT point);

// A button-down on a window scroll bar (WM_NCLBUTTONDOWN with HTHSCROLL / HTVSCROLL): sends
// WM_HSCROLL / WM_VSCROLL (lParam 0) to hwnd and tracks the mouse in a modal loop until the
// button is released, as the window manager does. barRect and point are in screen coordinates.
void trackWindowScrollBar(HWND hwnd, int bar, const RECT& barRect, POINT point);

}  // namespace platform::detail
