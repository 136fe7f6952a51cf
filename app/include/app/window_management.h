// The shell's creators of MDI children and modeless tool dialogs: each places its window at the
// remembered `gWindowRects` entry and stores the handle (core/window_handles.h holds the handles
// and the close groups; the layout windows and the frequency plot are created by their owners).
#pragma once

#include "core/window_handles.h"
#include "platform/win32.h"

// Creators: each asks gMdiClient for its child at its gWindowRects entry and stores the handle
// (0 when creation failed). None looks whether its window already exists.
void createIrWindow();
void createIrSplWindow();
void createHbtEditorWindow();
void createDiffractionWindow();
void createPenColourWindow();  // also builds the window's controls when it was created
void createPreferencesWindow();
void createMlsImpWindow();
void createMlsSplWindow();

// The modeless dialogs the frame opens, each with its template, procedure, handle, entry and size.
enum class ToolDialog { SystemDesign, Player, WavePlayer, Playlist, HbtEditor, Diffraction, MlsControl };

// Opens the dialog when its handle is 0: creates it from its template owned by `owner`, moves it
// to the x and y of its gWindowRects entry with its fixed size and shows it. Returns the handle.
HWND openToolDialog(ToolDialog dialog, HWND owner);

// Opens "System Design + Player" if it is closed, then repaints the frequency plot (or creates
// it) and brings it to the top.
void openSystemDesignDialog(HWND owner);

// The settings windows (preferences, pen colours) on WM_MOVE and WM_SIZE: record the outer place or
// size of `hwnd` in gWindowRects[entry] from the client origin or size in lParam, kept on the
// usable screen, and show `title`. A minimised window's title bar is not recorded.
void recordSettingsWindowMove(HWND hwnd, int entry, const char* title, LPARAM lParam);
void recordSettingsWindowSize(HWND hwnd, int entry, const char* title, LPARAM lParam);
