// The "System Design + Player" dialog (template "ComponentCADSelection", `systemDesignDlgProc`,
// handle gSystemDesignDialog): the designer's work panel. Its palette and mode buttons drive the
// channel panes, its channel buttons load, validate and solve one channel each and show the
// curves, its tool buttons open the copy speaker, curve selection and test tone dialogs, and its
// player half plays the channels solved last through the sound-card engine.
#pragma once

#include "platform/win32.h"
#include "player/player_dialogs.h"
#include "resources/system_design_dialog.h"

// ---- Controls and timers -----------------------------------------------------------------------

// The controls are those of resources/system_design_dialog.h; the timers of the Play sequence
// those of player/play_sequence.h.

// The frame's first step-chain timer, which a profile load sets to restart playing.
inline constexpr UINT_PTR kFrameStepChainTimer = 10101;
inline constexpr UINT kStepChainRestartDelayMs = 200;

// ---- Sizes -------------------------------------------------------------------------------------

inline constexpr int kPaletteCells = 6;                // kinds 1..6, 40 x 40 pixels each
inline constexpr int kSystemDesignButtonWidth = 47;    // Play and STOP faces, 47 x 38 pixels

// The channel a channel button solves: Front Left 1, Centre 2, Front Right 3, Rear Left 4, Sub 5,
// Rear Right 6, Sub 2 7, Side Left 8, Side Right 9; 0 for any other id.
int channelOfButton(int controlId);

// The palette kind a click at client y arms: the cell whose open band holds y (0 < y < 40 gives
// 1, ..., 200 < y < 240 gives 6); a y on a cell border gives `previous`.
int paletteKindAt(int y, int previous);
