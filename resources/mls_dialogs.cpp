// The MLS measurement dialogs: "TAB_MLS_Control" (the modeless control dialog; its tab control is
// made by the dialog itself), "TAB_MLS_Acquire" (the "MLS" page, a child of that tab control) and
// "TAB_MLS_Spl" (the empty template of the frequency view's four pages). Dialog units;
// 8-point MS Sans Serif. The frame sizes the control dialog to 300 x 770 pixels; the page fills
// the tab control below its row of tabs.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/mls_dialogs.h"

namespace {

// Registers an empty popup shell, a fully laid out acquisition page and a bare child page. Only
// the acquisition page brings its own controls, listed section by section from the stimulus down
// to resampling, and its procedure reaches them through the mls_acquire ids. The two child
// templates need a parent window when they are created, so the shell or the view has to exist
// first.
constexpr DWORD kDropDown = CBS_DROPDOWNLIST;
// Text may scroll beyond the visible width of the field. ES_NUMBER is not requested because it
// would refuse the signs and decimal points that dB and ms values need, so code reading a field
// must cope with text that is not a number.
constexpr DWORD kNumberEdit = ES_AUTOHSCROLL;

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  using namespace mls_acquire;
  // The item list is empty because the tabs are created at run time. WS_VISIBLE is not set here,
  // so a dialog made from this template stays hidden until it is shown.
  registerDialogTemplate({"TAB_MLS_Control", "MLS Measurements Control", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
                          196, 455, "MS Sans Serif", 8, {}});

  // Positions are relative to the page, and the five group boxes stack down to y = 434 within its
  // height of 436, so a new row means moving what lies below it. List order is also the tab order.
  // WS_GROUP on "wav ch1" and on "Upsample/Decimate" starts a separate radio group at each, since
  // an auto radio button clears the others in its own group. Combo box heights include the dropped
  // list, so they may cover the rows beneath.
  registerDialogTemplate(
      {"TAB_MLS_Acquire", "", WS_CHILD | WS_VISIBLE, 0, 2, 14, 188, 436, "MS Sans Serif", 8,
       {// The stimulus and the run.
        groupBox("MLS Signal Generator Controls", 20, 2, 0, 184, 110),
        ltext("MLS Length", 70, 8, 11, 44, 8),
        ltext("= 262143", kLengthText, 56, 11, 44, 8),
        ltext("Sampling Rate", 72, 8, 25, 50, 8),
        comboBox(kRate, 60, 23, 56, 60, kDropDown),
        ltext("Output Level", 73, 8, 40, 50, 8),
        ltext("Output = 10%", kOutputLevelText, 120, 40, 60, 8),
        scrollBar(kOutputLevel, 8, 50, 172, 10),
        ltext("Pre-emphasis", 74, 8, 66, 50, 8),
        editText(kPreEmphasis, 60, 64, 34, 12, kNumberEdit),
        ltext("ms", 75, 97, 66, 12, 8),
        autoCheckBox("Both Channels", kBothChannels, 118, 65, 62, 10),
        pushButton("Run MLS", kRunMls, 8, 80, 56, 14),
        autoCheckBox("Use Saved Buffer", kUseSavedBuffer, 72, 82, 80, 10),
        pushButton("Save IR", kSaveIr, 8, 95, 56, 13),
        autoRadioButton("wav ch1", kWavChannel1, 72, 96, 44, 10, WS_GROUP | WS_TABSTOP),
        autoRadioButton("wav ch2", kWavChannel2, 120, 96, 44, 10),

        // The impulses: delay, smoothing, time window, the level meter.
        groupBox("Impulse Response Processing", 10, 2, 113, 184, 120),
        autoCheckBox("Delay Read", kDelayRead, 8, 125, 56, 10),
        editText(kDelayReadMs, 66, 124, 34, 12, kNumberEdit),
        ltext("ms", 76, 103, 126, 12, 8),
        ltext("Cplx. Smoothing", 77, 8, 141, 58, 8),
        comboBox(kComplexSmoothing, 66, 139, 56, 120, kDropDown),
        ltext("Window Type", 78, 8, 156, 58, 8),
        comboBox(kWindowType, 8, 166, 114, 120, kDropDown),
        ltext(" Window Width", 79, 8, 184, 56, 8),
        editText(kWindowWidth, 66, 182, 40, 12, kNumberEdit),
        ltext("Time [ms]", 80, 8, 199, 56, 8),
        editText(kWindowMs, 66, 197, 40, 12, kNumberEdit),
        ltext("Pulse delay", 81, 8, 214, 56, 8),
        editText(kPulseDelay, 66, 212, 34, 12, kNumberEdit),
        ltext("ms", 82, 103, 214, 12, 8),
        ltext("", kMeter, 140, 124, 30, 98),
        ltext("In", 83, 143, 223, 10, 8),
        ltext("Ref", 84, 154, 223, 16, 8),

        // The calculation.
        groupBox("SPL Measurement Controls", 170, 2, 236, 184, 76),
        pushButton("Calculate SPL", kCalculateSpl, 8, 247, 66, 14),
        pushButton("Clear SPL", kClearSpl, 80, 247, 56, 14),
        ltext("SPL Smoothing", 85, 8, 265, 56, 8),
        comboBox(kSplSmoothing, 66, 263, 56, 100, kDropDown),
        ltext("Zoom", 86, 128, 265, 22, 8),
        comboBox(kZoom, 128, 275, 54, 100, kDropDown),
        autoCheckBox("Show", kShowWindow, 128, 292, 40, 10),
        ltext("Add", 87, 8, 281, 16, 8),
        editText(kAddDb, 26, 279, 30, 12, kNumberEdit),
        ltext("dB to SPL", 88, 59, 281, 40, 8),
        autoCheckBox("Show Phase", kShowPhase, 8, 296, 56, 10),
        ltext("Efficiency", 89, 66, 297, 36, 8),
        editText(kEfficiency, 100, 295, 24, 12, kNumberEdit),

        // Calibration curves.
        groupBox("Calibration Files", 190, 2, 314, 184, 88),
        pushButton("Import Cal. Mike File", kImportMikeCal, 8, 325, 104, 14),
        autoCheckBox("Use It", kUseMikeCal, 120, 327, 40, 10),
        pushButton("Import Cal. Preamp File", kImportPreampCal, 8, 341, 104, 14),
        autoCheckBox("Use It", kUsePreampCal, 120, 343, 40, 10),
        pushButton("Show Cal. Files", kShowCal, 8, 357, 84, 14),
        pushButton("Reset Cal. Files", kResetCal, 96, 357, 84, 14),
        pushButton("Create Cal. Files", kCreateCal, 8, 373, 84, 14),
        pushButton("Export Cal. Files", kExportCal, 96, 373, 84, 14),
        autoCheckBox("Template", kTemplate, 8, 390, 50, 10),
        pushButton("Print", kPrint, 70, 387, 52, 13),
        pushButton("Pen Colours", kPenColours, 128, 387, 52, 13),

        // Resampling, printing and pens.
        groupBox("Resampling to 44.1kHz", 230, 2, 404, 184, 30),
        pushButton("From 48kHz IR", kFrom48k, 8, 414, 60, 14),
        autoRadioButton("Upsample/Decimate", kUpsampleDecimate, 74, 412, 90, 9, WS_GROUP | WS_TABSTOP),
        autoRadioButton("Linear Interpolation", kLinearInterpolation, 74, 422, 90, 9)}});

  // Having no controls, this template gives its pages only a child window, and their content has
  // to be drawn or created at run time. Anything added here would appear on each page made from
  // it. The 100 x 100 size is in dialog units, like the other templates.
  registerDialogTemplate({"TAB_MLS_Spl", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 100, "MS Sans Serif", 8, {}});
}};

}  // namespace
