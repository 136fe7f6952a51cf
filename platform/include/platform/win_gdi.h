// GDI: objects, device contexts, drawing, text, bitmaps, DIBs, palettes, printing. Implemented in src/gdi and src/print.
#pragma once

#include "platform/win_types.h"
