// X11 key symbols to the platform's virtual-key codes.
#pragma once

#include "platform/win_types.h"

namespace platform::detail {

// The virtual-key code of a key whose symbols are unshifted (level 0) and shifted (level 1),
// with Num Lock on or off; 0 for a key the platform has no code for. Letters, digits and the
// punctuation keys follow their place on a US keyboard, as the platform's character translation
// expects.
UINT virtualKeyFor(unsigned long unshifted, unsigned long shifted, bool numLock);

// The virtual-key code of a punctuation key by its place (its evdev key code): what the key at
// that place is on a US keyboard. For keys of other layouts with symbols of their own (the
// German ö is where the US ; is). 0 for other places.
UINT virtualKeyByPlace(unsigned keycode);

// A key symbol's Windows-1252 character, -1 for a symbol that types none of them.
int ansiCharOf(unsigned long keysym);

}  // namespace platform::detail
