// The Player dialog. Until it is built it only accepts its creation.
#include "player/player_dialogs.h"

INT_PTR CALLBACK playerDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
