/*
 * Works out scroll positions and keeps window places and sizes in gWindowRects. scrolledPosition
 * only returns the new position; moving the bar is left to the caller. The recorders each write
 * part of one entry: a move sets the place, while a size sets width and height and also checks the
 * place stored earlier.
 */
#include "dialog_support.h"

#include <algorithm>

#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"

namespace dialog_support {

int scrolledPosition(HWND bar, int code, int thumb, int low, int high) {
  // Unlisted codes, such as the end of scrolling, keep this position apart from the clamp, which
  // needs low <= high.
  int pos = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT: pos -= 1; break;
    case SB_LINERIGHT: pos += 1; break;
    case SB_PAGELEFT: pos -= 10; break;
    case SB_PAGERIGHT: pos += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_LEFT: pos = low; break;
    case SB_RIGHT: pos = high; break;
    default: break;
  }
  return std::clamp(pos, low, high);
}

void recordDialogPlace(int entry, LPARAM lParam) {
  WindowRect& r = gWindowRects[entry];
  // LOWORD is unsigned; the cast to short keeps a window left of the screen's origin negative, so
  // 0xFFF6 reads as -10 and not 65526.
  r.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXEDGE) - 1;
  r.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1;
  if (r.x > gUsableScreenWidth) r.x = 0;
  if (r.y > gUsableScreenHeight) r.y = 0;
}

void recordChildPlace(HWND child, int entry, const char* title, LPARAM lParam) {
  // Set before the test, so a minimised window gets its title too.
  SetWindowTextA(child, title);
  if (!hasNormalPlace(child)) return;  // a title bar or the whole client area is no place to reopen at
  WindowRect& r = gWindowRects[entry];
  r.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXFRAME);
  r.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (r.x > gUsableScreenWidth) r.x = 0;
  if (r.y > gUsableScreenHeight) r.y = 0;
}

void recordChildSize(HWND child, int entry, const char* title, LPARAM lParam) {
  SetWindowTextA(child, title);
  if (!hasNormalPlace(child)) return;  // nor their sizes a size
  WindowRect& r = gWindowRects[entry];
  r.width = LOWORD(lParam) + 2 * GetSystemMetrics(SM_CXFRAME);
  r.height = HIWORD(lParam) + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  if (r.x < 0 || r.x > gUsableScreenWidth) r.x = 0;
  if (r.y < 0 || r.y > gUsableScreenHeight) r.y = 0;
  r.width = std::min(r.width, gUsableScreenWidth);
  r.height = std::min(r.height, gUsableScreenHeight);
}

}  // namespace dialog_support
