// The System-Wide Preferences window. Until its controls are built it only keeps its handle
// global true.
#include "app/preferences_window.h"

#include "app/window_management.h"

LRESULT CALLBACK preferencesChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gPreferencesWindow == hwnd) gPreferencesWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
