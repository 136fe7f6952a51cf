// Who else hears of the clipboard: the presenter offers the clipboard's picture to the other
// programs on the display.
#pragma once

namespace platform::detail {

// hook runs on the thread that closes the clipboard after emptying it or setting data in it,
// with the clipboard closed again. nullptr: nobody listens.
void setClipboardChangedHook(void (*hook)());

}  // namespace platform::detail
