// "Player_OV", the Player dialog ("Player Control"): Play and STOP, the timing read-outs, the
// volume bar with the gain read-out, the profile name, the channel labels in build order (left)
// and the two level meters with their scale (right). Dialog units; 10-point Times New Roman. The
// frame sizes the dialog to 280 x 445 pixels.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/play_controls.h"

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kOwnerDraw = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate(
      {"Player_OV", "Player Control", kDialogStyle, 0, 0, 0, 156, 224, "Times New Roman", 10,
       {// Play and STOP (67 x 38 pixels each) and the timing read-outs.
        control("Play", kPlayCommand, "BUTTON", kOwnerDraw, 2, 2, 38, 20),
        control("STOP", kStopCommand, "BUTTON", kOwnerDraw, 42, 2, 38, 20),
        ltext("Pt=X.XX", kPtReadout, 83, 1, 37, 8),
        ltext("Lt=21.33", kLtReadout, 120, 1, 36, 8),
        ltext("D1=X.XX", kD1EvenReadout, 83, 9, 37, 8),
        ltext("D2=X.XX", kD1OddReadout, 120, 9, 36, 8),
        ltext("Fr=XXXXX", kFrameReadout, 83, 17, 37, 8),
        ltext("Del=346", kDelayReadout, 120, 17, 36, 8),
        // Volume and its read-out (drawn by the dialog in 24-pixel Arial).
        scrollBar(kVolumeBar, 2, 25, 152, 9),
        control("", kGainReadout, "STATIC", SS_SIMPLE | WS_VISIBLE, 2, 36, 152, 14),
        ltext("Profile Loaded:", 190, 2, 53, 50, 8),
        ltext("", kProfileNameStatic, 52, 53, 102, 8),
        // Channel labels, top to bottom in the order Play builds the channels.
        ltext("FL", kFirstChannelLabel, 2, 72, 22, 8),
        ltext("CC", kFirstChannelLabel + 1, 2, 83, 22, 8),
        ltext("FR", kFirstChannelLabel + 2, 2, 94, 22, 8),
        ltext("RL", kFirstChannelLabel + 3, 2, 105, 22, 8),
        ltext("SB", kFirstChannelLabel + 4, 2, 116, 22, 8),
        ltext("SB2", kFirstChannelLabel + 5, 2, 127, 22, 8),
        ltext("RR", kFirstChannelLabel + 6, 2, 138, 22, 8),
        ltext("SL", kFirstChannelLabel + 7, 2, 149, 22, 8),
        ltext("SR", kFirstChannelLabel + 8, 2, 160, 22, 8),
        // Level meters with their scale and channel numbers.
        groupBox("Inputs --------------------- Outputs", 20, 25, 63, 131, 120),
        ltext("", kInputMeterControl, 27, 73, 37, 99),
        ltext("", kOutputMeterControl, 66, 73, 74, 99),
        ltext("0dB", 70, 140, 75, 13, 8),
        ltext("-6", 120, 141, 91, 12, 8),
        ltext("-12", 90, 140, 107, 13, 8),
        ltext("-24", 100, 140, 125, 13, 8),
        ltext("-36", 110, 140, 143, 13, 8),
        ltext("-51", 80, 140, 161, 13, 8),
        ltext("1", 130, 28, 173, 5, 8),
        ltext("4", 140, 42, 173, 5, 8),
        ltext("8", 150, 60, 173, 5, 8),
        ltext("1", 160, 67, 173, 5, 8),
        ltext("4", 170, 81, 173, 5, 8),
        ltext("8", 180, 99, 173, 5, 8),
        ltext("12", 180, 116, 173, 8, 8),
        ltext("16", 180, 134, 173, 8, 8),
        // Output samples limited to full scale since Play.
        ltext("Clip=0", kClipReadout, 2, 186, 60, 8)}});
}};

}  // namespace
