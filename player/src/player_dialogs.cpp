// The player dialogs. Until the players are built each only accepts its creation.
#include "player/player_dialogs.h"

INT_PTR CALLBACK systemDesignDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
INT_PTR CALLBACK playerDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
INT_PTR CALLBACK wavePlayerDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
