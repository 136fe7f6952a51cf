// "EnterInputPort" (inputPortDlgProc): the sound-card input port 1..9 of an input terminal, port 9
// being the phantom port that bass management feeds.
// Controls: the port edit and the node text; Done, Cancel (also Esc and the close box).
// Changes: ComponentValues.inputPort of working-network slot gSelectedComponent.
#include <array>

#include "core/shared.h"
#include "dialog_support.h"
#include "network/component_dialogs.h"
#include "resources/network_dialogs.h"

namespace {

using namespace input_port_dialog;

constexpr int kPortChars = 4;
constexpr float kLowestPort = 1.0f;
constexpr float kHighestPort = 9.0f;

struct InputPortDialogState {
  NumberText keptPort;  // "%.0f" of the port at opening; what a refused entry returns to
  float openingPort;    // the value of keptPort: what Cancel restores
};
InputPortDialogState sState{};

ComponentValues& selectedValues() { return gWorkComponentValues[gSelectedComponent]; }

// Whether any component slot of the nine stored channels carries this input port.
bool inputPortAllocated(float port)
{
  for (const ChannelNetworkBlock* block : gChannelNetworks) {
    if (block == nullptr) continue;
    for (const ComponentValues& values : block->values)
      if (values.inputPort == port) return true;
  }
  return false;
}

INT_PTR onInitDialog(HWND dialog)
{
  const ComponentValues& values = selectedValues();
  formatFixed(sState.keptPort, values.inputPort, 0);
  sState.openingPort = static_cast<float>(decimalValue(sState.keptPort.data()));
  SetDlgItemTextA(dialog, kPortEdit, sState.keptPort.data());
  showNodeText(dialog, kNodeText, values.inputNet);
  return FALSE;  // no default focus
}

void onDone(HWND dialog)
{
  NumberText typed{};
  readEditText(dialog, kPortEdit, typed, kPortChars);
  if (integerValue(typed.data()) == integerValue(sState.keptPort.data())) {
    EndDialog(dialog, IDOK);
    return;
  }
  ComponentValues& values = selectedValues();
  values.inputPort = static_cast<float>(decimalValue(typed.data()));
  if (inputPortAllocated(values.inputPort))
    showDialogWarning(dialog, "WARNING! This INPUT Port Number Is Already Allocated");
  if (!(values.inputPort >= kLowestPort && values.inputPort <= kHighestPort)) {
    showDialogWarning(dialog, "INPUT Port Is Out Of Range (1....9)\n\nPort 9 is a Phantom Port used for QLM");
    values.inputPort = static_cast<float>(decimalValue(sState.keptPort.data()));
    SetDlgItemTextA(dialog, kPortEdit, sState.keptPort.data());
    return;
  }
  sState.keptPort = typed;
  EndDialog(dialog, IDOK);
}

void onCancel(HWND dialog)
{
  selectedValues().inputPort = sState.openingPort;
  EndDialog(dialog, IDCANCEL);
}

}  // namespace

INT_PTR CALLBACK inputPortDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
  switch (msg) {
    case WM_INITDIALOG:
      return beginComponentDialog(hDlg) ? onInitDialog(hDlg) : FALSE;
    case WM_DESTROY:
      endComponentDialog();
      return FALSE;
    case WM_COMMAND:
      if (!selectedSlotValid()) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          onDone(hDlg);
          return TRUE;
        case IDCANCEL:
          onCancel(hDlg);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
