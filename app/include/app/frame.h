// The frame window ("Frame"): the multiple-document main window with the menu "Main_Menu". The
// globals start-up fills are in core/frame_globals.h, the menu's command ids in
// resources/main_menu.h.
#pragma once

#include "core/frame_globals.h"
#include "platform/win32.h"
#include "resources/main_menu.h"

// Frame timers: the automatic start loads the last project on 10100; 10101 .. 10110 are the
// steps of the chain that solves the channels and presses Play.
inline constexpr UINT_PTR kAutostartTimerId = 10100;
inline constexpr UINT_PTR kAutostartStepTimerId = 10101;
inline constexpr UINT_PTR kAutostartPlayTimerId = 10110;

// Window procedure of the class "Frame".
LRESULT CALLBACK frameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
