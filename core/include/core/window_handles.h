// MDI children and modeless tool dialogs: at most one of each, its handle in a global that is 0
// while the window is closed, and the steps that close them by handle. The creators live with
// the window they create (or in app/ for the shell's own windows).
#pragma once

#include "platform/win32.h"

// MDI children. Each child's own window procedure sets its handle to 0 when it is destroyed, so
// after an MDI-destroy request the handle is 0 as soon as the request returns.
extern HWND gSplPlottingWindow;
extern HWND gConfigurationWindows[6];  // "Splitter", "Splitter1" .. "Splitter5"
extern HWND gHbtEditorWindow;
extern HWND gDiffractionWindow;
extern HWND gPenColourWindow;
extern HWND gPreferencesWindow;
extern HWND gMlsImpulseWindow;
extern HWND gMlsSplWindow;
extern HWND gIrWindow;
extern HWND gIrSplWindow;

// A window's place and size are remembered only while it is neither minimised (a title bar) nor
// maximised (the whole client area): it reopens at its last normal place and size.
inline bool hasNormalPlace(HWND hwnd) { return !IsIconic(hwnd) && !IsZoomed(hwnd); }

// Modeless dialogs. The close groups destroy them and clear the handle themselves; a dialog the
// user closes clears its own.
extern HWND gSystemDesignDialog;
extern HWND gPlayerDialog;
extern HWND gWavePlayerDialog;
extern HWND gPlaylistDialog;
extern HWND gMlsControlDialog;
extern HWND gDiffractionDialog;
extern HWND gHbtDialog;

// Index of each layout in gConfigurationWindows.
enum ConfigurationWindow {
  kHomeTheatreLayout = 0,
  kStereoLayout = 1,
  kQuadroLayout = 2,
  kQlm52Layout = 3,
  kQlm72Layout = 4,
  kQlm22Layout = 5,
};

// Sets every handle above to 0: the state of a process that has no window yet.
void clearWindowHandles();

// Asks gMdiClient for a child of `className` at the remembered place and size of gWindowRects
// entry `entry`; the handle, or 0 when creation failed.
HWND createMdiChild(const char* className, const char* title, int entry);

// Close groups; each acts only on windows that are open.
void closeToolWindows();             // MLS views and control, diffraction, HBT editor, IR windows
void closeDesignAndPlayerWindows();  // players, System Design, frequency plot, layouts, IR windows
void closeSettingsWindows();         // preferences, pen colours, IR windows

// MDI-destroys one child if it is open (its procedure clears the handle).
void mdiDestroy(HWND child);
// Destroys a modeless dialog if it is open and clears its handle.
void destroyDialog(HWND& dialog);
