// Dialogs from templates, the dialog manager, MDI, menus and message boxes. Implemented in src/dialog and src/menu.
#pragma once

#include "platform/win_types.h"
