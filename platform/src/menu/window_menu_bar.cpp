// The menu bar of a window: kept by the window core, reached through GetMenu/SetMenu.

#include "internal/window_menu.h"
#include "platform/win_dialog.h"
#include "platform/win_user.h"

HMENU GetMenu(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  return platform::detail::windowMenu(hwnd);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd)) return FALSE;
  if (menu != nullptr && !IsMenu(menu)) return FALSE;
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return FALSE;  // child windows have no menu bar
  platform::detail::setWindowMenu(hwnd, menu);
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  platform::detail::redrawNonClient(hwnd);
  return TRUE;
}
