// Helpers the file readers and writers share: each file kind's one dialog description and the
// warning box of their failures.
#pragma once

#include "platform/win32.h"

// Prepares a file kind's dialog description: its filter list (first entry chosen) and default
// extension, no initial folder and no title.
void initFileDialog(OPENFILENAMEA& dialog, HWND owner, const char* filter, const char* defaultExtension);

enum class FileDialogKind { Open, Save };

// Runs the open dialog (hide read-only, create prompt) or the save dialog (overwrite prompt) on
// the caller's 2,048-character path and title buffers. True when the person chose a file.
bool runFileDialog(OPENFILENAMEA& dialog, FileDialogKind kind, HWND owner, char* path, char* title);

// A warning box captioned "OV Message"; a file that cannot be opened shows its path as the text.
void warnFileProblem(HWND owner, const char* text);
// The same box for a failure the system gave a reason for: `error` (the errno the failing call
// left) is said in words below the text, and on standard error.
void warnFileProblem(HWND owner, const char* text, int error);
