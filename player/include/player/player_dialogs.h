// The modeless player dialogs the frame opens: "ComponentCADSelection" (System Design + Player),
// "Player_OV", "WAVE_Player_OV" and the playlist editor "Play_List".
#pragma once

#include "platform/win32.h"
#include "resources/system_design_dialog.h"

INT_PTR CALLBACK systemDesignDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK playerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK wavePlayerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK playlistDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
