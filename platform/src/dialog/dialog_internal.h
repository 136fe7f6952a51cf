// Private contract of the dialog manager: the state kept per dialog window, creation from a
// template, the modal loop and the keyboard handling shared by dialogs and message boxes.
#pragma once

#include <functional>
#include <string>

#include "platform/resources.h"
#include "platform/ui_automation.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail {

inline constexpr const char* kDialogClassName = "#32770";
inline constexpr const char* kMdiClientClassName = "MDICLIENT";

// What the dialog manager remembers about one dialog window (beside its extra bytes).
struct DialogState {
  std::string templateName;      // "" for dialogs built by the platform itself
  HFONT font = nullptr;          // the font of WM_SETFONT / WM_GETFONT
  HFONT ownedFont = nullptr;     // created from the template; deleted with the dialog
  int baseUnitX = 8;             // pixels per 4 horizontal dialog units
  int baseUnitY = 16;            // pixels per 8 vertical dialog units
  UINT defaultId = 0;            // DM_SETDEFID, or the first BS_DEFPUSHBUTTON; 0: none (IDOK)
  bool modal = false;            // run by a modal loop (DialogBoxParam, message box)
  bool ended = false;            // EndDialog called
  INT_PTR result = 0;            // the EndDialog value
  HWND disabledOwner = nullptr;  // owner disabled by the modal loop, enabled again at the end
  HWND savedFocus = nullptr;     // the control focused when the dialog last lost activation
};

// Runs fn on the state of hDlg under the manager's lock; false if hDlg is not a dialog.
bool withDialogState(HWND hDlg, const std::function<void(DialogState&)>& fn);
bool isDialog(HWND hwnd);
void registerDialogState(HWND hDlg, const DialogState& state);
void forgetDialog(HWND hDlg);

// The class procedure of "#32770" (DefDlgProcA).
LRESULT CALLBACK dialogWindowProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Creates a dialog from t (templateName is what dialogTemplateName reports). Returns NULL if a
// window cannot be created or the dialog procedure destroys it during WM_INITDIALOG.
HWND createDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, const std::string& templateName,
                              HWND owner, DLGPROC proc, LPARAM param, bool modal);

// Runs a modal dialog made by createDialogFromTemplate (modal = true) until EndDialog or until
// it is destroyed; calls CallMsgFilterA(filterCode) for every message. Disables the owner's
// top-level window while it runs; tells the modal dialog observer when observed. Returns the
// EndDialog value; destroys the dialog.
INT_PTR runModalDialog(HWND hDlg, HWND owner, int filterCode, bool observed);

// The keyboard handling of IsDialogMessageA without the message filter call: true when the
// message was a dialog key and has been acted on.
bool handleDialogKey(HWND hDlg, const MSG& msg);

// The focus the dialog manager gives a control (its first focus in a dialog, Tab, a mnemonic)
// selects the control's whole text when the control keeps a selection (DLGC_HASSETSEL, an edit);
// a click or the program's own SetFocus leaves the caret where it is.
void selectWholeText(HWND control);

// Dialog base units of a font (nullptr: the system font).
void fontBaseUnits(HFONT font, int& baseUnitX, int& baseUnitY);
int mulDiv(int number, int numerator, int denominator);

// Automation hooks the dialogs, message boxes and common dialogs consult.
std::function<int(const MessageBoxRequest&)> messageBoxAnswerer();
std::function<FileDialogAnswer(const FileDialogRequest&)> fileDialogAnswerer();
std::function<bool()> printSetupAnswerer();
void notifyModalDialog(HWND dialog, const std::string& templateName, bool opened);

// "MDICLIENT" (mdi.cpp).
void registerMdiClientClass();

}  // namespace platform::detail
