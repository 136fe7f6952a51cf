// Control ids of "ComponentCADSelection" (System Design + Player), shared by the template, the
// dialog procedure, the channel panes, the frame and the tests. The player half (Play, STOP, the
// read-outs, the volume bar and the meters) has the ids of resources/play_controls.h.
#pragma once

#include "resources/play_controls.h"

namespace system_design_dialog {

// The component palette: a static at the client's top-left corner the dialog paints itself.
inline constexpr int kPaletteControl = 1024;

// "Diagram Editing ": the edit modes (check boxes), the two display switches and the tools.
inline constexpr int kDrawButton = 1002;        // editor mode 1
inline constexpr int kMoveButton = 1007;        // editor mode 5
inline constexpr int kWipeCompButton = 1008;    // editor mode 6
inline constexpr int kWipeWireButton = 1016;    // editor mode 8
inline constexpr int kEditMode7Command = 1011;  // a command without a control: editor mode 7
inline constexpr int kShowNodesButton = 1050;   // gShowNodes
inline constexpr int kShowRasterButton = 1051;  // gShowRaster
inline constexpr int kCopySpeakerButton = 1052;
inline constexpr int kTestTonesButton = 4811;
inline constexpr int kCurveSelectionButton = 4810;
inline constexpr int kClearPlotsButton = 1054;
inline constexpr int kSplOnlyEqCheck = 4910;
inline constexpr int kWideWindowCheck = 20011;

// "Frequency Response Plots": one button per channel.
inline constexpr int kFrontLeftButton = 20001;
inline constexpr int kFrontRightButton = 20002;
inline constexpr int kCentreButton = 20003;
inline constexpr int kRearLeftButton = 20004;
inline constexpr int kRearRightButton = 20005;
inline constexpr int kSubButton = 20006;
inline constexpr int kSub2Button = 20007;
inline constexpr int kSideLeftButton = 20008;
inline constexpr int kSideRightButton = 20009;
inline constexpr int kFirstChannelButton = kFrontLeftButton;  // the nine ids run without a gap
inline constexpr int kLastChannelButton = kSideRightButton;

}  // namespace system_design_dialog
