// Functions of other areas the window core calls: drawing, menus and window DCs through their
// ordinary declarations, and the system class registration hooks, declared weak so a library
// without those areas still links.
#pragma once

#include "internal/gdi_dc.h"
#include "internal/system_classes.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail {
__attribute__((weak)) void registerControlClasses();
__attribute__((weak)) void registerDialogClasses();
}  // namespace platform::detail
