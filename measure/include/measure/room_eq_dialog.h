// The room-equaliser dialog "Room_EQ" (caption "Minimum-Phase Room Equalizer"): MLS measurements
// of a room at up to six listening positions (locations), their average and the cut-only
// minimum-phase equaliser computed from it for the room-equaliser component gSelectedComponent
// of the working network. A channel pane runs it modally; "Done" writes the component's
// transfer table, "Cancel" nothing, and every setting is written into the component's
// ComponentValues the moment it changes.
//
// One location: the MLS stimulus is played and both input channels captured (left the electrical
// reference, right the microphone) by the room thread pair, or a ".res" capture is loaded; both
// are deconvolved, the reference aligned at sample 60, the measured channel windowed and
// corrected by the reference's spectrum, and the level and phase stored on gLinearFreqGrid
// (gRoomEqCurves slots 12 + location and 18 + location, marked measured). The capture is then
// saved as "<channel>_L<location>.res" in the start directory. A run that did not capture every
// packet is reported as "Measurement failed" and changes no curve, lamp or file.
#pragma once

#include "platform/win32.h"

inline constexpr int kRoomChannels = 9;
inline constexpr int kRoomLocationCount = 6;
inline constexpr int kRoomThresholdFirst = 35;   // threshold scroll bar range

// The auto-saved file of each channel (1..9) and location (1..6).
extern const char* const kRoomMeasurementFileNames[kRoomChannels][kRoomLocationCount];

struct RoomEqDialogState {
  HWND impulsePlot;        // the five display controls while the dialog is open
  HWND splPlot;
  HWND delayPlot;
  HWND levelMeter;
  HWND lamps;
  float referencePeak;     // largest |sample| of the left (reference) and right channel of the
  float measuredPeak;      // last capture
  int bufferSizeIndex;     // OV_Buffer_Size at the last opening (-1 before the first)
};
extern RoomEqDialogState gRoomEqDialogState;

INT_PTR CALLBACK roomEqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The average of the measured locations into slots 32 and 33 (complex, or by magnitude with
// "Scalar Average"), then the "Correct With Driver On" correction. Slots stay 0 with no location.
void averageRoomLocations();

// The decimation from the MLS spectrum's bins onto gLinearFreqGrid: D MLS bins per linear bin,
// D = linear step / MLS step when that is a power of two from 1 up; 0 when the steps do not fit.
int roomDecimation(double linearStepHz, double mlsStepHz);
