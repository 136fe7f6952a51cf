// Shared helpers of the component dialogs.
#include "dialog_support.h"

#include <algorithm>
#include <cstring>

#include "core/channel_network.h"
#include "core/frame_globals.h"
#include "core/window_handles.h"

namespace {

// The tool dialogs a component dialog disabled, to enable again when it ends.
std::array<HWND, 8> sDisabledToolDialogs{};

void disableToolDialogs()
{
  // Seven handles against eight slots in sDisabledToolDialogs: the store below has no bounds
  // check, so a longer list needs a larger array.
  const HWND tools[] = {gSystemDesignDialog, gPlayerDialog,      gWavePlayerDialog, gPlaylistDialog,
                        gMlsControlDialog,   gDiffractionDialog, gHbtDialog};
  std::size_t count = 0;
  for (HWND tool : tools) {
    // A tool that is already disabled is not recorded, so endComponentDialog leaves it disabled.
    if (tool == nullptr || !IsWindow(tool) || !IsWindowEnabled(tool)) continue;
    EnableWindow(tool, FALSE);
    sDisabledToolDialogs[count++] = tool;
  }
}

}  // namespace

bool selectedSlotValid() { return gSelectedComponent >= 0 && gSelectedComponent < kMaxComponents; }

bool beginComponentDialog(HWND dialog)
{
  if (!selectedSlotValid()) {
    EndDialog(dialog, IDCANCEL);
    return false;
  }
  // Runs only after the slot check, so a refused dialog has disabled nothing when its WM_DESTROY
  // arrives.
  disableToolDialogs();
  return true;
}

void endComponentDialog()
{
  for (HWND& tool : sDisabledToolDialogs) {
    if (tool != nullptr && IsWindow(tool)) EnableWindow(tool, TRUE);
    // Emptying the slot makes a repeated call do nothing.
    tool = nullptr;
  }
}

void readEditText(HWND dialog, int id, std::span<char> text, int maxChars)
{
  if (text.empty()) return;
  // One extra for the NUL: maxChars 7 asks for 8, unless the buffer is smaller.
  const int count = std::min<int>(maxChars + 1, static_cast<int>(text.size()));
  text[0] = '\0';
  GetDlgItemTextA(dialog, id, text.data(), count);
  text[static_cast<std::size_t>(count) - 1] = '\0';
}

double readEditValue(HWND dialog, int id, int maxChars)
{
  NumberText text{};
  readEditText(dialog, id, text, maxChars);
  return decimalValue(text.data());
}

void showDialogWarning(HWND dialog, const char* text, const char* caption)
{
  MessageBoxA(dialog, text, caption != nullptr ? caption : kMessageCaption, MB_ICONWARNING | MB_OK);
}

void showNodeText(HWND dialog, int id, float net)
{
  // The 8 extra bytes hold the six-character prefix and the closing bracket; the number's NUL fits
  // within kNumberTextSize.
  char text[kNumberTextSize + 8] = "[Node ";
  const std::size_t length = std::strlen(text);
  formatFixed(std::span(text + length, kNumberTextSize), net, 0);
  std::strcat(text, "]");
  SetDlgItemTextA(dialog, id, text);
}
