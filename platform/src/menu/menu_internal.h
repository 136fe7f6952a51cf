// Menu lookups shared by the menu functions and the automation that plays a person choosing
// a menu item.
#pragma once

#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

// One step on the way to a command: the menu that holds the pop-up item and its position.
struct MenuStep {
  HMENU menu = nullptr;
  int position = 0;
  HMENU popup = nullptr;  // the pop-up opened at that position
};

// Finds the command id in menu or its pop-ups (depth first, first match). path receives the
// pop-ups opened on the way (outermost first); state the item's MF_ state bits; enabled is false
// if the item or any pop-up on the way is grayed or disabled.
bool findMenuCommand(HMENU menu, UINT id, std::vector<MenuStep>& path, UINT& state, bool& enabled);

}  // namespace platform::detail
