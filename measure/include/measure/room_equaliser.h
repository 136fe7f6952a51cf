// The room equaliser: from the averaged room response of the measured locations (gRoomEqCurves
// slots 32 and 33) a cut-only, minimum-phase equaliser with the equalised level, the minimum and
// excess phase of the average, the unwrapped excess phase and the excess group delay, all as
// curves of gRoomEqCurves; and, on "Done", the equaliser as the component's transfer table.
//
// Curve slots written (values at bins 0..131,071 of gLinearFreqGrid):
//   24 equaliser level in dB (0 or negative)      25 equaliser phase in degrees
//   26 equalised room level (slot 32 + slot 24)   27 minus the minimum phase of the average
//   28 excess phase of the average                29, 30 the excess phase unwrapped
//   31 excess group delay in ms (bins 0..131,070)
// Degrees and radians convert with 57.288 degrees per radian both ways.
#pragma once

inline constexpr int kRoomEqThresholdTop = 35;       // threshold scroll bar range
inline constexpr int kRoomEqThresholdBottom = 125;
inline constexpr int kRoomEqThresholdStart = 70;
inline constexpr double kRoomEqDegreesPerRadian = 57.288;

// Position of the room-equaliser dialog's threshold scroll bar, 35..125 (70 at start); the
// threshold is 70 - position dB on the curves' scale. The dialog keeps it; the equaliser reads it.
extern int gRoomEqThresholdPos;

// Computes slots 24 to 31 for the selected room-equaliser component (gSelectedComponent of the
// working network: "From" f1Hz, "To" f2Hz, projected slope and "Scalar Average") from slots 32
// and 33 and the threshold. Runs both room minimum-phase transforms through gMinimumPhaseScratch.
// Ends with the arrow cursor; the caller redraws the plots. Returns 0, or 1 with nothing written
// when gSelectedComponent is not a component slot.
//
// The equaliser's phase is the minimum phase of its level curve, so that its cut undoes the
// room's minimum-phase peaks in phase as well as in level. A band with From not below To gives a
// level and phase of 0 everywhere.
int computeRoomEqualiser();

// "Done": bins 0..65,535 of the selected component's TransferTable become
// 10^(slot 24 / 20) e^(j slot 25 / 57.288); with "EQ Amplitude Only" the phase is then taken off
// again, leaving the magnitude. Uses the curves as last computed. Returns 0, or 1 with nothing
// written when gSelectedComponent is not a room-equaliser component of the working network.
int writeRoomEqTransferTable();
