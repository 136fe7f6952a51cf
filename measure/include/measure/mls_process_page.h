// "TAB_MLS_Process": the "Processing" page of the MLS control dialog, a child of its tab control.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK mlsProcessPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
