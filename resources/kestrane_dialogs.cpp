// The small modal tool dialogs of "System Design + Player": "Kestrane_Copy_Speaker",
// "Kestrane_Plots" and "Kestrane_Test_Tones". Dialog units; 10-point Times New Roman. Every
// check box is a plain one: the dialog procedures set the marks.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/kestrane_dialogs.h"

namespace {

using namespace copy_speaker_dialog;
using namespace plot_control_dialog;
using namespace test_tones_dialog;

// Builds three dialog templates in memory and registers each under its name, so that a dialog can
// be opened by that name without a resource script. The namespace-scope registrar takes one lambda
// holding the registrations. The copy dialog's controls are generated by loops, while the other
// two are literal lists. Control ids are the link to the dialog procedures, and the layout rests
// on fixed coordinates.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The index in this table is also the offset of the box's id in both columns, so reordering the
// names changes which speaker an id stands for. A name missing at the end would leave a null
// pointer.
constexpr const char* kSpeakerNames[kSpeakerBoxes] = {"Front Left", "Center",    "Front Right",
                                                      "Rear Left",  "Subwoofer", "Subwoofer 2",
                                                      "Rear Right", "Side Left", "Side Right"};

platform::ResourceRegistrar registrar{[] {
  using namespace platform;

  // Source boxes on the left, destination boxes on the right.
  std::vector<DialogItem> copyItems;
  // The second pass repeats the column 110 units to the right: x is 7, then 117, and the second
  // group box ends at 217 inside the 224-unit dialog.
  for (int group = 0; group < 2; ++group) {
    const int x = 7 + 110 * group;
    const int first = group == 0 ? kCopySourceFirstId : kCopyDestinationFirstId;
    copyItems.push_back(groupBox(group == 0 ? "Copy This Speaker" : "To This Speaker", 101 + group, x, 4, 100, 126));
    // Ids run on from `first`, so each column needs kSpeakerBoxes consecutive ids that don't
    // overlap the other's. The ninth box sits at y = 17 + 12 * 8 = 113 and ends at 123, inside the
    // group box that ends at 130.
    for (int i = 0; i < kSpeakerBoxes; ++i)
      copyItems.push_back(checkBox(kSpeakerNames[i], first + i, x + 8, 17 + 12 * i, 84, 10));
  }
  copyItems.push_back(defPushButton("Done", IDOK, 46, 138, 60, 14));
  copyItems.push_back(pushButton("Cancel", IDCANCEL, 118, 138, 60, 14));
  registerDialogTemplate({"Kestrane_Copy_Speaker", "Copy Speaker Control", kDialogStyle, 0, 40, 40, 224, 160,
                          "Times New Roman", 10, copyItems});

  // Each phase box sits on the same row as its SPL counterpart, 146 units further right (15 and
  // 161). A new curve needs a box in both columns and 12 more units of height.
  registerDialogTemplate(
      {"Kestrane_Plots", "Plot Control", kDialogStyle, 0, 40, 40, 300, 118, "Times New Roman", 10,
       {groupBox("Show Following SPL Plots", 101, 7, 4, 140, 86),
        checkBox("Selected Filter", kSplFilterCheck, 15, 17, 124, 10),
        checkBox("Measured Loudspeaker Driver ", kSplDriverCheck, 15, 29, 124, 10),
        checkBox("Inverted HBT Error ", kSplHbtErrorCheck, 15, 41, 124, 10),
        checkBox("Inverted HBT Error + Filter", kSplHbtErrorFilterCheck, 15, 53, 124, 10),
        checkBox("Corrected Loudspeaker Driver", kSplCorrectedDriverCheck, 15, 65, 124, 10),
        checkBox("Corrected System", kSplCorrectedSystemCheck, 15, 77, 124, 10),
        groupBox("Show Following Phase Plots", 102, 153, 4, 140, 86),
        checkBox("Selected Filter", kPhaseFilterCheck, 161, 17, 124, 10),
        checkBox("Measured Loudspeaker Driver ", kPhaseDriverCheck, 161, 29, 124, 10),
        checkBox("Inverted HBT Error ", kPhaseHbtErrorCheck, 161, 41, 124, 10),
        checkBox("Inverted HBT Error + Filter", kPhaseHbtErrorFilterCheck, 161, 53, 124, 10),
        checkBox("Corrected Loudspeaker Driver", kPhaseCorrectedDriverCheck, 161, 65, 124, 10),
        checkBox("Corrected System", kPhaseCorrectedSystemCheck, 161, 77, 124, 10),
        defPushButton("Done", IDOK, 84, 98, 60, 14),
        pushButton("Cancel", IDCANCEL, 156, 98, 60, 14)}});

  // The combo box height of 120 includes its dropped list, which is why it exceeds the 60-unit
  // dialog.
  registerDialogTemplate({"Kestrane_Test_Tones", "Test Tones", kDialogStyle, 0, 40, 40, 220, 60, "Times New Roman", 10,
                          {ltext("Replace Audio with", 101, 7, 12, 64, 9),
                           editText(kTestToneFrequencyEdit, 72, 10, 44, 12, ES_AUTOHSCROLL),
                           ltext("Hz, On", 102, 120, 12, 26, 9),
                           comboBox(kTestTonePortCombo, 148, 10, 64, 120, CBS_DROPDOWNLIST | WS_VSCROLL),
                           defPushButton("Done", IDOK, 42, 38, 60, 14),
                           pushButton("Cancel", IDCANCEL, 118, 38, 60, 14)}});
}};

}  // namespace
