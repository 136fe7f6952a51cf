// "WAVE_Player_OV", the file player ("Player Control"): Play and STOP, the render thread's
// read-outs, the volume bar with the gain read-out, the profile name and the song playing, the
// channel labels in build order (left) and the two level meters with their scale (right). Dialog
// units; 10-point Times New Roman, within the 280 x 460 pixels the frame sizes the dialog to.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/file_player_dialog.h"

namespace {

using file_player_dialog::kCurrentSongTitle;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kOwnerDraw = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
constexpr int kTop = 92;   // top of the meters

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate(
      {"WAVE_Player_OV", "Player Control", kDialogStyle, 0, 0, 0, 156, 214, "Times New Roman", 10,
       {// Play and STOP (67 x 38 pixels each) and the render thread's read-outs.
        control("Play", kPlayCommand, "BUTTON", kOwnerDraw, 2, 2, 39, 20),
        control("STOP", kStopCommand, "BUTTON", kOwnerDraw, 43, 2, 39, 20),
        ltext("Pt=X.XX", kPtReadout, 84, 1, 37, 8),
        ltext("Lt=21.33", kFirstLtReadout, 121, 1, 35, 8),
        ltext("Fr=XXXXX", kFrameReadout, 84, 9, 37, 8),
        ltext("Lt=21.33", kSecondLtReadout, 121, 9, 35, 8),
        ltext("Played=x.xx", kPlayedReadout, 84, 17, 72, 8),
        // Volume and its read-out (drawn by the dialog in 24-pixel Arial).
        scrollBar(kVolumeBar, 2, 25, 152, 9),
        control("", kGainReadout, "STATIC", SS_SIMPLE | WS_VISIBLE, 2, 36, 152, 14),
        ltext("Profile Loaded:", 190, 2, 53, 50, 8),
        ltext("", kProfileNameStatic, 54, 53, 100, 8),
        ltext("Current Song:", 37, 2, 62, 50, 8),
        ltext("", kCurrentSongTitle, 54, 62, 100, 8),
        ltext("Bytes", kSongBytesReadout, 54, 71, 100, 8),
        // Channel labels, top to bottom in the order Play builds the channels.
        ltext("FL", kFirstChannelLabel, 2, kTop + 2, 21, 8),
        ltext("CC", kFirstChannelLabel + 1, 2, kTop + 13, 21, 8),
        ltext("FR", kFirstChannelLabel + 2, 2, kTop + 24, 21, 8),
        ltext("RL", kFirstChannelLabel + 3, 2, kTop + 35, 21, 8),
        ltext("SB", kFirstChannelLabel + 4, 2, kTop + 46, 21, 8),
        ltext("SB2", kFirstChannelLabel + 5, 2, kTop + 57, 21, 8),
        ltext("RR", kFirstChannelLabel + 6, 2, kTop + 68, 21, 8),
        ltext("SL", kFirstChannelLabel + 7, 2, kTop + 79, 21, 8),
        ltext("SR", kFirstChannelLabel + 8, 2, kTop + 90, 21, 8),
        // Level meters with their scale and channel numbers.
        groupBox("Inputs --------------------- Outputs", 20, 24, kTop - 10, 132, 121),
        ltext("", kInputMeterControl, 27, kTop, 37, 99),
        ltext("", kOutputMeterControl, 67, kTop, 74, 99),
        ltext("0dB", 70, 141, kTop + 2, 13, 8),
        ltext("-6", 120, 142, kTop + 18, 12, 8),
        ltext("-12", 90, 141, kTop + 34, 13, 8),
        ltext("-24", 100, 141, kTop + 52, 13, 8),
        ltext("-36", 110, 141, kTop + 70, 13, 8),
        ltext("-51", 80, 141, kTop + 88, 13, 8),
        ltext("1", 130, 28, kTop + 101, 5, 8),
        ltext("4", 140, 42, kTop + 101, 5, 8),
        ltext("8", 150, 60, kTop + 101, 5, 8),
        ltext("1", 160, 68, kTop + 101, 5, 8),
        ltext("4", 170, 82, kTop + 101, 5, 8),
        ltext("8", 180, 100, kTop + 101, 5, 8),
        ltext("12", 180, 117, kTop + 101, 8, 8),
        ltext("16", 180, 135, kTop + 101, 8, 8),
        // Output samples limited to full scale since Play.
        ltext("Clip=0", kClipReadout, 2, kTop + 113, 60, 8)}});
}};

}  // namespace
