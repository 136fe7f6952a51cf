// The Room EQ dialog's curves: what the room measurement hands to the equaliser, the plots and the
// HBT component's room transforms. The buffers are allocated with the other shared buffers
// (core/shared.cpp); core/shared.h includes this.
#pragma once

#include "core/shared_sizes.h"

// `CurveBuffer` slots. Filled by the room measurement (measure/room_eq_measurement.cpp: impulses
// 0..11, level and phase of each location 12..23, their average 32 and 33, the time window 34)
// and the equaliser (measure/room_equaliser.cpp: 24..31); cleared by the dialog
// (measure/room_eq_dialog.cpp); read by the plots (measure/room_eq_plots.cpp), the dialog's
// read-out and the room minimum-phase transforms (design/hilbert_bode.cpp: slots 24 and 32).
extern float* gRoomEqCurves[kRoomEqCurveSlots];

// Filled by the room measurement with the measured channel's level and phase at every bin of the
// linear grid, and read back by it into the location's slots; cleared when a player window starts
// (player/player_frame.cpp).
extern float* gRoomMeasuredLinear;  // kRoomMeasuredPairs (dB, degrees) pairs
