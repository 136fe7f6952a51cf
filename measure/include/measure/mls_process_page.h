// The "Processing" page of the MLS control dialog ("TAB_MLS_Process"): five complex frequency-
// response buffers B1..B5 and a master buffer MB on gLinearFreqGrid (gProcessBuffers slot pairs
// (0,1) .. (10,11), values relative to 90 dB SPL: 1 + 0j is 90 dB at 0 degrees), filled from the
// current driver's measured response, combined (signed sum, merge at a frequency), modified
// (gain, delay, edge diffraction), compared (phase difference into slots 12 and 13) and written
// back into a buffer or into the driver record, whose log-grid curves are then rebuilt.
//
// Target indices typed into the page: 0 the driver record, 1..5 B1..B5, 6 MB. Refusals are
// warning boxes captioned "OV Message", owned by the frame window; they change nothing.
#pragma once

#include "platform/win32.h"

extern int gProcessSumSigns[10];        // plus and minus flag of B1..B5, never both 1 for one buffer
extern HWND gProcessThumbnails[5];      // the thumbnail controls of the open page
extern char gPhaseDiffSourceAText[5];   // "1"; kept while the program runs, not saved
extern char gPhaseDiffSourceBText[5];   // "2"

INT_PTR CALLBACK mlsProcessPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// Draws buffer n's (1..5) magnitude into a thumbnail's rectangle: half a pixel per dB, 120 dB
// at the top, 30 dB and below 45 pixels down, the 2,000 plot-axis points over 120 pixels.
void drawProcessBufferThumbnail(int n, HDC dc, const RECT& area);
