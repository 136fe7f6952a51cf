// The HBT editor dialog and window. Until the editor is built they only keep their handle
// globals true.
#include "design/hbt_editor.h"

#include "core/window_handles.h"

INT_PTR CALLBACK hbtEditorDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LRESULT CALLBACK hbtEditorChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && gHbtEditorWindow == hwnd) gHbtEditorWindow = nullptr;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
