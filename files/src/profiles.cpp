// The profile list dialog.
#include "files/profiles.h"

#include <cstring>

#include "core/shared.h"
#include "file_dialogs.h"

OPENFILENAMEA gProfileFileDialogs[kProfileCount];
char gProfileFilePaths[kProfileCount][kPathSize];
char gProfileFileTitles[kProfileCount][kPathSize];

namespace {

using namespace profile_list_dialog;

constexpr const char kProjectFilter[] = "Project Files (*.HIF)\0*.hif\0";

bool validSlot(int slot) { return slot >= 0 && slot < kProfileCount; }

// Copies `text` into a 2,048-byte slot, at most 2,047 characters and always terminated.
void storePath(char* slot, const char* text)
{
  std::strncpy(slot, text, kPathSize - 1);
  slot[kPathSize - 1] = '\0';
}

}  // namespace

void initProfileFileDialog(int slot, HWND owner)
{
  if (!validSlot(slot)) return;
  initFileDialog(gProfileFileDialogs[slot], owner, kProjectFilter, "*.*");
}

int chooseProfileFile(int slot, HWND owner, char* path, char* title)
{
  if (!validSlot(slot)) return 0;
  return runFileDialog(gProfileFileDialogs[slot], FileDialogKind::Open, owner, path, title) ? 1 : 0;
}

INT_PTR CALLBACK profileFilesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
  switch (msg) {
    case WM_INITDIALOG:
      for (int k = 0; k < kProfileCount; ++k) {
        // A damaged preferences file may bring a path without its NUL.
        gPreferences->profilePaths[k][kPathSize - 1] = '\0';
        SetDlgItemTextA(dialog, kProfileEditFirst + k, gPreferences->profilePaths[k]);
        initProfileFileDialog(k, dialog);
      }
      SetFocus(GetDlgItem(dialog, kProfileEditFirst));
      return FALSE;  // the focus is set

    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= kProfileEditFirst && id < kProfileEditFirst + kProfileCount) {
        // Every notification of the edit, typing included, stores its text at once.
        char* path = gPreferences->profilePaths[id - kProfileEditFirst];
        GetDlgItemTextA(dialog, id, path, kPathSize);
        path[kPathSize - 1] = '\0';
        return TRUE;
      }
      if (id >= kProfileBrowseFirst && id < kProfileBrowseFirst + kProfileCount) {
        const int slot = id - kProfileBrowseFirst;
        char* path = gProfileFilePaths[slot];
        char previous[kPathSize];
        std::memcpy(previous, path, kPathSize);
        const int chosen = chooseProfileFile(slot, dialog, path, gProfileFileTitles[slot]);
        path[kPathSize - 1] = '\0';
        // A dialog that chose nothing may have written the size it needed over the buffer's
        // start (a name too long): the slot keeps the file it had.
        if (chosen == 0) std::memcpy(path, previous, kPathSize);
        if (chosen != 0) {
          // The edit first: its change notification stores its text, then the full path.
          SetDlgItemTextA(dialog, kProfileEditFirst + slot, path);
          storePath(gPreferences->profilePaths[slot], path);
        }
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id == IDOK ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    }

    default:
      return FALSE;
  }
}
