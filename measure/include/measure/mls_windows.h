// The MLS measurement control dialog ("TAB_MLS_Control") and its two MDI views.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK mlsControlDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// "MLS_SPL_Child" and "MLS_IMP_Child"; each clears its handle global when destroyed.
LRESULT CALLBACK mlsSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK mlsImpChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
