// Multimedia file I/O: RIFF reading and writing. Implemented in src/mmio.
#pragma once

#include "platform/win_types.h"
