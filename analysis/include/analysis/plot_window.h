// The frequency plot ("SPL / Phase vs. Frequency"), MDI child class "SPL_Plotting": the curves of
// the channel solved last, SPL against the left scale and phase against the second, on a
// logarithmic frequency axis over the plot range; the mouse read-out in the title bar.
//
// The window holds no data of its own: it draws the `gPlotCurves` slots whose visible word is
// exactly 1.0, each with the pen in its trailer. User-interface thread only.
#pragma once

#include "platform/win32.h"

extern int gPlotWidth;   // client width W in pixels, from the last WM_SIZE
extern int gPlotHeight;  // client height H in pixels, from the last WM_SIZE

// Window procedure of "SPL_Plotting". Remembers its place and size in `gWindowRects`[7], paints
// the whole plot on every WM_PAINT, shows the read-out on WM_MOUSEMOVE (not while audio runs,
// nor while the client is 80 pixels wide or less) and clears gSplPlottingWindow when destroyed.
LRESULT CALLBACK splPlottingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Asks gMdiClient for the plot at `gWindowRects`[7] and stores the handle in gSplPlottingWindow
// (0 when creation failed). Does not look whether the plot already exists.
void createSplPlottingWindow();

// Paints the whole client area (W x H from gPlotWidth and gPlotHeight) into `dc`: plot area,
// grid, heading, scales, the window title, the channel name, then the curves. Every GDI object it
// creates is deleted before it returns, and the DC's objects and modes are put back. Returns 0.
int drawFrequencyPlot(HDC dc);

// Draws every visible curve with its legend entry into `dc`. Returns 0.
int drawFrequencyCurves(HDC dc);
