// The HBT editor: the modeless dialog "TransferFunction" and its MDI window "Editor_Child".
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK hbtEditorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Clears gHbtEditorWindow when destroyed.
LRESULT CALLBACK hbtEditorChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
