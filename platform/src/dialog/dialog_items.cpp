// Controls of a dialog by id: texts, integers, check marks and messages. Work on any parent
// window, not only dialogs; a NULL or stale dialog handle finds no control and does nothing.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog/dialog_internal.h"
#include "platform/win_controls.h"

HWND GetDlgItem(HWND hDlg, int id) {
  if (!hDlg) return nullptr;
  for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;  // children are in creation order: the first created wins
  return nullptr;
}

BOOL SetDlgItemTextA(HWND hDlg, int id, LPCSTR text) {
  HWND control = GetDlgItem(hDlg, id);
  return control ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int id, LPSTR text, int maxCount) {
  HWND control = GetDlgItem(hDlg, id);
  if (!control) {
    if (text && maxCount > 0) text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, text, maxCount));
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) {
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemTextA(hDlg, id, text);
}

// Leading and trailing blanks are allowed; anything else but digits (and a sign when signed),
// or a value out of range, is not a number.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char text[64];
  HWND control = GetDlgItem(hDlg, id);
  if (!control) return 0;
  GetWindowTextA(control, text, static_cast<int>(sizeof text));
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (isSigned && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  unsigned long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return 0;
  if (isSigned && (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  if (negative) return static_cast<UINT>(-static_cast<long long>(value));
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND control = GetDlgItem(hDlg, id);
  if (!control) return FALSE;
  SendMessageA(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
  HWND control = GetDlgItem(hDlg, id);
  return control ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId) {
  if (!hDlg) return FALSE;
  for (int id = firstId; id <= lastId; ++id) {
    HWND control = GetDlgItem(hDlg, id);
    if (control) SendMessageA(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(hDlg, id);
  return control ? SendMessageA(control, msg, wParam, lParam) : 0;
}
