// The impulse-response export dialog and windows. Until they are built the dialog closes at once
// and the windows only keep their handle globals true.
#include "files/ir_export.h"

#include "core/window_handles.h"

INT_PTR CALLBACK exportImpulseResponseDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}

LRESULT CALLBACK irChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gIrWindow == hwnd) gIrWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK irSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gIrSplWindow == hwnd) gIrSplWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
