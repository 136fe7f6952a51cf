// The frequency plot window. Until the plot is drawn it is a plain MDI child that keeps its
// handle global true.
#include "analysis/plot_window.h"

#include "app/window_management.h"

LRESULT CALLBACK splPlottingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gSplPlottingWindow == hwnd) gSplPlottingWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
