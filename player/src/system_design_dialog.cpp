// The "System Design + Player" dialog. Until it is built it only accepts its creation.
#include "player/player_dialogs.h"
#include "player/system_design.h"

int channelOfButton(int controlId) {
  static constexpr int kChannels[9] = {1, 3, 2, 4, 6, 5, 7, 8, 9};
  if (controlId < kFirstChannelButton || controlId > kLastChannelButton) return 0;
  return kChannels[controlId - kFirstChannelButton];
}

int paletteKindAt(int y, int previous) {
  if (y <= 0 || y >= 40 * kPaletteCells || y % 40 == 0) return previous;
  return y / 40 + 1;
}

INT_PTR CALLBACK systemDesignDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
