// Impulse-response optimisation and export: the modal dialog "ExportImpulseResponse" and its two
// MDI windows "szChild_IR" and "szChild_IR_SPL".
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK exportImpulseResponseDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Each clears its handle global (gIrWindow, gIrSplWindow) when destroyed.
LRESULT CALLBACK irChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK irSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
