// The "Processing" page of the MLS control dialog. Until its buffers are built the page is empty:
// it only ends itself when its tab is left.
#include "measure/mls_process_page.h"

INT_PTR CALLBACK mlsProcessPageDlgProc(HWND page, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_DESTROY) return 0;
  return msg == WM_INITDIALOG;
}
