// The "Pen Colours" window, MDI child class "PenColour_Child".
#pragma once

#include "platform/win32.h"

// Clears gPenColourWindow when destroyed.
LRESULT CALLBACK penColourChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Builds the window's controls at their fixed places.
void createPenColourControls(HWND window);
