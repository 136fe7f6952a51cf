// A person choosing a command from a window's menu bar: the pop-ups on the way are opened
// (WM_INITMENU, WM_INITMENUPOPUP, which may still change the menu), then the command is posted.

#include <vector>

#include "menu/menu_internal.h"
#include "platform/ui_automation.h"
#include "platform/win_dialog.h"

namespace platform {

bool chooseMenuItem(HWND window, UINT id) {
  if (!IsWindow(window)) return false;
  HMENU bar = GetMenu(window);
  if (!bar) return false;
  std::vector<detail::MenuStep> path;
  UINT state = 0;
  bool enabled = false;
  if (!detail::findMenuCommand(bar, id, path, state, enabled) || !enabled) return false;

  SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  for (const detail::MenuStep& step : path)
    SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(step.popup), MAKELPARAM(step.position, FALSE));
  const bool stillEnabled = detail::findMenuCommand(bar, id, path, state, enabled) && enabled;
  SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
  if (!stillEnabled) return false;
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return true;
}

}  // namespace platform
