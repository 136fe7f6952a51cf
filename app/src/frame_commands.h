// The frame's menu commands, one helper per command or flow (frame_commands.cpp). Each runs on
// the user-interface thread after the frame has checked that the command is allowed.
#pragma once

#include "platform/win32.h"

void openDriverFlow(HWND frame);
void saveDriverFlow(HWND frame);
void openProjectFlow(HWND frame);
void saveProjectFlow(HWND frame);
void importFlow(HWND frame, UINT commandId);
void exportSplPhase(HWND frame);
void exportImpulseResponse(HWND frame);
void positionIrWindows();
void openPreferences();
void openPenColours(HWND frame);
void openDiffractionModel(HWND frame);
void openFileEditor(HWND frame);
void assignProfiles(HWND frame);
void openPlayerMode(HWND frame);
void openWavePlayerMode(HWND frame);
void openMlsMeasurements(HWND frame);
void showHelp(HWND frame);
void showAbout(HWND frame);

// Rewrites a driver path or title as the proposal of "Save Driver As": the file-name part's
// extension is kept and "_<block size>b_<rate>k" goes before it, as in Woofer_1024b_48k.WFR;
// a name without an extension becomes the suffix alone. A stem that already ends in such a
// suffix (a name proposed before) has it replaced, not repeated. A result that would not fit
// `size` bytes has its stem shortened.
void proposeDriverFileName(char* text, std::size_t size);
