// The "Test Tones" dialog.
#include "player/kestrane_dialogs.h"

char gTestToneFrequencyText[10] = "1000.0";

INT_PTR CALLBACK testTonesDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

INT_PTR runTestTonesDialog(HWND) { return 0; }
