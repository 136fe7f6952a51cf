// The automatic start: a chain of one-shot frame timers that loads the last project, opens the
// windows of its configuration, solves its channels and presses Play.
#pragma once

#include "platform/win32.h"

// Handles frame timers 10100 .. 10110. Returns 1, or 0 when timer 10100 could not open the
// last project.
LRESULT handleAutostartTimer(HWND frame, UINT_PTR timerId);
