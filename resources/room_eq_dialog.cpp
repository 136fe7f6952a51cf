// "Room_EQ": the room equaliser's measurement and equaliser controls on the right of its three
// plots. Dialog units; 10-point Times New Roman. The plots, owner-drawn statics, are put at their
// pixel places when the dialog opens.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/room_eq_dialog.h"

namespace {

using namespace room_eq_dialog;

// Assembles a single template from a list of controls: three plot areas stacked on the left, and
// on the right three framed groups for measuring, for equaliser and plotting settings, and for
// global switches with Done and Cancel. The list is built first and then moved into the
// registration call.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// With SS_OWNERDRAW the dialog is sent WM_DRAWITEM and has to paint the control itself; the three
// plots and the lamp strip use it.
constexpr DWORD kOwnerDraw = SS_OWNERDRAW | WS_VISIBLE;
// The user can only pick from such a list, not type into it. The height given to a combo box
// includes its opened list: kRate starts at 96 with height 60 and so reaches 156, across the "Add
// dB To SPL" edit at 126, but covers it only while open.
constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL;
// Controls of the column are placed relative to this value, so changing it moves them together and
// widens the dialog too. The plots end at 458, which leaves a gap of 6 units.
constexpr int kX = 464;   // the control column, right of the 800-pixel plots

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  // The single lamp strip spans y 10 to 81, alongside all six location buttons (12 to 80), so
  // moving a button means checking the strip as well. The groups end at 178, 316 and 380, each 4
  // units above the next.
  std::vector<DialogItem> items = {
      control("", kImpulsePlot, "STATIC", kOwnerDraw, 0, 0, 458, 98),
      control("", kSplPlot, "STATIC", kOwnerDraw, 0, 98, 458, 178),
      control("", kDelayPlot, "STATIC", kOwnerDraw, 0, 276, 458, 100),

      groupBox("MLS Measurement Control ", 100, kX, 2, 196, 176),
      pushButton("Location 1", kLocationButtons[0], kX + 6, 12, 50, 10),
      pushButton("Location 2", kLocationButtons[1], kX + 6, 24, 50, 10),
      pushButton("Location 3", kLocationButtons[2], kX + 6, 35, 50, 10),
      pushButton("Location 4", kLocationButtons[3], kX + 6, 47, 50, 10),
      pushButton("Location 5", kLocationButtons[4], kX + 6, 58, 50, 10),
      pushButton("Location 6", kLocationButtons[5], kX + 6, 70, 50, 10),
      control("", kLamps, "STATIC", kOwnerDraw, kX + 58, 10, 8, 71),
      ltext("", kLevelMeter, kX + 70, 10, 26, 62),
      ltext("Ri", 101, kX + 72, 72, 10, 9),
      ltext("Li", 102, kX + 84, 72, 10, 9),
      checkBox("Use Saved IR", kUseSavedIr, kX + 102, 12, 88, 10),
      ltext("Volume = 10%", kVolumeText, kX + 102, 26, 88, 9),
      scrollBar(kVolumeScroll, kX + 102, 36, 88, 10),
      ltext("MLS Length", 103, kX + 102, 50, 50, 9),
      comboBox(kMlsLength, kX + 102, 60, 60, 80, kDropList),
      ltext("Sampling [Hz]", 104, kX + 6, 86, 56, 9),
      comboBox(kRate, kX + 6, 96, 56, 60, kDropList),
      ltext("Win. Time [ms]", 105, kX + 70, 86, 58, 9),
      editText(kWindowMs, kX + 70, 96, 50, 12, ES_AUTOHSCROLL),
      ltext("Ampl. Zoom", 106, kX + 132, 86, 50, 9),
      comboBox(kZoom, kX + 132, 96, 56, 90, kDropList),
      ltext("Add dB To SPL", 107, kX + 6, 116, 60, 9),
      editText(kAddDb, kX + 6, 126, 50, 12, ES_AUTOHSCROLL),
      ltext("Add Delay [ms]", 108, kX + 70, 116, 60, 9),
      editText(kAddDelay, kX + 70, 126, 50, 12, ES_AUTOHSCROLL),
      ltext("Correct With Driver On", 109, kX + 6, 146, 96, 9),
      comboBox(kCorrectWith, kX + 6, 156, 84, 90, kDropList),

      groupBox("Room EQ/Plotting Controls", 110, kX, 182, 196, 134),
      ltext("EQ Threshold = 0 dB", kThresholdText, kX + 6, 194, 100, 9),
      scrollBar(kThresholdScroll, kX + 6, 204, 184, 10),
      ltext("From", 111, kX + 6, 222, 20, 9),
      editText(kFrom, kX + 28, 220, 44, 12, ES_AUTOHSCROLL),
      ltext("To", 112, kX + 80, 222, 12, 9),
      editText(kTo, kX + 94, 220, 44, 12, ES_AUTOHSCROLL),
      ltext("Hz", 113, kX + 142, 222, 12, 9),
      ltext("Projected Slope Below 10Hz [dB]", 114, kX + 6, 240, 128, 9),
      editText(kProjectedSlope, kX + 138, 238, 44, 12, ES_AUTOHSCROLL),
      pushButton("Re-Calculate EQ", kRecalculate, kX + 6, 256, 80, 14),
      checkBox("Show Measured Phase", kShowMeasuredPhase, kX + 6, 276, 90, 10),
      checkBox("Show Room EQ Phase", kShowEqPhase, kX + 100, 276, 90, 10),
      checkBox("Show Room EQ SPL", kShowEqLevel, kX + 6, 290, 90, 10),
      checkBox("Equalized Room SPL", kShowEqualised, kX + 100, 290, 90, 10),

      groupBox("Global Function Conrols", 115, kX, 320, 196, 60),
      checkBox("Bypass Room EQ", kBypass, kX + 6, 332, 80, 10),
      checkBox("EQ Amplitude Only", kAmplitudeOnly, kX + 100, 332, 90, 10),
      checkBox("Scalar Average", kScalarAverage, kX + 6, 346, 80, 10),
      pushButton("Clear All Data", kClearAll, kX + 100, 344, 70, 13),
      defPushButton("Done", IDOK, kX + 40, 360, 50, 13),
      pushButton("Cancel", IDCANCEL, kX + 100, 360, 50, 13),
  };
  // The width comes to 464 + 200 = 664, 4 units past the frames' right edge at 660. After the
  // move, items must not be read again.
  registerDialogTemplate({"Room_EQ", "Minimum-Phase Room Equalizer", kDialogStyle, 0, 10, 10, kX + 200, 404,
                          "Times New Roman", 10, std::move(items)});
}};

}  // namespace
