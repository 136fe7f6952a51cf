// The nine channel panes ("Pane 1" .. "Pane 9"): channel K's schematic, drawn and edited with the
// mouse in pane K, one window procedure per channel. Editing works on the working network of
// the current channel (gCurrentPane) and stores it into the channel's block after every edit;
// painting draws the stored block.
#pragma once

#include "platform/win32.h"

#include "core/network_records.h"

LRESULT CALLBACK paneWndProc1(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc2(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc3(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc4(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc5(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc6(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc7(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc8(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc9(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Handles of the panes, index channel - 1. The layouts write a pane's handle when they create
// it; the pane clears its own entry when it is destroyed.
extern HWND gPaneWindows[kChannelCount];

// Set by the palette of the "System Design + Player" dialog: the `ComponentKind` (1..6) armed
// for placing, and gDragActive = 1 while it is armed. A pane places the armed kind at the next
// Draw-mode button-down in the current pane and clears gDragActive.
extern int gPaletteKind;
extern int gDragActive;
// 1 from the Draw-mode button-down that starts a wire until the button-up that ends it.
extern int gWireDrawing;
// 1 from a Move-mode button-down until its button-up. Kept apart from gDragActive, so a grab
// never reads as an armed kind.
extern int gMoveGrabActive;

// Switches of the "System Design + Player" dialog, 1 at start: the panes print the net numbers
// and draw the raster dots while they are 1.
extern int gShowNodes;
extern int gShowRaster;

// Ends a gesture in progress (wire or Move grab) without storing anything: the mode buttons
// call it, so a new mode never inherits half a gesture. The armed kind stays armed.
void cancelPaneGesture();

// A pointer coordinate on the 10-pixel grid: the nearest multiple of 10, a remainder of 5 going
// up. Negative values (a captured pointer left or above the pane) snap to 0.
int snapToGrid(int v);

// Works out the net of the first input terminal (`ComponentValues.inputNet`) and the signal net
// of every output port (`ComponentValues.outputNet`: the net of the terminal that does not lie on
// the first ground net found; unchanged when the port touches no ground net) from the nets of
// the components in `network`, and writes them into its values. Painting applies it to the
// stored block, the panes to the working network before every store.
void deriveComponentNets(ChannelNetworkBlock& network);

// Painting of pane K (the window and its paint DC): sheet, raster, wires and symbols; value
// texts with the net write-back into channel K's block; net numbers when gShowNodes is 1; the
// channel label (red for the current channel, green otherwise).
void paintPane1(HWND hwnd, HDC dc);
void paintPane2(HWND hwnd, HDC dc);
void paintPane3(HWND hwnd, HDC dc);
void paintPane4(HWND hwnd, HDC dc);
void paintPane5(HWND hwnd, HDC dc);
void paintPane6(HWND hwnd, HDC dc);
void paintPane7(HWND hwnd, HDC dc);
void paintPane8(HWND hwnd, HDC dc);
void paintPane9(HWND hwnd, HDC dc);
void drawPaneSchematic1(HWND hwnd, HDC dc);
void drawPaneSchematic2(HWND hwnd, HDC dc);
void drawPaneSchematic3(HWND hwnd, HDC dc);
void drawPaneSchematic4(HWND hwnd, HDC dc);
void drawPaneSchematic5(HWND hwnd, HDC dc);
void drawPaneSchematic6(HWND hwnd, HDC dc);
void drawPaneSchematic7(HWND hwnd, HDC dc);
void drawPaneSchematic8(HWND hwnd, HDC dc);
void drawPaneSchematic9(HWND hwnd, HDC dc);
void drawPaneComponentValues1(HDC dc);
void drawPaneComponentValues2(HDC dc);
void drawPaneComponentValues3(HDC dc);
void drawPaneComponentValues4(HDC dc);
void drawPaneComponentValues5(HDC dc);
void drawPaneComponentValues6(HDC dc);
void drawPaneComponentValues7(HDC dc);
void drawPaneComponentValues8(HDC dc);
void drawPaneComponentValues9(HDC dc);
void drawPaneNetNumbers1(HDC dc);
void drawPaneNetNumbers2(HDC dc);
void drawPaneNetNumbers3(HDC dc);
void drawPaneNetNumbers4(HDC dc);
void drawPaneNetNumbers5(HDC dc);
void drawPaneNetNumbers6(HDC dc);
void drawPaneNetNumbers7(HDC dc);
void drawPaneNetNumbers8(HDC dc);
void drawPaneNetNumbers9(HDC dc);

// Channel K's parameterised routines behind the nine named sets above.
void paintPane(int channel, HWND hwnd, HDC dc);
void drawPaneSchematic(int channel, HWND hwnd, HDC dc);
void drawPaneComponentValues(int channel, HDC dc);
void drawPaneNetNumbers(int channel, HDC dc);
