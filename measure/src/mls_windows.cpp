// The MLS control dialog and views. Until the measurement is built they only keep their handle
// globals true.
#include "measure/mls_windows.h"

#include "core/window_handles.h"

INT_PTR CALLBACK mlsControlDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LRESULT CALLBACK mlsSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gMlsSplWindow == hwnd) gMlsSplWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK mlsImpChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gMlsImpulseWindow == hwnd) gMlsImpulseWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
