// The enclosure diffraction calculator "DiffractionCalculator": the baffle view on the left (the
// procedure places it at 4 pixels per grid unit), the edge sketch, model settings, microphone and
// driver texts and the node editing modes in the column on the right. Dialog units of 8-point MS
// Sans Serif; the frame shows it at 615 x 510 pixels. Check boxes and profile buttons are plain
// ones: the procedure keeps the globals and sets the marks.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/diffraction_calculator.h"

namespace {

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  std::vector<DialogItem> items{
      control("", kDiffractionBaffleView, "STATIC", WS_VISIBLE | SS_BLACKFRAME, 1, 1, 276, 290),

      control("", kDiffractionProfileView, "STATIC", WS_VISIBLE | SS_BLACKFRAME, 282, 2, 76, 56),
      radioButton("Square", kDiffractionSquareButton, 362, 6, 40, 10, WS_GROUP),
      radioButton("Bevel", kDiffractionBevelButton, 362, 18, 40, 10),
      radioButton("Round", kDiffractionRoundButton, 362, 30, 40, 10),
      ltext("a=", -1, 282, 62, 9, 8),
      editText(kDiffractionBevelAEdit, 292, 60, 24, 12, ES_AUTOHSCROLL),
      ltext("b=", -1, 319, 62, 9, 8),
      editText(kDiffractionBevelBEdit, 329, 60, 24, 12, ES_AUTOHSCROLL),
      ltext("r=", -1, 356, 62, 9, 8),
      editText(kDiffractionRadiusEdit, 366, 60, 22, 12, ES_AUTOHSCROLL),
      ltext("cm", -1, 390, 62, 12, 8),

      groupBox("Driver's Characteristics", kDiffractionDriverGroup, 282, 74, 120, 72),
      ltext("Piston Model", -1, 287, 85, 50, 8),
      listBox(kDiffractionPistonList, 340, 83, 56, 24, WS_VSCROLL),
      ltext("Diameter [cm]", -1, 287, 111, 50, 8),
      editText(kDiffractionDiameterEdit, 340, 109, 40, 12, ES_AUTOHSCROLL),
      checkBox("I have 2 drivers", kDiffractionTwoDriversCheck, 287, 123, 90, 10),
      checkBox("Directivity", kDiffractionDirectivityCheck, 287, 134, 52, 10),
      checkBox("Dipole", kDiffractionDipoleCheck, 342, 134, 50, 10),

      groupBox("Mike-Speaker Dist. + Position", kDiffractionMicGroup, 282, 148, 120, 48),
      scrollBar(kDiffractionMicDistanceScroll, 287, 158, 74, 10),
      ltext("", kDiffractionMicDistanceText, 365, 159, 34, 8),
      ltext("", kDiffractionMicText, 287, 170, 112, 8),
      ltext("", kDiffractionDriver1Text, 287, 178, 112, 8),
      ltext("", kDiffractionDriver2Text, 287, 186, 112, 8),

      groupBox("Edit Baffle Shape: Nodes", kDiffractionShapeGroup, 282, 198, 120, 52),
      checkBox("Add ", kDiffractionAddCheck, 287, 208, 34, 10),
      checkBox("Delete ", kDiffractionDeleteCheck, 323, 208, 38, 10),
      checkBox("Move ", kDiffractionMoveCheck, 363, 208, 36, 10),
      checkBox("Insert After N", kDiffractionInsertCheck, 287, 221, 62, 10),
      editText(kDiffractionInsertIndexEdit, 352, 219, 26, 12, ES_AUTOHSCROLL),
      ltext("Raster [cm]", -1, 287, 236, 44, 8),
      editText(kDiffractionRasterEdit, 333, 234, 34, 12, ES_AUTOHSCROLL),

      checkBox("Show Phase", kDiffractionShowPhaseId, 284, 252, 60, 10),
      pushButton("Plot", kDiffractionPlotId, 282, 264, 38, 12),
      pushButton("Clear", kDiffractionClearId, 323, 264, 38, 12),
      pushButton("Print", kDiffractionPrintButton, 364, 264, 38, 12),
      pushButton("Example 1", kDiffractionExample1Button, 282, 278, 38, 12),
      pushButton("Example 2", kDiffractionExample2Button, 323, 278, 38, 12),
      pushButton("Done", kDiffractionDoneButton, 364, 278, 38, 12),
  };
  registerDialogTemplate({"DiffractionCalculator", "Enclosure Diffraction Calculator",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 403, 292, "MS Sans Serif", 8,
                          std::move(items)});
}};

}  // namespace
