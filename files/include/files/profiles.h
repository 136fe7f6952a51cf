// The profile list: the modal dialog "ProjectFile" with the ten profile project paths.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK profileFilesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
