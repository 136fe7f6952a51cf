// System presets of the System Design menu: fixed schematics written into the working network
// and the commands that fill the channels with them.
#pragma once

#include "platform/win32.h"

// The six standard schematics, each written into the working network right after
// resetWorkingNetwork: components (terminals, kind, nodes) and wires, Draw mode and the
// component, wire and net counts. The nodes are those rebuilding the nets from the wires gives;
// the nets' point lists stay empty and no component value is written.
void buildTwoWayPreset();            // 12 components, 11 wires, 9 nets; outputs in slots 8, 9
void buildThreeWayPreset();          // 16, 15, 12; outputs 12, 6, 9
void buildFourWayPreset();           // 20, 19, 15; outputs 12, 6, 9, 18
void buildOneWayFourFilterPreset();  // 7, 6, 6; output 5
void buildOneWayTwoFilterPreset();   // 5, 4, 4; output 3
void buildTwoBranchPreset();         // 9, 8, 7; outputs 3, 7

// Crossover values of the two-way schematic for channel K: input port K, outputs 2K - 1 (upper)
// and 2K (lower), first-order Butterworth high and low pass at Fo(K).
void setTwoWayPresetValues1();
void setTwoWayPresetValues2();
void setTwoWayPresetValues3();
void setTwoWayPresetValues4();
void setTwoWayPresetValues5();
void setTwoWayPresetValues6();

// A preset command of the System Design menu (200 .. 239, not 240) that the frame has allowed:
// resets all channels, stores the command's schematics, writes the port numbers into the stored
// blocks, sets the system configuration (and for 237 / 238 the bass mode), keeps only the
// configuration's layout window and opens the System Design dialog. An id that is no preset
// does nothing. Returns 0.
int applySystemPreset(HWND frame, UINT commandId);

// "Current System" (240), allowed while audio is stopped: restores the frame's full size when a
// player dialog is open, closes the tool, settings, design and player windows and reopens the
// layout of the configuration in force, the System Design dialog and the frequency plot.
// Returns 0.
int showCurrentSystem(HWND frame);
