// The modal dialog "ExportImpulseResponse", titled "Optimize / Export Impulse Response". Dialog
// units; 10-point Times New Roman. Its check boxes are plain ones: the procedure sets the marks.
// Left column: output, window type, optimisation and the IR-windows summary; right column: the
// SPL window's options, the two scroll bars of the IR window, the export and the pre-ringing
// inspection.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/export_impulse_response.h"

namespace {

// Builds the dialog's whole item list in one vector and passes it, with the caption, frame style,
// size and font, to registerDialogTemplate. The kIr ids tie each control to the procedure that
// handles it, while bare numbers mark plain captions and the frame. No list entries are set here,
// so the list boxes have to be filled at run time.
platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  // LBS_NOTIFY makes a list box report selection changes to the dialog; without it the procedure
  // would get no LBN_SELCHANGE.
  constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP;
  // Caption ids may repeat (10 is used three times), and GetDlgItem finds only the first match, so
  // text that changes needs its own id. 60 and 70 are taken by kIrTimeText and kIrGainText. "Done"
  // carries IDCANCEL and is the default button, so Enter, Esc and a click all arrive as the same
  // command.
  std::vector<DialogItem> items{
      ltext("1. Select Transfer Function to:", 10, 7, 5, 140, 9),
      listBox(kIrOutputList, 7, 15, 140, 46, kList),
      ltext("2. Select FFT Window:", 20, 7, 65, 140, 9),
      listBox(kIrWindowTypeList, 7, 75, 140, 46, kList),
      pushButton("3. IR Optimization", kIrOptimizeButton, 7, 127, 74, 14),
      checkBox("Method 1", kIrMethod1Check, 88, 125, 58, 9),
      checkBox("Method 2", kIrMethod2Check, 88, 135, 58, 9),
      listBox(kIrOptList, 7, 146, 140, 54, kList),
      ltext("4. IR Windows summary:", 30, 7, 204, 140, 9),
      listBox(kIrSummaryList, 7, 214, 140, 62, kList),

      ltext("Hide Phase Below:", 80, 160, 5, 70, 9),
      listBox(kIrHidePhaseList, 160, 15, 62, 46, kList),
      checkBox("Show Reference SPL", kIrShowReferenceCheck, 230, 15, 90, 9),
      checkBox("Use Longer FFT", kIrLongerFftCheck, 230, 27, 90, 9),
      pushButton("Clear SPL Response", kIrClearSplButton, 230, 42, 90, 14),
      ltext("Impulse Response Window", 90, 160, 65, 160, 9),
      scrollBar(kIrGainScroll, 160, 76, 160, 10),
      ltext("IR amplitude", kIrGainText, 160, 88, 160, 9),
      scrollBar(kIrTimeScroll, 160, 100, 160, 10),
      ltext("IR time", kIrTimeText, 160, 112, 160, 9),
      ltext("5. Select File Format:", 10, 160, 125, 160, 9),
      listBox(kIrFormatList, 160, 135, 160, 36, kList),
      pushButton("Save Impulse Response", kIrSaveButton, 160, 174, 100, 14),
      defPushButton("Done", IDCANCEL, 270, 174, 50, 14),
      ltext("Second Transfer Function", 10, 160, 192, 160, 9),
      listBox(kIrSecondOutputList, 160, 202, 160, 26, kList),

      groupBox("Pre-Ringing Inspection", 100, 7, 280, 313, 58),
      checkBox("Show Temporal Mask", kIrTemporalMaskCheck, 14, 292, 96, 9),
      checkBox("Convolve Driver", kIrConvolveDriverCheck, 14, 304, 96, 9),
      checkBox("IR in Logarithmic Scale", kIrLogScaleCheck, 14, 316, 96, 9),
      checkBox("Show Minimum_Phase", kIrMinimumPhaseCheck, 116, 292, 92, 9),
      checkBox("IR from MLS System", kIrFromMlsCheck, 116, 304, 92, 9),
      checkBox("Show Fine Time Scale", kIrFineTimeScaleCheck, 116, 316, 92, 9),
      pushButton("IR1 + IR2 Advanced by", kIrSumButton, 214, 290, 98, 14),
      editText(kIrOffsetEdit, 214, 310, 50, 12, ES_AUTOHSCROLL),
      ltext("Samples", 110, 268, 312, 40, 9),
  };
  // The right column ends at 160 + 160 = 320, and width 327 leaves the same 7-unit margin as on
  // the left. items is moved from, so it must not be read afterwards.
  registerDialogTemplate({"ExportImpulseResponse", "Optimize / Export Impulse Response",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 20, 20, 327, 344, "Times New Roman", 10,
                          std::move(items)});
}};

}  // namespace
