// MDI children and modeless tool dialogs: creators, the three close groups and the handles.
#include "app/window_management.h"

#include "analysis/plot_window.h"
#include "app/frame.h"
#include "app/pen_colour_window.h"
#include "app/preferences.h"
#include "app/shared.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "design/hbt_editor.h"
#include "measure/mls_windows.h"
#include "player/player_dialogs.h"

HWND gSplPlottingWindow = nullptr;
HWND gConfigurationWindows[6] = {};
HWND gHbtEditorWindow = nullptr;
HWND gDiffractionWindow = nullptr;
HWND gPenColourWindow = nullptr;
HWND gPreferencesWindow = nullptr;
HWND gMlsImpulseWindow = nullptr;
HWND gMlsSplWindow = nullptr;
HWND gIrWindow = nullptr;
HWND gIrSplWindow = nullptr;

HWND gSystemDesignDialog = nullptr;
HWND gPlayerDialog = nullptr;
HWND gWavePlayerDialog = nullptr;
HWND gPlaylistDialog = nullptr;
HWND gMlsControlDialog = nullptr;
HWND gDiffractionDialog = nullptr;
HWND gHbtDialog = nullptr;

namespace {

constexpr const char* kSettingFields = "Setting Internal Fields....";

// Asks the MDI client for a child at the remembered place and size of `entry`.
HWND createMdiChild(const char* className, const char* title, int entry) {
  const WindowRect& rect = gWindowRects[entry];
  MDICREATESTRUCTA create{className, title, gInstance, rect.x, rect.y, rect.width, rect.height, 0, 0};
  return reinterpret_cast<HWND>(SendMessageA(gMdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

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

void clearWindowHandles() {
  for (HWND* handle : {&gSplPlottingWindow, &gHbtEditorWindow, &gDiffractionWindow, &gPenColourWindow,
                       &gPreferencesWindow, &gMlsImpulseWindow, &gMlsSplWindow, &gIrWindow, &gIrSplWindow,
                       &gSystemDesignDialog, &gPlayerDialog, &gWavePlayerDialog, &gPlaylistDialog,
                       &gMlsControlDialog, &gDiffractionDialog, &gHbtDialog})
    *handle = nullptr;
  for (HWND& layout : gConfigurationWindows) layout = nullptr;
}

// ---- Creators ------------------------------------------------------------------------------------

void createIrWindow() { gIrWindow = createMdiChild("szChild_IR", "Impulse Response Window", 59); }
void createIrSplWindow() { gIrSplWindow = createMdiChild("szChild_IR_SPL", "Impulse Response SPL Window", 58); }
void createSplPlottingWindow() { gSplPlottingWindow = createMdiChild("SPL_Plotting", kSettingFields, 7); }

void createHomeTheatreSplitter() {
  gConfigurationWindows[kHomeTheatreLayout] = createMdiChild("Splitter", "Home Theatre System Configuration", 8);
}
void createStereoSplitter() {
  gConfigurationWindows[kStereoLayout] = createMdiChild("Splitter1", "Stereo System Configuration", 10);
}
void createQuadroSplitter() {
  gConfigurationWindows[kQuadroLayout] = createMdiChild("Splitter2", "Quadro System Configuration", 12);
}
void createQlm52Splitter() {
  gConfigurationWindows[kQlm52Layout] = createMdiChild("Splitter3", "5.2 QLM System Configuration", 15);
}
void createQlm72Splitter() {
  gConfigurationWindows[kQlm72Layout] = createMdiChild("Splitter4", "7.2 QLM System Configuration", 19);
}
void createQlm22Splitter() {
  gConfigurationWindows[kQlm22Layout] = createMdiChild("Splitter5", "2.2 QLM System Configuration", 23);
}

void createHbtEditorWindow() { gHbtEditorWindow = createMdiChild("Editor_Child", kSettingFields, 0); }
void createDiffractionWindow() { gDiffractionWindow = createMdiChild("Diffraction_Child", kSettingFields, 4); }

void createPenColourWindow() {
  gPenColourWindow = createMdiChild("PenColour_Child", kSettingFields, 2);
  if (gPenColourWindow != nullptr) createPenColourControls(gPenColourWindow);
}

void createPreferencesWindow() { gPreferencesWindow = createMdiChild("Preferences_Child", kSettingFields, 3); }
void createMlsImpWindow() { gMlsImpulseWindow = createMdiChild("MLS_IMP_Child", kSettingFields, 33); }
void createMlsSplWindow() { gMlsSplWindow = createMdiChild("MLS_SPL_Child", kSettingFields, 34); }

bool createConfigurationWindow(int systemConfiguration) {
  switch (systemConfiguration) {
    case kConfigStereo: createStereoSplitter(); return true;
    case kConfigHomeTheatre: createHomeTheatreSplitter(); return true;
    case kConfigQuadro: createQuadroSplitter(); return true;
    case kConfigQlm52: createQlm52Splitter(); return true;
    case kConfigQlm72:
    case kConfigQlm72Cabs: createQlm72Splitter(); return true;
    case kConfigQlm22: createQlm22Splitter(); return true;
  }
  return false;
}

// ---- Modeless dialogs ----------------------------------------------------------------------------

HWND openToolDialog(ToolDialog dialog, HWND owner) {
  const ToolDialogSpec spec = toolDialogSpec(dialog);
  if (*spec.handle != nullptr) return *spec.handle;
  *spec.handle = CreateDialogParamA(gInstance, spec.templateName, owner, spec.procedure, 0);
  if (*spec.handle != nullptr) {
    const WindowRect& place = gWindowRects[spec.entry];
    MoveWindow(*spec.handle, place.x, place.y, spec.width, spec.height, TRUE);
    ShowWindow(*spec.handle, SW_SHOW);
  }
  return *spec.handle;
}

void openSystemDesignDialog(HWND owner) {
  openToolDialog(ToolDialog::SystemDesign, owner);
  if (gSplPlottingWindow != nullptr)
    InvalidateRect(gSplPlottingWindow, nullptr, TRUE);
  else
    createSplPlottingWindow();
  if (gSplPlottingWindow != nullptr) BringWindowToTop(gSplPlottingWindow);
}

// ---- Close groups --------------------------------------------------------------------------------

void mdiDestroy(HWND child) {
  if (child != nullptr) SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

void destroyDialog(HWND& dialog) {
  if (dialog == nullptr) return;
  DestroyWindow(dialog);
  dialog = nullptr;
}

void closeToolWindows() {
  mdiDestroy(gMlsImpulseWindow);
  mdiDestroy(gMlsSplWindow);
  destroyDialog(gMlsControlDialog);
  mdiDestroy(gDiffractionWindow);
  destroyDialog(gDiffractionDialog);
  mdiDestroy(gHbtEditorWindow);
  destroyDialog(gHbtDialog);
  mdiDestroy(gIrWindow);
  mdiDestroy(gIrSplWindow);
}

void closeDesignAndPlayerWindows() {
  destroyDialog(gPlaylistDialog);
  destroyDialog(gPlayerDialog);
  destroyDialog(gWavePlayerDialog);
  destroyDialog(gSystemDesignDialog);
  mdiDestroy(gSplPlottingWindow);
  for (HWND layout : gConfigurationWindows) mdiDestroy(layout);
  mdiDestroy(gIrWindow);
  mdiDestroy(gIrSplWindow);
}

void closeSettingsWindows() {
  mdiDestroy(gPreferencesWindow);
  mdiDestroy(gPenColourWindow);
  mdiDestroy(gIrWindow);
  mdiDestroy(gIrSplWindow);
}

void recordSettingsWindowMove(HWND hwnd, int entry, const char* title, LPARAM lParam) {
  WindowRect& rect = gWindowRects[entry];
  rect.x = static_cast<int>(LOWORD(lParam)) - GetSystemMetrics(SM_CXFRAME);
  rect.y = static_cast<int>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
  SetWindowTextA(hwnd, title);
}

void recordSettingsWindowSize(HWND hwnd, int entry, const char* title, LPARAM lParam) {
  WindowRect& rect = gWindowRects[entry];
  rect.width = static_cast<int>(LOWORD(lParam)) + 2 * GetSystemMetrics(SM_CXFRAME);
  rect.height = static_cast<int>(HIWORD(lParam)) + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  SetWindowTextA(hwnd, title);
  if (rect.x < 0 || rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y < 0 || rect.y > gUsableScreenHeight) rect.y = 0;
  if (rect.width > gUsableScreenWidth) rect.width = gUsableScreenWidth;
  if (rect.height > gUsableScreenHeight) rect.height = gUsableScreenHeight;
}
