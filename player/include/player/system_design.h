// The "System Design + Player" dialog (template "ComponentCADSelection", `systemDesignDlgProc`,
// handle gSystemDesignDialog): the designer's work panel. Its palette and mode buttons drive the
// channel panes, its channel buttons load, validate and solve one channel each and show the
// curves, its tool buttons open the copy speaker, curve selection and test tone dialogs, and its
// player half plays the channels solved last through the sound-card engine.
#pragma once

#include "platform/win32.h"
#include "player/player_dialogs.h"  // kPlayCommand, kSplOnlyEqCheck, kWideWindowCheck

// ---- Controls of "ComponentCADSelection" -------------------------------------------------------

inline constexpr int kPaletteControl = 1024;          // static at the client's top-left corner
inline constexpr int kEditGroupBox = 10;              // "Diagram Editing "
inline constexpr int kDrawButton = 1002;              // check box, editor mode 1
inline constexpr int kMoveButton = 1007;              // check box, editor mode 5
inline constexpr int kWipeCompButton = 1008;          // check box, editor mode 6
inline constexpr int kWipeWireButton = 1016;          // check box, editor mode 8
inline constexpr int kEditMode7Command = 1011;        // no control: sets editor mode 7 only
inline constexpr int kShowNodesButton = 1050;         // check box, gShowNodes
inline constexpr int kShowRasterButton = 1051;        // check box, gShowRaster
inline constexpr int kCopySpeakerButton = 1052;
inline constexpr int kClearPlotsButton = 1054;
inline constexpr int kCurveSelectionButton = 4810;
inline constexpr int kTestTonesButton = 4811;
inline constexpr int kPlotGroupBox = 20;              // "Frequency Response Plots"
inline constexpr int kFirstChannelButton = 20001;     // 20001 .. 20009, see channelOfButton
inline constexpr int kLastChannelButton = 20009;
// Play (kPlayCommand), STOP, the volume bar, the gain read-out and the timers of the Play sequence
// are those of player/play_sequence.h.

// The frame's first step-chain timer, which a profile load sets to restart playing.
inline constexpr UINT_PTR kFrameStepChainTimer = 10101;
inline constexpr UINT kStepChainRestartDelayMs = 200;

// ---- Sizes -------------------------------------------------------------------------------------

inline constexpr int kPaletteCells = 6;                // kinds 1..6, 40 x 40 pixels each
inline constexpr int kSystemDesignButtonWidth = 47;    // Play and STOP faces, 47 x 38 pixels

// The channel a channel button solves: 20001 Front Left 1, 20002 Front Right 3, 20003 Centre 2,
// 20004 Rear Left 4, 20005 Rear Right 6, 20006 Sub 5, 20007 Sub 2 7, 20008 Side Left 8,
// 20009 Side Right 9; 0 for any other id.
int channelOfButton(int controlId);

// The palette kind a click at client y arms: the cell whose open band holds y (0 < y < 40 gives
// 1, ..., 200 < y < 240 gives 6); a y on a cell border gives `previous`.
int paletteKindAt(int y, int previous);
