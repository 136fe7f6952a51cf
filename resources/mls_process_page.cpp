// "TAB_MLS_Process": the "Processing" page of the MLS control dialog, a child of its tab control.
// Dialog units; 10-point Times New Roman; placed below the tab headers. One row per buffer: plus and minus box, thumbnail
// (owner-drawn), "Show Curve" box, the two buttons; then one row per operation.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/mls_process_page.h"

namespace {

using namespace mls_process_page;

// Generates the page's control list from top to bottom and registers it as one child template. A
// loop lays out the buffer rows from the parallel id and text arrays, then a running `y` places
// the operation rows, the display switches and the legend. Because each position follows from the
// previous ones, a change near the top moves everything below it.
constexpr DWORD kPageStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kNumberEdit = ES_AUTOHSCROLL;
constexpr int kRowTop = 11;
constexpr int kRowHeight = 29;
// Captions count buffers from 1 while the arrays count from 0: n = 2 gives "SPL -> Buffer 3" with
// load id 10314, clear id 10315 and thumbnail 10322.
constexpr const char* kLoadTexts[kBuffers] = {"SPL -> Buffer 1", "SPL -> Buffer 2", "SPL -> Buffer 3",
                                              "SPL -> Buffer 4", "SPL -> Buffer 5"};
constexpr const char* kClearTexts[kBuffers] = {"Clear Buffer 1", "Clear Buffer 2", "Clear Buffer 3",
                                               "Clear Buffer 4", "Clear Buffer 5"};

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  // The order of insertion becomes the tab order, so fields are added in the order the sentence on
  // the row is read.
  std::vector<DialogItem> items;
  items.push_back(ltext("+ / -   ---------  Label   ----  Show Curve  ", 10360, 2, 2, 159, 9));
  for (int n = 0; n < kBuffers; ++n) {
    const int y = kRowTop + kRowHeight * n;
    // Plus and minus are two independent plain boxes. The template does not make them exclusive,
    // and a click does not change their marks until the dialog procedure sets them.
    items.push_back(checkBox("", kPlusBox[n], 2, y + 8, 10, 10));
    items.push_back(checkBox("", kMinusBox[n], 13, y + 8, 10, 10));
    // SS_OWNERDRAW makes Windows send WM_DRAWITEM to the page with this id, and the thumbnail
    // shows only what that handler paints.
    items.push_back(control("", kThumbnail[n], "STATIC", SS_OWNERDRAW | WS_VISIBLE, 24, y, 74, 27));
    items.push_back(checkBox("", kShowCurveBox[n], 100, y + 8, 10, 10));
    items.push_back(pushButton(kLoadTexts[n], kLoadButton[n], 112, y, 50, 13));
    items.push_back(pushButton(kClearTexts[n], kClearButton[n], 112, y + 14, 50, 13));
  }
  // The rows start at 11, 40, 69, 98 and 127, and the last one ends at 154, so the operations
  // begin at 11 + 29 * 5 + 1 = 157. From here a step of 15 leaves 2 units below each 13-unit
  // button.
  int y = kRowTop + kRowHeight * kBuffers + 1;
  items.push_back(pushButton("Execute Above -> Master Buffer", kExecuteSum, 2, y, 120, 13));
  y += 15;
  items.push_back(pushButton("Merge B", kMerge, 2, y, 32, 13));
  items.push_back(editText(kMergeSourceAEdit, 36, y, 12, 12, kNumberEdit));
  items.push_back(ltext("and B", 10361, 50, y + 2, 20, 9));
  items.push_back(editText(kMergeSourceBEdit, 71, y, 12, 12, kNumberEdit));
  items.push_back(ltext("at", 10362, 85, y + 2, 8, 9));
  items.push_back(editText(kMergeFrequencyEdit, 94, y, 30, 12, kNumberEdit));
  items.push_back(ltext("Hz to MB", 10363, 126, y + 2, 35, 9));
  y += 15;
  items.push_back(pushButton("Add ", kAddDb, 2, y, 20, 13));
  items.push_back(editText(kAddDbAmountEdit, 24, y, 26, 12, kNumberEdit));
  items.push_back(ltext("dB to SPL in Buffer", 10364, 52, y + 2, 72, 9));
  items.push_back(editText(kAddDbTargetEdit, 126, y, 14, 12, kNumberEdit));
  y += 15;
  items.push_back(pushButton("Add", kAddDelay, 2, y, 20, 13));
  items.push_back(editText(kAddDelayAmountEdit, 24, y, 30, 12, kNumberEdit));
  items.push_back(ltext("ms delay to Buffer", 10365, 56, y + 2, 68, 9));
  items.push_back(editText(kAddDelayTargetEdit, 126, y, 14, 12, kNumberEdit));
  y += 15;
  items.push_back(pushButton("Add Diffraction To ", kAddDiffraction, 2, y, 76, 13));
  items.push_back(ltext("Buffer", 10366, 82, y + 2, 26, 9));
  items.push_back(editText(kAddDiffractionTargetEdit, 126, y, 14, 12, kNumberEdit));
  y += 15;
  items.push_back(pushButton("Copy Master Buffer To ", kCopyMaster, 2, y, 88, 13));
  items.push_back(ltext("Buffer", 10367, 94, y + 2, 26, 9));
  items.push_back(editText(kCopyMasterTargetEdit, 126, y, 14, 12, kNumberEdit));
  y += 15;
  items.push_back(pushButton("Show Phase Difference", kPhaseDifference, 2, y, 86, 13));
  items.push_back(ltext("B", 10368, 92, y + 2, 6, 9));
  items.push_back(editText(kPhaseSourceAEdit, 99, y, 12, 12, kNumberEdit));
  items.push_back(ltext(" -B", 10369, 113, y + 2, 12, 9));
  items.push_back(editText(kPhaseSourceBEdit, 126, y, 14, 12, kNumberEdit));
  y += 17;
  items.push_back(checkBox("Show Master Buffer", kShowMasterBox, 2, y, 80, 10));
  items.push_back(checkBox("Show Phase", kShowPhaseBox, 90, y, 60, 10));
  y += 12;
  items.push_back(checkBox("Show Driver", kShowDriverBox, 2, y, 80, 10));
  y += 13;
  items.push_back(pushButton("Clear Screen", kClearScreen, 2, y, 52, 13));
  items.push_back(pushButton("Print", kPrint, 58, y, 34, 13));
  items.push_back(pushButton("Pen Colours", kPenColours, 96, y, 52, 13));
  y += 15;
  // The legend tells the user which numbers to type into the buffer fields, and its last line ends
  // at y = 340 of the page's 347. A sixth buffer would push it to 369, past the bottom, and would
  // clash with index 6 for the master buffer.
  items.push_back(ltext("Indexing Scheme Explained Below", 10370, 2, y, 159, 9));
  items.push_back(ltext("0 = Driver File, [Recommended Before Closing]", 10371, 2, y + 9, 159, 9));
  items.push_back(ltext("1...5 = [Saved SPL] Buffers", 10372, 2, y + 18, 159, 9));
  items.push_back(ltext("6 = Master Buffer or MB", 10373, 2, y + 27, 159, 9));
  registerDialogTemplate({"TAB_MLS_Process", "", kPageStyle, 0, 2, 14, 163, 347, "Times New Roman", 10, std::move(items)});
}};

}  // namespace
