// "Room_EQ" (roomEqDlgProc); see room_eq_dialog.h.
// Controls: resources/room_eq_dialog.h. Changes: the selected room-equaliser component's
// ComponentValues (at once), its TransferTable (on Done), gRoomEqCurves, gRoomEqLocation,
// gRoomEqThresholdPos, gRoomEqShowFlags, gRoomThresholdLine and the shared MLS settings.
#include "measure/room_eq_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "design/hilbert_bode.h"
#include "engine/endpoints.h"
#include "measure/frequency_response.h"
#include "measure/impulse_files.h"
#include "measure/level_meter.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/room_eq_plots.h"
#include "measure/room_equaliser.h"
#include "network/number_text.h"
#include "resources/room_eq_dialog.h"
#include "room_eq_internal.h"

// Runs the room equaliser dialog: opening fills the controls from the settings and the selected
// component, and later changes go straight back to them. Writing text to an edit raises its change
// notification, so onInitDialog and onClick set values by writing the text and letting onEdit
// store them. Measuring, calculating and plotting are done by functions called from here, while
// this code decides when they run and which controls repaint. The capture buffers live from
// opening to WM_DESTROY, but the curves and the buffer size index outlast the dialog. Cancelling
// skips the transfer table without restoring the component's earlier values.
RoomEqDialogState gRoomEqDialogState{nullptr, nullptr, nullptr, nullptr, nullptr, 0.0f, 0.0f, -1};

namespace {

using namespace room_eq_dialog;

constexpr const char* kTitle = "Minimum-Phase Room Equalizer";
// Characters read from an edit, without the terminator; longer text is cut.
constexpr int kEditChars = 9;
// onEdit raises "From" to at least this value and lowers "To" to at most the next one.
constexpr float kLowestFromHz = 10.1f;
constexpr float kHighestToHz = 250.0f;
// Client-area y ranges, top included and bottom excluded. They must move together with the plot
// positions set in placeDisplayControls.
constexpr int kLevelBandTop = 216, kLevelBandBottom = 535;
constexpr int kDelayBandTop = 571, kDelayBandBottom = 730;
constexpr int kLastMouseStep = 782;
// The list index is what gImpulseZoomIndex stores, and entry n stands for a factor of 2 to the
// power n: index 3 is 8x.
constexpr const char* kZoomTexts[] = {"1xAmpl", "2xAmpl", "4xAmpl", "8xAmpl", "16xAmpl", "32xAmpl", "64xAmpl"};
// Entry i belongs to order i + kMlsMinOrder, as onCombo computes it. The lengths run from 2^13 - 1
// to 2^18 - 1.
constexpr const char* kLengthTexts[] = {"8191", "16383", "32767", "65535", "131071", "262143"};

// A reference into the working components, so writes take effect at once. The index is not checked
// here; onInitDialog ends the dialog when it is out of range.
ComponentValues& values() { return gWorkComponentValues[gSelectedComponent]; }

void setCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// On an edit, setting the text runs onEdit before this returns, so the rounded text is read back:
// 3.14159 with one decimal is stored as 3.1.
void showNumber(HWND dialog, int id, double value, int decimals) {
  char text[kNumberTextSize];
  formatFixed(text, value, decimals);
  SetDlgItemTextA(dialog, id, text);
}

double readNumber(HWND dialog, int id) {
  char text[kEditChars + 1] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return decimalValue(text);
}

// Indices match the array only in a combo without CBS_SORT. CB_SETCURSEL sends no selection
// notification, so filling a list changes no setting.
void fillCombo(HWND dialog, int id, const char* const* texts, int count, int selected) {
  for (int i = 0; i < count; ++i) SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Gives CB_ERR, which is -1, when nothing is selected; onCombo tests for it.
int comboSelection(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0)); }

// A larger scroll position means a lower threshold: position 50 gives 20 dB across the whole line.
// showThreshold uses the same formula, and the two must agree.
void fillThresholdLine() { std::fill(std::begin(gRoomThresholdLine), std::end(gRoomThresholdLine), 70 - gRoomEqThresholdPos); }

void showVolume(HWND dialog) {
  char text[32];
  std::snprintf(text, sizeof text, "Volume = %d%%", gMlsOutputLevel);
  SetDlgItemTextA(dialog, kVolumeText, text);
}

void showThreshold(HWND dialog) {
  char text[40];
  std::snprintf(text, sizeof text, "EQ Threshold = %d dB", 70 - gRoomEqThresholdPos);
  SetDlgItemTextA(dialog, kThresholdText, text);
}

// The plots sit at fixed pixel places: the mouse read-out's bands are pixels of the client area.
void placeDisplayControls(HWND dialog) {
  // Each height is the distance to the next plot's top, so the plots meet without gaps. No repaint
  // is asked for, since the dialog is not yet on screen.
  MoveWindow(GetDlgItem(dialog, kImpulsePlot), 0, kImpulsePlotTop, kPlotWidth, kSplPlotTop - kImpulsePlotTop, FALSE);
  MoveWindow(GetDlgItem(dialog, kSplPlot), 0, kSplPlotTop, kPlotWidth, kDelayPlotTop - kSplPlotTop, FALSE);
  MoveWindow(GetDlgItem(dialog, kDelayPlot), 0, kDelayPlotTop, kPlotWidth, gRoomDelayPlotHeight, FALSE);
  gRoomEqDialogState.impulsePlot = GetDlgItem(dialog, kImpulsePlot);
  gRoomEqDialogState.splPlot = GetDlgItem(dialog, kSplPlot);
  gRoomEqDialogState.delayPlot = GetDlgItem(dialog, kDelayPlot);
  gRoomEqDialogState.levelMeter = GetDlgItem(dialog, kLevelMeter);
  gRoomEqDialogState.lamps = GetDlgItem(dialog, kLamps);
}

// Opening: the fixed measurement settings, the controls from the settings and the component,
// the curves kept from earlier openings unless the block size changed, the capture buffers.
INT_PTR onInitDialog(HWND dialog) {
  // Leaves before values() is used or any buffer is allocated, because both would be pointless
  // without a component.
  if (gSelectedComponent < 0 || gSelectedComponent >= kMaxComponents) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  gPerfFrequency = frequency.QuadPart;
  // At 10,000,000 ticks a second this is 0.0001 ms. A frequency of zero gives 0 instead of a
  // division by zero.
  gMsPerTick = frequency.QuadPart > 0 ? 1000.0 / static_cast<double>(frequency.QuadPart) : 0.0;
  gRoomPlotRangeStart = 3;
  gRoomPlotRangeEnd = 6;
  gRoomEqLocation = 0;
  gMlsRateIndex = kRate48000;
  // The last entry of the length list. It has to name the same length as gMlsOrder on the next
  // line, because the combo is filled from this index.
  gMlsLengthIndex = 5;
  gMlsOrder = kMlsMaxOrder;
  gTimeWindowStart = 50;
  gShowPhase = 1;
  gMlsWindowType = kWindowBlackmanHarris;
  buildRoomPlotFrequencies();
  placeDisplayControls(dialog);

  SetScrollRange(GetDlgItem(dialog, kVolumeScroll), SB_CTL, 0, 100, FALSE);
  SetScrollPos(GetDlgItem(dialog, kVolumeScroll), SB_CTL, gMlsOutputLevel, TRUE);
  showVolume(dialog);
  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();
  // The zoom index survives from earlier use, so it is limited to the seven entries.
  fillCombo(dialog, kZoom, kZoomTexts, 7, std::clamp(gImpulseZoomIndex, 0, 6));
  fillCombo(dialog, kRate, kSampleRateTexts, kSampleRateCount, gMlsRateIndex);
  fillCombo(dialog, kMlsLength, kLengthTexts, 6, gMlsLengthIndex);
  for (int port = 1; port <= 16; ++port) {
    char text[24];
    std::snprintf(text, sizeof text, "Output Port %d", port);
    SendDlgItemMessageA(dialog, kCorrectWith, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, kCorrectWith, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("No Correction"));
  const float port = values().correctWithPort;
  // Ports are stored from 0, so "Output Port 1" is 0 and 16 is "No Correction". A value outside 0
  // to 16 is shown as "No Correction", but the component keeps it until the user picks an entry.
  SendDlgItemMessageA(dialog, kCorrectWith, CB_SETCURSEL, port >= 0.0f && port <= 16.0f ? static_cast<WPARAM>(port) : 16, 0);
  gRoomEqThresholdPos = std::clamp(gRoomEqThresholdPos, kRoomEqThresholdTop, kRoomEqThresholdBottom);
  SetScrollRange(GetDlgItem(dialog, kThresholdScroll), SB_CTL, kRoomEqThresholdTop, kRoomEqThresholdBottom, FALSE);
  SetScrollPos(GetDlgItem(dialog, kThresholdScroll), SB_CTL, gRoomEqThresholdPos, TRUE);
  showThreshold(dialog);

  // Each text goes through its edit's change handler, which stores the rounded, limited value.
  char text[32];
  // The stored width is in samples and is shown in milliseconds. At 48000 Hz, 4800 samples give
  // 100.000000, cut to 100.000 on the next line. The rate index must therefore be set before this
  // point.
  std::snprintf(text, sizeof text, "%f", decimalValue(gTimeWindowWidthText) * 1000.0 / mlsSampleRateHz());
  text[7] = '\0';
  std::strcpy(gTimeWindowMsText, text);
  SetDlgItemTextA(dialog, kWindowMs, text);
  // A copy taken before the edits are filled, because their handlers write to the component while
  // this code is still reading from it.
  const ComponentValues v = values();
  showNumber(dialog, kAddDb, v.addDb, 1);
  showNumber(dialog, kAddDelay, v.delayMs, 4);
  showNumber(dialog, kFrom, v.f1Hz, 1);
  showNumber(dialog, kTo, v.f2Hz, 1);
  showNumber(dialog, kProjectedSlope, v.projectedSlopeDb, 2);
  setCheck(dialog, kUseSavedIr, gUseSavedBuffer == 1);
  setCheck(dialog, kShowMeasuredPhase, gShowPhase == 1);
  setCheck(dialog, kShowEqPhase, gRoomEqShowFlags[0] == 1);
  setCheck(dialog, kShowEqLevel, gRoomEqShowFlags[1] == 1);
  setCheck(dialog, kShowEqualised, gRoomEqShowFlags[2] == 1);
  setCheck(dialog, kBypass, v.bypass == 1.0f);
  setCheck(dialog, kAmplitudeOnly, v.amplitudeOnly == 1.0f);
  setCheck(dialog, kScalarAverage, v.scalarAverage == 1.0f);

  // The index starts at -1, so the first opening clears the curves as well; later openings with
  // the same block size keep them.
  if (gRoomEqDialogState.bufferSizeIndex != OV_Buffer_Size) {
    for (int slot = 0; slot <= 33; ++slot) std::fill(gRoomEqCurves[slot], gRoomEqCurves[slot] + kCurveSlotFloats, 0.0f);
    std::fill(std::begin(gRoomHbtWork), std::end(gRoomHbtWork), 0.0f);
    gRoomEqDialogState.bufferSizeIndex = OV_Buffer_Size;
  }
  fillThresholdLine();
  // Allocated only when null, so a buffer that already exists is neither lost nor cleared.
  if (gRawCapture == nullptr) gRawCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  if (gSavedCapture == nullptr) gSavedCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  return TRUE;
}

void onDestroy() {
  // Freeing null is allowed, so this also works when the dialog ended before the buffers were
  // allocated.
  std::free(gRawCapture);
  std::free(gSavedCapture);
  gRawCapture = nullptr;
  gSavedCapture = nullptr;
  gRoomEqImpulsePlot = nullptr;
  // Cleared so that a later repaintRoomControl call returns instead of using a destroyed window.
  gRoomEqDialogState.impulsePlot = gRoomEqDialogState.splPlot = gRoomEqDialogState.delayPlot = nullptr;
  gRoomEqDialogState.levelMeter = gRoomEqDialogState.lamps = nullptr;
}

void onWindowMs(HWND dialog) {
  double ms = readNumber(dialog, kWindowMs);
  if (ms < 1.0) {
    SetDlgItemTextA(dialog, kWindowMs, "1.0");   // its own notification takes it from here
    return;
  }
  char text[32];
  // The reverse of the conversion at opening: 100 ms at 48000 Hz gives 4800.000000, kept as the
  // eight characters 4800.000.
  std::snprintf(text, sizeof text, "%f", ms * mlsSampleRateHz() / 1000.0);
  text[8] = '\0';
  std::strcpy(gTimeWindowWidthText, text);
  GetDlgItemTextA(dialog, kWindowMs, gTimeWindowMsText, sizeof gTimeWindowMsText);
  gMlsWindowType = kWindowBlackmanHarris;
  // The width text and window type are set before the windows are built, and the plot repaints
  // last so that it shows the new window.
  buildTimeWindows();
  rebuildRoomWindowSlot();
  repaintRoomControl(gRoomEqDialogState.impulsePlot);
}

// An edit's notification: its value into the component or the settings.
bool onEdit(HWND dialog, int id) {
  ComponentValues& v = values();
  switch (id) {
    case kWindowMs: onWindowMs(dialog); return true;
    case kAddDb: v.addDb = static_cast<float>(readNumber(dialog, id)); return true;
    case kAddDelay: v.delayMs = static_cast<float>(readNumber(dialog, id)); return true;
    // Only the stored value is limited, not the text: typing 5 stores 10.1, and typing 300 under
    // "To" stores 250.
    case kFrom: v.f1Hz = std::max(static_cast<float>(readNumber(dialog, id)), kLowestFromHz); return true;
    case kTo: v.f2Hz = std::min(static_cast<float>(readNumber(dialog, id)), kHighestToHz); return true;
    case kProjectedSlope: v.projectedSlopeDb = static_cast<float>(readNumber(dialog, id)); return true;
    // An unknown id is reported as not handled, which lets onCommand offer it to onCombo.
    default: return false;
  }
}

bool onCombo(HWND dialog, int id) {
  const int selected = comboSelection(dialog, id);
  // With no selection nothing is stored, but the four combos still count as handled.
  if (selected < 0) return id == kZoom || id == kMlsLength || id == kRate || id == kCorrectWith;
  switch (id) {
    case kZoom:
      gImpulseZoomIndex = selected;
      repaintRoomControl(gRoomEqDialogState.impulsePlot);
      return true;
    case kMlsLength:
      gMlsLengthIndex = selected;
      gMlsOrder = selected + kMlsMinOrder;
      return true;
    case kRate:
      // The rate, like the correction port below, keeps its stored value while audio is running.
      if (gAudioRunning.load() == 0) gMlsRateIndex = selected;
      return true;
    case kCorrectWith:
      if (gAudioRunning.load() == 0) values().correctWithPort = static_cast<float>(selected);
      return true;
    default: return false;
  }
}

// The component keeps its switches as floats. Any value other than exactly 1 counts as off and
// turns into 1. Unlike toggleFlag, this asks for no repaint.
void toggleWord(HWND dialog, int id, float& word) {
  word = word == 1.0f ? 0.0f : 1.0f;
  setCheck(dialog, id, word == 1.0f);
}

void toggleFlag(HWND dialog, int id, int& flag) {
  flag = flag == 1 ? 0 : 1;
  setCheck(dialog, id, flag == 1);
  InvalidateRect(dialog, nullptr, TRUE);
}

void clearAllData(HWND dialog) {
  for (float* slot : gRoomEqCurves) std::fill(slot, slot + kCurveSlotFloats, 0.0f);
  gRoomEqLocation = 0;
  // Zero peaks make the level meter empty at the next paint. The component's values and the
  // capture buffers are left as they are.
  gRoomEqDialogState.referencePeak = gRoomEqDialogState.measuredPeak = 0.0f;
  InvalidateRect(dialog, nullptr, TRUE);
}

// Receives only the control id, not the notification code, so an edit or combo is read again on
// each of its notifications, focus changes included. Reading unchanged text stores the same value
// again.
BOOL onCommand(HWND dialog, int id) {
  for (int location = 0; location < kRoomLocationCount; ++location)
    if (id == kLocationButtons[location]) {
      // The location must be set before the message is sent: the send is synchronous, so
      // measureRoomLocation runs inside it and returns before this function does.
      gRoomEqLocation = location;
      SendMessageA(dialog, WM_COMMAND, kMeasureLocation, 0);
      return TRUE;
    }
  ComponentValues& v = values();
  switch (id) {
    case kMeasureLocation: measureRoomLocation(dialog); return TRUE;
    case kUseSavedIr: gUseSavedBuffer = gUseSavedBuffer == 1 ? 0 : 1, setCheck(dialog, id, gUseSavedBuffer == 1); return TRUE;
    case kRecalculate: recalculateRoomEqualiser(); return TRUE;
    case kShowMeasuredPhase: toggleFlag(dialog, id, gShowPhase); return TRUE;
    case kShowEqPhase: toggleFlag(dialog, id, gRoomEqShowFlags[0]); return TRUE;
    case kShowEqLevel: toggleFlag(dialog, id, gRoomEqShowFlags[1]); return TRUE;
    case kShowEqualised: toggleFlag(dialog, id, gRoomEqShowFlags[2]); return TRUE;
    case kBypass: toggleWord(dialog, id, v.bypass); return TRUE;
    case kAmplitudeOnly: toggleWord(dialog, id, v.amplitudeOnly); return TRUE;
    case kScalarAverage: toggleWord(dialog, id, v.scalarAverage); return TRUE;
    case kClearAll: clearAllData(dialog); return TRUE;
    case IDOK:
      // The transfer table is written on this path only, before the dialog ends.
      writeRoomEqTransferTable();
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return onEdit(dialog, id) || onCombo(dialog, id) ? TRUE : FALSE;
  }
}

// The new position of a scroll bar after a scroll request, limited to its range.
int scrolledPosition(WPARAM request, int position, int top, int bottom) {
  switch (LOWORD(request)) {
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= 10; break;
    case SB_PAGERIGHT: position += 10; break;
    case SB_THUMBPOSITION:
    // The cast to short keeps the sign of a thumb position, should the range reach below zero.
    case SB_THUMBTRACK: position = static_cast<short>(HIWORD(request)); break;
    case SB_LEFT: position = top; break;
    case SB_RIGHT: position = bottom; break;
    default: break;
  }
  // A page right from 95 in a range of 0 to 100 gives 105, which is cut to 100. Requests not
  // listed above leave the position unchanged.
  return std::clamp(position, top, bottom);
}

void onScroll(HWND dialog, WPARAM request, HWND bar) {
  if (bar == GetDlgItem(dialog, kVolumeScroll)) {
    gMlsOutputLevel = scrolledPosition(request, gMlsOutputLevel, 0, 100);
    // A scroll bar control does not move its own thumb after a request, so the position has to be
    // set here.
    SetScrollPos(bar, SB_CTL, gMlsOutputLevel, TRUE);
    showVolume(dialog);
  } else if (bar == GetDlgItem(dialog, kThresholdScroll)) {
    gRoomEqThresholdPos = scrolledPosition(request, gRoomEqThresholdPos, kRoomEqThresholdTop, kRoomEqThresholdBottom);
    SetScrollPos(bar, SB_CTL, gRoomEqThresholdPos, TRUE);
    showThreshold(dialog);
    // The line is refilled before the repaint, so the plot is drawn with the new threshold.
    fillThresholdLine();
    repaintRoomControl(gRoomEqDialogState.splPlot);
  }
}

// The linear bin under the mouse at x, or -1 outside the plot steps.
int binUnderMouse(int x) {
  // With a plot width of 1000 the divisor is 2320, so x = 292 gives step 200. The cast rounds
  // towards zero, so x = 59 would also give step 0; that is why x is tested separately below.
  const int step = static_cast<int>((x - 60) * 2000 / (2.4 * gRoomSplPlotWidth - 80));
  if (x < 60 || step < 0 || step > kLastMouseStep) return -1;
  const int last = std::min(8 * gBlockSize + 1, kLinearFreqBins - 1);
  // Finds the first bin at or above the step's frequency, or the last bin if none is. With bins at
  // 0, 10 and 20 Hz, a step at 12 Hz picks 20. The grid must be ascending.
  int k = 0;
  while (k < last && gLinearFreqGrid[k] < gRoomPlotFrequencies[step]) ++k;
  return k;
}

void onMouseMove(HWND dialog, int x, int y) {
  const bool levelBand = y >= kLevelBandTop && y < kLevelBandBottom;
  const bool delayBand = y >= kDelayBandTop && y < kDelayBandBottom;
  if (!levelBand && !delayBand) {
    SetWindowTextA(dialog, kTitle);
    return;
  }
  const int k = binUnderMouse(x);
  // Inside a band but beside the plotted steps, the title keeps its last read-out.
  if (k < 0) return;
  char text[160];
  // Slot 32 holds the level 90 dB below what is shown, so -20 reads as 70 dB. Slot 33 supplies the
  // phase and slot 31 the delay.
  if (levelBand)
    std::snprintf(text, sizeof text, "%s: Ampl = %.2f dB, Phase = %.2f deg, Freq = %.1f Hz", kTitle,
                  gRoomEqCurves[32][k] + 90.0, gRoomEqCurves[33][k], gLinearFreqGrid[k]);
  else
    std::snprintf(text, sizeof text, "%s: Excess Group Delay = %.1f ms,  Freq = %.1f Hz", kTitle, gRoomEqCurves[31][k],
                  gLinearFreqGrid[k]);
  SetWindowTextA(dialog, text);
}

// A click in the level plot sets "From" (left) or "To" (right) and recalculates.
void onClick(HWND dialog, int x, int y, bool left) {
  if (y < kLevelBandTop || y >= kLevelBandBottom) return;
  const int k = binUnderMouse(x);
  if (k < 0) return;
  const float f = gLinearFreqGrid[k];
  const ComponentValues& v = values();
  // The two limits may not meet or cross. With "From" at 20 and "To" at 200, a left click at 200
  // Hz and a right click at 15 Hz are both refused. The negated comparisons also refuse a value
  // that is not a number.
  if (left ? !(f < v.f2Hz) : !(f > v.f1Hz)) {
    MessageBoxA(gFrameWindow, "Frequency Selection Error", "OV Message", MB_OK | MB_ICONWARNING);
    return;
  }
  // The edit's handler has stored the rounded and limited value by the time this returns, so the
  // recalculation below uses it. A right click at 300 Hz ends up as 250.
  showNumber(dialog, left ? kFrom : kTo, f, 1);
  recalculateRoomEqualiser();
}

// The meter shows the peaks of the last capture, the measured input first.
void onPaint() {
  // Peaks are scaled so that 1200 becomes 1: a peak of 600 gives 0.5.
  drawRefInLevelMeter(gRoomEqDialogState.levelMeter, gRoomEqDialogState.measuredPeak / 1200.0f,
                      gRoomEqDialogState.referencePeak / 1200.0f);
}

// The device context belongs to the system and is valid only during this message. FALSE leaves
// other controls to default handling.
BOOL onDrawItem(const DRAWITEMSTRUCT* item) {
  switch (item->CtlID) {
    case kImpulsePlot: paintRoomImpulsePlot(item->hDC); return TRUE;
    case kSplPlot: paintRoomSplPlot(item->hDC); return TRUE;
    case kDelayPlot: paintExcessGroupDelayPlot(item->hDC); return TRUE;
    case kLamps: paintLocationLamps(item->hDC); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void repaintRoomControl(HWND control) {
  if (control == nullptr) return;
  InvalidateRect(control, nullptr, TRUE);
  // Paints at once instead of waiting for the message queue, so the change shows even if the
  // caller stays busy afterwards.
  UpdateWindow(control);
}

// The level meter is not included, because onPaint draws it directly.
void repaintRoomPlots() {
  repaintRoomControl(gRoomEqDialogState.impulsePlot);
  repaintRoomControl(gRoomEqDialogState.splPlot);
  repaintRoomControl(gRoomEqDialogState.delayPlot);
  repaintRoomControl(gRoomEqDialogState.lamps);
}

// Puts the combos back in step with the settings. An index outside the list selects the nearest
// valid entry, and the setting itself is not changed.
void showRoomMeasurementSettings(HWND dialog) {
  SendDlgItemMessageA(dialog, kRate, CB_SETCURSEL,
                      static_cast<WPARAM>(std::clamp(gMlsRateIndex, 0, kSampleRateCount - 1)), 0);
  SendDlgItemMessageA(dialog, kMlsLength, CB_SETCURSEL,
                      static_cast<WPARAM>(std::clamp(gMlsLengthIndex, 0, kMlsMaxOrder - kMlsMinOrder)), 0);
}

INT_PTR CALLBACK roomEqDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(dialog);
    case WM_COMMAND: return onCommand(dialog, LOWORD(wParam));
    case WM_HSCROLL: onScroll(dialog, wParam, reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_DRAWITEM: return onDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    // FALSE passes the message to default processing, which validates the update region; otherwise
    // WM_PAINT would keep coming back.
    case WM_PAINT: onPaint(); return FALSE;
    case WM_MOUSEMOVE: onMouseMove(dialog, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;
    case WM_LBUTTONDOWN: onClick(dialog, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), true); return TRUE;
    case WM_RBUTTONDOWN: onClick(dialog, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false); return TRUE;
    case WM_DESTROY: onDestroy(); return FALSE;
    default: return FALSE;
  }
}
