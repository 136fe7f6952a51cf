// The box about a file that could not be saved or opened, said the same way by every reader and
// writer: the text the program has always shown for it on the first line (the file's path, or its
// own words such as "Unable To SAVE Preferences File"), and below it, after an empty line, the
// reason in the system's words for the errno the failing call left ("No space left on device").
// Standard error gets the same on one line, as a terminal user expects ("orvanta: <text>: <reason>").
//
// A caller keeps errno at once after the call that failed (before any close or unlink can change
// it) and passes it here. An error of 0 stands for a failure that is not a system error (a format
// refusal, a size limit of the program's own): the box then shows the first line alone.
#pragma once

#include <string>

#include "platform/win32.h"

// "<text>\n\n<reason>", or `text` alone when `error` is 0.
[[nodiscard]] std::string fileProblemText(const char* text, int error);
// "<text>\n\n<path>: <reason>", for a first line that does not name the file (a null `path`: as
// above); `text` alone when `error` is 0.
[[nodiscard]] std::string fileProblemText(const char* text, const char* path, int error);

// Shows the box (`caption` and `type` are the ones the caller's box always had; the owner too) and
// says the same on standard error; returns the box's answer.
int showFileProblem(HWND owner, const char* text, int error, const char* caption, UINT type);
// The same for a first line that does not name the file.
int showFileProblem(HWND owner, const char* text, const char* path, int error, const char* caption, UINT type);
