// The MLS measurement control dialog ("TAB_MLS_Control", pages "MLS" and "Processing") and its
// two MDI views: the frequency view ("MLS_SPL_Child", four pages of SPL and phase plots) and the
// impulse view ("MLS_IMP_Child", a scrolled plot of the two impulses with the window marker).
// The three live together: opening the dialog opens the views that are closed.
#pragma once

#include "platform/win32.h"

// ---- Shared state (each handle is null while its window is closed) -------------------------------

extern HWND gMlsControlTab;    // the dialog's tab control
extern HWND gMlsControlPage;   // its current page
extern HWND gMlsSplTab;        // the tab control filling the frequency view
extern HWND gMlsSplPage;       // the frequency view's current page
extern int gMlsSplPageIndex;   // page last selected in the frequency view, 0..3

// ---- Procedures -----------------------------------------------------------------------------------

INT_PTR CALLBACK mlsControlDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Each clears its handle global when destroyed.
LRESULT CALLBACK mlsSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK mlsImpChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Switches the frequency view to page n (0 "SPL + Phase", 1 "Mike + Preamp", 2 "Post
// Processing", 3 "Overlaped Curves") as if the user had picked that tab. Nothing while the view
// is closed.
void selectMlsSplPage(int n);

// The two views at their remembered places, when closed.
void openMlsSplView();
void openMlsImpulseView();
