// The start-up steps that give the shared records their first contents, in the order the
// program's entry point runs them. Both run on the user-interface thread before any window.
#pragma once

// Allocates the three buffer groups, then writes the defaults: plot range 10 Hz .. 50 kHz, the
// default preferences, Draw mode with no channel selected, no output polarity or FIR delay, the
// two driver records, the baffle, the project settings and the playlist, and the curve families
// (Filter SPL only). Returns 0, or nonzero when an allocation failed (nothing is written then).
int initialiseSharedRecords();

// Derives N and builds the linear grid, the plot axis and the logarithmic grid, so no reader
// ever sees an empty grid. Run it after the preferences (which set the plot range) are applied.
void buildStartupGrids();
