// The three small modal dialogs of the "System Design + Player" dialog: "Copy Speaker Control"
// ("Kestrane_Copy_Speaker"), "Plot Control" ("Kestrane_Plots") and "Test Tones"
// ("Kestrane_Test_Tones"). Each keeps its choices in globals that outlive it, so the next opening
// shows the last choices. User-interface thread only; all three are refused while audio runs.
#pragma once

#include "platform/win32.h"
#include "resources/kestrane_dialogs.h"

// ---- Copy Speaker ------------------------------------------------------------------------------

inline constexpr int kCopySpeakerFlagCount = 18;
// The channel of box i of either group ("Front Left", "Center", "Front Right", "Rear Left",
// "Subwoofer", "Subwoofer 2", "Rear Right", "Side Left", "Side Right").
inline constexpr int kCopySpeakerChannels[copy_speaker_dialog::kSpeakerBoxes] = {1, 2, 3, 4, 5, 7, 6, 8, 9};

// 1 = the box carries its check mark: elements 0..8 the source boxes, 9..17 the destination
// boxes, in box order. Not saved.
extern int gCopySpeakerFlags[kCopySpeakerFlagCount];

// The System Design dialog's start: Front Left to Front Left, every other box cleared.
void resetCopySpeakerFlags();

// Done copies the working network of every marked source into every marked destination other
// than the source's own box, then reloads the current channel (`gCurrentPane`) so the working
// network is again the channel being edited. Result 1 for Done and the close box (the close box
// copies nothing and keeps the clicks), 0 for Cancel (flags restored).
INT_PTR CALLBACK copySpeakerDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Plot Control -------------------------------------------------------------------------------

// Each `CurveFamily` 0..11 has its check box (plot_control_dialog::kCurveFamilyCheckIds).
// A click toggles its family in `gCurveFamilyVisible` at once. Result 1 for Done and the close
// box, 0 for Cancel (the families restored as they were at the opening).
INT_PTR CALLBACK plotSelectionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Test Tones ---------------------------------------------------------------------------------

// The frequency as typed (at most 9 characters; initially "1000.0"). `gTestToneFrequency` and
// `gTestTonePort` (engine/test_tone.h) follow the dialog's controls at once while audio is stopped.
extern char gTestToneFrequencyText[10];

// Result 1 for Done and the close box, 0 for Cancel; the values already taken stay either way.
INT_PTR CALLBACK testTonesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Openers ------------------------------------------------------------------------------------

// Each runs its dialog modally over `owner` and returns the dialog's result, or 0 without opening
// it while `gAudioRunning` is 1. The Plot Control and Test Tones openers hold `gModalDialogOpen`
// at 1 while their dialog is open (the keyboard shortcuts stay quiet) and then give it back the
// value it had, so a caller that validates after Plot Control can hold it over both; Copy Speaker
// leaves it alone.
INT_PTR runCopySpeakerDialog(HWND owner);
INT_PTR runPlotSelectionDialog(HWND owner);
INT_PTR runTestTonesDialog(HWND owner);
