// The "System-Wide Preferences" window, MDI child class "Preferences_Child".
#pragma once

#include "platform/win32.h"

// Clears gPreferencesWindow when destroyed.
LRESULT CALLBACK preferencesChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
