// Dialogs from templates: dialog units, window and control creation, WM_INITDIALOG, the modal
// loop of DialogBoxParam and EndDialog.

#include <algorithm>
#include <cstdlib>

#include "dialog/dialog_internal.h"
#include "dialog/resource_names.h"

namespace platform::detail {
namespace {

// The string whose mean character width defines a horizontal dialog unit.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kScreenDpi = 96;
constexpr int kPointsPerInch = 72;
constexpr int kSystemBaseUnitX = 8;
constexpr int kSystemBaseUnitY = 16;

HFONT createTemplateFont(const DialogTemplate& t) {
  if (t.fontFace == nullptr) return nullptr;
  int points = t.pointSize > 0 ? t.pointSize : 8;
  return CreateFontA(-mulDiv(points, kScreenDpi, kPointsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, t.fontFace);
}

// A pop-up dialog's template position is the client origin relative to the owner's client
// area (the screen with DS_ABSALIGN or no owner); DS_CENTER centres it on the owner or the work
// area. The result is kept on the work area.
POINT popupPosition(const DialogTemplate& t, HWND owner, POINT client, const RECT& frame) {
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  POINT pos{client.x + frame.left, client.y + frame.top};
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  if (t.style & DS_CENTER) {
    RECT around = work;
    if (owner) GetWindowRect(owner, &around);
    pos.x = around.left + ((around.right - around.left) - width) / 2;
    pos.y = around.top + ((around.bottom - around.top) - height) / 2;
  } else if (owner && !(t.style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    pos.x += origin.x;
    pos.y += origin.y;
  }
  pos.x = std::max<LONG>(work.left, std::min<LONG>(pos.x, work.right - width));
  pos.y = std::max<LONG>(work.top, std::min<LONG>(pos.y, work.bottom - height));
  return pos;
}

bool createControls(HWND hDlg, HINSTANCE instance, const DialogTemplate& t, HFONT font, int bx, int by) {
  for (const DialogItem& item : t.items) {
    HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, item.text,
                                   (item.style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP), mulDiv(item.x, bx, 4),
                                   mulDiv(item.y, by, 8), mulDiv(item.cx, bx, 4), mulDiv(item.cy, by, 8), hDlg,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    if (!control) {
      if (t.style & DS_NOFAILCREATE) continue;
      return false;
    }
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return true;
}

// The first BS_DEFPUSHBUTTON is the default button until DM_SETDEFID says otherwise; it is
// remembered by id, since moving the focus over other push buttons lends them the default look.
void rememberDefaultButton(HWND hDlg) {
  UINT known = 0;
  withDialogState(hDlg, [&](DialogState& s) { known = s.defaultId; });
  if (known) return;
  for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      const UINT id = static_cast<UINT>(GetDlgCtrlID(c));
      withDialogState(hDlg, [&](DialogState& s) { s.defaultId = id; });
      return;
    }
  }
}

// WM_INITDIALOG: TRUE asks the dialog manager to focus the candidate (the first tab stop),
// whose whole text is selected when it is an edit, so that typing replaces it; FALSE keeps
// whatever focus (and selection) the dialog procedure set.
void placeInitialFocus(HWND hDlg, HWND candidate, LRESULT initResult) {
  HWND focus = nullptr;
  if (initResult && candidate && IsWindow(candidate)) {
    focus = candidate;
    selectWholeText(focus);
  } else {
    HWND current = GetFocus();
    if (current && IsChild(hDlg, current)) focus = current;
  }
  withDialogState(hDlg, [&](DialogState& s) { s.savedFocus = focus; });
  if (initResult && focus && (IsWindowVisible(hDlg) || (GetWindowLongA(hDlg, GWL_STYLE) & WS_CHILD)))
    SetFocus(focus);
}

// Returns the window it disabled (the owner's top-level window, if it was enabled).
HWND disableOwner(HWND hDlg, HWND owner) {
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!root || !IsWindowEnabled(root)) return nullptr;
  EnableWindow(root, FALSE);
  withDialogState(hDlg, [&](DialogState& s) { s.disabledOwner = root; });
  return root;
}

// EndDialog enables the owner itself; a dialog destroyed without it leaves that to the loop.
void enableOwner(HWND hDlg, HWND disabled) {
  bool pending = false;
  bool known = withDialogState(hDlg, [&](DialogState& s) {
    pending = s.disabledOwner != nullptr;
    s.disabledOwner = nullptr;
  });
  if (disabled && (pending || !known) && IsWindow(disabled)) EnableWindow(disabled, TRUE);
}

bool dialogEnded(HWND hDlg) {
  bool ended = true;
  withDialogState(hDlg, [&](DialogState& s) { ended = s.ended; });
  return ended;
}

const DialogTemplate* templateFromPointer(const void* p) { return static_cast<const DialogTemplate*>(p); }

}  // namespace

int mulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = static_cast<long long>(number) * numerator;
  long long divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Halves round away from zero.
  long long q = product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
  return static_cast<int>(q);
}

void fontBaseUnits(HFONT font, int& baseUnitX, int& baseUnitY) {
  // The system font's base units are fixed at 8 x 16 at 96 dpi, whatever face stands in for it.
  baseUnitX = kSystemBaseUnitX;
  baseUnitY = kSystemBaseUnitY;
  if (!font) return;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  SIZE size{};
  if (GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) baseUnitY = tm.tmHeight;
  if (GetTextExtentPoint32A(dc, kAlphabet, 52, &size) && size.cx > 0) baseUnitX = (size.cx / 26 + 1) / 2;
  SelectObject(dc, old);
  DeleteDC(dc);
}

HWND createDialogFromTemplate(HINSTANCE instance, const DialogTemplate& t, const std::string& templateName,
                              HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  DialogState state;
  state.templateName = templateName;
  state.modal = modal;
  state.ownedFont = createTemplateFont(t);
  state.font = state.ownedFont;
  fontBaseUnits(state.ownedFont, state.baseUnitX, state.baseUnitY);
  const int bx = state.baseUnitX, by = state.baseUnitY;

  DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    style = (style & ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
    exStyle |= WS_EX_CONTROLPARENT;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && !owner) return nullptr;
  HWND parent = child ? owner : (owner ? GetAncestor(owner, GA_ROOT) : nullptr);

  RECT frame{0, 0, mulDiv(t.cx, bx, 4), mulDiv(t.cy, by, 8)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  POINT client{mulDiv(t.x, bx, 4), mulDiv(t.y, by, 8)};
  POINT pos = child ? POINT{client.x + frame.left, client.y + frame.top} : popupPosition(t, parent, client, frame);

  HWND hDlg = CreateWindowExA(exStyle, kDialogClassName, t.caption ? t.caption : "", style, pos.x, pos.y,
                              frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, nullptr);
  if (!hDlg) {
    if (state.ownedFont) DeleteObject(state.ownedFont);
    return nullptr;
  }
  registerDialogState(hDlg, state);
  SetWindowLongPtrA(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (state.ownedFont) SendMessageA(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(state.ownedFont), FALSE);
  if (!createControls(hDlg, instance, t, state.ownedFont, bx, by)) {
    DestroyWindow(hDlg);
    return nullptr;
  }

  rememberDefaultButton(hDlg);
  HWND candidate = GetNextDlgTabItem(hDlg, nullptr, FALSE);
  LRESULT initResult = SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(candidate), param);
  if (!IsWindow(hDlg)) return nullptr;
  rememberDefaultButton(hDlg);  // the dialog procedure may have made its own buttons
  placeInitialFocus(hDlg, candidate, initResult);
  if ((t.style & WS_VISIBLE) && !modal) ShowWindow(hDlg, SW_SHOWNORMAL);
  return hDlg;
}

INT_PTR runModalDialog(HWND hDlg, HWND owner, int filterCode, bool observed) {
  const std::string name = dialogTemplateName(hDlg);
  HWND disabled = dialogEnded(hDlg) ? nullptr : disableOwner(hDlg, owner);
  if (!dialogEnded(hDlg) && IsWindow(hDlg)) {
    ShowWindow(hDlg, SW_SHOWNORMAL);
    HWND focus = GetFocus();
    if (!focus || !IsChild(hDlg, focus)) {
      HWND saved = nullptr;
      withDialogState(hDlg, [&](DialogState& s) { saved = s.savedFocus; });
      if (saved && IsWindow(saved)) SetFocus(saved);
    }
  }
  if (observed) notifyModalDialog(hDlg, name, true);

  // When the loop runs out of messages it tells the owner so (WM_ENTERIDLE), unless the template
  // asks it not to.
  const bool idleMessages = owner && !(GetWindowLongA(hDlg, GWL_STYLE) & DS_NOIDLEMSG);
  const WPARAM idleSource = filterCode == MSGF_MESSAGEBOX ? MSGF_MESSAGEBOX : MSGF_DIALOGBOX;
  while (IsWindow(hDlg) && !dialogEnded(hDlg)) {
    MSG msg{};
    if (idleMessages && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && IsWindow(owner))
      SendMessageA(owner, WM_ENTERIDLE, idleSource, reinterpret_cast<LPARAM>(hDlg));
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must see it too
      break;
    }
    if (got < 0) break;
    if (CallMsgFilterA(&msg, filterCode)) continue;
    bool forDialog = msg.hwnd && IsWindow(hDlg) && (msg.hwnd == hDlg || IsChild(hDlg, msg.hwnd));
    if (forDialog && handleDialogKey(hDlg, msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  INT_PTR result = 0;
  withDialogState(hDlg, [&](DialogState& s) { result = s.result; });
  if (observed) notifyModalDialog(hDlg, name, false);
  enableOwner(hDlg, disabled);
  if (IsWindow(hDlg)) DestroyWindow(hDlg);
  return result;
}

}  // namespace platform::detail

using namespace platform::detail;

HWND CreateDialogIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  const platform::DialogTemplate* t = templateFromPointer(dialogTemplate);
  if (!t) return nullptr;
  return createDialogFromTemplate(instance, *t, resourceDisplayName(t->name), owner, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const platform::DialogTemplate* t = platform::findDialogTemplate(templateName);
  if (!t) return nullptr;
  return createDialogFromTemplate(instance, *t, resourceDisplayName(t->name), owner, proc, param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  const platform::DialogTemplate* t = templateFromPointer(dialogTemplate);
  if (!t) return -1;
  HWND hDlg = createDialogFromTemplate(instance, *t, resourceDisplayName(t->name), owner, proc, param, true);
  if (!hDlg) return -1;
  return runModalDialog(hDlg, owner, MSGF_DIALOGBOX, true);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const platform::DialogTemplate* t = platform::findDialogTemplate(templateName);
  if (!t) return -1;
  return DialogBoxIndirectParamA(instance, t, owner, proc, param);
}

BOOL EndDialog(HWND hDlg, INT_PTR result) {
  bool modal = false;
  bool known = withDialogState(hDlg, [&](DialogState& s) {
    s.ended = true;
    s.result = result;
    modal = s.modal;
  });
  if (!known) return FALSE;
  // The owner is enabled before the dialog disappears, so activation can return to it.
  if (modal) {
    HWND owner = nullptr;
    withDialogState(hDlg, [&](DialogState& s) {
      owner = s.disabledOwner;
      s.disabledOwner = nullptr;
    });
    if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  ShowWindow(hDlg, SW_HIDE);
  PostMessageA(hDlg, WM_NULL, 0, 0);  // wakes a modal loop waiting in GetMessage
  return TRUE;
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) {
  if (!rect) return FALSE;
  int bx = 0, by = 0;
  if (!withDialogState(hDlg, [&](DialogState& s) {
        bx = s.baseUnitX;
        by = s.baseUnitY;
      }))
    return FALSE;
  rect->left = mulDiv(rect->left, bx, 4);
  rect->right = mulDiv(rect->right, bx, 4);
  rect->top = mulDiv(rect->top, by, 8);
  rect->bottom = mulDiv(rect->bottom, by, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(kSystemBaseUnitX, kSystemBaseUnitY); }
