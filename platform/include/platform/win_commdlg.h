// Common dialogs: open and save file names, print set-up. Implemented in src/commdlg.
#pragma once

#include "platform/win_types.h"
