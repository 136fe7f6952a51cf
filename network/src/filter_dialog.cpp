// "EnterBehringer" (filterElementDlgProc): a filter element: family, slope, cut-off or centre
// frequency, gain, Q or R, by-pass.
// Controls: the slope and type lists, the frequency, "By-pass This Element", the gain and Q/R;
// Done, Cancel (also Esc and the close box).
// Changes: ComponentValues.filterType, filterSlope, frequencyHz, gainDb, qOrR and bypass of
// working-network slot gSelectedComponent.
#include <algorithm>

#include "core/shared.h"
#include "dialog_support.h"
#include "network/component_dialogs.h"
#include "resources/network_dialogs.h"

namespace {

using namespace filter_element_dialog;

constexpr int kGainChars = 7;
constexpr int kQChars = 7;
constexpr int kFrequencyChars = 9;
constexpr float kHighestGainDb = 100.0f;
constexpr float kHighestQ = 1000.0f;

struct FilterDialogState {
  // Set when Done or Cancel ends the dialog: the focus leaving a list while the dialog is
  // destroyed still notifies, and must not write over what Cancel restored.
  bool ending;
  float openingType;         // what Cancel restores
  float openingSlope;
  float openingFrequencyHz;  // values of the texts shown at opening
  float openingGainDb;
  float openingQ;
};
FilterDialogState sState{};

ComponentValues& selectedValues() { return gWorkComponentValues[gSelectedComponent]; }

void endDialog(HWND dialog, INT_PTR result)
{
  sState.ending = true;
  EndDialog(dialog, result);
}

// A float word used as a list index, truncated; a word that is no number in the int range gives -1.
int filterIndex(float word)
{
  if (!(word > -2.0e9f && word < 2.0e9f)) return -1;
  return static_cast<int>(word);
}

int listCaret(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETCARETINDEX, 0, 0)); }

bool isOddOrderSlope(int slope)
{
  return slope == kSlopeLp6 || slope == kSlopeLp18 || slope == kSlopeHp6 || slope == kSlopeHp18;
}

INT_PTR onInitDialog(HWND dialog)
{
  sState = FilterDialogState{};
  const ComponentValues& values = selectedValues();
  for (const char* name : kFilterTypeNames) SendDlgItemMessageA(dialog, kTypeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (const char* name : kFilterSlopeNames) SendDlgItemMessageA(dialog, kSlopeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendDlgItemMessageA(dialog, kTypeList, LB_SETCURSEL, static_cast<WPARAM>(filterIndex(values.filterType)), 0);
  SendDlgItemMessageA(dialog, kSlopeList, LB_SETCURSEL, static_cast<WPARAM>(filterIndex(values.filterSlope)), 0);
  sState.openingType = values.filterType;
  sState.openingSlope = values.filterSlope;
  NumberText frequency{}, gain{}, q{};
  formatFixed(frequency, values.frequencyHz, 1);
  formatFixed(gain, values.gainDb, 6);
  formatFixed(q, values.qOrR, 6);
  sState.openingFrequencyHz = static_cast<float>(decimalValue(frequency.data()));
  sState.openingGainDb = static_cast<float>(decimalValue(gain.data()));
  sState.openingQ = static_cast<float>(decimalValue(q.data()));
  SetDlgItemTextA(dialog, kFrequencyEdit, frequency.data());
  SetDlgItemTextA(dialog, kGainEdit, gain.data());
  SetDlgItemTextA(dialog, kQEdit, q.data());
  CheckDlgButton(dialog, kBypassCheck, values.bypass == 1.0f ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;  // default focus
}

// A Keele R outside its range is replaced by a value inside it, shown for a second Done.
bool acceptKeeleR(HWND dialog, float lowest, float highest, float replacement, const char* message)
{
  ComponentValues& values = selectedValues();
  if (values.qOrR >= lowest && values.qOrR <= highest) return true;
  values.qOrR = replacement;
  NumberText text{};
  formatFixed(text, replacement, 6);
  SetDlgItemTextA(dialog, kQEdit, text.data());
  showDialogWarning(dialog, message);
  return false;
}

void onDone(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.gainDb = std::min(static_cast<float>(readEditValue(dialog, kGainEdit, kGainChars)), kHighestGainDb);
  values.qOrR = std::min(static_cast<float>(readEditValue(dialog, kQEdit, kQChars)), kHighestQ);
  values.frequencyHz = static_cast<float>(readEditValue(dialog, kFrequencyEdit, kFrequencyChars));
  if (!(values.frequencyHz > 0.0f)) {
    showDialogWarning(dialog, "Element Frequency Is Out Of Range, It Must Be Above 0 Hz");
    return;
  }
  const int type = filterIndex(values.filterType);
  if (type == kFilterLinkwitz && isOddOrderSlope(filterIndex(values.filterSlope))) {
    showDialogWarning(dialog, "Option NOT Applicable To Linkwitz Filters");
    return;
  }
  if ((type == kFilterKeeleLpW || type == kFilterKeeleHpN) &&
      !acceptKeeleR(dialog, 2.0f, 4.0f, 3.0f,
                    "Option NOT Applicable To Wide Keele Filters <2.0 - 4.0>, Setting R = 3.0"))
    return;
  if ((type == kFilterKeeleLpN || type == kFilterKeeleTwe) &&
      !acceptKeeleR(dialog, 1.1f, 3.0f, 2.0f,
                    "Option NOT Applicable To Narrow Keele Filters <1.1 -- 3.0>, Setting R = 2.0"))
    return;
  endDialog(dialog, IDOK);
}

void onCancel(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.frequencyHz = sState.openingFrequencyHz;
  values.gainDb = sState.openingGainDb;
  values.qOrR = sState.openingQ;
  values.filterType = sState.openingType;
  values.filterSlope = sState.openingSlope;
  endDialog(dialog, IDCANCEL);
}

void onBypass(HWND dialog)
{
  ComponentValues& values = selectedValues();
  values.bypass = values.bypass == 1.0f ? 0.0f : 1.0f;
  CheckDlgButton(dialog, kBypassCheck, values.bypass == 1.0f ? BST_CHECKED : BST_UNCHECKED);
}

void onCommand(HWND dialog, int id)
{
  if (sState.ending || !selectedSlotValid()) return;
  switch (id) {
    case IDOK: onDone(dialog); break;
    case IDCANCEL: onCancel(dialog); break;
    case kTypeList: selectedValues().filterType = static_cast<float>(listCaret(dialog, kTypeList)); break;
    case kSlopeList: selectedValues().filterSlope = static_cast<float>(listCaret(dialog, kSlopeList)); break;
    case kBypassCheck: onBypass(dialog); break;
    default: break;
  }
}

}  // namespace

INT_PTR CALLBACK filterElementDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
  switch (msg) {
    case WM_INITDIALOG:
      return beginComponentDialog(hDlg) ? onInitDialog(hDlg) : FALSE;
    case WM_COMMAND:
      onCommand(hDlg, LOWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      endComponentDialog();
      return FALSE;
  }
  return FALSE;
}
