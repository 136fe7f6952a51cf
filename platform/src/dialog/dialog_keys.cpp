// Keyboard handling of dialogs: Tab and Shift+Tab among the tab stops, arrows within a group,
// Enter for the default button, Escape for Cancel, and the '&' mnemonics of control texts.

#include <cctype>
#include <vector>

#include "dialog/dialog_internal.h"
#include "platform/win_controls.h"

namespace platform::detail {
namespace {

// Turns keyboard messages into dialog actions. IsDialogMessageA accepts a message meant for the
// dialog or one of its descendants, offers it to the message filter, then to handleDialogKey, and
// dispatches it normally when neither takes it. handleDialogKey first asks the target window
// through WM_GETDLGCODE which keys it wants for itself, then hands the key to one of the press
// helpers. Focus moves go to the dialog as WM_NEXTDLGCTL, so the default button's look is updated
// along with the focus. Nothing is cached: the order of controls is read from the window tree each
// time.
LONG styleOf(HWND hwnd) { return GetWindowLongA(hwnd, GWL_STYLE); }

bool isShownAndEnabled(HWND hwnd) {
  LONG style = styleOf(hwnd);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls of a dialog in tab order: children in creation order, where a visible child that
// is itself a control parent (a DS_CONTROL page) is replaced by its own controls.
void collectControls(HWND parent, std::vector<HWND>& out, int depth = 0) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // A hidden or disabled page is listed as a single entry, which the callers skip, so its
    // controls are not reached even if their own styles say visible. The depth limit bounds the
    // recursion.
    if ((GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && isShownAndEnabled(c) && depth < 8)
      collectControls(c, out, depth + 1);
    else
      out.push_back(c);
  }
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

int indexOf(const std::vector<HWND>& list, HWND hwnd) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == hwnd) return static_cast<int>(i);
  return -1;
}

// The % operator keeps the sign of the dividend, hence the added n: for n = 5, -1 becomes 4 and 5
// becomes 0. n must not be 0.
int wrap(int i, int n) { return ((i % n) + n) % n; }

bool pressEnter(HWND hDlg, HWND focus, UINT focusCode) {
  int id;
  // An enabled push button with the focus wins over the dialog's default. Otherwise DM_GETDEFID
  // decides, and an answer without DC_HASDEFID falls back to IDOK, sent even when no such control
  // exists (lParam is then null).
  if ((focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
    id = GetDlgCtrlID(focus);
  } else {
    LRESULT def = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
  }
  HWND button = GetDlgItem(hDlg, id);
  if (button && !IsWindowEnabled(button)) {
    // A disabled button swallows the key: returning true keeps the message from being dispatched
    // to the focused control.
    MessageBeep(0);
    return true;
  }
  SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

bool pressEscape(HWND hDlg) {
  HWND cancel = GetDlgItem(hDlg, IDCANCEL);
  if (cancel && !IsWindowEnabled(cancel)) {
    MessageBeep(0);
    return true;
  }
  SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  return true;
}

// Arrows move within a group; landing on an unchecked automatic radio button checks it.
bool pressArrow(HWND hDlg, HWND from, bool previous) {
  HWND next = GetNextDlgGroupItem(hDlg, from == hDlg ? nullptr : from, previous);
  // With nowhere to go the arrow still counts as handled.
  if (!next || next == from) return true;
  SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
  const UINT code = static_cast<UINT>(SendMessageA(next, WM_GETDLGCODE, 0, 0));
  // Tested after the focus has moved. BM_CLICK takes the button's click path rather than only
  // setting the mark, and a button already checked is not clicked again.
  if ((code & DLGC_RADIOBUTTON) && (styleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
      SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
    SendMessageA(next, BM_CLICK, 0, 0);
  return true;
}

// The character after a single '&' in text (0 if none).
char mnemonicOf(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p != '&') continue;
    // A doubled '&' is a literal one: "Save && &Exit" skips the pair and yields 'E'. A lone '&' at
    // the end yields the terminator, which means none.
    if (p[1] == '&') {
      ++p;
      continue;
    }
    return p[1];
  }
  return 0;
}

// A typed character that is the mnemonic of a control (searched from the one after the focus)
// acts on it: a button is clicked, a label or group box passes the focus to the next control.
bool pressMnemonic(HWND hDlg, HWND focus, char typed) {
  std::vector<HWND> controls;
  collectControls(hDlg, controls);
  const int n = static_cast<int>(controls.size());
  // This is -1 when the focus is on the dialog itself, so the search starts at index 0. Because k
  // runs up to n, the focused control is tried last.
  const int at = indexOf(controls, focus);
  const int lower = std::tolower(static_cast<unsigned char>(typed));
  for (int k = 1; k <= n; ++k) {
    HWND c = controls[static_cast<size_t>(wrap(at + k, n))];
    if (!isShownAndEnabled(c)) continue;
    char text[256] = "";
    GetWindowTextA(c, text, static_cast<int>(sizeof text));
    const char m = mnemonicOf(text);
    if (!m || std::tolower(static_cast<unsigned char>(m)) != lower) continue;
    const UINT code = static_cast<UINT>(SendMessageA(c, WM_GETDLGCODE, 0, 0));
    if (code & DLGC_STATIC) {
      HWND next = GetNextDlgTabItem(hDlg, c, FALSE);
      if (next) SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    } else if (code & DLGC_BUTTON) {
      // Push buttons are clicked without taking the focus; check boxes and radio buttons receive
      // it first.
      if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
      SendMessageA(c, BM_CLICK, 0, 0);
    } else {
      SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
    }
    return true;
  }
  return false;
}

}  // namespace

bool handleDialogKey(HWND hDlg, const MSG& msg) {
  if (msg.message == WM_SYSCHAR || msg.message == WM_CHAR) {
    // WM_GETDLGCODE gets a pointer to a copy, so the control cannot alter the caller's message.
    MSG copy = msg;
    const UINT code =
        static_cast<UINT>(SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&copy)));
    // Only plain characters respect the control's wish for text. WM_SYSCHAR passes, so Alt with a
    // letter reaches a mnemonic even from an edit control.
    if (msg.message == WM_CHAR && (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) return false;
    const char typed = static_cast<char>(msg.wParam);
    // These keys are acted on at WM_KEYDOWN; their characters must not be looked up as mnemonics.
    if (typed == '\t' || typed == '\r' || typed == 0x1B) return false;
    return pressMnemonic(hDlg, msg.hwnd, typed);
  }
  if (msg.message != WM_KEYDOWN) return false;
  MSG copy = msg;
  const UINT code =
      static_cast<UINT>(SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&copy)));
  if (code & DLGC_WANTMESSAGE) return false;  // the control takes every key itself
  switch (msg.wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      // A negative key state means Shift is down. With lParam 0, wParam is a direction: 1 for
      // previous, 0 for next.
      SendMessageA(hDlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      if (code & DLGC_WANTARROWS) return false;
      return pressArrow(hDlg, msg.hwnd, msg.wParam == VK_LEFT || msg.wParam == VK_UP);
    case VK_RETURN:
      return pressEnter(hDlg, msg.hwnd, code);
    case VK_ESCAPE:
      return pressEscape(hDlg);
    default:
      return false;
  }
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL IsDialogMessageA(HWND hDlg, LPMSG msg) {
  if (!msg || !hDlg || !msg->hwnd || !IsWindow(hDlg)) return FALSE;
  if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd)) return FALSE;
  // TRUE tells the caller's loop that the message is finished, so it must not translate or
  // dispatch it again.
  if (CallMsgFilterA(msg, MSGF_DIALOGBOX)) return TRUE;
  if (!handleDialogKey(hDlg, *msg)) {
    TranslateMessage(msg);
    DispatchMessageA(msg);
  }
  return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND control, BOOL previous) {
  if (!IsWindow(hDlg)) return nullptr;
  std::vector<HWND> controls;
  collectControls(hDlg, controls);
  const int n = static_cast<int>(controls.size());
  if (n == 0) return nullptr;
  const int at = control ? indexOf(controls, control) : -1;
  const int step = previous ? -1 : 1;
  // Without a known control the search begins at the matching end of the list. With n = 4 and the
  // control at index 3, a forward search starts at 4, which wraps to 0.
  const int start = at >= 0 ? at + step : (previous ? n - 1 : 0);
  for (int k = 0; k < n; ++k) {  // ends on control itself when it is the only tab stop
    HWND c = controls[static_cast<size_t>(wrap(start + k * step, n))];
    LONG style = styleOf(c);
    if ((style & WS_TABSTOP) && isShownAndEnabled(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND control, BOOL previous) {
  if (!IsWindow(hDlg)) return nullptr;
  if (!control) {
    std::vector<HWND> controls;
    collectControls(hDlg, controls);
    for (HWND c : controls)
      if (isShownAndEnabled(c)) return c;
    return nullptr;
  }
  // Groups are sought among direct siblings, not the flattened tab order, so an arrow cannot leave
  // the control's own page.
  const std::vector<HWND> siblings = childrenOf(GetParent(control));
  const int at = indexOf(siblings, control);
  if (at < 0) return control;
  int first = at;
  while (first > 0 && !(styleOf(siblings[static_cast<size_t>(first)]) & WS_GROUP)) --first;
  // The group runs from the nearest WS_GROUP at or before the control up to the next one. With
  // WS_GROUP on siblings 1 and 4 and the control at 2, first is 1, end is 4 and size is 3.
  int end = at + 1;
  while (end < static_cast<int>(siblings.size()) && !(styleOf(siblings[static_cast<size_t>(end)]) & WS_GROUP)) ++end;
  const int size = end - first;
  const int step = previous ? -1 : 1;
  for (int k = 1; k < size; ++k) {
    // Positions wrap relative to first: in that group, a forward step from sibling 3 gives wrap(3,
    // 3) = 0, which is sibling 1.
    HWND c = siblings[static_cast<size_t>(first + wrap(at - first + k * step, size))];
    if (isShownAndEnabled(c)) return c;
  }
  return control;
}
