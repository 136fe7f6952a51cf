// The System-Wide Preferences window ("Preferences_Child").
//
// Controls: the capture and render endpoint lists (10029, 10030), the rate, block-size and
// output-queue lists (10120, 10052, 10051), the mode, timing, MLS and start-up check boxes, the MLS
// output-delay edit (10028), thirteen port-assignment edits, and the pen editor: three colour
// scroll bars, the thickness and type lists and one check box per pen.
// Changes: the preference mirrors (endpoints, modes, capture format, MLS polarities and delay,
// WASAPI debug mode, pens and gEditedPenFlags), gPreferences->autostart and ->playerMode, the live
// project settings (rate, timing, queue, port assignments), gBassMode and OV_Buffer_Size.
#include "app/preferences_window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/frame.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "app/window_management.h"
#include "app/window_output.h"
#include "engine/endpoints.h"

namespace {

// ---- Control table ----------------------------------------------------------------------------

enum class Kind { CheckBox, Edit, List, Bar };

// The id is also the child-window id, so it serves GetDlgItem and comes back in the low word of
// WM_COMMAND. Positions and sizes are client pixels.
struct ControlSpec {
  int id;
  Kind kind;
  const char* text;
  int x, y, width, height;
};

// Ids must be unique, since findControl returns the first match. The three bars are listed here
// for their geometry but are created separately, because their handles, ranges and positions need
// setting up. The pen check boxes are not listed; findControl computes them.
constexpr ControlSpec kControls[] = {
    {kPrefRedBar, Kind::Bar, "", 60, 190, 255, 14},
    {kPrefGreenBar, Kind::Bar, "", 60, 210, 255, 14},
    {kPrefBlueBar, Kind::Bar, "", 60, 230, 255, 14},
    {kPrefCaptureList, Kind::List, "", 10, 40, 300, 115},
    {kPrefRenderList, Kind::List, "", 320, 40, 300, 115},
    {kPrefCapture16Bit, Kind::CheckBox, "16 Bit MLS", 650, 115, 120, 15},
    {kPrefCapture24Bit, Kind::CheckBox, "24 Bit MLS", 650, 135, 120, 15},
    {kPrefAutostart, Kind::CheckBox, "AUTOSTART", 420, 165, 100, 15},
    {kPrefPlayerMode, Kind::CheckBox, "Player Mode", 420, 190, 105, 15},
    {kPrefWasapiDebug, Kind::CheckBox, "WASAPI De-Bug Mode", 420, 215, 165, 15},
    {kPrefInvertMlsData, Kind::CheckBox, "Invert MLS Data Channel", 630, 165, 200, 25},
    {kPrefInvertMlsReference, Kind::CheckBox, "Invert MLS Reference Channel", 630, 190, 220, 25},
    {kPrefMlsDelayEdit, Kind::Edit, "", 850, 220, 50, 20},
    {kPrefInputs1To2, Kind::CheckBox, "Inputs 1-2", 630, 265, 85, 15},
    {kPrefInputs1To12, Kind::CheckBox, "Inputs 1-12", 630, 290, 92, 15},
    {kPrefInputs1To8, Kind::CheckBox, "Inputs 1-8", 630, 315, 85, 15},
    {kPrefInputs1To6, Kind::CheckBox, "Inputs 1-6", 630, 340, 85, 15},
    {kPrefEightOutputs, Kind::CheckBox, "8 Outputs", 730, 265, 80, 15},
    {kPrefSixteenOutputs, Kind::CheckBox, "16 Outputs", 730, 290, 90, 15},
    {kPrefEightPlusSpdif, Kind::CheckBox, "8 + SPDIF", 730, 315, 90, 15},
    {kPrefBassStandard, Kind::CheckBox, "Standard", 830, 265, 90, 15},
    {kPrefBassQlmInput, Kind::CheckBox, "QLM Input", 830, 290, 107, 15},
    {kPrefBassSummed, Kind::CheckBox, "Summed L+R", 830, 315, 107, 15},
    {kPrefBassQlmOutput, Kind::CheckBox, "QLM Output", 560, 530, 100, 15},
    {kPrefRenderTiming, Kind::CheckBox, "Render Timing", 630, 390, 120, 15},
    {kPrefCaptureTiming, Kind::CheckBox, "Capture Timing", 630, 415, 120, 15},
    {kPrefThicknessList, Kind::List, "", 80, 255, 100, 40},
    {kPrefTypeList, Kind::List, "", 220, 255, 90, 40},
    {kPrefRear1Edit, Kind::Edit, "", 500, 300, 30, 20},
    {kPrefRear2Edit, Kind::Edit, "", 500, 322, 30, 20},
    {kPrefRear3Edit, Kind::Edit, "", 500, 344, 30, 20},
    {kPrefRear4Edit, Kind::Edit, "", 500, 366, 30, 20},
    {kPrefTweeter1Edit, Kind::Edit, "", 500, 435, 30, 20},
    {kPrefTweeter2Edit, Kind::Edit, "", 500, 457, 30, 20},
    {kPrefTweeter3Edit, Kind::Edit, "", 500, 479, 30, 20},
    {kPrefSub1Edit, Kind::Edit, "", 500, 550, 30, 20},
    {kPrefSub2Edit, Kind::Edit, "", 500, 572, 30, 20},
    {kPrefSub3Edit, Kind::Edit, "", 500, 594, 30, 20},
    {kPrefSub4Edit, Kind::Edit, "", 500, 616, 30, 20},
    {kPrefQlmPlus1Edit, Kind::Edit, "", 580, 550, 30, 20},
    {kPrefQlmPlus2Edit, Kind::Edit, "", 580, 572, 30, 20},
    {kPrefQueueList, Kind::List, "", 770, 410, 110, 70},
    {kPrefRateList, Kind::List, "", 650, 40, 105, 70},
    {kPrefBufferList, Kind::List, "", 770, 40, 105, 70},
};

// Indexed by pen number, so the order must match gPenTable and gEditedPenFlags.
const char* const kPenNames[kPenCount] = {
    "Dialogue Box Background", "Filter SPL Curve",      "Driver SPL Curve",         "HBT SPL Curve",
    "SPL Corrected Curve",     "Filter Phase Curve",    "Driver Phase Curve",       "HBT Phase Curve",
    "Phase Corrected Curve",   "System SPL Corrected",  "System Phase Corrected",   "HBT + Filter SPL Curve",
    "Equalized Room SPL",      "Room EQ Curve SPL",     "Room EQ Phase",            "HBT + Filter Phase Curve",
    "Excess Group Delay",      "MLS In",                "MLS Ref"};

// The stored value is the row number plus one: "3 = 3 pixels" is row 2 and gives thickness 3. The
// type list below follows the same rule.
const char* const kThicknessItems[] = {"1 = 1 pixel", "2 = 2 pixels", "3 = 3 pixels", "4 = 4 pixels"};
const char* const kTypeItems[] = {"1 = Solid", "2 = Dotted", "3 = Dashed"};
// The project stores the row number, not the rate: OV_Sampling 1 selects "48000". Reordering the
// rows would change the meaning of values already held.
const char* const kRateItems[] = {"44100", "48000", "96000"};
// OV_Buffer_Size holds the row number as well, so 2 means 2048 samples.
const char* const kBufferItems[] = {"512 samples", "1024 samples", "2048 samples", "4096 samples"};
// Here the row number equals the number of buffers, so it goes into outputQueueBuffers unchanged.
const char* const kQueueItems[] = {"No Buffers", "1 Buffer", "2 Buffers", "3 Buffers", "4 Buffers"};

// Port-assignment edits and the entry of ProjectSettings.portAssignments each one edits.
struct PortEdit {
  int id;
  int entry;
};
// Entry 7 has no edit in this table, so the entries cannot be derived from a row's position.
// refreshEdits, storeEditText and the creation code all go through this mapping.
constexpr PortEdit kPortEdits[] = {
    {kPrefRear1Edit, 0},    {kPrefRear2Edit, 1},    {kPrefRear3Edit, 2},    {kPrefRear4Edit, 3},
    {kPrefTweeter1Edit, 4}, {kPrefTweeter2Edit, 5}, {kPrefTweeter3Edit, 6}, {kPrefQlmPlus1Edit, 8},
    {kPrefQlmPlus2Edit, 9}, {kPrefSub1Edit, 10},    {kPrefSub2Edit, 11},    {kPrefSub3Edit, 12},
    {kPrefSub4Edit, 13}};

// The edits in the order the paint passes the focus through them; it ends in 10043.
constexpr int kFocusWalk[] = {kPrefMlsDelayEdit, kPrefSub1Edit,     kPrefSub2Edit,     kPrefRear1Edit,
                              kPrefRear2Edit,    kPrefRear3Edit,    kPrefRear4Edit,    kPrefSub3Edit,
                              kPrefSub4Edit,     kPrefTweeter1Edit, kPrefTweeter2Edit, kPrefTweeter3Edit,
                              kPrefQlmPlus1Edit, kPrefQlmPlus2Edit};

// Longer typing is cut to this many characters when it is stored. gMlsOutputDelayText must hold
// them plus a NUL, since it is read back as a string.
constexpr int kMlsDelayChars = 9;  // stored text of the MLS output delay
constexpr int kPortChars = 7;      // stored text of a port entry
constexpr int kPreferencesRect = 3;  // entry of gWindowRects
constexpr int kColourMax = 255;
constexpr int kColourPage = 10;

// gMeterPens entries of the output meter's colours.
constexpr int kMeterGreen = 0;
constexpr int kMeterBlue = 2;
constexpr int kMeterMagenta = 4;
constexpr int kMeterPurple = 5;

// Set first thing in createPreferencesControls and cleared in onDestroy. item() depends on it, and
// so does every helper here that takes a control id.
HWND sWindow = nullptr;         // the open window (its controls are found by id)
bool sRefreshingEdits = false;  // the window is setting edit texts itself: not the user's typing

// The control of an id: one of the table, or a pen box (laid out one row per pen); none for any
// other id.
std::optional<ControlSpec> findControl(int id) {
  // The table is searched before the pen boxes, so a pen box id that matched a table id would
  // resolve to the table's control.
  for (const ControlSpec& c : kControls)
    if (c.id == id) return c;
  // Pen boxes are spaced 20 pixels apart from y = 300: pen 3 gives y = 300 + 60 = 360.
  // drawPenSwatch uses the same spacing, so the two must change together.
  for (int pen = 0; pen < kPenCount; ++pen)
    if (penCheckBoxId(pen) == id) return ControlSpec{id, Kind::CheckBox, kPenNames[pen], 10, 300 + 20 * pen, 200, 20};
  return std::nullopt;
}

// Gives null when the window has no such control or sWindow is not set.
HWND item(int id) { return GetDlgItem(sWindow, id); }

// The boxes are plain BS_CHECKBOX controls that do not toggle themselves, so a mark changes only
// through this message. BM_SETCHECK does not send a click back, so painting can refresh the marks
// without changing a setting.
void setCheck(int id, bool on) { SendMessageA(item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

// Checks `on` and clears the others of a group of boxes.
template <std::size_t N>
void checkOneOf(const int (&ids)[N], int on) {
  // An `on` that is not in the group clears every box; showCheckMarks passes 0 for this when the
  // output mode is out of range.
  for (int id : ids) setCheck(id, id == on);
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so refreshing a selection does not run the list's action.
// Index -1 clears the selection, which is what a thickness or type of 0 leads to after the
// subtraction of one.
void selectItem(HWND list, int index) { SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// The row holding the list's focus rectangle. runAction reads it after a selection change or
// double click, when it is the row just chosen.
int caretItem(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0)); }

template <std::size_t N>
void fillList(HWND list, const char* const (&items)[N]) {
  // The lists are created without LBS_SORT, so rows keep the array order and a row number can
  // stand for a value.
  for (const char* text : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void drawText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))); }

template <class... Args>
void drawFormatted(HDC dc, int x, int y, const char* format, Args... args) {
  // snprintf cuts longer output to 31 characters and still ends it with a NUL.
  char text[32];
  std::snprintf(text, sizeof text, format, args...);
  drawText(dc, x, y, text);
}

// Gives the first flagged pen, or -1 when none is flagged. Callers must test for -1 before
// indexing gPenTable.
int editedPenIndex() {
  for (int pen = 0; pen < kPenCount; ++pen)
    if (gEditedPenFlags[pen] == 1) return pen;
  return -1;
}

// With no pen flagged, gEditedPen keeps its previous values, so the bars and lists still have
// something to show.
void takeEditedPen() {
  const int pen = editedPenIndex();
  if (pen >= 0) gEditedPen = gPenTable[pen];
}

int clampColour(int v) { return v < 0 ? 0 : v > kColourMax ? kColourMax : v; }

// Pen k's swatch with its thickness and type, as the paint draws it.
void drawPenSwatch(HDC dc, int pen) {
  const PenStyle& p = gPenTable[pen];
  // Only the low byte of each colour is used, so a stored 256 would paint as 0.
  HBRUSH brush = CreateSolidBrush(RGB(p.red & 0xFF, p.green & 0xFF, p.blue & 0xFF));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  // The swatch sits 4 pixels below the top of its check box row: for pen 2 the box starts at y =
  // 340 and the swatch spans 344 to 354.
  Rectangle(dc, 220, 304 + 20 * pen, 320, 314 + 20 * pen);
  SelectObject(dc, oldPen);
  // The brush must be out of the DC before DeleteObject, because GDI does not delete an object
  // that is still selected.
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  drawFormatted(dc, 330, 300 + 20 * pen, "%d   ", p.thickness);
  drawFormatted(dc, 370, 300 + 20 * pen, "%d   ", p.type);
}

// The trailing blanks in the formats wipe the digits of a longer old number, for example when 255
// becomes 7. That needs OPAQUE background mode, which both callers set beforehand.
void drawColourNumbers(HDC dc) {
  drawFormatted(dc, 325, 190, "%d     ", gEditedPen.red);
  drawFormatted(dc, 325, 210, "%d     ", gEditedPen.green);
  drawFormatted(dc, 325, 230, "%d     ", gEditedPen.blue);
}

// A port entry as text: bounded by its slot even when a file left it without its NUL.
void portEntryText(int entry, char (&out)[kPortAssignmentSize + 1]) {
  const char* slot = pr_file->settings.portAssignments[entry];
  // A slot filled to its last byte gives n equal to kPortAssignmentSize; `out` is one byte larger
  // so that the NUL still fits.
  const std::size_t n = strnlen(slot, kPortAssignmentSize);
  std::memcpy(out, slot, n);
  out[n] = '\0';
}

// Shows `text` in the edit unless it shows it already (so the caret of an edit the user is
// typing into stays where it is).
void showEditText(int id, const char* text) {
  // The buffer is larger than a port slot, so over-long typing shows up as a difference. If
  // "123456789" is typed in a port edit, "1234567" is stored, the comparison fails, and the next
  // paint replaces the text with the stored seven characters.
  char shown[kPortAssignmentSize + 16] = {};
  GetWindowTextA(item(id), shown, static_cast<int>(sizeof shown));
  if (std::strcmp(shown, text) == 0) return;
  // SetWindowTextA sends EN_CHANGE to the window before it returns, so the flag has to surround
  // the call. Without it isUsersChoice would take the refresh for typing and store the text again.
  sRefreshingEdits = true;
  SetWindowTextA(item(id), text);
  sRefreshingEdits = false;
}

// The edits show their fields: after a project or profile was applied they show its values, and
// the focus walk that follows has nothing stale to store.
void refreshEdits() {
  showEditText(kPrefMlsDelayEdit, gMlsOutputDelayText);
  for (const PortEdit& e : kPortEdits) {
    char text[kPortAssignmentSize + 1];
    portEntryText(e.entry, text);
    showEditText(e.id, text);
  }
}

// ---- Creating ---------------------------------------------------------------------------------

HWND createControl(HWND window, const ControlSpec& c) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  const char* cls = "BUTTON";
  switch (c.kind) {
    // Not BS_AUTOCHECKBOX: a click only notifies the window, and the setting decides the mark
    // through setCheck.
    case Kind::CheckBox: style |= BS_CHECKBOX; break;
    case Kind::Edit: style |= WS_BORDER | ES_AUTOHSCROLL; cls = "EDIT"; break;
    // LBS_NOTIFY is what makes the list report selections and double clicks to its parent; without
    // it no list choice would reach runAction.
    case Kind::List: style |= WS_BORDER | WS_VSCROLL | LBS_NOTIFY; cls = "LISTBOX"; break;
    case Kind::Bar: style |= SBS_HORZ; cls = "SCROLLBAR"; break;
  }
  // For a child window the menu parameter carries the control id.
  return CreateWindowExA(0, cls, c.text, style, c.x, c.y, c.width, c.height, window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), gInstance, nullptr);
}

// `handle` is one of the shared bar globals, which updatePenEditor later compares with the source
// of a scroll message. The id must be in kControls, because the result of findControl is
// dereferenced without a test.
void createColourBar(HWND window, int id, HWND& handle, int position) {
  handle = createControl(window, *findControl(id));
  SetScrollRange(handle, SB_CTL, 0, kColourMax, FALSE);
  SetScrollPos(handle, SB_CTL, position, FALSE);
}

// ---- Painting ---------------------------------------------------------------------------------

struct Frame {
  // Edges rather than a size, as RoundRect takes them, unlike the width and height in ControlSpec.
  int left, top, right, bottom;
};
constexpr Frame kFrames[] = {{5, 2, 900, 158}, {5, 160, 400, 690}, {405, 260, 570, 390}, {405, 395, 570, 505},
                             {405, 510, 665, 642}};

struct Label {
  int x, y;
  const char* text;
  COLORREF colour;
};
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Label positions are kept in step with kControls by hand: "Output 3" at y = 300 belongs to the
// kPrefRear1Edit row at y = 300.
constexpr Label kLabels[] = {
    {10, 3, "Audio Devices", kBlack},
    {10, 19, "Preferred Input WASAPI Device", kBlack},
    {320, 19, "Preferred Output WASAPI Device 1", kBlack},
    {630, 220, "Delay MLS Output By [samples]", kBlack},
    {770, 390, "Output Queue", kBlack},
    {10, 165, "Graph Colour Scheme", kBlack},
    {10, 190, "Red", kBlack},
    {10, 210, "Green", kBlack},
    {10, 230, "Blue", kBlack},
    {10, 250, "Thickness", kBlack},
    {185, 250, "Type", kBlack},
    {315, 280, "Thick / Type", kBlack},
    {410, 264, "REAR LOUDSPEAKERS", kBlack},
    {410, 280, "[Left / Right Arrows]", RGB(0, 128, 255)},
    {410, 300, "Output 3", kBlack},
    {410, 322, "Output 4", kBlack},
    {410, 344, "Output 5", kBlack},
    {410, 366, "Output 6", kBlack},
    {410, 399, "TWEETERS", kBlack},
    {410, 415, "[Home / End]", RGB(0, 128, 0)},
    {410, 435, "Tweeter 1", kBlack},
    {410, 457, "Tweeter 2", kBlack},
    {410, 479, "Tweeter 3", kBlack},
    {410, 514, "SUBWOOFERS", kBlack},
    {410, 530, "[Insert / Delete]", RGB(209, 0, 209)},
    {410, 550, "Sub 1", kBlack},
    {410, 572, "Sub 2", kBlack},
    {410, 594, "Sub 3 CABS", kBlack},
    {410, 616, "Sub 4 CABS", kBlack},
    {570, 550, "+", kBlack},
    {570, 572, "+", kBlack},
};

// The output meter's colour of each port row.
struct ColourKey {
  int y;
  int meterPen;
};
// Each y is 8 pixels below the top of its edit, so the edit at 300 has its line at 308. The lines
// run from x = 540 to 560, just right of the edits, which end at 530.
constexpr ColourKey kColourKeys[] = {{308, kMeterBlue},  {330, kMeterBlue},    {352, kMeterBlue},    {374, kMeterBlue},
                                     {443, kMeterGreen}, {465, kMeterGreen},   {487, kMeterGreen},   {558, kMeterMagenta},
                                     {580, kMeterMagenta}, {602, kMeterPurple}, {624, kMeterPurple}};

// Outlines use the DC's current pen and brush; paintPreferences selects a hollow brush first so
// that the frames do not fill their interior.
void drawFramesAndLabels(HDC dc) {
  for (const Frame& f : kFrames) RoundRect(dc, f.left, f.top, f.right, f.bottom, 10, 10);
  for (const Label& l : kLabels) {
    SetTextColor(dc, l.colour);
    drawText(dc, l.x, l.y, l.text);
  }
  // The arrow and key hints change the text colour, so it goes back to black for the drawing that
  // follows.
  SetTextColor(dc, kBlack);
  drawColourNumbers(dc);
  for (const ColourKey& k : kColourKeys) {
    HGDIOBJ old = SelectObject(dc, gMeterPens[k.meterPen]);
    MoveToEx(dc, 540, k.y, nullptr);
    LineTo(dc, 560, k.y);
    SelectObject(dc, old);
  }
}

// Marks are derived from the settings at each paint, so changes made outside this window appear at
// the next one.
void showCheckMarks() {
  setCheck(kPrefInvertMlsData, gMlsDataPolarity == -1);
  setCheck(kPrefInvertMlsReference, gMlsReferencePolarity == -1);
  const int outputBoxes[] = {kPrefEightOutputs, kPrefSixteenOutputs, kPrefEightPlusSpdif};
  // The range test guards the array index; a mode outside 0 to 2 leaves all three boxes clear.
  checkOneOf(outputBoxes, gOutputMode >= 0 && gOutputMode < 3 ? outputBoxes[gOutputMode] : 0);
  setCheck(kPrefWasapiDebug, gWasapiDebugMode == 1);
  const int inputBoxes[] = {kPrefInputs1To2, kPrefInputs1To12, kPrefInputs1To8, kPrefInputs1To6};
  // The input mode is the distance of a box's id from kPrefInputs1To2, the reverse of the
  // subtraction in runAction. The four ids must therefore stay consecutive and in the same order.
  // The bass boxes below follow the same rule.
  checkOneOf(inputBoxes, kPrefInputs1To2 + gInputMode);
  setCheck(kPrefAutostart, gPreferences->autostart != 0);
  setCheck(kPrefPlayerMode, gPreferences->playerMode != 0);
  const int bassBoxes[] = {kPrefBassStandard, kPrefBassQlmInput, kPrefBassSummed, kPrefBassQlmOutput};
  checkOneOf(bassBoxes, kPrefBassStandard + gBassMode);
  const ProjectSettings& s = pr_file->settings;
  setCheck(kPrefRenderTiming, s.renderTiming != 0);
  setCheck(kPrefCaptureTiming, s.captureTiming != 0);
  setCheck(kPrefCapture16Bit, gCapture24Bit == 0);
  setCheck(kPrefCapture24Bit, gCapture24Bit != 0);
}

void showEndpointsAndFormat(HDC dc) {
  // Enumeration runs before the count is drawn and the row selected, so both use the values it
  // leaves. The render list below keeps the same order.
  enumerateCaptureEndpoints();
  drawFormatted(dc, 250, 19, "[out ot %d]", gCaptureEndpointCount);
  selectItem(gCaptureDeviceList, gCaptureEndpointIndex);
  enumerateRenderEndpoints();
  drawFormatted(dc, 560, 19, "[out of %d]", gRenderEndpointCount);
  selectItem(gRenderDeviceList, gRenderEndpointIndex);
  drawText(dc, 650, 20, "Sampling [Hz]");
  selectItem(item(kPrefRateList), pr_file->settings.OV_Sampling);
  drawText(dc, 770, 20, "Buffer Size");
  selectItem(item(kPrefBufferList), OV_Buffer_Size);
}

// ---- Input ------------------------------------------------------------------------------------

// Whether a command notification is the user's choice: a list acts on a selection or a double
// click, an edit on a change of its text that the window did not make itself. Focus changes
// must not act: the paint passes the focus through the edits, and a list acting on focus would
// rebuild the grids and empty every solved curve without the user choosing anything.
bool isUsersChoice(Kind kind, int code) {
  // With the keyboard or the mouse, a changed selection arrives as LBN_SELCHANGE; focus notices
  // have other codes and are turned away here.
  switch (kind) {
    case Kind::List: return code == LBN_SELCHANGE || code == LBN_DBLCLK;
    case Kind::Edit: return code == EN_CHANGE && !sRefreshingEdits;
    // Check boxes are created without BS_NOTIFY, so they do not report focus changes and their
    // clicks can pass untested.
    default: return true;
  }
}

// A check box's setting takes `value`; the box is marked while it holds `marked`.
void setMarked(int id, std::int32_t& setting, int value, int marked) {
  // `marked` differs by setting: the polarity boxes are checked at -1, the others that come
  // through here at 1. Toggling a polarity of 1 stores -1 and checks the "Invert" box.
  setting = value;
  setCheck(id, value == marked);
}

void storeEditText(int id) {
  if (id == kPrefMlsDelayEdit) {
    char text[kMlsDelayChars + 1] = {};
    GetWindowTextA(item(id), text, static_cast<int>(sizeof text));
    // Clearing the whole field removes the tail of a longer old text and supplies the NUL, since
    // the copy below leaves the terminator out.
    std::memset(gMlsOutputDelayText, 0, sizeof gMlsOutputDelayText);
    std::memcpy(gMlsOutputDelayText, text, std::strlen(text));
    return;
  }
  for (const PortEdit& e : kPortEdits) {
    if (e.id != id) continue;
    char text[kPortChars + 1] = {};
    // GetWindowTextA copies at most kPortChars characters and ends them with a NUL, so
    // kPortAssignmentSize must be no smaller than kPortChars for the copy to fit.
    GetWindowTextA(item(id), text, static_cast<int>(sizeof text));
    char* slot = pr_file->settings.portAssignments[e.entry];
    // Replacing "12" with "3" must leave "3", not "32", so the slot is zeroed before the copy.
    std::memset(slot, 0, kPortAssignmentSize);
    std::memcpy(slot, text, std::strlen(text));
  }
}

// Sets exactly one flag for a valid pen, which editedPenIndex relies on. Clicking the pen already
// chosen keeps it chosen. The pen's values are loaded afterwards, when updatePenEditor calls
// takeEditedPen.
void choosePen(int chosen) {
  for (int pen = 0; pen < kPenCount; ++pen) {
    gEditedPenFlags[pen] = pen == chosen ? 1 : 0;
    setCheck(penCheckBoxId(pen), pen == chosen);
  }
}

// `control` is the window that sent the command; the list cases read their row from it. Settings
// take effect directly in the shared state, with no apply or cancel step in this window.
void runAction(int id, HWND control) {
  ProjectSettings& s = pr_file->settings;
  switch (id) {
    case kPrefInputs1To2: case kPrefInputs1To12: case kPrefInputs1To8: case kPrefInputs1To6: {
      gInputMode = id - kPrefInputs1To2;
      const int boxes[] = {kPrefInputs1To2, kPrefInputs1To12, kPrefInputs1To8, kPrefInputs1To6};
      checkOneOf(boxes, id);
      return;
    }
    case kPrefEightOutputs: case kPrefSixteenOutputs: case kPrefEightPlusSpdif: {
      // Mapped case by case, so the output ids need not be consecutive as the input and bass ids
      // must be.
      gOutputMode = id == kPrefEightOutputs ? 0 : id == kPrefSixteenOutputs ? 1 : 2;
      const int boxes[] = {kPrefEightOutputs, kPrefSixteenOutputs, kPrefEightPlusSpdif};
      checkOneOf(boxes, id);
      return;
    }
    case kPrefBassStandard: case kPrefBassQlmInput: case kPrefBassSummed: case kPrefBassQlmOutput: {
      gBassMode = id - kPrefBassStandard;
      const int boxes[] = {kPrefBassStandard, kPrefBassQlmInput, kPrefBassSummed, kPrefBassQlmOutput};
      checkOneOf(boxes, id);
      return;
    }
    case kPrefCapture16Bit: case kPrefCapture24Bit: {
      gCapture24Bit = id == kPrefCapture24Bit ? 1 : 0;
      const int boxes[] = {kPrefCapture16Bit, kPrefCapture24Bit};
      checkOneOf(boxes, id);
      return;
    }
    case kPrefInvertMlsData: setMarked(id, gMlsDataPolarity, gMlsDataPolarity == 1 ? -1 : 1, -1); return;
    case kPrefInvertMlsReference: setMarked(id, gMlsReferencePolarity, gMlsReferencePolarity == 1 ? -1 : 1, -1); return;
    case kPrefWasapiDebug: setMarked(id, gWasapiDebugMode, gWasapiDebugMode == 1 ? 0 : 1, 1); return;
    case kPrefAutostart: setMarked(id, gPreferences->autostart, gPreferences->autostart == 1 ? 0 : 1, 1); return;
    case kPrefPlayerMode: setMarked(id, gPreferences->playerMode, gPreferences->playerMode == 0 ? 1 : 0, 1); return;
    case kPrefRenderTiming: setMarked(id, s.renderTiming, s.renderTiming != 0 ? 0 : 1, 1); return;
    case kPrefCaptureTiming: setMarked(id, s.captureTiming, s.captureTiming != 0 ? 0 : 1, 1); return;
    case kPrefCaptureList: gCaptureEndpointIndex = caretItem(control); return;
    case kPrefRenderList: gRenderEndpointIndex = caretItem(control); return;
    case kPrefQueueList: s.outputQueueBuffers = caretItem(control); return;
    // Passes the row number, so choosing "96000" calls changeSampleRate(2).
    case kPrefRateList: changeSampleRate(caretItem(control)); return;
    case kPrefBufferList: changeBufferSize(caretItem(control)); return;
    case kPrefThicknessList:
    case kPrefTypeList: {
      const int value = caretItem(control) + 1;
      // A pointer to member lets one path serve both lists, which differ only in the field they
      // write.
      int PenStyle::*member = id == kPrefThicknessList ? &PenStyle::thickness : &PenStyle::type;
      gEditedPen.*member = value;
      const int pen = editedPenIndex();
      // The table must be written too: updatePenEditor runs straight after this and reloads
      // gEditedPen from gPenTable, which would undo a change made to gEditedPen alone.
      if (pen >= 0) gPenTable[pen].*member = value;
      return;
    }
    default: break;
  }
  // Pen box ids come from penCheckBoxId rather than from case labels, so they are matched here
  // after the switch.
  for (int pen = 0; pen < kPenCount; ++pen)
    if (penCheckBoxId(pen) == id) choosePen(pen);
  // This `control` is the table entry and hides the window handle parameter of the same name.
  if (const auto control = findControl(id); control && control->kind == Kind::Edit) storeEditText(id);
}

// Applies one scroll code to a colour bar and returns the bar's new position.
int scrolledPosition(HWND bar, int code, int thumb) {
  // Steps are relative to the bar's current position, which updatePenEditor has just set to the
  // edited pen's colour.
  int v = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= kColourPage; break;
    case SB_PAGERIGHT: v += kColourPage; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: v = thumb; break;
    case SB_LEFT: v = 0; break;
    case SB_RIGHT: v = kColourMax; break;
    // Other codes, such as the end-of-scroll notice, keep the position as it is.
    default: break;
  }
  // Keeps steps within the colour range: a page left from 5 gives -5, which becomes 0, and a page
  // right from 250 gives 260, which becomes 255.
  v = clampColour(v);
  // A scroll bar control does not move its own thumb; without this call it would spring back after
  // the user lets go.
  SetScrollPos(bar, SB_CTL, v, TRUE);
  return v;
}

// After every action: the pen editor's controls follow the pen being edited, a colour bar that
// was scrolled changes it, and its swatch is drawn again.
void updatePenEditor(HDC dc, HWND scrolledBar, int scrollCode, int thumb) {
  // Loading the pen comes first. The bars are then set from it, and a scroll is applied on top, so
  // a step after a change of pen starts from the new pen's colour.
  takeEditedPen();
  SetScrollPos(gRedScrollBar, SB_CTL, gEditedPen.red, TRUE);
  SetScrollPos(gGreenScrollBar, SB_CTL, gEditedPen.green, TRUE);
  SetScrollPos(gBlueScrollBar, SB_CTL, gEditedPen.blue, TRUE);
  selectItem(gThicknessList, gEditedPen.thickness - 1);
  selectItem(gPenTypeList, gEditedPen.type - 1);
  // Null after a command, when only the display needs to follow the pen; a bar handle after
  // WM_HSCROLL.
  if (scrolledBar != nullptr) {
    if (scrolledBar == gRedScrollBar) gEditedPen.red = scrolledPosition(scrolledBar, scrollCode, thumb);
    else if (scrolledBar == gGreenScrollBar) gEditedPen.green = scrolledPosition(scrolledBar, scrollCode, thumb);
    else if (scrolledBar == gBlueScrollBar) gEditedPen.blue = scrolledPosition(scrolledBar, scrollCode, thumb);
  }
  // The DC passed by onInput is fresh from GetDC and does not carry the font and colours that
  // paintPreferences selects, so they are set again.
  HGDIOBJ oldFont = SelectObject(dc, gSystemFont);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, kBlack);
  const int pen = editedPenIndex();
  if (pen >= 0) {
    // Only the colours are copied back; runAction has already stored thickness and type. With no
    // pen flagged, a scroll changes gEditedPen and the numbers but no table entry.
    gPenTable[pen].red = gEditedPen.red;
    gPenTable[pen].green = gEditedPen.green;
    gPenTable[pen].blue = gEditedPen.blue;
    drawPenSwatch(dc, pen);
  }
  drawColourNumbers(dc);
  SelectObject(dc, oldFont);
}

// ---- Window procedure -------------------------------------------------------------------------

void onPaint(HWND hwnd) {
  // Widens the update region to the whole client area before BeginPaint takes it, so the full
  // window is erased and redrawn even if only a corner was uncovered. BeginPaint then validates
  // the region, which ends the request.
  InvalidateRect(hwnd, nullptr, TRUE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  paintPreferences(dc);
  EndPaint(hwnd, &ps);
}

// The button-face background, outlined with the DC's current pen.
void onEraseBackground(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, face);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, old);
  DeleteObject(face);
}

void onInput(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // Input is drawn at once through a window DC instead of waiting for WM_PAINT, so the swatch and
  // numbers follow a dragged thumb.
  HDC dc = GetDC(hwnd);
  handlePreferencesInput(dc, wParam, lParam);
  ReleaseDC(hwnd, dc);
}

// The shared pen-editor handles belong to this window only while their controls are its own.
void onDestroy(HWND hwnd) {
  if (gPreferencesWindow == hwnd) gPreferencesWindow = nullptr;
  // WM_DESTROY reaches the parent while its children still exist, so GetParent can still tell
  // whose controls these are. Handles that already belong to another window are left alone.
  for (HWND* handle : {&gRedScrollBar, &gGreenScrollBar, &gBlueScrollBar, &gThicknessList, &gPenTypeList,
                       &gCaptureDeviceList, &gRenderDeviceList})
    if (*handle != nullptr && GetParent(*handle) == hwnd) *handle = nullptr;
  if (sWindow == hwnd) sWindow = nullptr;
}

}  // namespace

void createPreferencesControls(HWND window) {
  // Must come first, because item() looks controls up through sWindow.
  sWindow = window;
  // Loads the flagged pen before the bars are made, as its colours are their starting positions.
  takeEditedPen();
  createColourBar(window, kPrefRedBar, gRedScrollBar, gEditedPen.red);
  createColourBar(window, kPrefGreenBar, gGreenScrollBar, gEditedPen.green);
  createColourBar(window, kPrefBlueBar, gBlueScrollBar, gEditedPen.blue);
  for (const ControlSpec& c : kControls)
    if (c.kind != Kind::Bar) createControl(window, c);
  for (int pen = 0; pen < kPenCount; ++pen) createControl(window, *findControl(penCheckBoxId(pen)));
  SetWindowTextA(item(kPrefMlsDelayEdit), gMlsOutputDelayText);
  for (const PortEdit& e : kPortEdits) {
    char text[kPortAssignmentSize + 1];
    portEntryText(e.entry, text);
    SetWindowTextA(item(e.id), text);
  }
  gCaptureDeviceList = item(kPrefCaptureList);
  gRenderDeviceList = item(kPrefRenderList);
  // Adds kMaxEndpoints rows to each list whatever the current endpoint count, so a row number is
  // directly an endpoint index.
  for (int row = 0; row < kMaxEndpoints; ++row) {
    SendMessageA(gCaptureDeviceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gCaptureEndpointNames[row]));
    SendMessageA(gRenderDeviceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gRenderEndpointNames[row]));
  }
  gThicknessList = item(kPrefThicknessList);
  gPenTypeList = item(kPrefTypeList);
  fillList(gThicknessList, kThicknessItems);
  fillList(gPenTypeList, kTypeItems);
  fillList(item(kPrefRateList), kRateItems);
  // Selection follows filling, since a row cannot be selected in an empty list.
  selectItem(item(kPrefRateList), pr_file->settings.OV_Sampling);
  fillList(item(kPrefBufferList), kBufferItems);
  selectItem(item(kPrefBufferList), OV_Buffer_Size);
  fillList(item(kPrefQueueList), kQueueItems);
  selectItem(item(kPrefQueueList), pr_file->settings.outputQueueBuffers);
}

void paintPreferences(HDC dc) {
  HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  HGDIOBJ oldFont = SelectObject(dc, gSystemFont);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  // The lists count from 0 and the pen values from 1, so thickness 1 selects row 0.
  selectItem(gThicknessList, gEditedPen.thickness - 1);
  selectItem(gPenTypeList, gEditedPen.type - 1);
  drawFramesAndLabels(dc);
  for (int pen = 0; pen < kPenCount; ++pen) setCheck(penCheckBoxId(pen), gEditedPenFlags[pen] == 1);
  for (int pen = 0; pen < kPenCount; ++pen) drawPenSwatch(dc, pen);
  showCheckMarks();
  showEndpointsAndFormat(dc);
  // The caller's objects go back before the DC is handed to EndPaint.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // Must precede the focus walk, so that the edits already show current values when the focus
  // passes through them.
  refreshEdits();
  for (int id : kFocusWalk) SetFocus(item(id));
  SetWindowTextA(sWindow, kPreferencesTitle);
}

void handlePreferencesInput(HDC dc, WPARAM wParam, LPARAM lParam) {
  // Both WM_COMMAND from a control and WM_HSCROLL from a scroll bar control carry the sender's
  // handle in lParam.
  HWND source = reinterpret_cast<HWND>(lParam);
  // The low word is a control id for WM_COMMAND but a scroll code for WM_HSCROLL. The two are told
  // apart by value alone, so no control may have an id as small as a scroll code.
  const std::optional<ControlSpec> control = findControl(LOWORD(wParam));  // none for a scroll code
  if (!control) {
    // For thumb messages the high word is the thumb position; 16 bits are ample for a range of 0
    // to 255.
    updatePenEditor(dc, source, LOWORD(wParam), HIWORD(wParam));
    return;
  }
  if (!isUsersChoice(control->kind, HIWORD(wParam))) return;
  runAction(control->id, source);
  // Runs after the action so that a newly chosen pen, thickness or type shows at once; the null
  // bar skips the scroll step.
  updatePenEditor(dc, nullptr, 0, 0);
}

LRESULT CALLBACK preferencesChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: createPreferencesControls(hwnd); return 0;
    case WM_DESTROY: onDestroy(hwnd); return 0;
    case WM_MOVE: recordSettingsWindowMove(hwnd, kPreferencesRect, kPreferencesTitle, lParam); return 0;
    case WM_SIZE: recordSettingsWindowSize(hwnd, kPreferencesRect, kPreferencesTitle, lParam); return 0;
    case WM_PAINT: onPaint(hwnd); return 0;
    // The non-zero result tells Windows that the background has been erased.
    case WM_ERASEBKGND: onEraseBackground(hwnd, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_COMMAND:
      // Unknown ids stop here, because handlePreferencesInput would read them as scroll codes.
      if (findControl(LOWORD(wParam))) onInput(hwnd, wParam, lParam);
      return 0;
    case WM_HSCROLL: onInput(hwnd, wParam, lParam); return 0;
    // Copies the main frame window, not just this child.
    case WM_RBUTTONDOWN: copyWindowToClipboard(gFrameWindow); return 0;
    default: return DefMDIChildProcA(hwnd, msg, wParam, lParam);
  }
}
