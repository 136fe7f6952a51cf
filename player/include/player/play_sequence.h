// The Play sequence the player dialogs share: the Play check, the build of the configuration's
// channels in the fixed order, the clearing of the DSP state, the timed engine start, STOP and
// what the STOP finish resets. Everything here runs on the user-interface thread inside a dialog
// procedure; the engine threads only read what it prepared.
#pragma once

#include "platform/win32.h"
#include "resources/play_controls.h"

// ---- Timers -----------------------------------------------------------------------------------

inline constexpr UINT_PTR kStartTimerId = 5040;               // start timer of all three dialogs
inline constexpr UINT_PTR kEngineStartTimerId = 5044;         // the Player's engine start
inline constexpr UINT_PTR kPlayerStopFinishTimerId = 10110;   // the Player's STOP finish
inline constexpr UINT_PTR kProfileTimerId = 10111;            // profile load (set by the key hook)
inline constexpr UINT_PTR kSystemDesignStopFinishTimerId = 10112;
inline constexpr UINT kPlayerStartDelayMs = 1000;             // Play -> build, build -> engine
inline constexpr UINT kSystemDesignStartDelayMs = 2000;       // Play -> engine
inline constexpr UINT kStopFinishDelayMs = 200;
inline constexpr int kStopFinishVolumePosition = 9;           // -42 dB

// ---- Play check ---------------------------------------------------------------------------------

inline constexpr const char* kQuadroSixInputsText = "Unable To Process 6 Inputs In QUADRO Mode";
inline constexpr const char* kQuadroEightInputsText = "Unable To Process 8 Inputs In QUADRO Mode";

// How a dialog's check differs: the text of the Quadro test with inputs 1-12; whether the tests
// "QLM in Home Theatre" and "QLM with stereo inputs" are made (the file player skips them); and
// the file player's Stereo test, which refuses inputs 1-12 only, with "Unable To Process 8
// Inputs In Stereo Mode", where the others refuse inputs 1-12, 1-8 and 1-6.
struct PlayCheckVariant {
  const char* quadroInputsText = kQuadroEightInputsText;
  bool homeTheatreAndQlmStereoTests = true;
  bool stereoRefusesTwelveInputsOnly = false;
};
inline constexpr PlayCheckVariant kSystemDesignPlayCheck{kQuadroSixInputsText, true, false};
inline constexpr PlayCheckVariant kPlayerPlayCheck{kQuadroEightInputsText, true, false};
inline constexpr PlayCheckVariant kFilePlayerPlayCheck{kQuadroEightInputsText, false, true};

// The text of the first test that holds for the project's configuration, `gInputMode`,
// `gBassMode`, rate and block size, or nullptr when Play may go ahead. A rate index outside 0..2
// or a buffer-size index outside 0..3 (only a project file can bring one) refuses Play.
const char* playCheckFailure(const PlayCheckVariant& variant);
// The same, showing the failure in a message box (owner gFrameWindow, "OV Message", warning).
// True when every test passed.
bool passPlayCheck(const PlayCheckVariant& variant);

// ---- Channel build --------------------------------------------------------------------------

// One row of the build order: Front-Left, Center, Front-Right, Rear-Left, Subwoofer 1,
// Subwoofer 2, Rear-Right, Side-Left, Side-Right.
struct ChannelBuildStep {
  int channel;               // 1..9
  int labelControl;          // kFirstChannelLabel + 0..8
  const char* label;         // template text, "FL"
  const char* builtLabel;    // text after the build, "FL OK"
  unsigned configurations;   // bit c set: built in `SystemConfiguration` c
};
extern const ChannelBuildStep kChannelBuildOrder[kChannelLabelCount];

// True when the channel of build step `step` (0..8) is built in `configuration`.
bool channelBuiltInConfiguration(int step, int configuration);

// Load, validate and solve of one channel 1..9, `gCurrentPane` = the channel: what a System Design
// channel button and each step of a build do. False when the validation failed (it has shown its
// own message).
bool solveChannel(int channel);
// Whether channel 1..9 was solved since the start, or since the solved results were last cleared
// (gSolvedChannels).
bool channelSolved(int channel);

// Load, validate, solve of every channel of the project's configuration in the build order,
// `gCurrentPane` following; each built channel's label on `labelDialog` (null: none) becomes its
// "OK" text. Ends silently at the first channel that fails validation (which showed its own
// message) and returns false then; true after the last channel.
bool buildConfigurationChannels(HWND labelDialog);

// The channel labels of `dialog` back to "FL", "CC", "FR", "RL", "SB", "SB2", "RR", "SL", "SR".
void resetChannelLabels(HWND dialog);

// ---- Synthesis, clearing, engine start --------------------------------------------------------

// The single FIR synthesis of every output port, then the clearing of the DSP state.
void synthesizeAndClear();
// Engine start: kDelayReadout = "Del=0", then the sound-card engine with `dialog` as its threads'
// parameter; once the run plays, `playingTitle` titles the dialog (by default the QLM title of the
// dialog start). Does nothing (false) while `gAudioRunning` is 1 or an earlier run is still ending.
bool startPlayerEngine(HWND dialog, void (*playingTitle)(HWND dialog) = nullptr);

// ---- STOP --------------------------------------------------------------------------------------

// STOP: when `gAudioRunning` is 1, sets `finishTimerId` on `dialog` for 200 ms and stops the
// engine (its threads end by themselves). Nothing while stopped, also with a start pending.
void stopPlaying(HWND dialog, UINT_PTR finishTimerId);
// What the STOP finish and a profile load share: volume position 9 in the project and on the
// bar, the master gain from it, the gain read-out repainted.
void resetVolumeToStopPosition(HWND dialog);
// The STOP finish both sound-card dialogs make: the volume reset, then both meters erased.
// (The dialog adds its own: labels, configuration windows.)
void finishStop(HWND dialog);
// Kills the start timers 5040 and 5044 of `dialog` (a digit key before a pending start fires).
// The file player, whose 5044 is its STOP finish, kills 5040 only.
void cancelPendingStart(HWND dialog);
