// The dialog window class "#32770": its procedure calls the dialog procedure stored at
// DWLP_DLGPROC and, when that returns FALSE, does the dialog manager's default handling.

#include <mutex>
#include <unordered_map>

#include "dialog/dialog_internal.h"
#include "internal/system_classes.h"
#include "platform/win_controls.h"

namespace platform::detail {
namespace {

// Keeps one state record per dialog handle in a locked table and answers the messages of the
// dialog class. dialogWindowProc asks the dialog procedure first and passes what it declines to
// defaultDialogHandling, whose helpers move the focus, mark the default button and paint the
// background. A record enters through registerDialogState and leaves through forgetDialog at
// WM_NCDESTROY. Helpers copy values out under the lock and send messages only after releasing it,
// because a sent message can re-enter this procedure and need the same non-recursive mutex.
struct DialogTable {
  std::mutex lock;
  std::unordered_map<HWND, DialogState> states;
};

DialogTable& dialogTable() {
  static DialogTable t;
  return t;
}

// Messages whose dialog-procedure result is the message result itself; for all others a TRUE
// result means "handled, the result is in DWLP_MSGRESULT".
bool resultIsDirect(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return true;
    default:
      return false;
  }
}

HWND dialogFocusTarget(HWND hDlg) {
  HWND saved = nullptr;
  bool ended = false;
  withDialogState(hDlg, [&](DialogState& s) {
    saved = s.savedFocus;
    ended = s.ended;
  });
  if (ended) return nullptr;  // an ended dialog gives no control the focus any more
  // The saved handle may be stale: the control can have been destroyed, moved to another parent or
  // disabled since. The first tab stop then takes its place.
  if (saved && IsWindow(saved) && IsChild(hDlg, saved) && IsWindowEnabled(saved)) return saved;
  return GetNextDlgTabItem(hDlg, nullptr, FALSE);
}

void saveFocus(HWND hDlg) {
  HWND focus = GetFocus();
  // Focus outside the dialog is not recorded, so an earlier saved control stays in place.
  if (focus && IsChild(hDlg, focus)) withDialogState(hDlg, [&](DialogState& s) { s.savedFocus = focus; });
}

// Activation gives the focus back to the control that had it, caret and selection as they were.
void restoreFocus(HWND hDlg) {
  HWND target = dialogFocusTarget(hDlg);
  if (target) SetFocus(target);
}

UINT dialogCode(HWND control) { return static_cast<UINT>(SendMessageA(control, WM_GETDLGCODE, 0, 0)); }

bool isPushButton(HWND control) {
  return control && (dialogCode(control) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// An id set explicitly wins; otherwise the first direct child that currently reports itself as the
// default button is used. The id goes in the low word and DC_HASDEFID in the high word, so a plain
// 0 means there is no default.
LRESULT getDefaultId(HWND hDlg) {
  UINT id = 0;
  withDialogState(hDlg, [&](DialogState& s) { id = s.defaultId; });
  if (id != 0) return MAKELRESULT(id, DC_HASDEFID);
  for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (dialogCode(c) & DLGC_DEFPUSHBUTTON) return MAKELRESULT(GetDlgCtrlID(c), DC_HASDEFID);
  return 0;
}

// Shows the push button `active` as the default one (the focused push button, or the dialog's
// default button when the focus is elsewhere) and every other push button as a plain one.
void showDefaultButton(HWND hDlg, HWND active) {
  for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    UINT code = dialogCode(c);
    // Only buttons whose look must change get BM_SETSTYLE. A null active turns every default push
    // button among the direct children into a plain one.
    if (c == active && (code & DLGC_UNDEFPUSHBUTTON))
      SendMessageA(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    else if (c != active && (code & DLGC_DEFPUSHBUTTON))
      SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
}

void setDefaultId(HWND hDlg, UINT id) {
  // Stored even when a focused push button keeps the default look; moveToControl shows this id
  // once the focus goes to a control that is not a push button.
  withDialogState(hDlg, [&](DialogState& s) { s.defaultId = id; });
  HWND focus = GetFocus();
  if (focus && IsChild(hDlg, focus) && isPushButton(focus)) return;  // the focused button stays default
  showDefaultButton(hDlg, GetDlgItem(hDlg, static_cast<int>(id)));
}

void moveToControl(HWND hDlg, HWND control) {
  if (!control) return;
  // The focus moves before the default look is updated, and either branch leaves at most one
  // direct child marked: the focused push button, or else the dialog's default.
  SetFocus(control);
  selectWholeText(control);
  UINT code = dialogCode(control);
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    showDefaultButton(hDlg, control);
  } else {
    LRESULT def = getDefaultId(hDlg);
    showDefaultButton(hDlg, HIWORD(def) == DC_HASDEFID ? GetDlgItem(hDlg, LOWORD(def)) : nullptr);
  }
}

LRESULT onNextDialogControl(HWND hDlg, WPARAM wParam, LPARAM lParam) {
  HWND target;
  // A nonzero low word of lParam means wParam is the control's handle; otherwise wParam is a
  // direction, nonzero for the previous tab stop.
  if (LOWORD(lParam))
    target = reinterpret_cast<HWND>(wParam);
  else
    target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
  moveToControl(hDlg, target);
  return 0;
}

LRESULT onEraseBackground(HWND hDlg, HDC hdc) {
  RECT rc;
  GetClientRect(hDlg, &rc);
  // The dialog asks itself for the brush, so a dialog procedure can supply its own by answering
  // WM_CTLCOLORDLG; if it does not, onColorDialog answers.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageA(hDlg, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc),
                                                     reinterpret_cast<LPARAM>(hDlg)));
  // FillRect accepts a system colour index plus one in place of a brush; the one keeps colour
  // index 0 distinct from null.
  if (!brush) brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  FillRect(hdc, &rc, brush);
  return 1;
}

LRESULT onColorDialog(HDC hdc) {
  SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
  if (!brush) brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  return reinterpret_cast<LRESULT>(brush);
}

// Closing asks for Cancel, as pressing a Cancel button would; a disabled Cancel refuses.
LRESULT onClose(HWND hDlg) {
  HWND cancel = GetDlgItem(hDlg, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return 0;
  }
  // Posted rather than sent, so WM_CLOSE returns before the dialog procedure acts on Cancel.
  // Without a Cancel control the command still goes out, with a null lParam.
  PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  return 0;
}

LRESULT defaultDialogHandling(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return onEraseBackground(hDlg, reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORDLG:
      return onColorDialog(reinterpret_cast<HDC>(wParam));
    case WM_CLOSE:
      return onClose(hDlg);
    case DM_GETDEFID:
      return getDefaultId(hDlg);
    case DM_SETDEFID:
      setDefaultId(hDlg, static_cast<UINT>(wParam));
      return TRUE;
    case DM_REPOSITION:
      return 0;
    case WM_NEXTDLGCTL:
      return onNextDialogControl(hDlg, wParam, lParam);
    case WM_SETFONT:
      withDialogState(hDlg, [&](DialogState& s) { s.font = reinterpret_cast<HFONT>(wParam); });
      return 0;
    case WM_GETFONT: {
      HFONT font = nullptr;
      withDialogState(hDlg, [&](DialogState& s) { font = s.font; });
      return reinterpret_cast<LRESULT>(font);
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE)
        saveFocus(hDlg);
      else
        restoreFocus(hDlg);
      return 0;
    // The dialog window does not keep the focus when a control can take it.
    case WM_SETFOCUS:
      restoreFocus(hDlg);
      return 0;
    case WM_SHOWWINDOW:
      // The focus is recorded on hiding, so that a later activation can return to the same
      // control.
      if (!wParam) saveFocus(hDlg);
      return DefWindowProcA(hDlg, msg, wParam, lParam);
    case WM_COMMAND:
    case WM_INITDIALOG:
      return 0;
    default:
      return DefWindowProcA(hDlg, msg, wParam, lParam);
  }
}

}  // namespace

void selectWholeText(HWND control) {
  if (control && (dialogCode(control) & DLGC_HASSETSEL)) SendMessageA(control, EM_SETSEL, 0, -1);
}

// fn runs with the table locked, so it must only read or write the state: sending a message or
// calling another function that takes this lock could deadlock. The reference must not be kept
// after fn returns.
bool withDialogState(HWND hDlg, const std::function<void(DialogState&)>& fn) {
  DialogTable& t = dialogTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.states.find(hDlg);
  if (it == t.states.end()) return false;
  fn(it->second);
  return true;
}

bool isDialog(HWND hwnd) {
  DialogTable& t = dialogTable();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.states.count(hwnd) != 0;
}

void registerDialogState(HWND hDlg, const DialogState& state) {
  DialogTable& t = dialogTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // Registering a handle again replaces its whole record.
  t.states[hDlg] = state;
}

void forgetDialog(HWND hDlg) {
  HFONT owned = nullptr;
  {
    DialogTable& t = dialogTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.states.find(hDlg);
    if (it == t.states.end()) return;
    owned = it->second.ownedFont;
    t.states.erase(it);
  }
  // The font is deleted after the record is gone and the lock is released. A second call finds no
  // record and returns early, so the font is deleted once.
  if (owned) DeleteObject(owned);
}

LRESULT CALLBACK dialogWindowProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
  if (proc) {
    INT_PTR handled = proc(hDlg, msg, wParam, lParam);
    // The dialog procedure still sees this last message, but its answer cannot prevent the record
    // from being dropped.
    if (msg == WM_NCDESTROY) {
      forgetDialog(hDlg);
      return DefWindowProcA(hDlg, msg, wParam, lParam);
    }
    // WM_INITDIALOG returns even FALSE to the sender. For the other direct messages, a zero
    // answer, such as no brush, goes on to the default handling.
    if (resultIsDirect(msg) && (handled || msg == WM_INITDIALOG)) return handled;
    // DWLP_MSGRESULT lives in the window's extra bytes, so it can be read only while the window
    // exists.
    if (handled) return IsWindow(hDlg) ? GetWindowLongPtrA(hDlg, DWLP_MSGRESULT) : 0;
    if (!IsWindow(hDlg)) return 0;  // the dialog procedure destroyed its window
  }
  if (msg == WM_NCDESTROY) {
    forgetDialog(hDlg);
    return DefWindowProcA(hDlg, msg, wParam, lParam);
  }
  return defaultDialogHandling(hDlg, msg, wParam, lParam);
}

void registerDialogClasses() {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
  wc.lpfnWndProc = dialogWindowProc;
  // The extra bytes hold the DWLP_ slots that dialogWindowProc reads; a window class that uses it
  // needs the same room.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogClassName;
  RegisterClassA(&wc);
  registerMdiClientClass();
}

}  // namespace platform::detail

// Meant for window procedures of private dialog classes. It calls the procedure in DWLP_DLGPROC
// first, so a dialog procedure that forwards its messages here would call itself again.
LRESULT DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::detail::dialogWindowProc(hDlg, msg, wParam, lParam);
}
