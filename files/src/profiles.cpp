// The profile list dialog. Until it is built it closes at once.
#include "files/profiles.h"

INT_PTR CALLBACK profileFilesDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  EndDialog(dialog, IDCANCEL);
  return TRUE;
}
