// Reading and writing "OV_Preferences.pre" in the start directory, with the user's messages.
#pragma once

#include "platform/win32.h"

// Start-up: reads the file over `gPreferences` and applies it. Returns
//   1 when the file was read and applied;
//   0 when there is none or it cannot be opened: shows "Unable To OPEN Preferences File" (no
//     owner) and leaves the defaults and the mirrors as they are;
//  -2 when it is there but cannot be read (no permission, an I/O error, a folder, a named pipe, a
//     device or a socket, at the name or behind a link): shows "Unable To OPEN Preferences File"
//     with its path and the reason ("Is a directory", "Operation not supported", ...; no owner),
//     leaves the defaults and the mirrors as they are, and the exit's write leaves it alone (and
//     a link to it);
//  -1 when it is a regular file that is damaged (not exactly one record long): the defaults are
//     applied, and the file is moved aside unchanged to "OV_Preferences.pre.damaged" (or
//     ".damaged-2" and on, never over another file). The message box (no owner) says why and under
//     which name it is kept; when it cannot be moved it stays where it is and the exit's write
//     leaves it alone.
int loadPreferencesFile();

// Exit: writes `gPreferences` (gather it first) safely over the file. On failure shows
// "Unable To SAVE Preferences File" owned by `owner`, with the path and the reason below it (and
// the same on standard error), and returns 0; the previous file stays. Over
// a damaged file that could not be moved aside it writes nothing, says so on standard error and
// returns 0. Over a file that could not be read at start it writes nothing either, says so on
// standard error and in the "Unable To SAVE Preferences File" box, and returns 0.
int savePreferencesFile(HWND owner);
