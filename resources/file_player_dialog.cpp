// "WAVE_Player_OV", the file player ("Player Control"): Play and STOP, the render thread's
// read-outs, the volume bar with the gain read-out, the profile name and the song playing, the
// channel labels in build order (left) and the two level meters with their scale (right). Dialog
// units; 10-point Times New Roman. The frame sizes the dialog to 280 x 460 pixels.
#include "platform/resources.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kOwnerDraw = BS_OWNERDRAW | WS_TABSTOP | WS_VISIBLE;
constexpr int kTop = 83;   // top of the meters

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  registerDialogTemplate(
      {"WAVE_Player_OV", "Player Control", kDialogStyle, 0, 0, 0, 186, 245, "Times New Roman", 10,
       {// Play and STOP (67 x 38 pixels each) and the render thread's read-outs.
        control("Play", 5000, "BUTTON", kOwnerDraw, 2, 2, 46, 21),
        control("STOP", 5010, "BUTTON", kOwnerDraw, 50, 2, 46, 21),
        ltext("Pt=X.XX", 50, 100, 2, 40, 7),
        ltext("Lt=21.33", 5032, 142, 2, 42, 7),
        ltext("Played=x.xx", 5030, 100, 9, 40, 7),
        ltext("Bytes", 5031, 142, 9, 42, 7),
        ltext("Fr=XXXXX", 5034, 100, 16, 40, 7),
        ltext("Lt=21.33", 5036, 142, 16, 42, 7),
        // Volume and its read-out (drawn by the dialog in 24-pixel Arial).
        scrollBar(5020, 2, 26, 182, 9),
        control("", 30, "STATIC", SS_SIMPLE | WS_VISIBLE, 2, 37, 182, 14),
        ltext("Profile Loaded:", 190, 2, 54, 52, 8),
        ltext("", 35, 56, 54, 128, 8),
        ltext("Current Song:", 37, 2, 63, 52, 8),
        ltext("", 36, 56, 63, 128, 8),
        // Channel labels, top to bottom in the order Play builds the channels.
        ltext("FL", 60, 4, kTop + 2, 26, 8),
        ltext("CC", 61, 4, kTop + 13, 26, 8),
        ltext("FR", 62, 4, kTop + 24, 26, 8),
        ltext("RL", 63, 4, kTop + 35, 26, 8),
        ltext("SB", 64, 4, kTop + 46, 26, 8),
        ltext("SB2", 65, 4, kTop + 57, 26, 8),
        ltext("RR", 66, 4, kTop + 68, 26, 8),
        ltext("SL", 67, 4, kTop + 79, 26, 8),
        ltext("SR", 68, 4, kTop + 90, 26, 8),
        // Level meters with their scale and channel numbers.
        groupBox("Inputs --------------------- Outputs", 20, 34, kTop - 10, 150, 124),
        ltext("", 10128, 37, kTop, 37, 99),
        ltext("", 10129, 94, kTop, 74, 99),
        ltext("0dB", 70, 170, kTop + 2, 13, 7),
        ltext("-6", 120, 171, kTop + 18, 12, 7),
        ltext("-12", 90, 170, kTop + 34, 13, 7),
        ltext("-24", 100, 170, kTop + 52, 13, 7),
        ltext("-36", 110, 170, kTop + 70, 13, 7),
        ltext("-51", 80, 170, kTop + 88, 13, 7),
        ltext("1", 130, 38, kTop + 101, 5, 7),
        ltext("4", 140, 52, kTop + 101, 5, 7),
        ltext("8", 150, 70, kTop + 101, 5, 7),
        ltext("1", 160, 95, kTop + 101, 5, 7),
        ltext("4", 170, 109, kTop + 101, 5, 7),
        ltext("8", 180, 127, kTop + 101, 5, 7),
        ltext("12", 180, 144, kTop + 101, 7, 7),
        ltext("16", 180, 162, kTop + 101, 7, 7)}});
}};

}  // namespace
