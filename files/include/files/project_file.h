// Project files (*.HIF): the raw image of the `ProjectRecord` behind `pr_file`, exactly
// 303,332,072 bytes: the nine channel network blocks, then the live settings tail. Results:
// 1 success, 0 failure or cancel; every failure has shown its own message box.
#pragma once

#include "core/records.h"
#include "platform/win32.h"

// Prepares the shared open/save dialog: "Project Files (*.HIF)", default extension "hif".
void initProjectFileDialog(HWND owner);
// Open dialog starting from `path`; reads and applies the choice.
int openProjectFile(HWND owner, char* path, char* title);
// Save dialog starting from `path`; writes the live project to the choice.
int saveProjectFileAs(HWND owner, char* path, char* title);

// Reads `path` and makes it the live project. The blocks land in pr_file's transfer area and the
// settings in a scratch tail; only when the whole file was read and every value is in range do
// the tail and the live state change. A file that cannot be opened shows its path; a wrong size,
// a short read or a value out of range shows "This Project File is NOT Recognized".
int readProjectFile(HWND owner, const char* path);

// Whether every index, mode and count a project brings lies in its range: sample rate, block
// size, output and input mode, bass mode, endpoint indices, output queue, and the net, wire and
// component counts of the nine blocks.
[[nodiscard]] bool projectIsUsable(const ProjectRecord& project);

// Makes the project in pr_file live: copies its nine blocks into gChannelNetworks, sets the
// mirrored globals from the tail, clears the impulse-response buffers and raises a QLM gain below
// 0.1 (or not a number) to 0.5. Window types and lengths out of range take their defaults.
// Returns 0; returns 1 and changes nothing when !projectIsUsable(*pr_file).
int applyProjectFile();

// Copies the nine live blocks and the mirrored globals into pr_file and writes it through a
// temporary file renamed over `path`; a failure shows the path and leaves any previous file.
int writeProjectFile(HWND owner, const char* path);
