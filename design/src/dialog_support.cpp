#include "dialog_support.h"

#include <algorithm>

#include "app/preferences.h"
#include "app/shared.h"
#include "app/window_management.h"

namespace dialog_support {

int scrolledPosition(HWND bar, int code, int thumb, int low, int high) {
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
  r.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXEDGE) - 1;
  r.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1;
  if (r.x > gUsableScreenWidth) r.x = 0;
  if (r.y > gUsableScreenHeight) r.y = 0;
}

}  // namespace dialog_support
