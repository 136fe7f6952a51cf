// The enclosure diffraction calculator: the modeless dialog "DiffractionCalculator" and its MDI
// window "Diffraction_Child" (title "Enclosure Diffraction Modeling").
//
// "Plot" computes, for every bin of the linear grid, the piston-averaged edge-diffraction
// response of one or two drivers on the baffle and, for two drivers, their coupling; the curves
// go into gDiffractionCurves, five runs of each kind in a ring:
//   slots 0..4 SPL (dB), 5..9 phase (degrees), 10..14 coupling of two drivers (dB).
#pragma once

#include "platform/win32.h"
#include "resources/diffraction_calculator.h"

inline constexpr int kDiffractionRing = 5;

extern int gDiffractionSplSlot;       // 0..4, the next SPL slot
extern int gDiffractionPhaseSlot;     // 0..4, the next phase slot is 5 + this
extern int gDiffractionCouplingSlot;  // 0..4, the next coupling slot is 10 + this
extern float gDiffractionDriverPos[4][2];  // x, y of the four driver slots, copied before a run
extern float gEnclosureSize[2];            // width and height, cm
extern int gDiffractionPlotWidth;          // client size of the plot window
extern int gDiffractionPlotHeight;
extern int gDiffractionShowPhase;          // 1: the phase slots are drawn
extern int gPistonDivisions;               // piston grid list index 0..12 (entries "1".."13")

// What ended a run.
enum class DiffractionRunResult {
  kDone,
  kDriverDiameterError,   // "Driver's Dia Data Error"
  kEnclosureError,        // "Enclosure Geometry Data Error"
  kDriver1Error,          // "Driver 1 Geometry Data Error"
  kDriver2Error,          // "Driver 2 Geometry Data Error"
  kDriverDistanceError,   // "Driver's Distance Data Error"
  kDriverCountError,      // kDriverCountErrorText
};

// The refusal of a driver count other than 0 (one driver), 1 or 2 (two drivers), which only a
// damaged driver file can bring; the Processing page's "Add Diffraction To " says the same.
inline constexpr const char* kDriverCountErrorText = "Number Of Drivers Data Error";

// The computation of "Plot" on the edge elements as the baffle preparation left them: checks
// (a failed one shows its message box owned by `owner` and leaves the curves unchanged), then
// `checked` (may be null), the piston averages over all bins, the trailers, the coupling and the
// ring positions. Progress goes to the plot window's title while it is open. Does not prepare the
// baffle.
DiffractionRunResult computeDiffractionCurves(HWND owner, void (*checked)() = nullptr);
// Source points of one piston of radius r (cm) for list index `divisions`, as offsets in cm;
// returns their number (at most kMaxPistonPoints).
inline constexpr int kMaxPistonPoints = 200;
int pistonOffsets(float r, int divisions, float (*offsets)[2]);
// "Clear": every slot invisible, the three ring positions 0, the plot window repainted.
void clearDiffractionCurves();

// Draws the whole plot on a device context of gDiffractionPlotWidth x gDiffractionPlotHeight.
void paintDiffractionPlot(HDC dc);
void drawDiffractionCurves(HDC dc);

// Clears gDiffractionWindow when destroyed.
LRESULT CALLBACK diffractionChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
