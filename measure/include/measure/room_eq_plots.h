// The room equaliser's display: the impulse plot (reference and measured impulse of the current
// location with the time-window shape), the level and phase plot (average, equaliser, equalised
// room and threshold), the excess-group-delay plot and the six location lamps. Each painter takes
// the device context of its control, redraws its whole area from the shared curves and returns 0.
//
// The level and group-delay plots share a 10 Hz .. 50 kHz logarithmic axis 2.4 times wider than
// the plot, so that about 280 Hz falls on the right edge: the room modes fill the plot.
#pragma once

#include "platform/win32.h"

inline constexpr int kRoomPlotSteps = 2000;       // points of gRoomPlotFrequencies
inline constexpr int kRoomPlotLastStep = 781;     // the step at the plots' right edge (~279 Hz)
inline constexpr int kRoomLocations = 6;
inline constexpr int kRoomMeasuredMarkWord = 131079;   // location level slots: 1.0 once measured

// Drawing extents of the three plots, pixels.
extern int gRoomImpulsePlotWidth;    // 800
extern int gRoomImpulsePlotHeight;   // 200
extern int gRoomSplPlotWidth;        // 800
extern int gRoomSplPlotHeight;       // 360
extern int gRoomDelayPlotWidth;      // 800
extern int gRoomDelayPlotHeight;     // 200

// State the room-equaliser dialog keeps and the painters read.
extern int gRoomEqLocation;                         // location being measured, 0..5
extern int gRoomEqShowFlags[3];                     // show EQ phase, EQ level, equalised level
// Periods the last run of each location lost (0 for a clean run or a loaded file); written as
// the location takes its curves, shown by its lamp.
extern int gRoomLocationLostPeriods[kRoomLocations];
extern int gRoomThresholdLine[131072];              // threshold per bin, dB relative to 90 dB
extern float gRoomPlotFrequencies[kRoomPlotSteps];  // 10 x 5000^((i + 1) / 2000) Hz
extern int gRoomPlotRangeStart;                     // 3 (10 Hz) while the dialog is open
extern int gRoomPlotRangeEnd;                       // 6 (50 kHz)

// Fills gRoomPlotFrequencies from the plot range.
void buildRoomPlotFrequencies();

int paintRoomImpulsePlot(HDC dc);
int paintRoomImpulseCurves(HDC dc);
int paintRoomSplPlot(HDC dc);
int paintRoomSplCurves(HDC dc);
int paintExcessGroupDelayPlot(HDC dc);
int paintExcessGroupDelayCurve(HDC dc);
int paintLocationLamps(HDC dc);

// x of frequency f on the level and group-delay plots' axis.
int roomPlotX(double f);
