// The "Copy Speaker Control" dialog: copies the whole network of one channel over others.
#include "core/channel_network.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "network/panes.h"
#include "player/kestrane_dialogs.h"

using namespace copy_speaker_dialog;

int gCopySpeakerFlags[kCopySpeakerFlagCount] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};

namespace {

using ChannelOperation = int (*)();
constexpr ChannelOperation kLoadChannel[9] = {loadChannelNetwork1, loadChannelNetwork2, loadChannelNetwork3,
                                              loadChannelNetwork4, loadChannelNetwork5, loadChannelNetwork6,
                                              loadChannelNetwork7, loadChannelNetwork8, loadChannelNetwork9};
constexpr ChannelOperation kStoreChannel[9] = {storeChannelNetwork1, storeChannelNetwork2, storeChannelNetwork3,
                                               storeChannelNetwork4, storeChannelNetwork5, storeChannelNetwork6,
                                               storeChannelNetwork7, storeChannelNetwork8, storeChannelNetwork9};

// The flags as the dialog found them, for Cancel.
int sSavedFlags[kCopySpeakerFlagCount];

void showMarks(HWND dialog) {
  for (int i = 0; i < kSpeakerBoxes; ++i) {
    CheckDlgButton(dialog, kCopySourceFirstId + i, gCopySpeakerFlags[i] == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kCopyDestinationFirstId + i,
                   gCopySpeakerFlags[kSpeakerBoxes + i] == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Every marked source, in box order, over every marked destination but its own box. The working
// network then goes back to the current channel: the pane stores the working network after each
// edit, and must not store a copied source over the channel it shows.
void copyMarkedChannels() {
  for (int s = 0; s < 9; ++s) {
    if (gCopySpeakerFlags[s] != 1) continue;
    kLoadChannel[kCopySpeakerChannels[s] - 1]();
    for (int d = 0; d < 9; ++d) {
      if (gCopySpeakerFlags[9 + d] != 1 || d == s) continue;
      const int channel = kCopySpeakerChannels[d];
      kStoreChannel[channel - 1]();
      if (gPaneWindows[channel - 1] != nullptr) InvalidateRect(gPaneWindows[channel - 1], nullptr, TRUE);
    }
  }
  if (gCurrentPane >= 1 && gCurrentPane <= 9) kLoadChannel[gCurrentPane - 1]();
}

}  // namespace

void resetCopySpeakerFlags() {
  for (int& flag : gCopySpeakerFlags) flag = 0;
  gCopySpeakerFlags[0] = 1;
  gCopySpeakerFlags[9] = 1;
}

INT_PTR CALLBACK copySpeakerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      for (int i = 0; i < kCopySpeakerFlagCount; ++i) sSavedFlags[i] = gCopySpeakerFlags[i];
      showMarks(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int group = id >= kCopySourceFirstId && id < kCopySourceFirstId + kSpeakerBoxes             ? 0
                        : id >= kCopyDestinationFirstId && id < kCopyDestinationFirstId + kSpeakerBoxes ? 1
                                                                                                        : -1;
      if (group >= 0) {
        // One mark per group: the clicked box.
        const int first = group == 0 ? kCopySourceFirstId : kCopyDestinationFirstId;
        for (int i = 0; i < kSpeakerBoxes; ++i) gCopySpeakerFlags[kSpeakerBoxes * group + i] = first + i == id ? 1 : 0;
        showMarks(dialog);
        return TRUE;
      }
      if (id == IDOK) {
        copyMarkedChannels();
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        for (int i = 0; i < kCopySpeakerFlagCount; ++i) gCopySpeakerFlags[i] = sSavedFlags[i];
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR runCopySpeakerDialog(HWND owner) {
  if (gAudioRunning.load() == 1) return 0;
  return DialogBoxParamA(gInstance, "Kestrane_Copy_Speaker", owner, copySpeakerDlgProc, 0);
}
