// The profile list: the modal dialog "ProjectFile" with the ten profile project paths, typed or
// browsed straight into `PreferencesRecord.profilePaths` (saved with the preferences at exit).
#pragma once

#include "core/preferences_record.h"
#include "platform/win32.h"
#include "resources/profile_list_dialog.h"

static_assert(profile_list_dialog::kProfileRows == kProfileCount, "one row of the dialog per profile");

// Each profile slot's open dialog and its path and title buffers, kept for the program's
// lifetime so that a slot's dialog reopens on the file last chosen in it. Index 0 is profile 1.
extern OPENFILENAMEA gProfileFileDialogs[kProfileCount];
extern char gProfileFilePaths[kProfileCount][kPathSize];
extern char gProfileFileTitles[kProfileCount][kPathSize];

// Prepares slot `slot`'s (0..9) open dialog: the one filter "Project Files (*.HIF)" / "*.hif",
// no initial folder or title, default extension "*.*". Does nothing for a slot outside 0..9.
void initProfileFileDialog(int slot, HWND owner);

// Shows slot `slot`'s open dialog (hide read-only, create prompt) on the given 2,048-character
// path and title buffers; nonzero when the person chose a file, which is not opened. 0 for a
// slot outside 0..9.
int chooseProfileFile(int slot, HWND owner, char* path, char* title);

// "ProjectFile": each edit shows its profile's path and writes every change into the preferences
// at once; "Browse" writes the chosen file's path there and into the edit; "Done" and "Cancel"
// only end the dialog (1 and 0), since every change is already stored.
INT_PTR CALLBACK profileFilesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
