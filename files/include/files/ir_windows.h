// The two MDI windows of the impulse-response export: the "Impulse Response Window" (class
// "szChild_IR", impulse responses against time) and the "Impulse Response SPL Window" (class
// "szChild_IR_SPL", the SPL and phase curves of gIrPlotCurves on the logarithmic axis). Both
// recompute what they show on every paint from the globals of the synthesis and the export dialog.
#pragma once

#include "platform/win32.h"

// Option words of the export dialog's check boxes (1 = on); entries 4, 5, 7, 8, 9 and 10 are used.
inline constexpr int kIrOptionWords = 16;
enum IrOption : int {
  kIrOptionTemporalMask = 4,   // "Show Temporal Mask"
  kIrOptionMinimumPhase = 5,   // "Show Minimum_Phase"
  kIrOptionLogScale = 7,       // "IR in Logarithmic Scale"
  kIrOptionConvolveDriver = 8, // "Convolve Driver"
  kIrOptionFromMls = 9,        // "IR from MLS System"
  kIrOptionFineTimeScale = 10, // "Show Fine Time Scale"
};
extern int gOptions[kIrOptionWords];

extern int gIrTimeScale;       // samples across the IR window's plot width; 1 .. 33,000
extern int gIrMagnitudeGain;   // IR magnitude gain G; 1 .. 10,000
extern int gIrHidePhaseIndex;  // "Hide Phase Below:" entry 0..8
extern int gIrShownOptIndex;   // the Opt slot the SPL window draws when it paints
extern int gIrReadoutBin;      // float index of the IR window's read-out
extern int gIrWindowClientWidth, gIrWindowClientHeight;  // client sizes, kept on every WM_SIZE
extern int gIrSplClientWidth, gIrSplClientHeight;

// The measured impulse the IR window shows with "IR from MLS System": the measurement keeps its
// window start in a global of its own and hands its address over at start-up (null: 0).
void setIrMeasuredWindowStart(const int* windowStart);

// The level below which "Hide Phase Below:" entry k hides the phase: none for entry 0 ("NONE",
// -infinity), then -70 ... -120, -140 and -160 dB as the entries read.
double irHidePhaseThresholdDb(int index);

// The Opt length of pass or entry `index` under the current method: 256 + 16 index ("Method 1")
// or N/2 + index N/32 ("Method 2").
int irOptBase();
int irOptStep();

// Painters of the IR window. paintImpulseResponse with backgroundOnly stops after the frame,
// grid, labels and title; otherwise it draws the windows and the export IR of gIrSelectedOutput
// (synthesising it into gIrBuffers unless "IR from MLS System" is on) with the chosen options.
void paintImpulseResponse(HDC dc, bool backgroundOnly);
void paintOutputIrWindow(HDC dc);   // the summary IR of gIrSummaryOutput with its stored setting
void paintMinimumPhaseIr(HDC dc);   // the minimum-phase view over the IR window

// Painters of the SPL window: the grid, and one slot of gIrPlotCurves with its phase.
void paintIrSplGrid(HDC dc);
void paintIrSplCurve(HDC dc, int slot);

// Immediate repaint of the IR window; drawing the SPL window's grid and one or two curves now. Each
// does nothing while its window is closed.
void repaintIrWindow();
void drawIrSplCurves(int firstSlot, int secondSlot = -1);

LRESULT CALLBACK irChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK irSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
