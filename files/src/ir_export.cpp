// The "Optimize / Export Impulse Response" dialog: lists, options, scroll bars, the optimisation,
// the choice of an Opt length, the reference curve, the sum of outputs 1 and 2, and the save.
#include "files/ir_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "files/ir_file_writer.h"
#include "files/ir_synthesis.h"
#include "files/ir_windows.h"
#include "resources/export_impulse_response.h"

int gIrOptStep = 16;
int gIrOptIndex = 0;
int gIrShowReferenceSpl = 1;
int gIrUseLongerFft = 0;
int gIrOptPass = 0;
char gIrTimeOffsetText[10] = "0";

namespace {

constexpr int kOptPasses = 49;
constexpr int kPhaseSlotOffset = 50;
constexpr int kUnusedSlot = 49;
constexpr int kReferenceSlot = 99;
constexpr int kReferencePhaseSlot = 135;
constexpr int kClearedSlots = 136;   // "Clear SPL Response" empties slots 0..135
constexpr int kReferencePen = 8;
constexpr int kOptimisationPenWidthStyle = 1;
constexpr int kAnalysisPoints = 131072;
constexpr int kLongerAnalysisPoints = 262144;
constexpr float kEmptyDb = -160.0f;
constexpr int kMaxTimeScale = 33000;
constexpr int kMaxMagnitudeGain = 10000;
constexpr int kOffsetTextChars = 10;  // 9 characters and the terminating zero

// IR Time Scale on opening, by buffer-size index: SPL only, linear phase.
constexpr int kSplOnlyTimeScales[kBufferSizeCount] = {2060, 4110, 8220, 16500};
constexpr int kLinearPhaseTimeScales[kBufferSizeCount] = {4110, 8220, 16500, 33000};

constexpr const char* kOutputNames[kOutputPorts] = {
    "Output Port 1",  "Output Port 2",  "Output Port 3",  "Output Port 4",  "Output Port 5",  "Output Port 6",
    "Output Port 7",  "Output Port 8",  "Output Port 9",  "Output Port 10", "Output Port 11", "Output Port 12",
    "Output Port 13", "Output Port 14", "Output Port 15", "Output Port 16"};
constexpr const char* kFormatTexts[kIrExportFormatCount] = {
    "Raw Impulse Response (OV format)", "miniDSP ASCII Format (CSV)", "WAV 24bit Mono", "WAV 24bit Stereo, Same Data",
    "WAV 24bit Stereo, Different Data"};
constexpr const char* kHidePhaseTexts[] = {"NONE", "-70dB", "-80dB", "-90dB", "-100dB", "-110dB", "-120dB", "-140dB",
                                           "-160dB"};

struct OptionCheck {
  int id;
  int option;
};
constexpr OptionCheck kOptionChecks[] = {
    {kIrTemporalMaskCheck, kIrOptionTemporalMask}, {kIrMinimumPhaseCheck, kIrOptionMinimumPhase},
    {kIrLogScaleCheck, kIrOptionLogScale},         {kIrConvolveDriverCheck, kIrOptionConvolveDriver},
    {kIrFromMlsCheck, kIrOptionFromMls},           {kIrFineTimeScaleCheck, kIrOptionFineTimeScale}};

bool splOnly() { return pr_file->settings.splOnlyEq != 0; }

double sampleRateHz()
{
  const int index = std::clamp(pr_file->settings.OV_Sampling, 0, kSampleRateCount - 1);
  return std::strtod(kSampleRateTexts[index], nullptr);
}

void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void setScrollText(HWND dialog, int id, const char* format, int value)
{
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  SetDlgItemTextA(dialog, id, text);
}

void fillList(HWND dialog, int id, const char* const* texts, int count, int selected)
{
  HWND list = GetDlgItem(dialog, id);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int listSelection(HWND dialog, int id, int fallback)
{
  const LRESULT item = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
  return item == LB_ERR ? fallback : static_cast<int>(item);
}

void fillOptList(HWND dialog)
{
  HWND list = GetDlgItem(dialog, kIrOptList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  char text[32];
  for (int m = 0; m < kOptPasses; ++m) {
    std::snprintf(text, sizeof text, "Opt = %d", irOptBase() + m * irOptStep());
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(gIrOptIndex), 0);
}

void summaryLine(int output, char* text, std::size_t size)
{
  if (!splOnly()) {
    std::snprintf(text, size, "Out%d, %s", output + 1,
                  gWideWindow == 1 ? "Wide Window, L-P Mode" : "Blackman-Harris Window, L-P Mode");
    return;
  }
  const IrWindowSetting& setting = pr_file->settings.irWindows[output];
  const int type = setting.windowType;
  std::snprintf(text, size, "Out%d, Met%d, %d,  %s", output + 1, gIrOptimizationMethod + 1, setting.windowLength,
                type >= 0 && type < kIrWindowTypeCount ? kIrWindowTypeTexts[type] : "");
}

void fillSummary(HWND dialog)
{
  HWND list = GetDlgItem(dialog, kIrSummaryList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  char text[96];
  for (int o = 0; o < kOutputPorts; ++o) {
    summaryLine(o, text, sizeof text);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

// "Convolve Driver" can only be used for an output that a channel drives.
void enableConvolveDriver(HWND dialog)
{
  EnableWindow(GetDlgItem(dialog, kIrConvolveDriverCheck), outputDriverResponse(gIrSelectedOutput) != nullptr);
}

float* slot(int s) { return gIrPlotCurves[s]; }

void emptySlot(int s, float value) { std::fill_n(slot(s), kLogCurvePoints, value); }

void writeSlotTrailer(int s, const PenStyle& colour, const PenStyle& widthAndStyle)
{
  PenStyle pen = colour;
  pen.thickness = widthAndStyle.thickness;
  pen.type = widthAndStyle.type;
  writeCurveTrailer(std::span<float>(slot(s), kIrPlotSlotFloats), kLogCurvePoints, pen, 1.0f);
}

// The log-grid analysis of the optimisation and the reference: bins at c fs / M up to Nyquist,
// phase referred to the pre-delay; only the 8N samples the synthesis wrote are transformed.
void analyseInto(const float* samples, int splSlot, int phaseSlot)
{
  const int points = gIrUseLongerFft == 1 ? kLongerAnalysisPoints : kAnalysisPoints;
  const double delaySeconds = irRotationSamples() / sampleRateHz();
  analyzeIrOnLogGrid(samples, 8 * gBlockSize, points, IrBinFrequency::kTransformBins, true, delaySeconds,
                     slot(splSlot), slot(phaseSlot));
}

// ---- Handlers ------------------------------------------------------------------------------------

INT_PTR onInitDialog(HWND dialog)
{
  SetDlgItemTextA(dialog, kIrOffsetEdit, gIrTimeOffsetText);
  for (const OptionCheck& c : kOptionChecks) check(dialog, c.id, gOptions[c.option] == 1);
  check(dialog, kIrLongerFftCheck, gIrUseLongerFft == 1);
  check(dialog, kIrShowReferenceCheck, gIrShowReferenceSpl == 1);
  check(dialog, kIrMethod1Check, gIrOptimizationMethod != 1);
  check(dialog, kIrMethod2Check, gIrOptimizationMethod == 1);

  HWND time = GetDlgItem(dialog, kIrTimeScroll);
  SetScrollRange(time, SB_CTL, 0, kMaxTimeScale, FALSE);
  SetScrollPos(time, SB_CTL, gIrTimeScale, TRUE);
  setScrollText(dialog, kIrTimeText, "IR Time Scale = %d", gIrTimeScale);
  HWND gain = GetDlgItem(dialog, kIrGainScroll);
  SetScrollRange(gain, SB_CTL, 0, kMaxMagnitudeGain, FALSE);
  SetScrollPos(gain, SB_CTL, gIrMagnitudeGain, TRUE);
  setScrollText(dialog, kIrGainText, "IR Mag. Gain = %d", gIrMagnitudeGain);

  fillList(dialog, kIrFormatList, kFormatTexts, kIrExportFormatCount, gIrExportFormat);
  fillList(dialog, kIrOutputList, kOutputNames, kOutputPorts, gIrSelectedOutput);
  fillList(dialog, kIrSecondOutputList, kOutputNames, kOutputPorts, gIrSecondOutput);
  fillList(dialog, kIrWindowTypeList, kIrWindowTypeTexts, kIrWindowTypeCount, gIrWindowType);
  gIrOptLength = irOptBase();
  gIrOptStep = irOptStep();
  fillOptList(dialog);
  fillList(dialog, kIrHidePhaseList, kHidePhaseTexts, static_cast<int>(std::size(kHidePhaseTexts)), gIrHidePhaseIndex);

  const int sizeIndex = std::clamp(OV_Buffer_Size, 0, kBufferSizeCount - 1);
  gIrTimeScale = splOnly() ? kSplOnlyTimeScales[sizeIndex] : kLinearPhaseTimeScales[sizeIndex];
  enableConvolveDriver(dialog);
  repaintIrWindow();
  SetScrollPos(time, SB_CTL, gIrTimeScale, TRUE);
  setScrollText(dialog, kIrTimeText, "IR Time Scale = %d", gIrTimeScale);
  fillSummary(dialog);
  return TRUE;
}

void onScroll(HWND dialog, HWND bar, int code, int trackPosition)
{
  const bool time = bar == GetDlgItem(dialog, kIrTimeScroll);
  if (!time && bar != GetDlgItem(dialog, kIrGainScroll)) return;
  int value = GetScrollPos(bar, SB_CTL);
  bool repaint = true;
  switch (code) {
    case SB_LINELEFT: value -= 1; break;
    case SB_LINERIGHT: value += 1; break;
    case SB_PAGELEFT: value -= time ? 100 : 10; break;
    case SB_PAGERIGHT: value += time ? 100 : 10; break;
    case SB_THUMBTRACK: value = trackPosition; break;
    default: repaint = false; break;
  }
  value = std::clamp(value, 1, time ? kMaxTimeScale : kMaxMagnitudeGain);
  (time ? gIrTimeScale : gIrMagnitudeGain) = value;
  if (repaint) repaintIrWindow();
  SetScrollPos(bar, SB_CTL, value, TRUE);
  setScrollText(dialog, time ? kIrTimeText : kIrGainText, time ? "IR Time Scale = %d" : "IR Mag. Gain = %d", value);
}

void chooseMethod(HWND dialog, int method)
{
  gIrOptimizationMethod = method;
  check(dialog, kIrMethod1Check, method == 0);
  check(dialog, kIrMethod2Check, method == 1);
  // The length starts again from the new method's base, as when the dialog opens, so no length
  // of the other method's scale reaches the view, the optimisation or a save.
  gIrOptLength = irOptBase();
  gIrOptStep = irOptStep();
  fillOptList(dialog);
  repaintIrWindow();
}

void toggleOption(HWND dialog, const OptionCheck& c)
{
  gOptions[c.option] = gOptions[c.option] == 1 ? 0 : 1;
  check(dialog, c.id, gOptions[c.option] == 1);
  repaintIrWindow();
}

void toggleValue(HWND dialog, int id, int& value)
{
  value = value == 1 ? 0 : 1;
  check(dialog, id, value == 1);
}

// Double-click on an Opt entry: its curve (over the first pass's when "Show Reference SPL" is on)
// and, in SPL-only mode, its length becomes the selected output's stored window.
void chooseOptLength(HWND dialog)
{
  const int index = listSelection(dialog, kIrOptList, gIrOptIndex);
  gIrOptIndex = gIrShownOptIndex = index;
  drawIrSplCurves(gIrShowReferenceSpl == 1 ? 0 : -1, index);
  if (!splOnly()) return;
  gIrOptLength = irOptBase() + irOptStep() * index;
  IrWindowSetting& setting = pr_file->settings.irWindows[gIrSelectedOutput];
  setting.windowLength = gIrOptLength;
  setting.windowType = gIrWindowType;
  char text[96];
  summaryLine(gIrSelectedOutput, text, sizeof text);
  HWND summary = GetDlgItem(dialog, kIrSummaryList);
  SendMessageA(summary, LB_DELETESTRING, static_cast<WPARAM>(gIrSelectedOutput), 0);
  SendMessageA(summary, LB_INSERTSTRING, static_cast<WPARAM>(gIrSelectedOutput), reinterpret_cast<LPARAM>(text));
  repaintIrWindow();
}

// Double-click on a summary line: that output's IR with its stored window, analysed as the
// reference curve (slots 99 and 135).
void chooseReference(HWND dialog)
{
  gIrSummaryOutput = std::clamp(listSelection(dialog, kIrSummaryList, gIrSummaryOutput), 0, kOutputPorts - 1);
  if (gIrWindow != nullptr) {
    HDC dc = GetDC(gIrWindow);
    paintOutputIrWindow(dc);
    ReleaseDC(gIrWindow, dc);
  }
  // The summary IR in gFirWorkA is the one just drawn; without the window it is made here.
  if (gIrWindow == nullptr || gIrWindowClientWidth <= 80 || gIrWindowClientHeight <= 40)
    synthesizeOutputIr(gIrSummaryOutput, IrSynthesis::kSummary);
  gIrOptPass = kReferenceSlot;
  emptySlot(kReferenceSlot, kEmptyDb);
  emptySlot(kReferencePhaseSlot, 0.0f);
  analyseInto(gFirWorkA, kReferenceSlot, kReferencePhaseSlot);
  writeSlotTrailer(kReferenceSlot, gPenTable[kReferencePen], gPenTable[kReferencePen]);
  drawIrSplCurves(kReferenceSlot);
}

void clearSplResponse()
{
  for (int s = 0; s < kClearedSlots; ++s) {
    emptySlot(s, kEmptyDb);
    slot(s)[kLogCurvePoints + kCurveVisible] = 0.0f;
  }
  drawIrSplCurves(0);
}

// The sum ir1[i] + ir2[i + offset] of outputs 1 and 2, drawn over the IR window's background. ir2
// past its 8N samples counts as 0. The output chosen in the list stays chosen.
void drawSumOfOutputs(HWND dialog)
{
  const long offset = std::strtol(gIrTimeOffsetText, nullptr, 10);
  if (offset < 0) {
    MessageBoxA(dialog, "Time Offset Must Be Greater Than 0", "OV Message", MB_OK | MB_ICONWARNING);
    return;
  }
  if (gIrWindow == nullptr) return;
  const int previous = gIrSelectedOutput;
  gIrSelectedOutput = 0;
  repaintIrWindow();
  gIrSelectedOutput = 1;
  repaintIrWindow();
  gIrSelectedOutput = previous;
  HDC dc = GetDC(gIrWindow);
  paintImpulseResponse(dc, true);
  const int w = gIrWindowClientWidth, h = gIrWindowClientHeight, n = gBlockSize;
  const double dy = (h - 40) / 18.0;
  const float* ir1 = gIrBuffers[0];
  const float* ir2 = gIrBuffers[1];
  HGDIOBJ old = SelectObject(dc, gPenRed2);
  for (int i = 0; i < 8 * n && w > 80; ++i) {
    const double x = 60.0 + static_cast<double>(i) * (w - 80) / std::max(gIrTimeScale, 1);
    if (!(x < w - 20)) break;
    const long j = i + offset;
    const double s = ir1[2 * i] + (j < 8L * n ? ir2[2 * j] : 0.0);
    double y = gOptions[kIrOptionLogScale] == 1 ? 20 + dy - 2 * dy * std::log10(std::fabs(s) + 1e-17)
                                                : 20 + 9 * dy - 20.0 * gIrMagnitudeGain * s;
    y = std::clamp(y, 19.0, h - 23.0);
    if (i == 0) MoveToEx(dc, static_cast<int>(x), static_cast<int>(y), nullptr);
    else LineTo(dc, static_cast<int>(x), static_cast<int>(y));
  }
  SelectObject(dc, old);
  ReleaseDC(gIrWindow, dc);
}

// "Save Impulse Response": every output the file takes is synthesised first, so the file never
// holds an older or empty buffer: the selected output with the dialog's current window, as the view
// shows it; the second output of "WAV 24bit Stereo, Different Data" with its own stored window.
// The second is made first, so the same output chosen twice gives two equal channels.
void saveImpulseResponse(HWND dialog)
{
  if (gIrExportFormat == kIrExportWavStereoDifferent) synthesizeOutputIr(gIrSecondOutput, IrSynthesis::kExportStored);
  synthesizeOutputIr(gIrSelectedOutput, IrSynthesis::kExport);
  initIrSaveDialog(dialog);
  chooseIrSaveFile(dialog, gIrSavePath, gIrSaveFileTitle);
  repaintIrWindow();
  drawIrSplCurves(0);
}

void onListCommand(HWND dialog, int id, int notification)
{
  switch (id) {
    case kIrOutputList:
      gIrSelectedOutput = listSelection(dialog, id, gIrSelectedOutput);
      enableConvolveDriver(dialog);
      break;
    case kIrSecondOutputList: gIrSecondOutput = listSelection(dialog, id, gIrSecondOutput); break;
    case kIrWindowTypeList: gIrWindowType = listSelection(dialog, id, gIrWindowType); break;
    case kIrFormatList: gIrExportFormat = listSelection(dialog, id, gIrExportFormat); break;
    case kIrHidePhaseList: gIrHidePhaseIndex = listSelection(dialog, id, gIrHidePhaseIndex); break;
    case kIrOptList:
      if (notification == LBN_DBLCLK) chooseOptLength(dialog);
      break;
    case kIrSummaryList:
      if (notification == LBN_DBLCLK) chooseReference(dialog);
      break;
    default: break;
  }
}

void onCommand(HWND dialog, int id, int notification)
{
  for (const OptionCheck& c : kOptionChecks)
    if (c.id == id) return toggleOption(dialog, c);
  switch (id) {
    case kIrOptimizeButton: runIrOptimisation(dialog); break;
    case kIrMethod1Check: chooseMethod(dialog, 0); break;
    case kIrMethod2Check: chooseMethod(dialog, 1); break;
    case kIrLongerFftCheck: toggleValue(dialog, id, gIrUseLongerFft); break;
    case kIrShowReferenceCheck: toggleValue(dialog, id, gIrShowReferenceSpl); break;
    case kIrClearSplButton: clearSplResponse(); break;
    case kIrSumButton: drawSumOfOutputs(dialog); break;
    case kIrSaveButton: saveImpulseResponse(dialog); break;
    case kIrOffsetEdit:
      EnableWindow(GetDlgItem(dialog, id), TRUE);
      GetDlgItemTextA(dialog, id, gIrTimeOffsetText, kOffsetTextChars);
      break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: onListCommand(dialog, id, notification); break;
  }
}

}  // namespace

void runIrOptimisation(HWND dialog)
{
  for (const OptionCheck& c : kOptionChecks) {
    gOptions[c.option] = 0;
    if (dialog != nullptr) check(dialog, c.id, false);
  }
  drawIrSplCurves(-1);
  for (int s = 0; s < kOptPasses; ++s) emptySlot(s, kEmptyDb);
  for (int s = kUnusedSlot; s <= kPhaseSlotOffset + kOptPasses - 1; ++s) emptySlot(s, 0.0f);
  gIrOptLength = irOptBase();
  gIrOptStep = irOptStep();
  const int output = std::clamp(gIrSelectedOutput, 0, kOutputPorts - 1);
  const int passes = splOnly() ? kOptPasses : 1;
  for (int p = 0; p < passes; ++p) {
    // The window's painter synthesises the export IR; without the window it is made here.
    if (gIrWindow != nullptr && gIrWindowClientWidth > 80 && gIrWindowClientHeight > 40) repaintIrWindow();
    else synthesizeOutputIr(output, IrSynthesis::kExport);
    gIrOptPass = p;
    analyseInto(gIrBuffers[output], p, p + kPhaseSlotOffset);
    writeSlotTrailer(p, gPenTable[p % 18 + 1], gPenTable[kOptimisationPenWidthStyle]);
    if (gIrSplWindow != nullptr) {
      HDC dc = GetDC(gIrSplWindow);
      paintIrSplCurve(dc, p);
      ReleaseDC(gIrSplWindow, dc);
    }
    if (splOnly()) gIrOptLength += gIrOptStep;
  }
}

// "ExportImpulseResponse": modal, owned by the frame.
//   Controls: the output, window-type, Opt, summary, phase-threshold, format and second-output
//   lists; the optimisation, clear, sum, save and Done buttons; the method, option, reference and
//   longer-FFT checks; the time and gain scroll bars; the offset edit.
//   Changes: the dialog's globals, `ProjectSettings.irWindows`, gIrOptimizationMethod,
//   gIrPlotCurves, gIrBuffers; writes files through the impulse-response writer.
INT_PTR CALLBACK exportImpulseResponseDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
    case WM_INITDIALOG: return onInitDialog(dialog);
    case WM_COMMAND: onCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HSCROLL:
      onScroll(dialog, reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) return FALSE;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default: return FALSE;
  }
}
