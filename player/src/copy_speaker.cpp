// The "Copy Speaker Control" dialog.
#include "player/kestrane_dialogs.h"

int gCopySpeakerFlags[kCopySpeakerFlagCount] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};

void resetCopySpeakerFlags() {
  for (int& flag : gCopySpeakerFlags) flag = 0;
  gCopySpeakerFlags[0] = 1;
  gCopySpeakerFlags[9] = 1;
}

INT_PTR CALLBACK copySpeakerDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

INT_PTR runCopySpeakerDialog(HWND) { return 0; }
