// Driver files (*.WFR, *.UBA, *.MRD, *.TWE, *.STW): the raw image of a `DriverRecord`, exactly
// 4,251,248 bytes. Reading replaces `gCurrentDriver` and restores the baffle drawing that travels
// in its header; writing gathers the live settings into it first. Results: 1 success, 0 failure
// or cancel; every failure has shown its own message box.
#pragma once

#include "core/records.h"
#include "platform/win32.h"

inline constexpr int kBaffleNodesStored = 5;  // outline nodes 0..4 travel with a driver

// Prepares the shared open/save dialog: the five driver kinds and all drivers.
void initDriverFileDialog(HWND owner);
// Open dialog starting from `path` (2,048 chars, also the initial file name); reads the choice.
int openDriverFile(HWND owner, char* path, char* title);
// Save dialog starting from `path`; writes the current driver to the choice.
int saveDriverFileAs(HWND owner, char* path, char* title);

// Reads `path` into gCurrentDriver. A file that cannot be opened shows its path, one of the wrong
// size (or one that cannot be read whole) "This Driver File is NOT Recognized"; nothing changes.
int readDriverFile(HWND owner, const char* path);
// Copies the plot range, the calibration curves and the baffle into gCurrentDriver and writes it
// through a temporary file renamed over `path`; a failure shows the path and leaves any previous
// file as it was.
int writeDriverFile(HWND owner, const char* path);

// Restores the live baffle drawing from a driver record's baffle header, keeping every count and
// coordinate inside the drawing's capacity and grid.
void restoreBaffleFromDriver(const DriverRecord& record);
// Writes the live baffle drawing into a driver record's baffle header.
void storeBaffleInDriver(DriverRecord& record);
