// Export of the current driver's SPL and phase as text ("Export SPL/Phase (*.TRG)").
#pragma once

#include "platform/win32.h"

void initSplPhaseExportDialog(HWND owner);
// Runs the save dialog and writes the text on OK. Returns 1 when written, 0 otherwise.
int exportDriverSplPhase(HWND owner, char* path, char* title);
