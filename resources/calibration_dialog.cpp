// "EnterCreateCalibration": the five analog filter sections of a synthetic calibration curve.
// Dialog units; 10-point Times New Roman. Each section is a frame with the slope list on the left,
// the type list on the right and the cut-off, gain and Q edits below them.
#include "platform/resources.h"
#include "platform/win32.h"
#include "resources/calibration_dialog.h"

namespace {

using calibration_dialog::kSectionControls;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kListStyle = WS_VSCROLL | WS_TABSTOP;
constexpr const char* kSectionLabels[] = {"High-Pass Section", "Low-Pass Section 1", "Low-Pass Section 2",
                                          "Low-Pass Section 3", "Low-Pass Section 4"};
constexpr int kColumnWidth = 214;
constexpr int kSectionHeight = 112;
// Six whole rows of the template font: a list shows no half-cut row under its last whole one.
constexpr int kListHeight = 49;

// One section's frame at (x, y): label, the two lists, the three edits with their labels. The
// static ids 8000 + 10 s + n are only captions.
void addSection(std::vector<platform::DialogItem>& items, int s, int x, int y) {
  using namespace platform;
  const auto& c = kSectionControls[s];
  const int label = 8000 + 10 * s;
  items.push_back(ltext(kSectionLabels[s], label, x + 4, y, 120, 9));
  items.push_back(groupBox("Filter Configuration --------------------- Filter Type", label + 1, x, y + 10,
                           kColumnWidth - 8, kSectionHeight - 12));
  items.push_back(listBox(c.slopeList, x + 6, y + 22, 92, kListHeight, kListStyle));
  items.push_back(listBox(c.typeList, x + 106, y + 22, 92, kListHeight, kListStyle));
  items.push_back(ltext("Cut-off frequency", label + 2, x + 6, y + 80, 64, 9));
  items.push_back(editText(c.cutoffEdit, x + 70, y + 78, 46, 12));
  items.push_back(ltext("Hz", label + 3, x + 119, y + 80, 12, 9));
  items.push_back(ltext("Gain", label + 4, x + 6, y + 96, 20, 9));
  items.push_back(editText(c.gainEdit, x + 30, y + 94, 40, 12));
  items.push_back(ltext("Q", label + 5, x + 106, y + 96, 10, 9));
  items.push_back(editText(c.qEdit, x + 118, y + 94, 40, 12));
}

platform::ResourceRegistrar registrar{[] {
  using namespace platform;
  std::vector<DialogItem> items;
  for (int s = 0; s < calibration_dialog::kSections; ++s)
    addSection(items, s, 6 + (s % 2) * kColumnWidth, 4 + (s / 2) * kSectionHeight);
  const int bottom = 4 + 2 * kSectionHeight;
  items.push_back(checkBox("Invert Response", calibration_dialog::kInvertCheck, 6 + kColumnWidth + 6,
                           bottom + 20, 90, 10));
  items.push_back(defPushButton("Done", IDOK, 6 + kColumnWidth + 6, bottom + 50, 60, 14));
  items.push_back(pushButton("Cancel", IDCANCEL, 6 + kColumnWidth + 76, bottom + 50, 60, 14));
  registerDialogTemplate({"EnterCreateCalibration", "Calibration File Data", kDialogStyle, 0, 40, 40,
                          12 + 2 * kColumnWidth, bottom + kSectionHeight, "Times New Roman", 10, std::move(items)});
}};

}  // namespace
