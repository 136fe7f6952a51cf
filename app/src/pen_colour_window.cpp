// The Pen Colours window. Until its controls are built it only keeps its handle global true.
#include "app/pen_colour_window.h"

#include "app/window_management.h"

LRESULT CALLBACK penColourChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gPenColourWindow == hwnd) gPenColourWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

void createPenColourControls(HWND) {}
