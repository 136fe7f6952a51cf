// The "Plot Control" dialog.
#include "player/kestrane_dialogs.h"

INT_PTR CALLBACK plotSelectionDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

INT_PTR runPlotSelectionDialog(HWND) { return 0; }
