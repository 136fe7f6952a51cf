// Who else hears of the clipboard: the presenter offers the clipboard's picture and text to the
// other programs on the display, and a paste reads what the display's clipboard holds.
#pragma once

#include <string>

namespace platform::detail {

// hook runs on the thread that closes the clipboard after emptying it or setting data in it,
// with the clipboard closed again. nullptr: nobody listens.
void setClipboardChangedHook(void (*hook)());

// The clipboard's text (CF_TEXT) as the display's other programs take it: UTF-8, lines ended by
// LF. False when the clipboard holds no text. Needs the clipboard neither open nor closed.
bool clipboardTextForDisplay(std::string& utf8);

// What the display's clipboard holds when a paste asks for it.
enum class DisplayClipboard {
  Ours,        // the program's own copy is the display's: the clipboard answers from its own store
  Text,        // another program's copy, with text
  NoText,      // another program's copy that has no text, or nothing copied at all
  Unanswered,  // another program's copy, whose owner did not hand it over in time
};

// reader runs on the thread that reads CF_TEXT from the open clipboard, with the clipboard's
// lock let go; it may wait a bounded time for another program. For Text it fills utf8 with that
// program's text (UTF-8, lines ended as that program ended them). nullptr: no display, and the
// clipboard is the program's own.
void setDisplayClipboardReader(DisplayClipboard (*reader)(std::string& utf8));

}  // namespace platform::detail
