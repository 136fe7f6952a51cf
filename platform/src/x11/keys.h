// X11 key symbols to the platform's virtual-key codes.
#pragma once

#include "platform/win_types.h"

namespace platform::detail {

// The virtual-key code of a key whose symbols are unshifted (level 0) and shifted (level 1),
// with Num Lock on or off; 0 for a key the platform has no code for. Letters, digits and the
// punctuation keys follow their place on a US keyboard, as the platform's character translation
// expects.
UINT virtualKeyFor(unsigned long unshifted, unsigned long shifted, bool numLock);

}  // namespace platform::detail
