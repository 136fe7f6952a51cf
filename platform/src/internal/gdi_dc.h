// Device contexts GDI makes for the other areas of the platform: window DCs for the window core's
// GetDC/GetWindowDC/BeginPaint, printer DCs for the print set-up dialog, and a read-only view of a
// bitmap's pixels for the clipboard. Implemented in src/gdi and src/print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

// A DC drawing into windowTarget(hwnd, wholeWindow, ...).surface at the target's origin, clipped
// to the target's clip rectangle. hwnd == NULL gives a DC of the whole screen (GetDC(NULL)): it can
// be read (BitBlt source) but drawing into it does nothing. Returns NULL if hwnd is not a window.
// The DC outlives its window until it is released (drawing on it then reaches nothing); one never
// released is freed when the calling thread ends.
HDC createWindowDC(HWND hwnd, bool wholeWindow);
// Frees a DC made by createWindowDC (selected objects are deselected, not deleted). Returns false
// for a DC that did not come from createWindowDC.
bool releaseWindowDC(HDC hdc);
// The window a window DC was got for, also once that window is gone (NULL for other DCs).
HWND windowOfDC(HDC hdc);
// Limits drawing through a window DC further, to rect in the DC's coordinates (BeginPaint's
// update rectangle). Cleared by nothing but the DC's release.
void limitWindowDC(HDC hdc, const RECT& rect);

// A printer DC on the simulated printer (page size and spool folder from print_automation.h).
HDC createPrinterDC();
// A printer DC whose pages go to printer of the print service, on paper of size media
// (width x height in hundredths of a millimetre), drawn at 300 dpi.
HDC createServicePrinterDC(const std::string& printer, const std::string& media, int width, int height);

// A copy of a bitmap's pixels (0x00RRGGBB, top row first). False if hbm is not a bitmap.
bool bitmapPixels(HBITMAP hbm, int& width, int& height, std::vector<uint32_t>& pixels);

}  // namespace platform::detail
