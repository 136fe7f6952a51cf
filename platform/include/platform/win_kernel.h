// Kernel: threads, events, waits, the performance counter, priorities, memory blocks, directories; MMCSS and desktop composition switches. Implemented in src/kernel.
#pragma once

#include "platform/win_types.h"
