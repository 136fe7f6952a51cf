// The modal "Printout Control" dialog (template "EnterScales") that printing asks before it
// captures a window. Dialog units. The orientation boxes are plain check boxes without text: the
// dialog procedure sets the marks.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/printout_control_dialog.h"

namespace {

// Registers one template whose printer type, model, port and scale fields start as empty texts,
// each beside a fixed caption and with an id of its own through which it can be filled. The
// registrar's lambda does the whole job in a single call.
platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  using namespace printout_control_dialog;
  // LBS_SORT keeps the scale list in text order, where "10" comes before "2", so a row's index
  // says nothing about when it was added or how large its number is. Id 10 stands on both the
  // "Type:" caption and the colour frame; GetDlgItem finds the caption, which comes first.
  registerDialogTemplate(
      {"EnterScales", "Printout Control", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 20, 20, 138, 173,
       "MS Sans Serif", 8,
       {groupBox("Detected Printer", 11, 3, 1, 132, 46),
        ltext("Type:", 10, 6, 12, 30, 8),
        ltext("", kPrinterTypeField, 37, 12, 95, 8),
        ltext("Model:", 20, 6, 23, 30, 8),
        ltext("", kPrinterModelField, 37, 23, 95, 8),
        ltext("Port:", 30, 6, 34, 30, 8),
        ltext("", kPrinterPortField, 37, 34, 95, 8),
        groupBox("Orientation", 12, 3, 49, 68, 35),
        ltext("Landscape", 50, 7, 60, 42, 8),
        checkBox("", kLandscapeBox, 53, 59, 10, 10),
        ltext("Portrait", 60, 8, 71, 42, 8),
        checkBox("", kPortraitBox, 53, 71, 10, 10),
        groupBox("Left-Top Corner", 14, 3, 87, 69, 39),
        ltext("X Offset:", 90, 10, 100, 31, 8),
        editText(kOffsetXEdit, 42, 98, 26, 12, ES_AUTOHSCROLL),
        ltext("Y Offset:", 100, 10, 113, 31, 8),
        editText(kOffsetYEdit, 42, 112, 26, 12, ES_AUTOHSCROLL),
        groupBox("Select Scale", 13, 78, 49, 57, 77),
        listBox(kScaleList, 85, 65, 44, 32, LBS_SORT | WS_VSCROLL | WS_TABSTOP),
        ltext("Scale:", 70, 83, 104, 24, 8),
        ltext("", kScaleField, 108, 104, 24, 8),
        groupBox("Screen Colors To Capture:", 10, 3, 128, 132, 24),
        editText(kColourCountEdit, 7, 137, 70, 12, ES_AUTOHSCROLL),
        defPushButton("Done", IDOK, 12, 156, 47, 13),
        pushButton("Cancel", IDCANCEL, 78, 156, 45, 13)}});
}};

}  // namespace
