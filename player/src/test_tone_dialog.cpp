// The "Test Tones" dialog: frequency and output port of the tone that replaces the audio.
#include <cstdlib>
#include <cstring>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "engine/test_tone.h"
#include "player/kestrane_dialogs.h"

using namespace test_tones_dialog;

// Lets the user choose the tone's output port and frequency in a modal dialog, which opens only
// while gAudioRunning is not 1. The dialog procedure fills its controls from the globals and
// writes each edit straight back, so OK and Cancel differ only in the result the caller gets, 1 or
// 0.
char gTestToneFrequencyText[10] = "1000.0";

namespace {

// The position in this list is the value of gTestTonePort: 0 is NONE, 5 is Port 5, 17 is ALL. The
// order must stay.
constexpr const char* kPortTexts[18] = {"NONE",    "Port 1",  "Port 2",  "Port 3",  "Port 4",  "Port 5",
                                        "Port 6",  "Port 7",  "Port 8",  "Port 9",  "Port 10", "Port 11",
                                        "Port 12", "Port 13", "Port 14", "Port 15", "Port 16", "ALL"};

}  // namespace

INT_PTR CALLBACK testTonesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, kTestToneFrequencyEdit, gTestToneFrequencyText);
      HWND combo = GetDlgItem(dialog, kTestTonePortCombo);
      for (const char* text : kPortTexts) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(gTestTonePort), 0);
      return TRUE;
    }
    case WM_COMMAND: {
      // The values change only while the engine is stopped: the capture thread reads them.
      const int id = LOWORD(wParam);
      if (id == kTestTonePortCombo) {
        if (gAudioRunning.load() == 1) return TRUE;
        const LRESULT selection = SendDlgItemMessageA(dialog, kTestTonePortCombo, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL gives CB_ERR (-1), and the port keeps its value.
        if (selection >= 0 && selection <= 17) gTestTonePort = static_cast<int>(selection);
        return TRUE;
      }
      if (id == kTestToneFrequencyEdit) {
        if (gAudioRunning.load() == 1) return TRUE;
        // Room for nine characters and the terminator: 12345.6789 is cut to 12345.678.
        char text[sizeof gTestToneFrequencyText] = {};
        GetDlgItemTextA(dialog, kTestToneFrequencyEdit, text, sizeof text);
        std::memcpy(gTestToneFrequencyText, text, sizeof text);
        // atof gives 0 for an empty edit or text that does not begin with a number.
        gTestToneFrequency = static_cast<float>(std::atof(gTestToneFrequencyText));
        return TRUE;
      }
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id == IDOK ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR runTestTonesDialog(HWND owner) {
  if (gAudioRunning.load() == 1) return 0;
  const int wasOpen = gModalDialogOpen;
  gModalDialogOpen = 1;
  const INT_PTR result = DialogBoxParamA(gInstance, "Kestrane_Test_Tones", owner, testTonesDlgProc, 0);
  // Restores the earlier value rather than 0, so a flag already set by an outer dialog survives.
  gModalDialogOpen = wasOpen;
  return result;
}
