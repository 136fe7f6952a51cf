// The diffraction calculator dialog and window. Until the model is built they only keep their
// handle globals true.
#include "design/diffraction.h"

#include "app/window_management.h"

INT_PTR CALLBACK diffractionDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LRESULT CALLBACK diffractionChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gDiffractionWindow == hwnd) gDiffractionWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
