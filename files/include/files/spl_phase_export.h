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

// The current driver's own response on the linear grid as measured or imported
// (DriverRecord.linSplDb in dB, linPhaseDeg in degrees), as the driver holds it; the readers
// normalise it at 1 kHz. A driver with no such response (every level at the 1 dB hole level or
// below, or the reset curve of 90 dB and 0 degrees) is refused with the box
// kNoDriverResponseText and no file is created (exportDriverSplPhase refuses before its save
// dialog). Returns 1 when written, 0 after a box (the path's when the file cannot be written).
inline constexpr const char* kNoDriverResponseText = "Please Measure Or Import The Driver's SPL/Phase First";
int writeDriverSplPhase(HWND owner, const char* path);
// The calibration in use: the microphone's (gMikeCalibration, when gUseMikeCal) or the
// preamplifier's (gPreampCalibration, when gUsePreampCal). Exactly one of the two must be
// selected; otherwise the box "Please Select Either Mike File Or Preamp File For Saving", 0, and
// no file is created (exportTargetSplPhase refuses before its save dialog). Returns 1 when
// written, 0 after a box.
int writeTargetSplPhase(HWND owner, const char* path);
