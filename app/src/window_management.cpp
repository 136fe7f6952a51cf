// The shell's creators of MDI children and modeless tool dialogs.
#include "app/window_management.h"

#include "analysis/plot_window.h"
#include "app/frame.h"
#include "app/pen_colour_window.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "network/layouts.h"
#include "design/hbt_editor.h"
#include "measure/mls_windows.h"
#include "player/player_dialogs.h"

namespace {

// Opens the shell's child windows and tool dialogs, and records where settings windows were left.
// Each creator stores its window's handle in a global. openToolDialog looks up the dialog's row in
// toolDialogSpec and uses the global named there to keep a single copy open. The two record
// functions turn client coordinates into outer-window rectangles in gWindowRects, the array from
// which openToolDialog takes a dialog's position.
constexpr const char* kSettingFields = "Setting Internal Fields....";

// handle points at the global that holds the open dialog, so one routine can test and set the
// right variable for each kind. The place comes from gWindowRects, but the size is fixed by this
// row.
struct ToolDialogSpec {
  const char* templateName;
  DLGPROC procedure;
  HWND* handle;
  int entry;  // gWindowRects entry whose x and y place the dialog
  int width;
  int height;
};

ToolDialogSpec toolDialogSpec(ToolDialog dialog) {
  switch (dialog) {
    case ToolDialog::SystemDesign: return {"ComponentCADSelection", systemDesignDlgProc, &gSystemDesignDialog, 6, 232, 678};
    case ToolDialog::Player: return {"Player_OV", playerDlgProc, &gPlayerDialog, 14, 280, 445};
    case ToolDialog::WavePlayer: return {"WAVE_Player_OV", wavePlayerDlgProc, &gWavePlayerDialog, 21, 280, 460};
    case ToolDialog::Playlist: return {"Play_List", playlistDlgProc, &gPlaylistDialog, 22, 960, 459};
    case ToolDialog::HbtEditor: return {"TransferFunction", hbtEditorDlgProc, &gHbtDialog, 1, 600, 242};
    case ToolDialog::Diffraction: return {"DiffractionCalculator", diffractionDlgProc, &gDiffractionDialog, 5, 615, 510};
    case ToolDialog::MlsControl: return {"TAB_MLS_Control", mlsControlDlgProc, &gMlsControlDialog, 35, 300, 770};
  }
  return {};
}

}  // namespace

// ---- Creators ------------------------------------------------------------------------------------

void createIrWindow() { gIrWindow = createMdiChild("szChild_IR", "Impulse Response Window", 59); }
void createIrSplWindow() { gIrSplWindow = createMdiChild("szChild_IR_SPL", "Impulse Response SPL Window", 58); }
void createHbtEditorWindow() { gHbtEditorWindow = createMdiChild("Editor_Child", kSettingFields, 0); }
void createDiffractionWindow() { gDiffractionWindow = createMdiChild("Diffraction_Child", kSettingFields, 4); }

void createPenColourWindow() {
  gPenColourWindow = createMdiChild("PenColour_Child", kSettingFields, 2);
  // The controls need a parent, so they are skipped when the child could not be made.
  if (gPenColourWindow != nullptr) createPenColourControls(gPenColourWindow);
}

void createPreferencesWindow() { gPreferencesWindow = createMdiChild("Preferences_Child", kSettingFields, 3); }
void createMlsImpWindow() { gMlsImpulseWindow = createMdiChild("MLS_IMP_Child", kSettingFields, 33); }
void createMlsSplWindow() { gMlsSplWindow = createMdiChild("MLS_SPL_Child", kSettingFields, 34); }

// ---- Modeless dialogs ----------------------------------------------------------------------------

HWND openToolDialog(ToolDialog dialog, HWND owner) {
  const ToolDialogSpec spec = toolDialogSpec(dialog);
  // An open dialog is returned as it stands: it is not moved or raised, and owner is ignored. The
  // global must be null again once the dialog is destroyed, or this test would hand out a dead
  // handle.
  if (*spec.handle != nullptr) return *spec.handle;
  *spec.handle = CreateDialogParamA(gInstance, spec.templateName, owner, spec.procedure, 0);
  if (*spec.handle != nullptr) {
    // The player dialog, for example, goes to x and y of entry 14 at 280 by 445. If creation
    // failed, the global stays null and a later call tries again.
    const WindowRect& place = gWindowRects[spec.entry];
    MoveWindow(*spec.handle, place.x, place.y, spec.width, spec.height, TRUE);
    ShowWindow(*spec.handle, SW_SHOW);
  }
  return *spec.handle;
}

void openSystemDesignDialog(HWND owner) {
  openToolDialog(ToolDialog::SystemDesign, owner);
  // This runs even when the dialog could not be opened. An existing plot is repainted with its
  // background erased.
  if (gSplPlottingWindow != nullptr)
    InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
  else
    createSplPlottingWindow();
  if (gSplPlottingWindow != nullptr) BringWindowToTop(gSplPlottingWindow);
}

// A minimised window's title bar is neither place nor size to reopen at, nor is a maximised
// window's whole client area: neither is remembered.
void recordSettingsWindowMove(HWND hwnd, int entry, const char* title, LPARAM lParam) {
  SetWindowTextA(hwnd, title);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& rect = gWindowRects[entry];
  // lParam holds the client area's corner, while the record holds the outer corner. With a frame
  // of 4 and a caption of 19, a client corner at 104, 123 is stored as 100, 100.
  rect.x = static_cast<int>(LOWORD(lParam)) - GetSystemMetrics(SM_CXFRAME);
  rect.y = static_cast<int>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  // LOWORD is unsigned, so a client x of -3 arrives as 65533, exceeds the screen width and is
  // stored as 0.
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
}

void recordSettingsWindowSize(HWND hwnd, int entry, const char* title, LPARAM lParam) {
  SetWindowTextA(hwnd, title);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& rect = gWindowRects[entry];
  // Frames count on both sides: with a frame of 4 and a caption of 19, a client area of 600 by 400
  // is stored as 608 by 427.
  rect.width = static_cast<int>(LOWORD(lParam)) + 2 * GetSystemMetrics(SM_CXFRAME);
  rect.height = static_cast<int>(HIWORD(lParam)) + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  // A move can store a slightly negative place, such as -4 for client x 0 with a frame of 4, so
  // the position is checked again here.
  if (rect.x < 0 || rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y < 0 || rect.y > gUsableScreenHeight) rect.y = 0;
  if (rect.width > gUsableScreenWidth) rect.width = gUsableScreenWidth;
  if (rect.height > gUsableScreenHeight) rect.height = gUsableScreenHeight;
}
