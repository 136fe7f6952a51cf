// System metrics and the work area, configurable by tests.
#pragma once

#include "platform/win_types.h"

namespace platform {

// Changes what GetSystemMetrics(index) returns (SM_CXSCREEN, SM_CYCAPTION, ...).
void setSystemMetric(int index, int value);
// Changes what SystemParametersInfoA(SPI_GETWORKAREA) returns.
void setWorkArea(const RECT& area);
// Changes GetDoubleClickTime().
void setDoubleClickTime(UINT ms);
// Back to the defaults: screen 1920 x 1080, work area bottom 1040, frame 4, caption 23,
// menu 20, edge 2, border 1, scroll bars 17, dialog frame 3, double click 500 ms and 4 px.
void resetSystemMetrics();

}  // namespace platform
