// System presets of the System Design menu: fixed schematics written into the working network
// and the commands that fill the channels with them.
#pragma once

#include "platform/win32.h"

// Writes the two-way schematic into the working network (right after resetWorkingNetwork):
// input, two series filters, a joint, an upper and a lower branch of two filters, an output
// port and a ground. Sets Draw mode and the component, wire and net counts.
void buildTwoWayPreset();

// Crossover values of the two-way schematic for channel K: input port K, outputs 2K - 1 (upper)
// and 2K (lower), first-order Butterworth high and low pass at Fo(K).
void setTwoWayPresetValues1();
void setTwoWayPresetValues3();

// A preset command of the System Design menu (200 .. 239, not 240) that the frame has allowed.
// Returns 0.
int applySystemPreset(HWND frame, UINT commandId);

// "Current System" (240), allowed while audio is stopped: restores the frame's full size when a
// player dialog is open, closes the tool, settings, design and player windows and reopens the
// layout of the configuration in force, the System Design dialog and the frequency plot.
// Returns 0.
int showCurrentSystem(HWND frame);
