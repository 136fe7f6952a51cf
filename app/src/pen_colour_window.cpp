// The Pen Colours window. Until its controls are built it only keeps its handle global true; the
// pen editor state it shares with the System-Wide Preferences window lives here.
#include "app/pen_colour_window.h"

#include "app/window_management.h"

PenStyle gEditedPen = {0, 0, 0, 1, 1};
HWND gRedScrollBar = nullptr;
HWND gGreenScrollBar = nullptr;
HWND gBlueScrollBar = nullptr;
HWND gThicknessList = nullptr;
HWND gPenTypeList = nullptr;

int penCheckBoxId(int pen) {
  if (pen >= 0 && pen <= 14) return kPen0BoxId + pen;
  if (pen >= 15 && pen <= 18) return 10038 + (pen - 15);
  return -1;
}

LRESULT CALLBACK penColourChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gPenColourWindow == hwnd) gPenColourWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

void createPenColourControls(HWND) {}
