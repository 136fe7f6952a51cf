// Reading and writing "OV_Preferences.pre" in the start directory, with the user's messages.
#pragma once

#include "platform/win32.h"

// Start-up: reads the file over `gPreferences` and applies it. When the file cannot be opened,
// shows "Unable To OPEN Preferences File" (no owner) and leaves the defaults and the mirrors as
// they are. Returns 1 when the file was read and applied, 0 otherwise.
int loadPreferencesFile();

// Exit: writes `gPreferences` (gather it first) safely over the file. On failure shows
// "Unable To SAVE Preferences File" owned by `owner` and returns 0; the previous file stays.
int savePreferencesFile(HWND owner);
