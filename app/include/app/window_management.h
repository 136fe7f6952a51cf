// MDI children and modeless tool dialogs: at most one of each, its handle in a global that is 0
// while the window is closed. The creators place a window at its remembered `gWindowRects` entry;
// the close groups shut whole groups of windows before a command opens others.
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

// Creators: each asks gMdiClient for its child at its gWindowRects entry and stores the handle
// (0 when creation failed). None looks whether its window already exists.
void createIrWindow();
void createIrSplWindow();
void createSplPlottingWindow();
void createHomeTheatreSplitter();
void createStereoSplitter();
void createQuadroSplitter();
void createQlm52Splitter();
void createQlm72Splitter();
void createQlm22Splitter();
void createHbtEditorWindow();
void createDiffractionWindow();
void createPenColourWindow();  // also builds the window's controls when it was created
void createPreferencesWindow();
void createMlsImpWindow();
void createMlsSplWindow();

// Creates the layout window of a `SystemConfiguration` (4 and 5 share the 7.2 QLM layout);
// any other value creates none. Returns false then.
bool createConfigurationWindow(int systemConfiguration);

// The modeless dialogs the frame opens, each with its template, procedure, handle, entry and size.
enum class ToolDialog { SystemDesign, Player, WavePlayer, Playlist, HbtEditor, Diffraction, MlsControl };

// Opens the dialog when its handle is 0: creates it from its template owned by `owner`, moves it
// to the x and y of its gWindowRects entry with its fixed size and shows it. Returns the handle.
HWND openToolDialog(ToolDialog dialog, HWND owner);

// Opens "System Design + Player" if it is closed, then repaints the frequency plot (or creates
// it) and brings it to the top.
void openSystemDesignDialog(HWND owner);

// Close groups; each acts only on windows that are open.
void closeToolWindows();             // MLS views and control, diffraction, HBT editor, IR windows
void closeDesignAndPlayerWindows();  // players, System Design, frequency plot, layouts, IR windows
void closeSettingsWindows();         // preferences, pen colours, IR windows

// MDI-destroys one child if it is open (its procedure clears the handle).
void mdiDestroy(HWND child);
// Destroys a modeless dialog if it is open and clears its handle.
void destroyDialog(HWND& dialog);

// The settings windows (preferences, pen colours) on WM_MOVE and WM_SIZE: record the outer place or
// size of `hwnd` in gWindowRects[entry] from the client origin or size in lParam, kept on the
// usable screen, and show `title`.
void recordSettingsWindowMove(HWND hwnd, int entry, const char* title, LPARAM lParam);
void recordSettingsWindowSize(HWND hwnd, int entry, const char* title, LPARAM lParam);
