// The "MLS" page: settings, the run and its processing, calibration curves and resampling.
#include "measure/mls_acquire_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_hooks.h"
#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "files/calibration_files.h"
#include "files/spl_phase_export.h"
#include "measure/calibration_builder.h"
#include "measure/frequency_response.h"
#include "measure/impulse_files.h"
#include "measure/level_meter.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/mls_deconvolution.h"
#include "measure/mls_frequency_plot.h"
#include "measure/mls_impulse_view.h"
#include "measure/mls_windows.h"
#include "resources/mls_dialogs.h"

// Runs the page on which an MLS measurement is set up, started or loaded from file, and turned
// into the impulses and curves that the other views show. mlsAcquirePageDlgProc passes messages
// on: onInit fills the controls from the globals and onCommand writes changes back, so the
// settings live in the globals. onRunMls is the main path: measure or loadImpulseFile supplies the
// data, processCapture converts and deconvolves a capture, and finishRun refreshes the impulse
// view and the time windows. Curves reach the views through the numbered slots of gMlsCurves. The
// capture buffers are allocated when the page opens, or at a run if they are missing, and freed on
// WM_DESTROY.
int gShowTemplate = 0;
// 1 makes onFrom48k pick the nearest earlier sample, 0 makes it interpolate linearly between
// neighbours.
int gResampleByDecimation = 1;
int gWavImportChannel = 1;
// The OV_Buffer_Size for which onInit last cleared the curve slots. While the two agree, closing
// and reopening the page keeps the curves.
int gMlsCurvesBufferSize = -1;
float gRefLevelPeak = 0;
float gInLevelPeak = 0;
HWND gLevelMeterControl = nullptr;
char gMikeCalFilePath[2048];
char gMikeCalFileTitle[2048];
char gPreampCalFilePath[2048];
char gPreampCalFileTitle[2048];

namespace {

using namespace mls_acquire;

constexpr const char* kCaption = "OV Message";
// readEdit copies this many bytes whatever the text's length, so each field it fills needs room
// for at least 11.
constexpr int kTextField = 11;   // a setting text and its NUL
// This one divides, while the file scale below multiplies: a peak of 1200 gives a meter value of
// 1.0 after a live run, and a peak of 1000 gives 1.0 for a 16-bit file.
constexpr int kMeterScaleLive = 1200;
constexpr double kMeterScaleSixteenBitFile = 0.001;
constexpr int kPageLengthIndex = 5;
constexpr int kPageOrder = 18;
// Slots 20 to 22 lie between the two ranges that onInit and "clear" wipe (0 to 19 and 25 to 50),
// so the impulses and the window shape outlive them. The calibration slots 25 to 28 lie inside the
// second range and the template slots 51 and 52 beyond it. Calibration and template curves take
// two slots each, level first and phase in the next.
constexpr int kRefSlot = 20;
constexpr int kInSlot = 21;
constexpr int kWindowSlot = 22;
constexpr int kRefPen = 18;
constexpr int kInPen = 17;
constexpr int kMikeSlot = 25;
constexpr int kPreampSlot = 27;
constexpr int kTemplateSlot = 51;
// Counted in floats, not bytes: each array that clearForNewMeasurement wipes must hold at least
// this many.
constexpr int kWorkClearEntries = 536000;
constexpr int kDecimatedSamples = 26800;

constexpr const char* kRateTexts[] = {"44100", "48000", "96000"};
constexpr const char* kSmoothingLevels[] = {"None",    "Level 1", "Level 2", "Level 3", "Level 4",
                                            "Level 5", "Level 6", "Level 7", "Level 8"};
constexpr const char* kWindowTypes[kMlsWindowTypeCount] = {
    "Blackmann-Harris",      "Hanning",      "Rectangular",           "Kaiser-Bessel",
    "Semi-Rectangular",      "Blackmann-Harris Symm", "Hanning Symm", "Kaiser-Bessel Symm",
    "Semi-Rectangular Symm", "Rectangular Symm"};
constexpr const char* kZoomTexts[] = {"1xAmpl", "2xAmpl", "4xAmpl", "8xAmpl", "16xAmpl", "32xAmpl", "64xAmpl"};
constexpr const char* kSplSmoothingTexts[] = {"1/6 oct", "1/12 oct", "1/24 oct", "1/48 oct", "1/96 oct", "None"};

// The meter's last levels, drawn again on every paint.
float gMeterIn = 0;
float gMeterRef = 0;
// Set while the page writes into its own edits: their change notices then write nothing back.
bool gWritingEdits = false;

void warn(HWND owner, const char* text) { MessageBoxA(owner, text, kCaption, MB_ICONWARNING | MB_OK); }

// The list is emptied first, so filling a combo again does not double its entries. CB_SETCURSEL
// sends no CBN_SELCHANGE, so setting the selection here does not run the change handling in
// onCommand.
void fillCombo(HWND page, int id, const char* const* texts, int count, int selection) {
  HWND combo = GetDlgItem(page, id);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// Gives CB_ERR (-1) when nothing is selected, which is why the callers clamp the result before
// they use it as an index.
int comboSelection(HWND page, int id) { return static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0)); }

void setCheck(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// SetDlgItemTextA sends the edit's change notice before it returns, so the flag is still set when
// onCommand sees it. Without the flag, writing the milliseconds would recompute the width, which
// would rewrite the milliseconds, and the text being typed would be replaced.
void setEdit(HWND page, int id, const char* text) {
  gWritingEdits = true;
  SetDlgItemTextA(page, id, text);
  gWritingEdits = false;
}

// Text beyond ten characters is cut off. The local buffer starts zeroed, so the fixed-size copy
// also overwrites what a longer earlier text left in the field.
void readEdit(HWND page, int id, char* field) {
  char text[kTextField] = {};
  GetDlgItemTextA(page, id, text, kTextField);
  std::memcpy(field, text, kTextField);
}

void showOutputLevel(HWND page) {
  char text[32];
  std::snprintf(text, sizeof text, "Output = %d%%", gMlsOutputLevel);
  SetDlgItemTextA(page, kOutputLevelText, text);
}

void drawMeter(float in, float ref) {
  gMeterIn = in;
  gMeterRef = ref;
  drawRefInLevelMeter(gLevelMeterControl, in, ref);
}

void repaintFrequencyView() {
  if (gMlsSplWindow) InvalidateRect(gMlsSplWindow, nullptr, TRUE);
}

// Draws straight into the window's device context, so the new distance shows at once without a
// repaint of the whole impulse view.
void redrawDistance() {
  if (!gMlsImpulseWindow) return;
  if (HDC dc = GetDC(gMlsImpulseWindow)) {
    drawAcousticDistance(dc);
    ReleaseDC(gMlsImpulseWindow, dc);
  }
}

// Slot 22's show word (its "green" trailer word) follows "Show".
void setWindowShapeShown() {
  // The comparison is stored as a float, 1 for shown and 0 for hidden, in the trailer behind the
  // curve's points. The callers run buildTimeWindows first and set this word afterwards.
  if (gMlsCurves[kWindowSlot]) gMlsCurves[kWindowSlot][kImpulseCurvePoints + kCurveGreen] = gShowWindowShape == 1;
}

void windowChanged() {
  buildTimeWindows();
  setWindowShapeShown();
  updateImpulseDisplayCurves();
}

// ---- Edits of the window width and its milliseconds -------------------------------------------------

void onWidthEdit(HWND page) {
  // The width is in samples, so 480 samples at 48000 Hz become "10.000" ms. The edit being typed
  // in is left alone and just its partner is rewritten. strtod also accepts "inf" and "nan", hence
  // the finite test, and text that is no number counts as 0.
  readEdit(page, kWindowWidth, gTimeWindowWidthText);
  const double ms = std::strtod(gTimeWindowWidthText, nullptr) * 1000.0 / mlsSampleRateHz();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(ms) ? ms : 0.0);
  // Keeps at most seven characters, so 1365.333 is shown as "1365.33".
  text[7] = '\0';
  std::memcpy(gTimeWindowMsText, text, kTextField);
  setEdit(page, kWindowMs, gTimeWindowMsText);
  windowChanged();
}

// The inverse of onWidthEdit: 10 ms at 48000 Hz give "480.0". The width keeps one decimal and need
// not be a whole number of samples, as 5 ms at 44100 Hz give "220.5".
void onMsEdit(HWND page) {
  readEdit(page, kWindowMs, gTimeWindowMsText);
  const double width = std::strtod(gTimeWindowMsText, nullptr) * mlsSampleRateHz() * 0.001;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::isfinite(width) ? width : 0.0);
  text[7] = '\0';
  std::memcpy(gTimeWindowWidthText, text, kTextField);
  setEdit(page, kWindowWidth, gTimeWindowWidthText);
  windowChanged();
}

// The rate combo and the length read-out show what the next measurement uses: a loaded capture
// sets both from its file.
void showMeasurementSettings(HWND page) {
  SendDlgItemMessageA(page, kRate, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(gMlsRateIndex, 0, 2)), 0);
  char text[16];
  // The length of the sequence is 2^order - 1, so order 18 reads "= 262143". The clamp affects the
  // text alone and leaves gMlsOrder as it is.
  std::snprintf(text, sizeof text, "= %d", (1 << std::clamp(gMlsOrder, kMlsMinOrder, kMlsMaxOrder)) - 1);
  SetDlgItemTextA(page, kLengthText, text);
}

// ---- Opening ----------------------------------------------------------------------------------------

void onInit(HWND page) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  gPerfFrequency = frequency.QuadPart;
  // A counter of 10,000,000 ticks per second gives 0.0001 ms per tick. The test keeps a zero
  // frequency from being divided by, and gMsPerTick then keeps its former value.
  if (gPerfFrequency > 0) gMsPerTick = 1000.0 / static_cast<double>(gPerfFrequency);
  buildPlotFreqAxis();
  buildLogFreqGrid();

  gLevelMeterControl = GetDlgItem(page, kMeter);
  fillCombo(page, kRate, kRateTexts, 3, std::clamp(gMlsRateIndex, 0, 2));
  SetScrollRange(GetDlgItem(page, kOutputLevel), SB_CTL, 0, 100, FALSE);
  SetScrollPos(GetDlgItem(page, kOutputLevel), SB_CTL, gMlsOutputLevel, FALSE);
  showOutputLevel(page);
  setEdit(page, kPreEmphasis, gPreEmphasisText);
  setCheck(page, kBothChannels, gPreEmphasisBothChannels == 1);
  setCheck(page, kDelayRead, gDelayRead == 1);
  setEdit(page, kDelayReadMs, gDelayReadText);
  fillCombo(page, kComplexSmoothing, kSmoothingLevels, 9, std::clamp(gComplexSmoothingLevel, 0, 8));
  fillCombo(page, kWindowType, kWindowTypes, kMlsWindowTypeCount, std::clamp(gMlsWindowType, 0, 9));
  setEdit(page, kWindowWidth, gTimeWindowWidthText);
  // The milliseconds are derived from the stored width, so at opening the width decides and any
  // older milliseconds text is overwritten.
  const double ms = std::strtod(gTimeWindowWidthText, nullptr) * 1000.0 / mlsSampleRateHz();
  std::snprintf(gTimeWindowMsText, kTextField, "%.3f", std::isfinite(ms) ? ms : 0.0);
  gTimeWindowMsText[7] = '\0';
  setEdit(page, kWindowMs, gTimeWindowMsText);
  setEdit(page, kPulseDelay, gPulseDelayText);
  fillCombo(page, kZoom, kZoomTexts, 7, std::clamp(gImpulseZoomIndex, 0, 6));
  setCheck(page, kShowWindow, gShowWindowShape == 1);
  setCheck(page, kUseSavedBuffer, gUseSavedBuffer == 1);
  setCheck(page, kWavChannel1, gWavImportChannel == 1);
  setCheck(page, kWavChannel2, gWavImportChannel == 2);
  fillCombo(page, kSplSmoothing, kSplSmoothingTexts, 6, std::clamp(gSplSmoothingIndex, 0, 5));
  setEdit(page, kAddDb, gMlsAddDbText);
  setCheck(page, kShowPhase, gShowPhase == 1);
  // One byte longer than the driver's slot and zeroed, so a text that fills the slot without a NUL
  // still ends properly.
  char efficiency[kDriverTextSlot + 1] = {};
  std::memcpy(efficiency, gCurrentDriver->efficiencyText, kDriverTextSlot);
  setEdit(page, kEfficiency, efficiency);
  setCheck(page, kUseMikeCal, gUseMikeCal == 1);
  setCheck(page, kUsePreampCal, gUsePreampCal == 1);
  setCheck(page, kTemplate, gShowTemplate == 1);
  setCheck(page, kUpsampleDecimate, gResampleByDecimation == 1);
  setCheck(page, kLinearInterpolation, gResampleByDecimation == 0);

  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();

  // The running flag belongs to whoever streams: opening the page never touches it.
  gImpulseMarkerX = 0;
  // Each step to a finer smoothing halves the passes: index 0 (1/6 oct) gives 32 / 2 = 16, index 4
  // (1/96 oct) gives 1, and index 5 (None) gives 1 / 2 = 0 in integer division.
  gSplSmoothingPasses = (1 << (5 - std::clamp(gSplSmoothingIndex, 0, 5))) / 2;
  gMlsLengthIndex = kPageLengthIndex;
  // Opening the page puts the order back to 18 whatever was used before. This must come before
  // showMeasurementSettings, which reads it for the length text.
  gMlsOrder = kPageOrder;
  showMeasurementSettings(page);
  for (float* curve : gMlsLogWorkCurves) std::memset(curve, 0, sizeof(float) * 2 * kLogFreqPoints);
  // calloc leaves both buffers silent until the first capture. A failed allocation is not reported
  // here, because onRunMls tries again and ends the run if a buffer is still missing.
  if (!gSavedCapture) gSavedCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  if (!gRawCapture) gRawCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));

  buildTimeWindows();
  setWindowShapeShown();
  updateImpulseDisplayCurves();

  // With an unchanged buffer size the earlier curves stay, and so do the two slot indexes that go
  // with them.
  if (gMlsCurvesBufferSize != OV_Buffer_Size) {
    gMlsSplSlot = 0;
    gMlsPhaseSlot = 0;
    for (int s = 0; s < 20; ++s) std::memset(gMlsCurves[s], 0, sizeof(float) * kCurveSlotFloats);
    for (int s = 25; s <= 50; ++s) std::memset(gMlsCurves[s], 0, sizeof(float) * kCurveSlotFloats);
    gMlsCurvesBufferSize = OV_Buffer_Size;
  }
}

// ---- "Run MLS" ----------------------------------------------------------------------------------------

// A display slot of the first 2,000 samples of an impulse with its pen, shown; the impulse view
// then takes it from its scroll position.
void writeImpulseSlot(int slot, int pen) {
  writeCurveTrailer({gMlsCurves[slot], kCurveSlotFloats}, kImpulseCurvePoints, gPenTable[pen], 1.0f);
}

// Step 2 of a run that will go on: the work arrays and the curves a new measurement replaces.
void clearForNewMeasurement(bool keepImpulses) {
  // The raw capture is not touched, because the caller may already have filled it and
  // processCapture still has to read it.
  gMlsCaptureValid = 1;
  for (float* work : {gHadamardWork, gFftWork, gWindowWorkA, gWindowWorkB})
    std::memset(work, 0, sizeof(float) * kWorkClearEntries);
  // A loaded impulse file delivers these two arrays as its result, and no deconvolution follows to
  // fill them again, so clearing them would lose the import.
  if (!keepImpulses) {
    std::memset(gRefImpulse, 0, sizeof(float) * kWorkClearEntries);
    std::memset(gInImpulse, 0, sizeof(float) * kWorkClearEntries);
  }
  for (int j = 0; j < kLogFreqPoints; ++j) {
    gCurrentDriver->logSplDb[j] = 1.0f;
    gCurrentDriver->logPhaseDeg[j] = 0.0f;
    // The log curves hold two floats per point, so both halves of each pair are cleared. Curves 0
    // and 2 are the ones reset here.
    gMlsLogWorkCurves[0][2 * j] = gMlsLogWorkCurves[0][2 * j + 1] = 0.0f;
    gMlsLogWorkCurves[2][2 * j] = gMlsLogWorkCurves[2][2 * j + 1] = 0.0f;
    gRefLogCorrectionDb[j] = 0.0f;
  }
}

// The live run: stimulus, threads, wait. True only when every packet was captured and played.
bool measure() {
  // The pre-emphasis borrows the reference impulse as scratch: keep it for a run that fails.
  std::memcpy(gResampleScratch, gRefImpulse, sizeof(float) * kImpulseFloats);
  // The stamps and the refusal flag are reset before the threads start, so what is read after the
  // run belongs to this run. If the stimulus itself fails, the flag is still 0 and onRunMls shows
  // the general failure text.
  resetMeasurementStamps();
  gMeasureBufferRefused.store(0);
  // The order of the tests matters: without a stimulus no thread is started, and the wait below
  // happens just for threads that did start.
  bool ok = prepareMlsStimulus(gMlsOrder) && startMeasurementThreads(MeasurementPair::Mls, nullptr);
  if (ok) waitForMeasurementThreads(MeasurementPair::Mls);
  ok = ok && measurementRunComplete();
  // After a success nothing is restored, since clearForNewMeasurement empties the array before the
  // new impulse is deconvolved.
  if (!ok) std::memcpy(gRefImpulse, gResampleScratch, sizeof(float) * kImpulseFloats);
  return ok;
}

void debugText(HDC dc, int x, int y, const char* text) {
  if (dc && gWasapiDebugMode == 1) TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// Steps 4 to 7 on a capture in gRawCapture: conversion, latency shift, both deconvolutions.
void processCapture(bool live, HDC dc) {
  const bool thirtyTwo = gCapture24Bit == 1;
  // The copy is taken before the conversion, so it holds the capture as it arrived. A 32-bit
  // capture takes twice the bytes of a 16-bit one, and the format is stored beside the copy so
  // that the bytes can be read correctly later.
  std::memcpy(gSavedCapture, gRawCapture, thirtyTwo ? 2108000 : 1054000);
  gSavedCapture24Bit = thirtyTwo ? 1 : 0;
  const int rate = mlsSampleRateHz();
  // With the delay box off, the typed delay stays in its field but counts as 0.
  const int d = gDelayRead == 1 ? mlsDelayReadValues(gDelayReadText, rate) : 0;
  const MlsCaptureLevels levels = convertMlsCapture(gRawCapture, thirtyTwo, d);
  gRefLevelPeak = levels.refPeak;
  gInLevelPeak = levels.inPeak;
  // A live run and a 32-bit file share the live scale. A peak of 12000 thus draws as 10 here, and
  // as 12 when it comes from a 16-bit file.
  if (live || thirtyTwo)
    drawMeter(gInLevelPeak / kMeterScaleLive, gRefLevelPeak / kMeterScaleLive);
  else
    drawMeter(static_cast<float>(gInLevelPeak * kMeterScaleSixteenBitFile),
              static_cast<float>(gRefLevelPeak * kMeterScaleSixteenBitFile));

  const int k = mlsLatencyShiftSamples(live, rate);
  char text[96];
  std::snprintf(text, sizeof text, "R = %d, C = %d, Od = %d", gMeasureRenderStartTicks, gMeasureCaptureStartTicks,
                static_cast<int>(gMeasuredLatencyMs));
  debugText(dc, 650, 60, text);
  // A shift of zero or less moves nothing. The shift comes before both deconvolutions.
  if (k > 0) {
    std::snprintf(text, sizeof text, "D1 = %d, k = %d", static_cast<int>(gMeasuredLatencyMs), k);
    debugText(dc, 650, 40, text);
    shiftMlsImpulses(k);
  }

  deconvolveMlsReference(gMlsOrder);
  writeImpulseSlot(kRefSlot, kRefPen);
  float peakValue = 0;
  deconvolveMlsMeasured(gMlsOrder, &peakValue);
  if (gMlsSplWindow) {
    // Delta is the measured peak's index minus the reference's: peaks at 150 and 100 give 50, so
    // the measured channel arrives 50 samples later. The title is set after both deconvolutions,
    // when both indexes belong to this capture.
    std::snprintf(text, sizeof text, "Ref %d,  Meas %d, IR[Meas] %.1f, Delta %d  ", gRefPeakIndex, gInPeakIndex,
                  static_cast<double>(peakValue), gInPeakIndex - gRefPeakIndex);
    SetWindowTextA(gMlsSplWindow, text);
  }
  writeImpulseSlot(kInSlot, kInPen);
}

// Step 8: titles, distance, windows, the impulse view repainted.
void finishRun(HDC dc) {
  updateImpulseDisplayCurves();
  setImpulseViewTitle();
  if (dc) drawAcousticDistance(dc);
  buildTimeWindows();
  setWindowShapeShown();
  // In debug mode the view is not invalidated, because the repaint would erase the debug lines
  // that processCapture drew directly onto it.
  if (gMlsImpulseWindow && gWasapiDebugMode != 1) InvalidateRect(gMlsImpulseWindow, nullptr, TRUE);
}

// A live run and a loaded capture go through processCapture, while a loaded impulse or an empty
// result skips it and goes straight to finishRun.
void onRunMls(HWND page) {
  std::memset(gMlsSpectrumRe, 0, sizeof(float) * kMlsSpectrumEntries);
  std::memset(gMlsSpectrumIm, 0, sizeof(float) * kMlsSpectrumEntries);
  // While the engine streams the run is refused: the page never takes the flag from the player.
  if (gAudioRunning.load() == 1 || gRenderRunning.load() == 1) return;
  // A second attempt in case the allocation in onInit failed. Without both buffers the run ends
  // here, before anything is measured or loaded.
  if (!gSavedCapture) gSavedCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  if (!gRawCapture) gRawCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  if (!gSavedCapture || !gRawCapture) return;

  bool live = false;
  bool capture = false;
  if (gUseSavedBuffer != 1) {
    // Measuring comes before clearing, so a failed run leaves the earlier curves standing,
    // together with the reference impulse that measure puts back.
    if (!measure()) {
      warn(gFrameWindow, gMeasureBufferRefused.load() != 0 ? kPacketSizeFailedText : kMeasurementFailedText);
      return;
    }
    live = true;
    capture = true;
    clearForNewMeasurement(false);
  } else {
    const ImpulseFileResult loaded = loadImpulseFile();
    switch (loaded.load) {
      // Returns before anything is cleared, so the curves on display stay.
      case ImpulseFileLoad::Ended:
        return;
      case ImpulseFileLoad::Impulse:
        clearForNewMeasurement(true);
        // The meter is set here because processCapture, which does it for captures, is not run for
        // an impulse.
        drawMeter(static_cast<float>(loaded.inPeak * kMeterScaleSixteenBitFile),
                  static_cast<float>(loaded.refPeak * kMeterScaleSixteenBitFile));
        break;
      case ImpulseFileLoad::Capture: {
        showMeasurementSettings(page);
        clearForNewMeasurement(false);
        // Only the file's data are a capture: nothing of an earlier run may follow them.
        const int dataBytes = gCapture24Bit == 1 ? kResData32Bytes : kResData16Bytes;
        std::memset(gRawCapture + dataBytes, 0, kRawCaptureBytes - dataBytes);
        capture = true;
        break;
      }
      case ImpulseFileLoad::Empty:
        clearForNewMeasurement(false);
        // The impulses have just been zeroed, so peak positions from an earlier run would point at
        // nothing.
        gRefPeakIndex = 0;
        gInPeakIndex = 0;
        break;
    }
  }
  // Stays null when the impulse view is not open. The steps below test for that, so the run still
  // completes without it.
  HDC dc = gMlsImpulseWindow ? GetDC(gMlsImpulseWindow) : nullptr;
  if (capture) processCapture(live, dc);
  finishRun(dc);
  if (dc) ReleaseDC(gMlsImpulseWindow, dc);
  // The response stays as measured, in view behind the box: the person decides.
  if (live) reportMeasurementLosses(gFrameWindow, "MLS measurement");
}

// ---- Calibration curves ---------------------------------------------------------------------------

void showCalibrationPage() {
  if (gMlsSplWindow) selectMlsSplPage(1);
}

void calibrationIntoSlots(const CalibrationCurve& curve, int slot, int levelPen, int phasePen) {
  float* level = gMlsCurves[slot];
  float* phase = gMlsCurves[slot + 1];
  for (int k = 0; k < kCalibrationPoints; ++k) {
    level[k] = curve.points[k].db;
    phase[k] = curve.points[k].degrees;
  }
  // The trailer goes behind kLinearCurvePoints entries, whatever number of calibration points was
  // copied in front of it.
  writeCurveTrailer({level, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[levelPen], 1.0f);
  writeCurveTrailer({phase, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[phasePen], 1.0f);
}

// Loads the file, stores its path in the preferences and puts the curve into its slots. It does
// not switch on the curve's use, which stays with the two check boxes.
void onImportCalibration(bool mike) {
  char* path = mike ? gMikeCalFilePath : gPreampCalFilePath;
  char* title = mike ? gMikeCalFileTitle : gPreampCalFileTitle;
  if (mike) {
    initTarget1Dialog(gFrameWindow);
    openTarget1File(gFrameWindow, path, title);
  } else {
    initTarget2Dialog(gFrameWindow);
    openTarget2File(gFrameWindow, path, title);
  }
  char* stored = mike ? gPreferences->mikeCalFileName : gPreferences->preampCalFileName;
  // The preferences keep at most kPathSize - 1 characters, so a longer path is cut there.
  std::snprintf(stored, kPathSize, "%s", path);
  // Either import names its own file, the preamplifier's as the microphone's.
  showMlsFrequencyTitle(stored);
  if (mike)
    calibrationIntoSlots(*gMikeCalibration, kMikeSlot, 5, 6);
  else
    calibrationIntoSlots(*gPreampCalibration, kPreampSlot, 3, 4);
  showCalibrationPage();
}

// Copies just the curves that are switched on, and the slots of the others keep what they hold.
// The microphone curve gets pens 1 and 2 here, and 5 and 6 right after an import.
void onShowCalibration() {
  if (gUseMikeCal == 1) calibrationIntoSlots(*gMikeCalibration, kMikeSlot, 1, 2);
  if (gUsePreampCal == 1) calibrationIntoSlots(*gPreampCalibration, kPreampSlot, 3, 4);
  showCalibrationPage();
}

// Zeroes the loaded curves and the current driver's own copies of them. In the slots just the
// points are cleared and the trailers stay, so a curve that was shown becomes a flat line at zero.
// The two use flags keep their state.
void onResetCalibration() {
  for (CalibrationCurve* curve :
       {gMikeCalibration, gPreampCalibration, &gCurrentDriver->mikeCalibration, &gCurrentDriver->preampCalibration})
    std::memset(curve, 0, sizeof(CalibrationCurve));
  for (int s = kMikeSlot; s <= kPreampSlot + 1; ++s) std::fill_n(gMlsCurves[s], kCalibrationPoints, 0.0f);
  showCalibrationPage();
}

void onTemplate(HWND page) {
  gShowTemplate = gShowTemplate == 1 ? 0 : 1;
  setCheck(page, kTemplate, gShowTemplate == 1);
  if (gShowTemplate == 1) {
    float* level = gMlsCurves[kTemplateSlot];
    float* phase = gMlsCurves[kTemplateSlot + 1];
    for (int k = 0; k < kLinearFreqBins; ++k) {
      // The level is turned upside down around 90 dB: 87 dB becomes 3 and 93 dB becomes -3. The
      // phase is copied with its sign unchanged.
      level[k] = 90.0f - gCurrentDriver->linSplDb[k];
      phase[k] = gCurrentDriver->linPhaseDeg[k];
    }
    writeCurveTrailer({level, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[3], 1.0f);
    writeCurveTrailer({phase, kCurveSlotFloats}, kLinearCurvePoints, gPenTable[4], 1.0f);
  }
  showCalibrationPage();
}

void onExportCalibration() {
  // One export writes one target, so with both boxes ticked the choice would be ambiguous. With
  // neither ticked the export goes ahead.
  if (gUseMikeCal == 1 && gUsePreampCal == 1) {
    warn(gFrameWindow, "Please Select Either Mike File Or Preamp File For Saving");
    return;
  }
  initSplPhaseExportDialog(gFrameWindow);
  exportTargetSplPhase(gFrameWindow, gSplPhaseExportPath, gSplPhaseExportTitle);
}

// ---- "From 48kHz IR" ------------------------------------------------------------------------------

void onFrom48k(HWND page) {
  if (gAudioRunning.load() == 1 || gRenderRunning.load() == 1) return;
  static const HCURSOR waitCursor = LoadCursorA(nullptr, IDC_WAIT);
  static const HCURSOR arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(waitCursor);
  const int n = 1 << std::clamp(gMlsOrder, kMlsMinOrder, kMlsMaxOrder);
  // Both impulses get the same treatment, so they stay on one time scale. Interpolation works on
  // 2^order samples, while decimation produces a fixed 26800.
  for (float* x : {gRefImpulse, gInImpulse}) {
    if (gResampleByDecimation == 1)
      resampleDecimate48To44(x, gResampleScratch);
    else
      resampleLinear48To44(x, n, gResampleScratch);
  }
  writeImpulseSlot(kRefSlot, kRefPen);
  writeImpulseSlot(kInSlot, kInPen);
  // Set before the distance and the time windows are worked out again, because the samples are now
  // 44100 Hz ones. The combo is updated by hand, as CB_SETCURSEL sends no notice that would do the
  // reverse.
  gMlsRateIndex = kRate44100;
  SendDlgItemMessageA(page, kRate, CB_SETCURSEL, kRate44100, 0);
  HDC dc = gMlsImpulseWindow ? GetDC(gMlsImpulseWindow) : nullptr;
  updateImpulseDisplayCurves();
  setImpulseViewTitle();
  if (dc) {
    drawAcousticDistance(dc);
    ReleaseDC(gMlsImpulseWindow, dc);
  }
  buildTimeWindows();
  SetCursor(arrowCursor);
  if (gMlsImpulseWindow) InvalidateRect(gMlsImpulseWindow, nullptr, TRUE);
}

// ---- Commands -----------------------------------------------------------------------------------------

void toggle(HWND page, int id, int& flag) {
  // Works from the flag and not from the box, then sets the box to match. The two agree from the
  // start because onInit sets each box from its flag, and a value other than 1 becomes 1.
  flag = flag == 1 ? 0 : 1;
  setCheck(page, id, flag == 1);
}

// Combos act on CBN_SELCHANGE alone. Edits and buttons do not look at the notification code, so
// each notice from an edit reads its text again unless the page itself is writing.
void onCommand(HWND page, int id, int code) {
  const bool selection = code == CBN_SELCHANGE;
  switch (id) {
    case kRate:
      if (!selection || gAudioRunning.load() == 1) return;
      gMlsRateIndex = std::clamp(comboSelection(page, kRate), 0, 2);
      redrawDistance();
      return;
    case kPreEmphasis: if (!gWritingEdits) readEdit(page, id, gPreEmphasisText); return;
    case kBothChannels: toggle(page, id, gPreEmphasisBothChannels); return;
    case kDelayRead: toggle(page, id, gDelayRead); return;
    case kDelayReadMs: if (!gWritingEdits) readEdit(page, id, gDelayReadText); return;
    case kComplexSmoothing:
      if (selection) gComplexSmoothingLevel = std::clamp(comboSelection(page, id), 0, kMaxComplexSmoothingLevel);
      return;
    case kWindowType:
      if (!selection) return;
      gMlsWindowType = std::clamp(comboSelection(page, id), 0, kMlsWindowTypeCount - 1);
      // Reads the unchanged width again, which rebuilds the windows with the new type and
      // refreshes the impulse view.
      onWidthEdit(page);
      return;
    case kWindowWidth: if (!gWritingEdits) onWidthEdit(page); return;
    case kWindowMs: if (!gWritingEdits) onMsEdit(page); return;
    case kPulseDelay:
      if (gWritingEdits) return;
      readEdit(page, id, gPulseDelayText);
      redrawDistance();
      return;
    case kZoom:
      if (!selection) return;
      gImpulseZoomIndex = std::clamp(comboSelection(page, id), 0, 6);
      updateImpulseDisplayCurves();
      return;
    case kShowWindow:
      toggle(page, id, gShowWindowShape);
      onWidthEdit(page);
      return;
    case kSaveIr: saveImpulseFile(); return;
    case kUseSavedBuffer: toggle(page, id, gUseSavedBuffer); return;
    case kWavChannel1: gWavImportChannel = 1; return;
    case kWavChannel2: gWavImportChannel = 2; return;
    case kRunMls: onRunMls(page); return;
    case kCalculateSpl: calculateMlsSpl(page); return;
    case kClearSpl:
      // The same slots as in onInit: the response and calibration curves go, while the impulses,
      // the window shape and the template stay. Both slot indexes start again at 0.
      for (int s = 0; s < 20; ++s) std::memset(gMlsCurves[s], 0, sizeof(float) * kCurveSlotFloats);
      for (int s = 25; s <= 50; ++s) std::memset(gMlsCurves[s], 0, sizeof(float) * kCurveSlotFloats);
      gMlsSplSlot = 0;
      gMlsPhaseSlot = 0;
      repaintFrequencyView();
      return;
    case kSplSmoothing:
      if (!selection) return;
      gSplSmoothingIndex = std::clamp(comboSelection(page, id), 0, 5);
      gSplSmoothingPasses = (1 << (5 - gSplSmoothingIndex)) / 2;
      return;
    case kAddDb: if (!gWritingEdits) readEdit(page, id, gMlsAddDbText); return;
    case kShowPhase:
      toggle(page, id, gShowPhase);
      repaintFrequencyView();
      return;
    case kEfficiency:
      if (!gWritingEdits) readEdit(page, id, gCurrentDriver->efficiencyText);
      return;
    case kUseMikeCal: toggle(page, id, gUseMikeCal); return;
    case kUsePreampCal: toggle(page, id, gUsePreampCal); return;
    case kImportMikeCal: onImportCalibration(true); return;
    case kImportPreampCal: onImportCalibration(false); return;
    case kShowCal: onShowCalibration(); return;
    case kResetCal: onResetCalibration(); return;
    case kTemplate: onTemplate(page); return;
    case kCreateCal: createCalibrationFiles(); return;
    case kExportCal: onExportCalibration(); return;
    case kFrom48k: onFrom48k(page); return;
    case kUpsampleDecimate: gResampleByDecimation = 1; return;
    case kLinearInterpolation: gResampleByDecimation = 0; return;
    case kPrint:
      if (gFrameWindow && gAppHooks.printWindow) gAppHooks.printWindow(gFrameWindow, page);
      return;
    case kPenColours:
      // An open pen window is brought forward instead of being created a second time.
      if (gPenColourWindow) {
        BringWindowToTop(gPenColourWindow);
      } else {
        if (gAppHooks.createPenColourWindow) gAppHooks.createPenColourWindow();
        if (gFrameWindow) InvalidateRect(gFrameWindow, nullptr, TRUE);
      }
      return;
  }
}

void onScroll(HWND page, WPARAM wParam, LPARAM lParam) {
  // lParam names the scroll bar that sent the message, so other bars are ignored.
  if (reinterpret_cast<HWND>(lParam) != GetDlgItem(page, kOutputLevel)) return;
  int level = gMlsOutputLevel;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: level -= 1; break;
    case SB_LINERIGHT: level += 1; break;
    case SB_PAGELEFT: level -= 10; break;
    case SB_PAGERIGHT: level += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: level = HIWORD(wParam); break;
    case SB_LEFT: level = 0; break;
    case SB_RIGHT: level = 100; break;
    default: return;
  }
  // The clamp catches steps past either end: paging left from 5 gives -5 and becomes 0. A scroll
  // bar control does not move its own thumb, so the position is set here.
  gMlsOutputLevel = std::clamp(level, 0, 100);
  SetScrollPos(GetDlgItem(page, kOutputLevel), SB_CTL, gMlsOutputLevel, TRUE);
  showOutputLevel(page);
}

}  // namespace

// Output sample i lies at source position i * 160 / 147, so i = 1 falls at 1.088 and takes x[1]
// plus 0.088 of the step to x[2]. Outputs whose right-hand neighbour would lie past the end become
// 0. The work array needs n floats and x needs n + 5.
void resampleLinear48To44(float* x, int n, float* work) {
  work[0] = 0;
  for (int i = 1; i < n; ++i) {
    const double t = i / 44100.0;
    const long b = static_cast<long>(std::floor(t * 48000.0));
    if (b + 1 > n - 1) {
      work[i] = 0;
      continue;
    }
    work[i] = static_cast<float>(x[b] + (t - b / 48000.0) * (x[b + 1] - x[b]) * 48000.0);
  }
  // The result lands five samples later than computed, so a peak at source sample 1600 moves to
  // 1470 + 5 = 1475. Entries 0 to 4 keep their old values.
  for (int i = 0; i < n; ++i) x[5 + i] = work[i];
}

// Takes the source sample at or just before each output time, with no filtering, so 13 of every
// 160 samples are dropped. For example, q = 11 reads entry 61 and q = 12 reads 63, skipping 62.
// The first 50 entries and those after the 26800 outputs become zero.
void resampleDecimate48To44(float* x, float* work) {
  // One more than the last index read below: 26799 * 160 / 147 is 29168 in integer division, so
  // entry 29218 is the last and 29219 floats are copied.
  constexpr int kSourceEntries = 50 + (kDecimatedSamples - 1) * 160 / 147 + 1;
  std::memcpy(work, x, sizeof(float) * kSourceEntries);
  std::memset(x, 0, sizeof(float) * kImpulseFloats);
  for (int q = 0; q < kDecimatedSamples; ++q) x[50 + q] = work[50 + static_cast<long>(q) * 160 / 147];
}

INT_PTR CALLBACK mlsAcquirePageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      onInit(page);
      return 0;
    case WM_COMMAND:
      onCommand(page, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      onScroll(page, wParam, lParam);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end without drawing mark the page as painted, so WM_PAINT does not come again at
      // once. UpdateWindow then lets the meter control paint itself first, and the levels are
      // drawn on top of it.
      BeginPaint(page, &ps);
      EndPaint(page, &ps);
      if (gLevelMeterControl) UpdateWindow(gLevelMeterControl);
      paintRefInLevelMeter(gLevelMeterControl, gMeterIn, gMeterRef);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (gUseSavedBuffer == 1 && gAudioRunning.load() == 1) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      return 0;
    case WM_DESTROY:
      // The pointers are set to null after freeing, because onInit allocates again just when it
      // finds them null.
      std::free(gSavedCapture);
      gSavedCapture = nullptr;
      std::free(gRawCapture);
      gRawCapture = nullptr;
      gLevelMeterControl = nullptr;
      return 0;
  }
  return 0;
}
