// The component dialogs of the channel panes: "EnterInputPort", "EnterOutputPort" and
// "EnterBehringer". Dialog units; 10-point Times New Roman. In "EnterOutputPort" two controls
// carry id 101 and two id 900: the first of each (the "Driver File Name" group and the CABS
// distance text) is the one GetDlgItem finds, so they come first.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/network_dialogs.h"

namespace {

// Describes three dialogs as literal lists of controls and hands each one to
// registerDialogTemplate under its own name string. Each function covers one dialog and takes the
// ids of the controls that matter from that dialog's namespace, while plain captions carry bare
// numbers. The registrar at the end ties them together through a lambda that calls all three. No
// dialog is opened and no message is handled here.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Without LBS_SORT the list box appends each added string at its end, so a row's index is the
// order in which it was added.
constexpr DWORD kListStyle = WS_VSCROLL | WS_TABSTOP;  // + LBS_NOTIFY | WS_BORDER, unsorted

// The using-directives stay inside each function because the dialogs reuse names: kPortEdit and
// kNodeText serve here and in the output dialog, kGainEdit there and in the filter dialog.
void registerInputPort() {
  using namespace platform;
  using namespace input_port_dialog;
  // Numbers after an id are x, y, width and height. The two buttons span 18 to 70 and 80 to 132,
  // which leaves 18 units free on both sides of the 150-unit width.
  registerDialogTemplate({"EnterInputPort", "Enter Sound Card INPUT Port", kDialogStyle, 0, 40, 40, 150, 64,
                          "Times New Roman", 10,
                          {ltext("Port", kPortLabel, 12, 14, 20, 9),
                           ltext("Node", kNodeText, 76, 14, 64, 9),
                           editText(kPortEdit, 36, 12, 30, 12),
                           defPushButton("Done", IDOK, 18, 40, 52, 14),
                           pushButton("Cancel", IDCANCEL, 80, 40, 52, 14)}});
}

void registerOutputPort() {
  using namespace platform;
  using namespace output_port_dialog;
  // Half-width frames span x 7 to 147 and 153 to 293, full-width ones 7 to 293. The Tab key
  // follows list order, not position: Done and Cancel sit at the bottom (y 200) but are reached
  // straight after the driver buttons, before the F1 edit. ES_AUTOHSCROLL lets a path grow longer
  // than its 270-unit box.
  registerDialogTemplate(
      {"EnterOutputPort", "Driver And Output Port Control", kDialogStyle, 0, 40, 40, 300, 222, "Times New Roman", 10,
       {groupBox("Driver File Name", 101, 7, 4, 286, 50),
        editText(kPathEdit, 15, 18, 270, 12, ES_AUTOHSCROLL),
        pushButton("Browse", kBrowseButton, 15, 35, 60, 14),
        pushButton("Clear Loaded Driver", kClearDriverButton, 83, 35, 90, 14),
        defPushButton("Done", IDOK, 83, 200, 60, 14),
        pushButton("Cancel", IDCANCEL, 157, 200, 60, 14),
        groupBox("Driver's Frequency Response HBT Equalized Between", 102, 7, 58, 286, 32),
        ltext("F1=", 103, 15, 73, 16, 9),
        editText(kF1Edit, 33, 71, 56, 12),
        ltext("Hz", 104, 93, 73, 14, 9),
        ltext("F2=", 105, 153, 73, 16, 9),
        editText(kF2Edit, 171, 71, 56, 12),
        ltext("Hz", 106, 231, 73, 14, 9),
        groupBox("Sound Card Output Assignment", 107, 7, 94, 140, 32),
        ltext("Port", 10, 15, 109, 20, 9),
        editText(kPortEdit, 37, 107, 30, 12),
        ltext("Node", kNodeText, 75, 109, 66, 9),
        groupBox("Channel Delay ---------------- Distance [cm]", 600, 7, 130, 140, 32),
        editText(kDelayEdit, 15, 143, 50, 12),
        ltext("ms", 700, 68, 145, 14, 9),
        ltext("10.0cm", kDelayDistanceText, 87, 145, 56, 9),
        groupBox("CABS Delay ------------------- Distance [cm]", 610, 153, 130, 140, 32),
        editText(kCabsDelayEdit, 161, 143, 50, 12),
        ltext("ms", 710, 214, 145, 14, 9),
        ltext("10.0cm", kCabsDistanceText, 233, 145, 56, 9),
        groupBox("Channel Phase", 101, 153, 94, 140, 32),
        checkBox("Reverse Phase", kReversePhaseCheck, 161, 109, 120, 10),
        groupBox("Channel Gain", 900, 7, 166, 140, 28),
        editText(kGainEdit, 15, 177, 50, 12),
        ltext("dB", 30, 68, 179, 14, 9),
        groupBox("Graphical Output Control", 108, 153, 166, 140, 28),
        checkBox("Include This Port in Filter Plots", kPlotCheck, 161, 179, 128, 10)}});
}

void registerFilterElement() {
  using namespace platform;
  using namespace filter_element_dialog;
  // Both lists end at y 117, inside a frame that ends at 122. The frames below start at 126 and
  // 160 and the buttons at 198, so a taller list means moving all of these and raising the height
  // of 220.
  registerDialogTemplate(
      {"EnterBehringer", "Filter And Voicing Element Data", kDialogStyle, 0, 40, 40, 220, 220, "Times New Roman", 10,
       {groupBox("Filter Configuration --------------------- Filter Type", 400, 7, 4, 206, 118),
        listBox(kSlopeList, 15, 17, 90, 100, kListStyle),
        listBox(kTypeList, 115, 17, 90, 100, kListStyle),
        groupBox("Element cut-off/center frequency", 500, 7, 126, 206, 30),
        editText(kFrequencyEdit, 15, 139, 60, 12),
        ltext("Hz", 30, 78, 141, 14, 9),
        checkBox("By-pass This Element", kBypassCheck, 115, 140, 92, 10),
        groupBox("Q-Circuit and Shelving", 100, 7, 160, 206, 30),
        ltext("Gain", 200, 15, 175, 20, 9),
        editText(kGainEdit, 37, 173, 50, 12),
        ltext("dB", 1100, 90, 175, 14, 9),
        ltext("Q/R", 300, 115, 175, 18, 9),
        editText(kQEdit, 135, 173, 50, 12),
        defPushButton("Done", IDOK, 44, 198, 60, 14),
        pushButton("Cancel", IDCANCEL, 116, 198, 60, 14)}});
}

// A further dialog in this file has to be called from this lambda, or its template is not
// registered. The unnamed namespace lets other files use the name registrar too.
platform::ResourceRegistrar registrar{[] {
  registerInputPort();
  registerOutputPort();
  registerFilterElement();
}};

}  // namespace
