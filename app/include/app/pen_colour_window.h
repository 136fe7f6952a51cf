// The "Pen Colours" window, MDI child class "PenColour_Child": edits graph pens 1 to 18 of
// gPenTable in place, one pen at a time, through three colour scroll bars and two lists.
#pragma once

#include "core/record_types.h"
#include "platform/win32.h"

// Control ids. The System-Wide Preferences window uses the same ids for its pen editor; 10008 is
// its box for pen 0, which this window does not have.
enum PenColourControl : int {
  kPenRedBarId = 10005,
  kPenGreenBarId = 10006,
  kPenBlueBarId = 10007,
  kPen0BoxId = 10008,
  kPenThicknessListId = 10036,
  kPenTypeListId = 10037,
};

// Pen editor state shared with the System-Wide Preferences window; the two are never open at the
// same time, so the handles belong to whichever of them is open.
extern PenStyle gEditedPen;  // working values of the pen being edited
extern HWND gRedScrollBar;
extern HWND gGreenScrollBar;
extern HWND gBlueScrollBar;
extern HWND gThicknessList;
extern HWND gPenTypeList;

// The check box id of pen 0..18 (pen 0: 10008, pens 1..14: 10009..10022, pens 15..18:
// 10038..10041); -1 for any other pen number.
int penCheckBoxId(int pen);

// Window procedure of "PenColour_Child". Clears gPenColourWindow when destroyed.
LRESULT CALLBACK penColourChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Loads gEditedPen from the selected pen (1..18) and builds the window's controls at their fixed
// places.
void createPenColourControls(HWND window);
// Draws texts, working values, check marks, swatches and the thickness and type of every pen.
void paintPenColours(HDC dc);
// Applies one WM_COMMAND or WM_HSCROLL (its wParam and lParam) of gPenColourWindow.
void handlePenColourInput(HDC dc, WPARAM wParam, LPARAM lParam);
