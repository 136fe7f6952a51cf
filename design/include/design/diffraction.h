// The enclosure diffraction calculator: the modeless dialog "DiffractionCalculator" and its MDI
// window "Diffraction_Child".
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK diffractionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Clears gDiffractionWindow when destroyed.
LRESULT CALLBACK diffractionChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
