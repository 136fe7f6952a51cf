// The frame around the Play sequence that the player dialogs share: what a dialog sets up when
// it opens (grids, block size, engine buffers, keyboard hook, live controls), the volume bar and
// its gain read-out, the Play and STOP faces, the profile hot-load a digit key asks for, the
// remembered position and the close. User-interface thread only.
#pragma once

#include "platform/win32.h"
#include "resources/play_controls.h"

enum class PlayerKind { SystemDesign, Player, FilePlayer };

inline constexpr int kMaxVolumePosition = 66;

// The file-name part of the last project path, shown by the Player dialog.
extern char gProfileName[256];

// Dialog start (WM_INITDIALOG), steps in order: performance-counter frequency, peaks, the plot
// and log grids, the room pairs, the meter windows, the volume bar and master gain, the endpoint
// lists, the running flag, N, the linear grid, the three engine buffers, the QLM title, "Del=0",
// then `beforeHook` (the dialog's own labels; may be null), the keyboard hook of `kind`, the
// trims and the role lists. The file player enumerates the render endpoints only and leaves
// kDelayReadout alone (its second "Lt" read-out there). When the buffers cannot be allocated it says so in
// a message box and returns false (nothing is hooked; the dialog should end itself).
bool startPlayerFrame(HWND dialog, PlayerKind kind, void (*beforeHook)(HWND dialog) = nullptr);

// Dialog title "QLM %.1fdB " from the project's QLM gain.
void setQlmTitle(HWND dialog);

// N from OV_Buffer_Size and gLinearFreqGrid from the project's rate (dialog start, profile load).
void deriveBlockSizeAndGrid();

// Volume bar (WM_HSCROLL from kVolumeBar): moves the position by the scroll code, stores it in the
// project, sets the master gain and repaints the read-out. Returns TRUE for the dialog procedure.
INT_PTR handleVolumeBar(HWND dialog, WPARAM wParam);
// Puts the volume at `position` (0..66): project, thumb, master gain, read-out (the same as
// setDialogVolume of the live controls).
void setVolumePosition(HWND dialog, int position);

// WM_CTLCOLORSTATIC: for kGainReadout draws "Gain = %ddB (%.3f)    " and returns the cyan brush;
// 0 (default handling) for every other static.
INT_PTR drawGainReadout(HWND dialog, PlayerKind kind, HDC dc, HWND control);
// WM_DRAWITEM for Play and STOP: the yellow/cyan faces, orange while pressed. TRUE when drawn.
INT_PTR drawPlayStopFace(PlayerKind kind, const DRAWITEMSTRUCT* item);

// The dialog's part in a profile load; each may be null.
struct ProfileLoadSteps {
  void (*beforeRead)(HWND dialog) = nullptr;   // Player: labels back to their template texts
  void (*afterApply)(HWND dialog) = nullptr;   // System Design: configuration windows, check boxes
  void (*restart)(HWND dialog) = nullptr;      // Player: start timer; System Design: step chain
};

// Profile timer 10111: kills it; while engine threads of the last run still end, sets it again
// and returns false. Otherwise cancels a pending start, resets the volume, loads the profile of
// `gRequestedProfile` (messages "Requested Profile Not Found", below it the file's path and why it
// could not be opened, or that the profile has no file set; "This Project File Is Not
// recognized"), takes it into use and restarts through `steps`; then gives the focus back to the
// dialog and erases the meters. True when the profile was loaded. The profile timer is 10111
// (the file player's 5045); the file player enumerates the render endpoints only.
// PreferencesRecord.lastProjectPath names the profile only once it was read and taken into use;
// a profile that is missing or refused leaves the project and the windows that show it as they were.
bool handleProfileTimer(HWND dialog, PlayerKind kind, const ProfileLoadSteps& steps);

// The text after the last separator ('\\' or '/') of `path` into gProfileName (unchanged when
// there is none after the first character).
void updateProfileName(const char* path);

// WM_MOVE: the remembered x and y of the dialog's `gWindowRects` entry (6, 14 or 21).
void rememberPlayerPosition(PlayerKind kind, LPARAM lParam);

// WM_CLOSE: refused (with a message) while audio runs or engine threads are still ending;
// returns false then. Otherwise the close: unhook, free the buffers, destroy the dialog, its
// handle global = 0. WM_DESTROY: `closePlayerFrame` (idempotent: a second call does nothing).
bool requestPlayerClose(HWND dialog, PlayerKind kind);
void closePlayerFrame(HWND dialog, PlayerKind kind);
