// Component symbols of the schematic editor, the component palette of the "System Design +
// Player" dialog, its edit-mode buttons and the feedback image of a component being moved.
// Every routine draws relative to terminal A at (x, y) in the client pixels of the DC given and
// leaves the DC's pen, brush and font as it found them; the two symbols with a text leave the
// background mode opaque.
#pragma once

#include "platform/win32.h"

// Size of one palette cell; cell k (kind k) spans y from 40 (k - 1) to 40 k, x from 0 to 40.
inline constexpr int kPaletteCell = 40;

// Filled symbol of `ComponentKind` kind (1..6); any other kind draws nothing.
void drawComponentSymbol(int kind, HDC dc, int x, int y);
// Outline symbol (no fills of its own, no texts) of kind 1..6; any other kind draws nothing.
void drawComponentOutline(int kind, HDC dc, int x, int y);

void drawSpeakerSymbol(HDC dc, int x, int y);   // output port: vertical, terminal B at (x, y + 40)
void drawInputSymbol(HDC dc, int x, int y);     // input terminal: one point, plug to the left
void drawFilterSymbol(HDC dc, int x, int y);    // filter: horizontal, terminal B at (x + 40, y)
void drawJointSymbol(HDC dc, int x, int y);
void drawGroundSymbol(HDC dc, int x, int y);
void drawRoomEqSymbol(HDC dc, int x, int y);    // room equaliser: horizontal like a filter
void drawSpeakerOutline(HDC dc, int x, int y);
void drawInputOutline(HDC dc, int x, int y);
void drawFilterOutline(HDC dc, int x, int y);
void drawJointOutline(HDC dc, int x, int y);
void drawGroundOutline(HDC dc, int x, int y);
void drawRoomEqOutline(HDC dc, int x, int y);   // the same pixels as drawFilterOutline

// The palette: six 40 x 40 cells from the DC's origin down, one filled symbol per kind.
void drawComponentPalette(HDC dc);

// Checks the one of the dialog's buttons "Draw", "Move", "Wipe Comp" and "Wipe Wire" that
// matches gEditorMode and clears the others; any other mode clears all four.
void updateEditModeButtons(HWND dialog);

// Every working-network wire with a positive attach flag (as an L) and the outline of every
// selected component: in gPenGreen1, or in the DC's current pen for the plain variant. Drawn
// twice under an inverting raster operation they leave the pixels as they were.
void drawWiresAndSelection(HDC dc);
void drawWiresAndSelectionPlain(HDC dc);
