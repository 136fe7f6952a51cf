// The system window classes, registered once by the window core before the first class lookup.
#pragma once

namespace platform::detail {

// "BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX", "SCROLLBAR", "SysTabControl32",
// "SysListView32" (src/controls).
void registerControlClasses();
// The dialog class, "MDICLIENT" and the message box and common dialog windows (src/dialog).
void registerDialogClasses();

}  // namespace platform::detail
