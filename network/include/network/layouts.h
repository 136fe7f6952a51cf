// The six system-configuration layouts ("Splitter" .. "Splitter5"), MDI children that hold the
// channel panes of their configuration.
#pragma once

#include "platform/win32.h"

// Each clears its entry of gConfigurationWindows when its window is destroyed.
LRESULT CALLBACK homeTheatreSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // "Splitter"
LRESULT CALLBACK stereoSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);       // "Splitter1"
LRESULT CALLBACK quadroSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);       // "Splitter2"
LRESULT CALLBACK qlm52SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter3"
LRESULT CALLBACK qlm72SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter4"
LRESULT CALLBACK qlm22SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);        // "Splitter5"
