// "ComponentCADSelection", the "System Design + Player" dialog: the component palette and the
// editing buttons at the top, the channel buttons, then the player (Play, STOP, read-outs, volume
// bar, gain read-out and the two level meters). Dialog units; 10-point Times New Roman. The
// frame sizes the dialog to 232 x 678 pixels.
//
// The palette static 1024 sits at the client's top-left corner and is tall enough for its six
// 40-pixel cells. Two group boxes carry id 20 ("Frequency Response Plots" and the meters' frame).
// Check boxes are plain: the dialog sets their marks itself.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/system_design_dialog.h"

namespace {

using namespace system_design_dialog;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kOwnerDraw = BS_OWNERDRAW | WS_TABSTOP;

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate(
      {"ComponentCADSelection", "System Design + Player", kDialogStyle, 0, 0, 0, 129, 346, "Times New Roman", 10,
       {// Palette and editing.
        ltext("", kPaletteControl, 0, 0, 24, 130),
        groupBox("Diagram Editing ", 10, 25, 0, 104, 50),
        checkBox("Draw", kDrawButton, 28, 10, 49, 10),
        checkBox("Move", kMoveButton, 78, 10, 49, 10),
        checkBox("Wipe Wire", kWipeWireButton, 28, 22, 49, 10),
        checkBox("Wipe Comp", kWipeCompButton, 78, 22, 49, 10),
        checkBox("Show Nodes", kShowNodesButton, 28, 35, 49, 10),
        checkBox("Show Raster", kShowRasterButton, 78, 35, 49, 10),
        pushButton("Copy Speaker", kCopySpeakerButton, 27, 53, 100, 12),
        pushButton("Test Tones", kTestTonesButton, 27, 66, 100, 12),
        pushButton("Curve Selection", kCurveSelectionButton, 27, 79, 100, 12),
        pushButton("Clear Plots", kClearPlotsButton, 27, 92, 100, 12),
        checkBox("SPL Only EQ", kSplOnlyEqCheck, 28, 106, 99, 10),
        checkBox("Wide Window", kWideWindowCheck, 28, 118, 99, 10),
        // Channel buttons, one channel each.
        groupBox("Frequency Response Plots", 20, 0, 131, 129, 56),
        pushButton("Front Left", kFrontLeftButton, 3, 141, 40, 13),
        pushButton("Centre", kCentreButton, 45, 141, 40, 13),
        pushButton("Front Right", kFrontRightButton, 87, 141, 40, 13),
        pushButton("Rear Left", kRearLeftButton, 3, 156, 40, 13),
        pushButton("Sub", kSubButton, 45, 156, 40, 13),
        pushButton("Rear Right", kRearRightButton, 87, 156, 40, 13),
        pushButton("Side Left", kSideLeftButton, 3, 171, 40, 13),
        pushButton("Sub 2", kSub2Button, 45, 171, 40, 13),
        pushButton("Side Right", kSideRightButton, 87, 171, 40, 13),
        // Player: the two owner-drawn faces (47 x 38 pixels), the timing read-outs.
        control("Play", kPlayCommand, "BUTTON", kOwnerDraw | WS_VISIBLE, 2, 189, 27, 21),
        control("STOP", kStopCommand, "BUTTON", kOwnerDraw | WS_VISIBLE, 31, 189, 27, 21),
        ltext("Pt=X.XX", kPtReadout, 59, 188, 37, 8),
        ltext("Lt=21.22", kLtReadout, 96, 188, 33, 8),
        ltext("D1=7.88", kD1EvenReadout, 59, 196, 37, 8),
        ltext("D2=x.xx", kD1OddReadout, 96, 196, 33, 8),
        ltext("Fr=XXXXX", kFrameReadout, 59, 204, 37, 8),
        ltext("Del=xxx", kDelayReadout, 96, 204, 33, 8),
        scrollBar(kVolumeBar, 2, 212, 125, 8),
        control("", kGainReadout, "STATIC", SS_SIMPLE | WS_VISIBLE, 2, 221, 125, 9),
        // Level meters with their scale and channel numbers.
        groupBox("Inputs --------------------- Outputs", 20, 0, 230, 129, 116),
        ltext("", kInputMeterControl, 3, 238, 37, 99),
        ltext("", kOutputMeterControl, 53, 238, 74, 99),
        ltext("0dB", 70, 40, 240, 13, 8),
        ltext("-6", 120, 42, 256, 11, 8),
        ltext("-12", 90, 41, 272, 12, 8),
        ltext("-24", 100, 41, 290, 12, 8),
        ltext("-36", 110, 41, 308, 12, 8),
        ltext("-51", 80, 41, 326, 12, 8),
        ltext("1", 130, 4, 337, 5, 8),
        ltext("4", 140, 18, 337, 5, 8),
        ltext("8", 150, 36, 337, 5, 8),
        ltext("1", 160, 53, 337, 5, 8),
        ltext("4", 170, 67, 337, 5, 8),
        ltext("8", 180, 85, 337, 5, 8),
        ltext("12", 180, 102, 337, 8, 8),
        ltext("16", 180, 119, 337, 8, 8)}});
}};

}  // namespace
