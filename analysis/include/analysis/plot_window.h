// The frequency plot ("SPL / Phase vs. Frequency"), MDI child class "SPL_Plotting".
#pragma once

#include "platform/win32.h"

// Window procedure of "SPL_Plotting"; clears gSplPlottingWindow when the window is destroyed.
LRESULT CALLBACK splPlottingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
