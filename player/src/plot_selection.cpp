// The "Plot Control" dialog: which curve families the frequency plot shows.
#include "core/frame_globals.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "player/kestrane_dialogs.h"

using plot_control_dialog::kCurveFamilyCheckIds;

namespace {

// The families as the dialog found them, for Cancel.
int sSavedFamilies[kCurveFamilyCount];

// Only the value 1 shows as checked; 0 and other values show as unchecked.
void showMarks(HWND dialog) {
  for (int family = 0; family < kCurveFamilyCount; ++family)
    CheckDlgButton(dialog, kCurveFamilyCheckIds[family], gCurveFamilyVisible[family] == 1 ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// Each click is written straight to gCurveFamilyVisible, so OK has nothing left to copy, while
// Cancel has to put the saved values back before it ends the dialog.
INT_PTR CALLBACK plotSelectionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      for (int family = 0; family < kCurveFamilyCount; ++family) sSavedFamilies[family] = gCurveFamilyVisible[family];
      showMarks(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      for (int family = 0; family < kCurveFamilyCount; ++family) {
        if (kCurveFamilyCheckIds[family] != id) continue;
        // Zero becomes 1 and anything else becomes 0, so a toggled family holds just 0 or 1.
        gCurveFamilyVisible[family] = gCurveFamilyVisible[family] == 0 ? 1 : 0;
        CheckDlgButton(dialog, id, gCurveFamilyVisible[family] == 1 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
      }
      if (id == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        for (int family = 0; family < kCurveFamilyCount; ++family) gCurveFamilyVisible[family] = sSavedFamilies[family];
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, hence the mask. Closing this way keeps
      // the changes and returns 1, as OK does.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Returns 0 without showing anything while the audio runs, the same result as Cancel.
INT_PTR runPlotSelectionDialog(HWND owner) {
  if (gAudioRunning.load() == 1) return 0;
  // The earlier value is put back rather than 0, so a modal dialog already open underneath keeps
  // its flag.
  const int wasOpen = gModalDialogOpen;
  gModalDialogOpen = 1;
  const INT_PTR result = DialogBoxParamA(gInstance, "Kestrane_Plots", owner, plotSelectionDlgProc, 0);
  gModalDialogOpen = wasOpen;
  return result;
}
