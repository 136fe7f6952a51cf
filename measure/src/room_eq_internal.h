// What the room-equaliser dialog's procedure and its measurement share.
#pragma once

#include "platform/win32.h"

// The measurement of location gRoomEqLocation (live or from a file), its level and phase, the
// average, the equaliser and the auto-saved file. Boxes are owned as their texts say.
void measureRoomLocation(HWND dialog);
// The average, the driver correction and the equaliser, under the wait cursor; then the plots.
void recalculateRoomEqualiser();
// Slot 34, the time-window shape x 145 over the first 2,000 impulse samples.
void rebuildRoomWindowSlot();
// Selects the rate and MLS-length combos by gMlsRateIndex and gMlsLengthIndex: what the next
// measurement uses (after a saved capture set them from its file).
void showRoomMeasurementSettings(HWND dialog);
// Redraws one display control of the open dialog at once.
void repaintRoomControl(HWND control);
void repaintRoomPlots();
