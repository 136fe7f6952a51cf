// The "System-Wide Preferences" window, MDI child class "Preferences_Child": audio devices and
// formats, bass management, engine timing and queue, MLS options, start-up options, the output
// ports the players treat as rear, tweeter and subwoofer outputs, and the graph pens. It has no
// OK or Cancel: every control writes its setting when the user operates it.
#pragma once

#include "app/pen_colour_window.h"
#include "platform/win32.h"

// Control ids (children of the window).
enum PreferencesControl : int {
  kPrefInputs1To2 = 10001,        // gInputMode 0 .. 3: 10001 .. 10004
  kPrefInputs1To12 = 10002,
  kPrefInputs1To8 = 10003,
  kPrefInputs1To6 = 10004,
  kPrefRedBar = 10005,
  kPrefGreenBar = 10006,
  kPrefBlueBar = 10007,
  kPrefFirstPenBox = 10008,       // pens 0 .. 14: 10008 .. 10022
  kPrefInvertMlsData = 10023,
  kPrefInvertMlsReference = 10024,
  kPrefEightOutputs = 10025,
  kPrefEightPlusSpdif = 10026,
  kPrefSixteenOutputs = 10027,
  kPrefMlsDelayEdit = 10028,
  kPrefCaptureList = 10029,
  kPrefRenderList = 10030,
  kPrefWasapiDebug = 10035,
  kPrefThicknessList = 10036,
  kPrefTypeList = 10037,
  kPrefLatePenBox = 10038,        // pens 15 .. 18: 10038 .. 10041
  kPrefQlmPlus1Edit = 10042,      // port entry 8
  kPrefQlmPlus2Edit = 10043,      // port entry 9
  kPrefAutostart = 10048,
  kPrefPlayerMode = 10050,
  kPrefQueueList = 10051,
  kPrefBufferList = 10052,
  kPrefSub1Edit = 10054,
  kPrefSub2Edit = 10055,
  kPrefBassStandard = 10056,      // gBassMode 0 .. 3: 10056 .. 10059
  kPrefBassQlmInput = 10057,
  kPrefBassSummed = 10058,
  kPrefBassQlmOutput = 10059,
  kPrefSub3Edit = 10060,
  kPrefSub4Edit = 10061,
  kPrefRenderTiming = 10062,
  kPrefCaptureTiming = 10063,
  kPrefCapture16Bit = 10064,
  kPrefCapture24Bit = 10065,
  kPrefRateList = 10120,
  kPrefRear1Edit = 10152,         // port entry 0
  kPrefRear3Edit = 10153,         // port entry 2
  kPrefRear2Edit = 10154,         // port entry 1
  kPrefRear4Edit = 10155,         // port entry 3
  kPrefTweeter1Edit = 10158,      // port entries 4 .. 6
  kPrefTweeter2Edit = 10159,
  kPrefTweeter3Edit = 10160,
};

inline constexpr const char* kPreferencesTitle = "System-Wide Preferences";

// The pen editor's state and shared control handles (gEditedPen, gRedScrollBar, ...) and the pen
// check-box ids are declared with the Pen Colours window, which is never open at the same time.

// Window procedure; clears gPreferencesWindow when destroyed.
LRESULT CALLBACK preferencesChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Creates every control at its fixed place and fills the lists from the settings.
void createPreferencesControls(HWND window);
// Draws the whole window into the paint DC and brings every check mark and list in line with the
// settings; refreshes the edits from their fields and ends with the focus in edit 10043.
void paintPreferences(HDC dc);
// One WM_COMMAND from a control or one WM_HSCROLL: the control's action, then the pen editor.
// List boxes act on a selection or double click only, edits on a change of their text by the
// user; focus changes and the window's own refreshes change nothing.
void handlePreferencesInput(HDC dc, WPARAM wParam, LPARAM lParam);
