// SPL/phase text export: the current driver's linear-grid response ("Export SPL/Phase At 0.0dB")
// and the selected calibration curve, one line per linear bin, 131,072 lines:
// "%.2f    %.2f    %.2f  " with CR LF (frequency Hz, level dB, phase degrees), bin 0 first.
#pragma once

#include "platform/win32.h"

// Prepares the save dialog shared by both exports ("Export SPL/Phase (*.TRG)", "(*.TXT)", all).
void initSplPhaseExportDialog(HWND owner);
// Run the save dialog (overwrite prompt) on the caller's buffers and, on OK, write the file.
// Return 1 when written, 0 when cancelled, refused or failed.
int exportDriverSplPhase(HWND owner, char* path, char* title);
int exportTargetSplPhase(HWND owner, char* path, char* title);

// The driver's minimum-phase response on the linear grid, in dB (1.0 = 0 dB) and degrees.
// Returns 1, or 0 when the file cannot be written (a box with its path).
int writeDriverSplPhase(HWND owner, const char* path);
// The calibration in use: the microphone's (gMikeCalibration, when gUseMikeCal) or the
// preamplifier's (gPreampCalibration, when gUsePreampCal). Exactly one of the two must be
// selected; otherwise the box "Please Select Either Mike File Or Preamp File For Saving", 0, and
// no file is created (exportTargetSplPhase refuses before its save dialog). Returns 1 when
// written, 0 after a box.
int writeTargetSplPhase(HWND owner, const char* path);
