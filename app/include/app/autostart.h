// The automatic start: a chain of one-shot frame timers that loads the last project, opens the
// windows of its configuration, solves its channels and presses Play.
//
// 10100 (set by WinMain with 100 ms) reads `PreferencesRecord.lastProjectPath`, applies it and
// opens its windows; in Player Mode it opens "Player_OV" and leaves the rest to that dialog's
// start timer. Otherwise 10101 .. 10109 each press one channel button of "System Design + Player"
// in the order the project's configuration needs, and 10110 presses Play and puts the project
// path in the frame title. The frame's open-project flow and the dialog's profile load start the
// chain at 10101.
#pragma once

#include "platform/win32.h"

inline constexpr UINT kAutostartStepMs = 500;           // between the end of a step and the next
inline constexpr UINT kPlayerModeStartMs = 3000;        // "Player_OV" start timer after the load
inline constexpr const char* kProjectNotRecognized = "This Project File Is Not recognized";

// Handles frame timers 10100 .. 10110; each kills its own timer first, so each acts once.
// Returns 1, or 0 when timer 10100 could not open the last project.
LRESULT handleAutostartTimer(HWND frame, UINT_PTR timerId);
