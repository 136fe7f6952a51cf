// Control ids of "Room_EQ" (caption "Minimum-Phase Room Equalizer").
#pragma once

namespace room_eq_dialog {

inline constexpr int kImpulsePlot = 6000;
inline constexpr int kSplPlot = 6001;
inline constexpr int kDelayPlot = 6002;
inline constexpr int kLevelMeter = 10128;
inline constexpr int kLamps = 6028;
inline constexpr int kLocationButtons[6] = {6010, 6011, 6012, 6013, 6014, 6015};
inline constexpr int kMeasureLocation = 10102;   // internal command of the location buttons
inline constexpr int kUseSavedIr = 10199;
inline constexpr int kVolumeScroll = 10125;
inline constexpr int kVolumeText = 30;
inline constexpr int kMlsLength = 10144;
inline constexpr int kWindowMs = 10230;
inline constexpr int kAddDb = 10170;
inline constexpr int kAddDelay = 10147;
inline constexpr int kZoom = 10221;
inline constexpr int kRate = 10120;
inline constexpr int kCorrectWith = 6033;
inline constexpr int kThresholdScroll = 6020;
inline constexpr int kThresholdText = 7;
inline constexpr int kFrom = 6021;
inline constexpr int kTo = 6022;
inline constexpr int kProjectedSlope = 6023;
inline constexpr int kRecalculate = 6030;
inline constexpr int kShowMeasuredPhase = 10192;
inline constexpr int kShowEqPhase = 6024;
inline constexpr int kShowEqLevel = 6025;
inline constexpr int kShowEqualised = 6026;
inline constexpr int kBypass = 6027;
inline constexpr int kAmplitudeOnly = 6031;
inline constexpr int kScalarAverage = 6032;
inline constexpr int kClearAll = 6029;

// Pixel places of the display controls in the dialog's client area (the mouse read-out's bands
// follow from them: level plot 216 <= y < 535, group delay 571 <= y < 730).
inline constexpr int kImpulsePlotTop = 0;
inline constexpr int kSplPlotTop = 196;
inline constexpr int kDelayPlotTop = 553;
inline constexpr int kPlotWidth = 800;

}  // namespace room_eq_dialog
