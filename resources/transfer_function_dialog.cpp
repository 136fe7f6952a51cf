// The HBT editor dialog "TransferFunction": the two tails, input power, efficiency, the distance
// bar with its options and the transform buttons. Dialog units of 8-point MS Sans Serif; the
// frame shows it at 600 x 242 pixels. The option boxes are plain check boxes: the procedure keeps
// the flags and sets the marks.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/transfer_function.h"

namespace {

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  std::vector<DialogItem> items{
      groupBox("High-Pass Tail", -1, 4, 2, 92, 42),
      ltext("Stop", -1, 9, 14, 22, 8),
      editText(kHbtHighPassStopEdit, 33, 12, 34, 12, ES_AUTOHSCROLL),
      ltext("Hz", -1, 70, 14, 22, 8),
      ltext("Slope", -1, 9, 28, 22, 8),
      editText(kHbtHighPassSlopeEdit, 33, 26, 34, 12, ES_AUTOHSCROLL),
      ltext("dB/oct", -1, 70, 28, 24, 8),

      groupBox("Low-Pass Tail", -1, 100, 2, 92, 42),
      ltext("Start", -1, 105, 14, 22, 8),
      editText(kHbtLowPassStartEdit, 129, 12, 34, 12, ES_AUTOHSCROLL),
      ltext("Hz", -1, 166, 14, 22, 8),
      ltext("Slope", -1, 105, 28, 22, 8),
      editText(kHbtLowPassSlopeEdit, 129, 26, 34, 12, ES_AUTOHSCROLL),
      ltext("dB/oct", -1, 166, 28, 24, 8),

      groupBox("Hilbert-Bode Transform", kHbtGroupBox, 196, 2, 175, 42),
      pushButton("Log Frequency HBT", kHbtLogButton, 199, 12, 84, 13),
      pushButton("Linear Frequency HBT", kHbtLinearButton, 285, 12, 84, 13),
      pushButton("Refresh Lin Freq", kHbtRefreshLinButton, 199, 27, 84, 13),
      pushButton("Show Lin Freq HBT", kHbtShowLinButton, 285, 27, 84, 13),

      ltext("Pin", -1, 6, 50, 14, 8),
      editText(kHbtInputPowerEdit, 22, 48, 40, 12, ES_AUTOHSCROLL),
      ltext("Watt", -1, 65, 50, 20, 8),
      ltext("Efficiency", -1, 92, 50, 36, 8),
      editText(kHbtEfficiencyEdit, 130, 48, 34, 12, ES_AUTOHSCROLL),
      ltext("dB", -1, 167, 50, 12, 8),
      checkBox("Show Reference Phase", kHbtReferencePhaseCheck, 196, 49, 100, 10),
      pushButton("Help", kHbtHelpButton, 321, 47, 50, 13),

      checkBox("Include Distance In PHASE Plots", kHbtDistanceInPhaseCheck, 6, 64, 150, 10),
      checkBox("Include Distance In AMPLITUDE Plots", kHbtDistanceInAmplitudeCheck, 170, 64, 170, 10),

      scrollBar(kHbtDistanceScroll, 6, 79, 180, 10),
      ltext("", kHbtDistanceText, 192, 80, 180, 8),

      ltext("HBT Run:", kHbtProgressText, 6, 97, 120, 8),
      pushButton("Use As Mike Cal File", kHbtMikeCalButton, 150, 94, 105, 14),
      pushButton("Use As Preamp Cal File", kHbtPreampCalButton, 262, 94, 109, 14),
  };
  registerDialogTemplate({"TransferFunction", "HBT Editor Dialogue", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 375,
                          113, "MS Sans Serif", 8, std::move(items)});
}};

}  // namespace
