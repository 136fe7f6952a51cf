// The "System Design + Player" dialog. Until it is built it only accepts its creation.
#include "player/player_dialogs.h"

INT_PTR CALLBACK systemDesignDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
