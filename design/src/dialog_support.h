// Pieces the design tools' dialogs share.
#pragma once

#include "platform/win32.h"

namespace dialog_support {

// The position a horizontal scroll bar moves to for one WM_HSCROLL request: a line is 1, a page
// 10, the thumb its own position, the ends `low` and `high`; the result is held within them.
int scrolledPosition(HWND bar, int code, int thumb, int low, int high);

// A modeless dialog's WM_MOVE: its outer place into gWindowRects[entry] (the client origin less
// the edge and the caption); a place beyond the usable screen becomes 0.
void recordDialogPlace(int entry, LPARAM lParam);

// An MDI child's WM_MOVE and WM_SIZE: its outer place and size into gWindowRects[entry] (the client
// origin less the frame and caption; the client size plus them), a place beyond the usable screen
// 0 and a size cut to it; the title becomes `title`. A minimised child records nothing.
void recordChildPlace(HWND child, int entry, const char* title, LPARAM lParam);
void recordChildSize(HWND child, int entry, const char* title, LPARAM lParam);

}  // namespace dialog_support
