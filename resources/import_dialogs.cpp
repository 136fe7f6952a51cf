// The three import converter dialogs "ImportImpBox", "ImportLmsBox" and "ImportClioBox": one
// layout, their own caption and statistics heading. Dialog units; 10-point Times New Roman. The
// include checks are plain ones: the dialog procedure sets the marks.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/import_dialogs.h"

namespace {

// Produces three dialog templates from one builder, so a layout change made there reaches all of
// them. The registrar's function calls the builder once per dialog and registers each result.
// Since the control ids are the same in all three, code that handles the controls can work with
// any of them, but it cannot tell from an id which dialog it is in.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// statistics becomes only the title of the frame around the read-outs. The callers pass string
// literals, which live as long as the program, so the pointers stay valid.
platform::DialogTemplate converterTemplate(const char* name, const char* caption, const char* statistics) {
  using namespace platform;
  using namespace import_dialogs;
  // SS_WHITERECT paints just a white rectangle, so the preview text must be drawn again whenever
  // the control repaints; 152 units for 21 lines give about 7.2 each. Column box n has id
  // kFirstColumnCheck + n and x = 393 + 24n: the fifth is 7056 at 489. The next id, 7057, is
  // kColumnCountEdit, so a sixth box would need renumbering. The delay hint of 2.907 ms per metre
  // corresponds to sound at 344 m/s.
  std::vector<DialogItem> items{
      // The preview: the file's first 21 lines, drawn by the dialog procedure.
      control("", kPreview, "STATIC", SS_WHITERECT | WS_VISIBLE, 5, 5, 560, 152),

      groupBox(statistics, 101, 5, 162, 150, 62),
      ltext("Length:", 102, 12, 174, 44, 9),
      ltext("", kLengthText, 58, 174, 50, 9),
      ltext("[bytes]", 103, 112, 174, 38, 9),
      ltext("Frequency:", 104, 12, 186, 44, 9),
      ltext("", kFrequencyText, 58, 186, 50, 9),
      ltext("[Hz]", 105, 112, 186, 38, 9),
      ltext("Amplitude:", 106, 12, 198, 44, 9),
      ltext("", kAmplitudeText, 58, 198, 50, 9),
      ltext("[dB]", 107, 112, 198, 38, 9),
      ltext("Phase:", 108, 12, 210, 44, 9),
      ltext("", kPhaseText, 58, 210, 50, 9),
      ltext("[Deg]", 109, 112, 210, 38, 9),

      ltext("Delay:", 110, 165, 168, 40, 9),
      editText(kDelayEdit, 207, 166, 44, 12, ES_AUTOHSCROLL),
      ltext("[ms],1m->2.907ms", 111, 255, 168, 70, 9),
      ltext("Scale:", 112, 165, 186, 40, 9),
      editText(kScaleEdit, 207, 184, 44, 12, ES_AUTOHSCROLL),
      ltext("[dB]", 113, 255, 186, 30, 9),
      ltext("Efficiency:", 114, 165, 204, 40, 9),
      editText(kEfficiencyEdit, 207, 202, 44, 12, ES_AUTOHSCROLL),
      ltext("[dB]", 115, 255, 204, 30, 9),

      ltext("Erase Lines:", 116, 335, 168, 50, 9),
      editText(kEraseLinesEdit, 387, 166, 30, 12, ES_AUTOHSCROLL),
      ltext("Include Column:", 117, 335, 186, 56, 9),
      checkBox("1", kFirstColumnCheck, 393, 186, 22, 10),
      checkBox("2", kFirstColumnCheck + 1, 417, 186, 22, 10),
      checkBox("3", kFirstColumnCheck + 2, 441, 186, 22, 10),
      checkBox("4", kFirstColumnCheck + 3, 465, 186, 22, 10),
      checkBox("5", kFirstColumnCheck + 4, 489, 186, 22, 10),
      ltext("Total Number of Columns (2...5)", 118, 335, 204, 112, 9),
      editText(kColumnCountEdit, 449, 202, 30, 12, ES_AUTOHSCROLL),

      pushButton("Amplitude", kConvertButton, 335, 224, 60, 14),
      pushButton("Print", kPrintButton, 405, 224, 60, 14),
      pushButton("Cancel", IDCANCEL, 475, 224, 60, 14),
  };
  // Width 570 is the preview's 560 plus 5 on each side; the buttons end at 224 + 14 = 238, leaving
  // 8 units below them.
  return {name, caption, kDialogStyle, 0, 20, 20, 570, 246, "Times New Roman", 10, items};
}

platform::ResourceRegistrar registrar{[] {
  platform::registerDialogTemplate(converterTemplate("ImportImpBox", "IMP File Converter", "IMP File Statistics"));
  platform::registerDialogTemplate(
      converterTemplate("ImportLmsBox", "LMS & LAUD File Converter", "LMS / LAUD File Statistics"));
  platform::registerDialogTemplate(
      converterTemplate("ImportClioBox", "CLIO/MLSSA File Converter", "CLIO/MLSSA File Statistics"));
}};

}  // namespace
