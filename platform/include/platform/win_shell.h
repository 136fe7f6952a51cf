// Shell "open" and the clipboard. Implemented in src/shell and src/clipboard.
#pragma once

#include "platform/win_types.h"
