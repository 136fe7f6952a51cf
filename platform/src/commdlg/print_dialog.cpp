// PrintDlgA (print set-up): confirmed by the test's answerer or by a small modal dialog of our
// own; a confirmed set-up with PD_RETURNDC hands back a DC of the simulated printer.

#include "commdlg/commdlg_internal.h"
#include "dialog/dialog_internal.h"
#include "internal/gdi_dc.h"
#include "platform/win_commdlg.h"

namespace platform::detail {

namespace {

thread_local DWORD tLastError = 0;

bool acceptedSize(DWORD size) { return size == sizeof(PRINTDLGA) || size == PRINTDLGA_SIZE_32; }

INT_PTR CALLBACK printSetupProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(hDlg, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

bool showPrintSetupWindow(HWND owner) {
  DialogTemplate t;
  t.name = "";
  t.caption = "Print Setup";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 200;
  t.cy = 60;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {groupBox("Printer", -1, 7, 4, 186, 30),
             ltext("Name:  Default printer", -1, 14, 16, 170, 8),
             defPushButton("OK", IDOK, 89, 40, 50, 14),
             pushButton("Cancel", IDCANCEL, 143, 40, 50, 14)};
  HWND hDlg = createDialogFromTemplate(nullptr, t, "", owner, printSetupProc, 0, true);
  return hDlg && runModalDialog(hDlg, owner, MSGF_DIALOGBOX, false) == IDOK;
}

}  // namespace

void setCommDlgError(DWORD error) { tLastError = error; }

}  // namespace platform::detail

BOOL PrintDlgA(LPPRINTDLGA pd) {
  using namespace platform::detail;
  setCommDlgError(0);
  if (!pd) {
    setCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if (!acceptedSize(pd->lStructSize)) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  bool confirmed;
  if (pd->Flags & PD_RETURNDEFAULT) {
    confirmed = true;
  } else if (auto answerer = printSetupAnswerer()) {
    confirmed = answerer();
  } else {
    confirmed = showPrintSetupWindow(pd->hwndOwner);
  }
  if (!confirmed) return FALSE;
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    HDC dc = createPrinterDC();
    if (!dc) {
      setCommDlgError(PDERR_CREATEICFAILURE);
      return FALSE;
    }
    pd->hDC = dc;
  }
  return TRUE;
}

DWORD CommDlgExtendedError() { return platform::detail::tLastError; }
