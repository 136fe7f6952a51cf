// Functions of other areas the window core calls: drawing, menus and window DCs through their
// ordinary declarations, and the system class registration of the control and dialog areas.
#pragma once

#include "internal/gdi_dc.h"
#include "internal/system_classes.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
