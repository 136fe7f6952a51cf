// The six system-configuration layouts ("Splitter" .. "Splitter5"), MDI children that hold the
// channel panes of their configuration in a grid between splitter bars the user drags.
//
// A layout creates its panes ("Pane k", handle in gPaneWindows[k - 1]) when it is created and
// lays them out at every WM_SIZE and after every bar drag. It remembers its place and size in
// its first gWindowRects entry and its bars in the next (x = first vertical bar, y = first
// horizontal bar, width = second vertical bar, height = second horizontal bar), and reads the
// bars back at its next creation. Bars are shown at least 50 pixels inside the client area.
// Minimised or maximised, a layout remembers nothing. Layouts work while audio runs.
#pragma once

#include "platform/win32.h"

// Each clears its entry of gConfigurationWindows when its window is destroyed.
LRESULT CALLBACK homeTheatreSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // "Splitter"
LRESULT CALLBACK stereoSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);       // "Splitter1"
LRESULT CALLBACK quadroSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);       // "Splitter2"
LRESULT CALLBACK qlm52SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter3"
LRESULT CALLBACK qlm72SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter4"
LRESULT CALLBACK qlm22SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter5"

// Creators: each asks gMdiClient for its layout at its gWindowRects entry and stores the handle in
// gConfigurationWindows (0 when creation failed). None looks whether its window already exists.
void createHomeTheatreSplitter();
void createStereoSplitter();
void createQuadroSplitter();
void createQlm52Splitter();
void createQlm72Splitter();
void createQlm22Splitter();

// Creates the layout window of a `SystemConfiguration` (4 and 5 share the 7.2 QLM layout);
// any other value creates none. Returns false then.
bool createConfigurationWindow(int systemConfiguration);
