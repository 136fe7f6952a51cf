// Standard and common controls: button, static, edit, list box, combo box, scroll bar, tab control, list view. Implemented in src/controls.
#pragma once

#include "platform/win_types.h"
