// The window handle globals, the generic MDI-child request and the three close groups.
#include "core/window_handles.h"

#include "core/frame_globals.h"
#include "core/preferences.h"

// A null handle stands for no window: both close helpers below skip it.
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

// Only forgets the handles; no window is destroyed here.
void clearWindowHandles() {
  for (HWND* handle :
       {&gSplPlottingWindow, &gHbtEditorWindow, &gDiffractionWindow, &gPenColourWindow, &gPreferencesWindow,
        &gMlsImpulseWindow, &gMlsSplWindow, &gIrWindow, &gIrSplWindow, &gSystemDesignDialog, &gPlayerDialog,
        &gWavePlayerDialog, &gPlaylistDialog, &gMlsControlDialog, &gDiffractionDialog, &gHbtDialog})
    *handle = nullptr;
  for (HWND& layout : gConfigurationWindows) layout = nullptr;
}

// The entry indexes gWindowRects unchecked, so the caller must pass a valid one and store the
// returned handle itself.
HWND createMdiChild(const char* className, const char* title, int entry) {
  const WindowRect& rect = gWindowRects[entry];
  MDICREATESTRUCTA create{className, title, gInstance, rect.x, rect.y, rect.width, rect.height, 0, 0};
  // SendMessageA returns only after the client has handled the request, so the local structure
  // lives long enough. The result is null if the child was not created.
  return reinterpret_cast<HWND>(SendMessageA(gMdiClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

// ---- Close groups --------------------------------------------------------------------------------

void mdiDestroy(HWND child) {
  // An MDI child is closed through its client window, not with DestroyWindow. The handle comes by
  // value, so this function does not clear the caller's global.
  if (child != nullptr) SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

// Takes the handle by reference and nulls it, so a repeated close returns early.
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
  // The two IR windows are in all three close groups, so whichever group runs closes them.
  mdiDestroy(gIrWindow);
  mdiDestroy(gIrSplWindow);
}

void closeDesignAndPlayerWindows() {
  destroyDialog(gPlaylistDialog);
  destroyDialog(gPlayerDialog);
  destroyDialog(gWavePlayerDialog);
  destroyDialog(gSystemDesignDialog);
  mdiDestroy(gSplPlottingWindow);
  // Visits all six slots; mdiDestroy passes over the empty ones.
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
