// The frequency view's four pages, all made from the empty template "TAB_MLS_Spl": "SPL + Phase"
// (the ring of measured curves), "Mike + Preamp" (calibration curves and the driver template),
// "Post Processing" (the complex buffers of the Processing page) and "Overlaped Curves" (copies
// of curves the user clicked on the other pages). Every page paints the same plot: a log
// frequency axis, levels with 90 dB on the seventh of 18 grid lines at 5 dB per division, phases
// with 0 degrees on the ninth line at 20 degrees per division.
#pragma once

#include "platform/win32.h"

// ---- Limits -------------------------------------------------------------------------------------

inline constexpr int kOverlapFirstSlot = 30;
inline constexpr int kOverlapSlots = 20;        // ten copies of a level and a phase curve
inline constexpr int kOverlapClearCommand = 2164;
inline constexpr int kFrequencyPageCount = 4;

// ---- Shared state -------------------------------------------------------------------------------

extern int gMlsPlotWidth;         // W and H of the pages' plot
extern int gMlsPlotHeight;
extern int gOverlapCount;         // overlap slots in use
extern int gSplReadoutCurve;      // read-out selectors of pages 0, 1 and 2
extern int gCalReadoutCurve;
extern int gPostReadoutBuffer;
extern HWND gOverlapClearButton;

// ---- Page procedures ------------------------------------------------------------------------------

INT_PTR CALLBACK mlsSplPhasePageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK mlsCalibrationPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK mlsPostProcessingPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK mlsOverlapPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Drawing --------------------------------------------------------------------------------------

// Frame, grid, axis (rewriting gPlotFreqAxis), labels, title, shading and bin markers of page
// `mode` (0..3), then its curves.
void drawMlsFrequencyPlot(HDC dc, int mode);
void drawMlsFrequencyCurves(HDC dc, int mode);
// "MLS Frequency Domain  <calibration file>" on the view (when open): the file just imported.
void showMlsFrequencyTitle(const char* calibrationPath);
// The same with the microphone calibration file, as the view shows it when it moves or sizes.
void resetMlsFrequencyTitle();
