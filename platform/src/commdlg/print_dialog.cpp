// PrintDlgA (print set-up): confirmed by the test's answerer or by a small modal dialog of our
// own; a confirmed set-up with PD_RETURNDC hands back a printer DC. With the print service on
// and printers to offer, the dialog lists them and the page sizes of the one chosen (the
// answerer and PD_RETURNDEFAULT take the default printer and its default size), and the DC
// sends its pages to that printer; otherwise the DC is the simulated printer's.

#include "commdlg/commdlg_internal.h"
#include "dialog/dialog_internal.h"
#include "internal/gdi_dc.h"
#include "platform/win_commdlg.h"
#include "platform/win_controls.h"
#include "print/print_service.h"

namespace platform::detail {

namespace {

// Kept per thread, so a dialog on one thread doesn't overwrite the result another thread is about
// to read.
thread_local DWORD tLastError = 0;

bool acceptedSize(DWORD size) { return size == sizeof(PRINTDLGA) || size == PRINTDLGA_SIZE_32; }

// Closes with the id of the button pressed, which runModalDialog's caller compares with IDOK.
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

// The print service's printers as the set-up dialog offers them, and what the person chose.
struct ServiceChoice {
  // The combo boxes are filled in this order, so a combo index is also an index into this vector.
  std::vector<ServicePrinter> printers;
  // printer indexes printers, and page indexes the pages of that printer; page means nothing while
  // that printer has no pages.
  int printer = 0, page = 0;
};

constexpr int kPaperCombo = 1137;
constexpr int kPrinterCombo = 1139;

// Replaces the whole paper list, since each printer has its own sizes. The old entries must go
// first, or chosen would count from them.
void fillPages(HWND hDlg, const ServicePrinter& printer, int chosen) {
  SendDlgItemMessageA(hDlg, kPaperCombo, CB_RESETCONTENT, 0, 0);
  for (const ServicePage& page : printer.pages)
    SendDlgItemMessageA(hDlg, kPaperCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(page.text.c_str()));
  SendDlgItemMessageA(hDlg, kPaperCombo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

INT_PTR CALLBACK serviceSetupProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the pointer; messages that arrive earlier fall to the default
  // case, which doesn't use it.
  auto* choice = reinterpret_cast<ServiceChoice*>(GetWindowLongPtrA(hDlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      choice = reinterpret_cast<ServiceChoice*>(lParam);
      SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
      for (const ServicePrinter& printer : choice->printers)
        SendDlgItemMessageA(hDlg, kPrinterCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printer.name.c_str()));
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the paper list has to be filled by hand
      // afterwards.
      SendDlgItemMessageA(hDlg, kPrinterCombo, CB_SETCURSEL, 0, 0);
      // Needs at least one printer; PrintDlgA opens this dialog only when the list isn't empty.
      fillPages(hDlg, choice->printers[0], choice->printers[0].defaultPage);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kPrinterCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        int i = static_cast<int>(SendDlgItemMessageA(hDlg, kPrinterCombo, CB_GETCURSEL, 0, 0));
        // A new printer starts at its own default size, because the index of the previous choice
        // could mean another paper here.
        if (i >= 0 && i < static_cast<int>(choice->printers.size())) fillPages(hDlg, choice->printers[i], choice->printers[i].defaultPage);
      } else if (LOWORD(wParam) == IDOK) {
        int i = static_cast<int>(SendDlgItemMessageA(hDlg, kPrinterCombo, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is selected; the first printer is taken then.
        choice->printer = i >= 0 && i < static_cast<int>(choice->printers.size()) ? i : 0;
        int page = static_cast<int>(SendDlgItemMessageA(hDlg, kPaperCombo, CB_GETCURSEL, 0, 0));
        // Checked against the printer just stored, so choice->printer has to be set first. Without
        // a valid selection the printer's default page is used.
        choice->page = page >= 0 && page < static_cast<int>(choice->printers[choice->printer].pages.size())
                           ? page
                           : choice->printers[choice->printer].defaultPage;
        EndDialog(hDlg, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Shows the printer and paper lists and returns true only for OK. The choice is written in the
// IDOK branch alone, so Cancel leaves the caller's defaults as they were.
bool showServiceSetupWindow(HWND owner, ServiceChoice& choice) {
  DialogTemplate t;
  t.name = "";
  t.caption = "Print Setup";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 220;
  t.cy = 94;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  // No CBS_SORT here: a sorted list would break the match between combo indexes and the vectors.
  const DWORD list = CBS_DROPDOWNLIST;
  t.items = {groupBox("Printer", -1, 7, 4, 206, 30),
             ltext("Name:", -1, 14, 17, 30, 8),
             comboBox(kPrinterCombo, 48, 15, 158, 90, list),
             groupBox("Paper", -1, 7, 38, 206, 30),
             ltext("Size:", -1, 14, 51, 30, 8),
             comboBox(kPaperCombo, 48, 49, 158, 90, list),
             defPushButton("OK", IDOK, 109, 74, 50, 14),
             pushButton("Cancel", IDCANCEL, 163, 74, 50, 14)};
  // The dialog keeps the address of choice, which stays valid because the modal loop ends before
  // this function returns.
  HWND hDlg = createDialogFromTemplate(nullptr, t, "", owner, serviceSetupProc, reinterpret_cast<LPARAM>(&choice), true);
  // A window that couldn't be created counts as not confirmed.
  return hDlg && runModalDialog(hDlg, owner, MSGF_DIALOGBOX, false) == IDOK;
}

// Used when the service offers no printers: there is nothing to pick, only OK or Cancel.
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

// Runs in three steps: check the structure, get a confirmation, then make the DC if one was asked
// for. It returns FALSE both for Cancel and for a failure; CommDlgExtendedError tells them apart,
// as it gives 0 after Cancel.
BOOL PrintDlgA(LPPRINTDLGA pd) {
  using namespace platform::detail;
  // Clears what an earlier call left, or a later Cancel would look like that failure.
  setCommDlgError(0);
  if (!pd) {
    setCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if (!acceptedSize(pd->lStructSize)) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  ServiceChoice service;
  service.printers = servicePrinters();
  // Sets the default choice up front, printer 0 with its default page, because the paths that
  // don't open the service dialog never touch it.
  if (!service.printers.empty()) service.page = service.printers[0].defaultPage;
  bool confirmed;
  // PD_RETURNDEFAULT is tested first, so it shows no window and doesn't ask the answerer either.
  if (pd->Flags & PD_RETURNDEFAULT) {
    confirmed = true;
  } else if (auto answerer = printSetupAnswerer()) {
    confirmed = answerer();
  } else if (!service.printers.empty()) {
    confirmed = showServiceSetupWindow(pd->hwndOwner, service);
  } else {
    confirmed = showPrintSetupWindow(pd->hwndOwner);
  }
  if (!confirmed) return FALSE;
  // A request for an information context is met with the same full printer DC.
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    HDC dc;
    if (service.printers.empty()) {
      dc = createPrinterDC();
    } else {
      const ServicePrinter& printer = service.printers[service.printer];
      // With no pages listed, service.page has nothing to index, so a fixed size is passed with an
      // empty page name. A4 is 210 by 297 mm, so the sizes are in hundredths of a millimetre.
      if (printer.pages.empty()) {
        dc = createServicePrinterDC(printer.name, "", 21000, 29700);  // the printer's own paper, drawn as A4
      } else {
        const ServicePage& page = printer.pages[service.page];
        dc = createServicePrinterDC(printer.name, page.name, page.width, page.height);
      }
    }
    if (!dc) {
      setCommDlgError(PDERR_CREATEICFAILURE);
      return FALSE;
    }
    // Written only on success; on every FALSE return the caller's hDC is left alone.
    pd->hDC = dc;
  }
  return TRUE;
}

// Reports the calling thread's last code and doesn't clear it, so asking twice gives the same
// answer.
DWORD CommDlgExtendedError() { return platform::detail::tLastError; }
