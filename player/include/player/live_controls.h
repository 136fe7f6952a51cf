// Live controls of the player dialogs: the master volume, the per-output trims, the QLM bass gain,
// the role port lists, and the keyboard shortcuts that change them while the engine plays or is
// stopped.
//
// Writers and readers. Only the user-interface thread writes these values (the key hooks below
// and the player dialogs); the output convolution, the capture thread, the file player's render
// thread, the test tone and the meters read them while they change. Every live value the audio
// threads read is one aligned 32-bit word written with one relaxed store (gMasterGain and
// gOutputTrims are std::atomic in engine.h, the QLM gain goes through setLiveQlmGain), so a reader
// sees the value before or after a store; within one block it may see some of a group's trims
// stepped and the others not yet. The role port lists are written only while the engine is
// stopped (dialog open, profile load).
//
// The key hook. One routine in three configurations, systemDesignKeyHook, playerKeyHook and
// wavePlayerKeyHook, a WH_MSGFILTER hook on the user-interface thread. The platform calls it from
// CallMsgFilterA in IsDialogMessageA (keys the main loop hands to the open player dialog), in the
// modal dialog and message-box loops and in the scroll-bar drag loop. It acts on WM_KEYDOWN only
// (Alt keys arrive as WM_SYSKEYDOWN and do nothing; each auto-repeat counts as a press), ignores
// Shift and Ctrl, the target window and the filter code, and never swallows a key: it always
// returns CallNextHookEx. Nothing happens while gModalDialogOpen is not 0 or while its dialog is
// closed.
//
//   key            action                                          title read-out
//   1..9, 0        profile d (see below)                           -
//   Up / Down      volume position +-3 within 0..ceiling           (gain read-out, control 30)
//   Left / Right   rear trims -2 / +2 dB within 0.1..10            "REA(R) p,p,p,p %.0f DOWN/UP"
//   Home / End     tweeter trims -1 / +1 dB within 0.316..3.16     "TWE p,p,p %.0f DOWN" / "TWE p,p,p  %.0f UP"
//   Insert / Del   sub trims -2 / +2 dB within 0.1..10             "SUB p, p, %.1f DOWN/UP"
//   Page Up / Down QLM gain +2 / -2 dB within 0.1..1.0             "QLM %.1fdB UP/DOWN"
//   Esc            QLM gain 0.5, all 16 trims 1.0                  "SUB p, p, 0.0 RESET"
//
// Digit keys (main keyboard only; keypad digits do nothing). The hook sets gRequestedProfile to
// the digit, kills the dialog's pending start timers (System Design 5040; Player 5040 and 5044;
// file player 2005 and 5040) so that no engine start can race the profile load, sets the
// dialog's profile timer (10111, the file player's 5045) for 200 ms and clears the running flag,
// so every streaming thread ends by itself. The profile timer's handler (the dialog's) must not
// load the profile while engine threads are still alive: it waits for engineThreadsAlive() to
// reach 0 (and, in the file player, for the WAV render thread to end) before it touches N, the
// routing or the endpoints.
//
// Installation: each player dialog calls installPlayerKeyHook with its configuration in
// WM_INITDIALOG and removePlayerKeyHook on WM_CLOSE and WM_DESTROY (the second call does
// nothing). Only one player dialog is open at a time, so one hook at most is installed.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "resources/play_controls.h"

// ---- Controls and timers the key hook uses in its dialog ---------------------------------------

inline constexpr int kVolumePositionMax = 66;      // +15 dB
inline constexpr int kVolumePositionDefault = 9;   // -42 dB: dialog start, STOP finish, profile load
inline constexpr int kVolumeKeyStep = 3;           // positions per Up / Down press
inline constexpr int kSystemDesignVolumeCeiling = 66;
inline constexpr int kPlayerVolumeCeiling = 63;    // Player_OV and WAVE_Player_OV
inline constexpr UINT_PTR kProfileTimer = 10111;          // System Design and Player_OV
inline constexpr UINT_PTR kWavePlayerProfileTimer = 5045; // WAVE_Player_OV
inline constexpr UINT kProfileTimerDelayMs = 200;
// Start timers a digit key cancels.
inline constexpr UINT_PTR kDialogStartTimer = 5040;       // all three dialogs
inline constexpr UINT_PTR kPlayerEngineStartTimer = 5044; // Player_OV only (5044 is STOP finish in the file player)
inline constexpr UINT_PTR kWavePlayerSongTimer = 2005;    // file player: open the next song
inline constexpr int kOutputTrimCount = 16;

// ---- Live values and role port lists -----------------------------------------------------------

// Output ports 1..16 of the tweeters (ProjectSettings.portAssignments texts 4..6). gRearPorts and
// gMeterMarkPorts are in meters.h, gSubPorts and gQlmSourcePorts in engine.h.
extern int gTweeterPorts[3];
// The trim written last by a group key; only that key's read-out uses it. User-interface thread.
extern float gLastTrim;
// Profile digit 0..9 of the last digit key; the dialog's profile timer loads it (0 = tenth slot).
extern int gRequestedProfile;
// The installed key hook, null while none is.
extern HHOOK gPlayerHook;

// Master-gain rule: 10^((position - 51) x 0.05) in double, stored as float; a float below 0.003
// becomes 0.0 (only position 0 is muted).
float masterGainForPosition(int position);
// Writes ProjectSettings.volumePosition (limited to 0..66) and gMasterGain by the rule, each with
// one store.
void setVolumePosition(int position);
// setVolumePosition, then moves the dialog's volume bar to it and blanks the gain read-out so
// that the control repaints and the dialog draws the read-out anew.
void setDialogVolume(HWND dialog, int position);
// All 16 gOutputTrims to 1.0 (0 dB).
void resetOutputTrims();

// Parse rule of one role text: the leading decimal number as atol reads it (no number gives 0;
// at most `size` bytes are looked at), then limited to 1..16.
int parseRolePort(const char* text, int size);
// Parses ProjectSettings.portAssignments into gRearPorts (texts 0-3), gTweeterPorts (4-6),
// gQlmSourcePorts (8, 9), gSubPorts (10, 11) and gMeterMarkPorts (12, 13). Engine stopped.
void parseRolePortLists();

// ---- Key hooks -------------------------------------------------------------------------------

LRESULT CALLBACK systemDesignKeyHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK playerKeyHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK wavePlayerKeyHook(int code, WPARAM wParam, LPARAM lParam);

// Installs `hook` as a WH_MSGFILTER hook of the calling thread into gPlayerHook (a hook still
// installed is removed first). False when the platform refuses it.
bool installPlayerKeyHook(HOOKPROC hook);
// Removes gPlayerHook and sets it to null; does nothing when none is installed.
void removePlayerKeyHook();
