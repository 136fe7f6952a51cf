// Default contents of the heap records. Each reset first clears the whole record (or the
// project's settings tail) to zero bytes, so every byte it does not name is zero and a record
// saved straight after a reset is deterministic. Values said to be "current" copy the global's
// value at the moment the reset runs.
#pragma once

#include "core/records.h"

// The defaults of a driver record; dr.Sampling is always 48 kHz, dr.Buffer_Size the current
// OV_Buffer_Size. Returns 0.
int resetDriverRecord(DriverRecord* record);

// The defaults of the settings tail of a project image (its channel blocks are untouched); the
// mirrored members take the current globals. Returns 0.
int resetProjectSettings(ProjectRecord* project);

// Blanks a playlist: " " in every text of every entry, zero counts.
void clearPlaylist(Playlist* playlist);

// The 80 x 80 square outline with one driver and the microphone at its centre, in
// `gBaffleSetup` and the outline globals.
void resetBaffleSetup();
