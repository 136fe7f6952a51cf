// The font window captions are drawn in, for whatever must fit a caption (a message box's width).
#pragma once

#include "platform/win_types.h"

namespace platform::detail {

// A new font of the captions (bold); the caller deletes it.
HFONT createCaptionFont();

}  // namespace platform::detail
