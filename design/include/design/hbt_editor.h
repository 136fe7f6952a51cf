// The HBT editor: the modeless dialog "TransferFunction" (caption "HBT Editor Dialogue") and its
// MDI window "Editor_Child" (title "HBT Editor Window"). Both work on the current driver record:
// the dialog edits its tails, input power, efficiency, distance and options, runs the two
// minimum-phase transforms and turns the linear result into a calibration curve; the window
// draws measured and derived SPL and phase on the logarithmic axis of the plot range.
#pragma once

#include "platform/win32.h"

extern int gShowReferencePhase;     // 1: the measured phase is drawn (initially 1)
extern int gHbtDistanceScrollPos;   // the distance bar's position, mm (0..10000)
extern int gHbtEditorSize[2];       // client width and height of the editor window

// The two views of paintHbtEditorCurves.
enum HbtEditorView : int { kHbtLogView = 0, kHbtLinearView = 1 };

INT_PTR CALLBACK hbtEditorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Clears gHbtEditorWindow when destroyed; every message also goes to DefMDIChildProcA.
LRESULT CALLBACK hbtEditorChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Painters on a device context of gHbtEditorSize: the grid, then the curves of `view` with their
// legend (the window title becomes "HBT Editor Window"); the grid with the measured linear SPL
// and phase only; the frame, grid, scales and title only. Each returns 0.
int paintHbtEditorCurves(HDC dc, int view);
int paintMeasuredLinearCurves(HDC dc);
int paintHbtEditorGrid(HDC dc);

// "Use As Mike Cal File" (microphone, true) and "Use As Preamp Cal File": the linear minimum-phase
// response as (dB, degrees) per linear bin into the live calibration, the driver's copy and the
// two MLS view curves of that calibration.
void useHbtResultAsCalibration(bool microphone);
