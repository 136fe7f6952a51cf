// File dialogs and warnings of the file readers and writers.
#include "file_dialogs.h"

#include "core/file_problem.h"
#include "core/frame_globals.h"

// Prepares a dialog description once, then runs it as often as needed: each run supplies the
// owner, buffers and flags, while the filter and extension persist from the set-up. The
// description stores only pointers to those two strings, so they must outlive it.
void initFileDialog(OPENFILENAMEA& dialog, HWND owner, const char* filter, const char* defaultExtension) {
  dialog = OPENFILENAMEA{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrDefExt = defaultExtension;
}

// Windows writes the chosen filter index back into the description, so the next run starts on that
// entry.
bool runFileDialog(OPENFILENAMEA& dialog, FileDialogKind kind, HWND owner, char* path, char* title) {
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path;
  dialog.nMaxFile = kPathSize;
  dialog.lpstrFileTitle = title;
  dialog.nMaxFileTitle = kPathSize;
  if (kind == FileDialogKind::Open) {
    dialog.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
    return GetOpenFileNameA(&dialog) != FALSE;
  }
  dialog.Flags = OFN_OVERWRITEPROMPT;
  return GetSaveFileNameA(&dialog) != FALSE;
}

void warnFileProblem(HWND owner, const char* text) {
  MessageBoxA(owner, text, kMessageCaption, MB_OK | MB_ICONWARNING);
}

void warnFileProblem(HWND owner, const char* text, int error) {
  showFileProblem(owner, text, error, kMessageCaption, MB_OK | MB_ICONWARNING);
}
