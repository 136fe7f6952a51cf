// The modeless player dialogs the frame opens: "ComponentCADSelection" (System Design + Player),
// "Player_OV", "WAVE_Player_OV" and the playlist editor "Play_List".
#pragma once

#include "platform/win32.h"

// Controls of "ComponentCADSelection" that the frame sets or presses.
inline constexpr int kPlayCommand = 5000;
inline constexpr int kSplOnlyEqCheck = 4910;
inline constexpr int kWideWindowCheck = 20011;

INT_PTR CALLBACK systemDesignDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK playerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK wavePlayerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK playlistDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
