// What a test uses to play the person in front of dialogs, message boxes, file dialogs and menus.
// With an answerer installed, the matching call asks it synchronously (on the calling thread)
// instead of showing a window; without one, the platform shows its own modal window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

struct MessageBoxRequest {
  HWND owner = nullptr;  // as passed to MessageBoxA
  std::string text;
  std::string caption;
  UINT flags = 0;  // MB_* as passed
};
// The answer is the id of the button pressed (IDOK, IDYES, ...), or kShowMessageBoxWindow: the
// platform's own box opens for the person to operate, and the modal dialog observer sees it (as a
// dialog of no template, named "").
inline constexpr int kShowMessageBoxWindow = 0;
void setMessageBoxAnswerer(std::function<int(const MessageBoxRequest&)> answerer);

struct FileDialogRequest {
  bool save = false;  // GetSaveFileNameA rather than GetOpenFileNameA
  HWND owner = nullptr;
  std::string initialFile;  // lpstrFile's contents on entry
  std::string filter;       // lpstrFilter with its NULs replaced by '|' (the final NUL pair ends it)
  std::string defExt;       // lpstrDefExt, "" if none
  DWORD flags = 0;          // OFN_*
  int filterIndex = 0;      // nFilterIndex on entry
  std::string title;        // lpstrTitle, "" if none
  std::string initialDir;   // lpstrInitialDir, "" if none
};
struct FileDialogAnswer {
  bool ok = false;        // false: the person cancelled
  std::string path;       // the chosen path; relative paths are taken from the initial folder
  std::string title;      // name without folder; "" to derive it from path
  int filterIndex = 0;    // the filter chosen; 0 keeps the caller's nFilterIndex
  bool readOnly = false;  // "Open as read-only" was checked (OFN_READONLY on return)
  bool showWindow = false;  // the platform's own dialog opens for the person to operate; the
                            // other fields are not read. The modal dialog observer sees it as
                            // kFileDialogTemplateName.
};
// The name the Open and Save As dialog windows report to the modal dialog observer.
inline constexpr const char* kFileDialogTemplateName = "FILEOPENORD";
void setFileDialogAnswerer(std::function<FileDialogAnswer(const FileDialogRequest&)> answerer);

// Print set-up: true = OK, false = cancel.
void setPrintSetupAnswerer(std::function<bool()> answerer);

// Called on the thread running a modal dialog (DialogBoxParamA): opened = true after
// WM_INITDIALOG, before the dialog's message loop starts; opened = false when the loop has ended,
// before the dialog is destroyed.
void setModalDialogObserver(std::function<void(HWND dialog, const std::string& templateName, bool opened)> observer);

// Removes every answerer and the observer, and empties the beep log.
void clearUiAutomation();

// The name of the template a dialog was made from ("#123" for MAKEINTRESOURCE ids); "" for any
// other window.
std::string dialogTemplateName(HWND dialog);

// Every MessageBeep type since the log was last cleared, oldest first.
std::vector<UINT> beepLog();
void clearBeepLog();

// A person choosing the menu item id from the menu bar of window: the item must exist in the
// window's menu and be enabled (itself and the pop-ups that lead to it). Sends WM_INITMENU and
// WM_INITMENUPOPUP for each pop-up on the way (which may still gray the item), then posts
// WM_COMMAND(MAKEWPARAM(id, 0), 0) to window. False, and nothing posted, otherwise.
bool chooseMenuItem(HWND window, UINT id);

}  // namespace platform
