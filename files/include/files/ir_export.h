// Impulse-response optimisation and export: the modal dialog "ExportImpulseResponse" ("Optimize /
// Export Impulse Response"). It chooses the output, window type and length of each output's IR
// window (stored in the project's `IrWindowSetting`s), runs the 49-pass optimisation whose SPL and
// phase curves the "Impulse Response SPL Window" draws, and saves impulse responses as text or WAV.
// The two windows (files/ir_windows.h) are created by the frame before the dialog runs.
#pragma once

#include "platform/win32.h"

// Dialog state kept between openings (besides gIrSelectedOutput, gIrSecondOutput, gIrExportFormat
// of the writer and gIrOptLength, gIrWindowType, gIrSummaryOutput of the synthesis).
extern int gIrOptStep;           // step of the Opt lengths under the current method
extern int gIrOptIndex;          // the Opt entry last chosen
extern int gIrShowReferenceSpl;  // "Show Reference SPL"; 1 at start
extern int gIrUseLongerFft;      // "Use Longer FFT": 262,144 instead of 131,072 points
extern int gIrOptPass;           // slot of the last curve analysed (99: the reference)
extern char gIrTimeOffsetText[10];  // "IR1 + IR2 Advanced by" offset in samples; "0" at start

// The 49 Opt entries ("Method 1": 256 + 16 m; "Method 2": N/2 + m N/32; linear-phase mode stops
// after pass 0): synthesises the export IR of gIrSelectedOutput with each length and
// gIrWindowType, analyses the 8N samples it wrote on the log grid into slots p (SPL) and p + 50
// (phase) of gIrPlotCurves, and draws every pass in the open windows. Leaves gIrOptLength at
// base + 49 step (SPL only). Clears the six view options first.
void runIrOptimisation(HWND dialog);

INT_PTR CALLBACK exportImpulseResponseDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
