// One location of the room equaliser: capture or load, conversion, latency shift, deconvolution,
// the corrected spectrum on the linear grid, the average and the auto-saved file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "analysis/fft.h"
#include "core/curve_buffer.h"
#include "core/file_problem.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "measure/frequency_response.h"
#include "measure/impulse_files.h"
#include "measure/level_meter.h"
#include "measure/mls_acquire_page.h"
#include "measure/measurement_threads.h"
#include "measure/mls_deconvolution.h"
#include "measure/mls.h"
#include "measure/room_eq_dialog.h"
#include "measure/room_eq_plots.h"
#include "measure/room_equaliser.h"
#include "network/number_text.h"
#include "platform/regular_file.h"
#include "room_eq_internal.h"

// Takes one room location from capture to finished curves. measureRoomLocation drives it: a live
// run or a .res file supplies the capture, a copy is kept for saving, and the converted impulses
// are shifted, deconvolved, windowed, transformed and stored in gRoomEqCurves. There the slots go
// by location: 0 to 5 reference impulse, 6 to 11 measured impulse, 12 to 17 level, 18 to 23 phase;
// 32 and 33 hold the average and 34 the window. The steps pass their data through shared global
// work arrays, so their order matters. The average is made from the stored slots alone, so it can
// be recalculated without a new capture.
const char* const kRoomMeasurementFileNames[kRoomChannels][kRoomLocationCount] = {
    {"Front_Left_L1.res", "Front_Left_L2.res", "Front_Left_L3.res", "Front_Left_L4.res", "Front_Left_L5.res",
     "Front_Left_L6.res"},
    {"Centre_L1.res", "Centre_L2.res", "Centre_L3.res", "Centre_L4.res", "Centre_L5.res", "Centre_L6.res"},
    {"Front_Right_L1.res", "Front_Right_L2.res", "Front_Right_L3.res", "Front_Right_L4.res", "Front_Right_L5.res",
     "Front_Right_L6.res"},
    {"Rear_Left_L1.res", "Rear_Left_L2.res", "Rear_Left_L3.res", "Rear_Left_L4.res", "Rear_Left_L5.res",
     "Rear_Left_L6.res"},
    {"Subwoofer_L1.res", "Subwoofer_L2.res", "Subwoofer_L3.res", "Subwoofer_L4.res", "Subwoofer_L5.res",
     "Subwoofer_L6.res"},
    {"Rear_Right_L1.res", "Rear_Right_L2.res", "Rear_Right_L3.res", "Rear_Right_L4.res", "Rear_Right_L5.res",
     "Rear_Right_L6.res"},
    {"Subwoofer2_L1.res", "Subwoofer2_L2.res", "Subwoofer2_L3.res", "Subwoofer2_L4.res", "Subwoofer2_L5.res",
     "Subwoofer2_L6.res"},
    {"Side_Left_L1.res", "Side_Left_L2.res", "Side_Left_L3.res", "Side_Left_L4.res", "Side_Left_L5.res",
     "Side_Left_L6.res"},
    {"Side_Right_L1.res", "Side_Right_L2.res", "Side_Right_L3.res", "Side_Right_L4.res", "Side_Right_L5.res",
     "Side_Right_L6.res"},
};

namespace {

constexpr const char* kCaption = "OV Message";
constexpr int kBins = kLinearFreqBins;
// One count clears five different arrays in clearWorkArrays, so each of them must hold at least
// this many floats.
constexpr int kClearedEntries = 536000;
// The trailer follows straight after these values, so the painter's kImpulseSlots must be the same
// number or it reads the pen and the visible word from the wrong place.
constexpr int kImpulseSlotValues = 3100;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kCurveScale = 0.01f;
constexpr int kAverageLevel = 32;
constexpr int kAveragePhase = 33;
constexpr int kWindowSlot = 34;

void warn(HWND owner, const char* text) { MessageBoxA(owner, text, kCaption, MB_OK | MB_ICONWARNING); }

// The path box of a file that could not be opened or saved, with the system's reason below it.
void warnFailure(const char* path, int error) {
  showFileProblem(gFrameWindow, path, error, kCaption, MB_OK | MB_ICONWARNING);
}

float* curve(int slot) { return gRoomEqCurves[slot]; }

// The trailer begins at slot[valueCount]; whoever reads the slot has to use the same count, 3,100
// for impulses and kLinearCurvePoints for levels and phases.
void writeTrailer(float* slot, int valueCount, int pen) {
  writeCurveTrailer(std::span<float>(slot, kCurveSlotFloats), valueCount, gPenTable[pen], 1.0f);
}

int dataBytes(bool thirtyTwoBit) { return thirtyTwoBit ? kResData32Bytes : kResData16Bytes; }

// ---- Acquisition ----------------------------------------------------------------------------------

enum class Capture { Live, File, None };

// A live run on the room thread pair. False (after "Measurement failed") unless every packet of
// both threads went through in 1,024-frame buffers.
bool runMeasurement(HWND dialog) {
  resetMeasurementStamps();
  // Cleared before the threads start: a refusal left over from an earlier run would fail this one
  // in the check after the wait.
  gMeasureBufferRefused.store(0);
  gRoomEqImpulsePlot = gRoomEqDialogState.impulsePlot;
  if (!prepareMlsStimulus(gMlsOrder) || !startMeasurementThreads(MeasurementPair::RoomEq, dialog)) {
    // measureRoomLocation returns at once while gAudioRunning is not 0, so a failed start that
    // left it set would block the next attempt.
    gAudioRunning.store(0);
    gRenderRunning.store(0);
    warn(gFrameWindow, kMeasurementFailedText);
    return false;
  }
  // The packet counters are compared only after both threads have ended, when they no longer
  // change.
  waitForMeasurementThreads(MeasurementPair::RoomEq);
  const bool complete = gMeasureCapturePacketsDone.load() == kMeasureCapturePackets &&
                        gMeasureRenderPacketsDone.load() == kMeasureRenderPackets && gMeasureBufferRefused.load() == 0;
  if (!complete) warn(gFrameWindow, gMeasureBufferRefused.load() != 0 ? kPacketSizeFailedText : kMeasurementFailedText);
  return complete;
}

// "Use Saved IR": a .res capture chosen in the impulse-file dialog. False when the dialog was
// cancelled or a box refused the file; nothing has changed then but the capture buffer.
bool loadMeasurement() {
  setupImpulseFileDialog(gFrameWindow);
  gImpulseFileDialog.hwndOwner = gFrameWindow;
  gImpulseFileDialog.lpstrFile = gImpulseFilePath;
  gImpulseFileDialog.nMaxFile = sizeof gImpulseFilePath;
  gImpulseFileDialog.lpstrFileTitle = gImpulseFileTitle;
  gImpulseFileDialog.nMaxFileTitle = sizeof gImpulseFileTitle;
  gImpulseFileDialog.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
  // The dialog takes the buffer's contents as the initial file name, so it must be terminated even
  // if an earlier path filled it.
  gImpulseFilePath[sizeof gImpulseFilePath - 1] = '\0';
  if (!GetOpenFileNameA(&gImpulseFileDialog)) return false;
  std::FILE* file = platform::openRegularFileForReading(gImpulseFilePath);
  // An ordinary outcome, since OFN_CREATEPROMPT lets the user confirm the name of a file that does
  // not exist.
  if (file == nullptr) {
    warnFailure(gImpulseFilePath, errno);
    return false;
  }
  // Stays -1 when the seek fails, and ftell gives -1 on failure too; that matches no known size,
  // so such a file is refused as not recognised.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  const bool known = size == kResSize16 || size == kResSize16Flagged || size == kResSize32 || size == kResSize32Flagged;
  // The last dot of the whole path, which may belong to a folder: "C:\a.b\take" yields ".b\take",
  // which fails the comparison just as a missing ending does.
  const char* ending = std::strrchr(gImpulseFilePath, '.');
  if (!known || ending == nullptr || strcasecmp(ending, ".res") != 0) {
    warn(gFrameWindow, "This IR File is NOT Recognized");
    return false;
  }
  switch (readImpulseFile(gImpulseFilePath).load) {
    case ImpulseFileLoad::Capture: return true;
    case ImpulseFileLoad::Ended: return false;   // its box said why
    default: warn(gFrameWindow, "This IR File is NOT Recognized"); return false;
  }
}

// ---- Spectrum on the linear grid ----------------------------------------------------------------

struct Spectra {
  int decimation;     // MLS bins per linear bin
  double mlsStepHz;
};

// Leaves the spectrum in gFftWork as pairs, real part at 2b and imaginary part at 2b + 1. Each
// call overwrites the one before, so a caller must take its results out first. gWindowWorkA must
// be built by then; after clearWorkArrays it is all zero and so would the spectrum be.
void transformWindowed(const float* impulse, int points) {
  for (int i = 0; i < points; ++i) {
    gFftWork[2 * i] = impulse[i] * gWindowWorkA[i];
    gFftWork[2 * i + 1] = 0.0f;
  }
  complexFft(2 * points, -1, gFftWork, gFftBitReverseTable, gFftTwiddleTable);
}

// The reference's level below its own maximum (dB) and its phase per MLS bin.
void referenceCorrection(int points) {
  transformWindowed(gRefImpulse + kAlignedLead, points);
  float highest = 0.0001f;
  for (int b = 0; b < kBins && b < points; ++b) {
    const double re = gFftWork[2 * b], im = gFftWork[2 * b + 1];
    // Levels below 0.0001 dB are raised to it: a power of 0.01 would be -20 dB but counts as
    // practically 0. The 1e-16 keeps the logarithm finite for an empty bin.
    const float level = std::max(static_cast<float>(10.0 * std::log10(re * re + im * im + 1e-16)), 0.0001f);
    gRefCorrectionDb[b] = level;
    gRefPhaseRad[b] = static_cast<float>(std::atan2(im, re == 0.0 ? 1e-10 : re));
    highest = std::max(highest, level);
  }
  // Turns the level into what must be added to the measured channel. With a maximum of 46 dB, a
  // bin at 40 dB gets +6 and the highest bin gets 0.
  for (int b = 0; b < kBins && b < points; ++b) gRefCorrectionDb[b] = highest - gRefCorrectionDb[b];
}

// Level and phase of the measured channel at every D-th MLS bin into gRoomMeasuredLinear.
void measuredOnLinearGrid(int points, const Spectra& s, const ComponentValues& values) {
  // Bins the loop below does not reach keep -160 dB. It stops at MLS bin kBins, so a decimation of
  // 4 fills at most the first quarter of the grid.
  for (int k = 0; k < kBins; ++k) {
    gRoomMeasuredLinear[2 * k] = -160.0f;
    gRoomMeasuredLinear[2 * k + 1] = 0.0f;
  }
  transformWindowed(gInImpulse + gTimeWindowStart, points);
  for (int b = 0; b < kBins && b < points; b += s.decimation) {
    // The angle a delay causes at this bin's frequency, taken off again by the rotation: 1 ms at
    // 250 Hz is a quarter turn, so the phase goes back by 90 degrees.
    const double theta = values.delayMs * 0.001 * kTwoPi * b * s.mlsStepHz;
    const std::complex<double> x = std::complex<double>(gFftWork[2 * b], gFftWork[2 * b + 1]) * std::polar(1.0, -theta);
    // Only the phase needs this second rotation. It leaves the magnitude alone, so the level below
    // is taken from x and gets its reference correction in dB.
    const std::complex<double> corrected = x * std::polar(1.0, -static_cast<double>(gRefPhaseRad[b]));
    const int k = b / s.decimation;
    gRoomMeasuredLinear[2 * k] =
        static_cast<float>(10.0 * std::log10(std::norm(x) + 1e-16) + gRefCorrectionDb[b] + values.addDb);
    gRoomMeasuredLinear[2 * k + 1] = static_cast<float>(
        kDegreesPerRadian * std::atan2(corrected.imag(), corrected.real() == 0.0 ? 1e-12 : corrected.real()));
  }
}

// ---- Committing a location ------------------------------------------------------------------------

void storeImpulseSlots(int location) {
  float* reference = curve(location);
  float* measured = curve(6 + location);
  for (int i = 0; i < kImpulseSlotValues; ++i) {
    reference[i] = gRefImpulse[i] * kCurveScale;
    measured[i] = gInImpulse[i] * kCurveScale;
  }
  writeTrailer(reference, kImpulseSlotValues, 18);
  writeTrailer(measured, kImpulseSlotValues, 17);
}

// Levels are stored 90 dB down, so 95 dB becomes 5. averageRoomLocations adds the 90 back before
// it calculates, and the plot's scale puts a stored 0 on its 90 dB line; all three must change
// together.
void storeLevelSlots(int location) {
  float* level = curve(12 + location);
  float* phase = curve(18 + location);
  for (int k = 0; k < kBins; ++k) {
    level[k] = gRoomMeasuredLinear[2 * k] - 90.0f;
    phase[k] = gRoomMeasuredLinear[2 * k + 1];
  }
  writeTrailer(level, kLinearCurvePoints, 1);
  writeTrailer(phase, kLinearCurvePoints, 2);
  // The average includes this location, and its lamp shows it as measured, only while this word is
  // exactly 1.
  level[kRoomMeasuredMarkWord] = 1.0f;
}

void autoSave(bool thirtyTwoBit) {
  // Pane numbers start at 1 and table rows at 0, so pane 1 saves under the Front_Left names. A
  // pane outside the table is clamped to the nearest row and never indexes past it.
  const int channel = std::clamp(gCurrentPane, 1, kRoomChannels);
  std::snprintf(gFullPath, sizeof gFullPath, "%s%s", gBasePath,
                kRoomMeasurementFileNames[channel - 1][std::clamp(gRoomEqLocation, 0, kRoomLocationCount - 1)]);
  const int rate = std::clamp(gMlsRateIndex, 0, kSampleRateCount - 1);
  // The file gets the length as a step above the smallest order, not as the order itself:
  // kMlsMinOrder is written as 0.
  const int length = std::clamp(gMlsOrder - kMlsMinOrder, 0, kMlsMaxOrder - kMlsMinOrder);
  if (!writeResFile(gFullPath, gSavedCapture, dataBytes(thirtyTwoBit), rate, length)) warnFailure(gFullPath, errno);
}

// Says that a live run of the location lost periods (nothing when it lost none).
void reportLocationLosses(HWND dialog, int location) {
  char subject[48];
  std::snprintf(subject, sizeof subject, "Room EQ Location %d measurement", location + 1);
  reportMeasurementLosses(dialog, subject);
}

void clearWorkArrays() {
  for (float* a : {gHadamardWork, gFftWork, gWindowWorkA, gRefImpulse, gInImpulse}) std::fill(a, a + kClearedEntries, 0.0f);
  std::memset(gMlsStimulus, 0, kMlsStimulusValues16 * sizeof(std::int16_t));
}

}  // namespace

// How many MLS bins make one linear bin, or 0 when the ratio is not within 1 % of a power of two.
// A linear step of 5.859 Hz over an MLS step of 0.732 Hz gives 8; a ratio of 1.09 or 0.5 gives 0.
// The negated comparisons also turn NaN away.
int roomDecimation(double linearStepHz, double mlsStepHz) {
  if (!(linearStepHz > 0.0) || !(mlsStepHz > 0.0)) return 0;
  const double ratio = linearStepHz / mlsStepHz;
  for (int d = 1; d <= (1 << 20); d *= 2)
    if (std::abs(ratio / d - 1.0) < 0.01) return d;
  return 0;
}

void rebuildRoomWindowSlot() {
  float* window = curve(kWindowSlot);
  for (int i = 0; i < kImpulseCurvePoints; ++i)
    window[i] = i >= gTimeWindowStart && i > 0 ? gWindowWorkA[i - gTimeWindowStart] * 145.0f : 0.0f;
  // One word is enough after the samples: the painter draws this slot with gPenGreen1 and reads no
  // pen from a trailer.
  window[kImpulseCurvePoints] = 1.0f;
}

// The two result slots serve as running sums of the real and imaginary parts. A vector average
// lets phases cancel: two locations at 80 dB in opposite phase nearly vanish, while the scalar
// average keeps 80 dB and phase 0. With no location marked the sums stay 0, which reads as a flat
// 90 dB.
void averageRoomLocations() {
  const ComponentValues& values = gWorkComponentValues[gSelectedComponent];
  const bool scalar = values.scalarAverage == 1.0f;
  float* level = curve(kAverageLevel);
  float* phase = curve(kAveragePhase);
  std::fill(level, level + kBins, 0.0f);
  std::fill(phase, phase + kBins, 0.0f);
  int count = 0;
  for (int location = 0; location < kRoomLocationCount; ++location) {
    const float* l = curve(12 + location);
    const float* p = curve(18 + location);
    if (l[kRoomMeasuredMarkWord] != 1.0f) continue;
    ++count;
    for (int k = 0; k < kBins; ++k) {
      const double a = std::pow(10.0, (l[k] + 90.0) / 20.0);
      if (scalar) {
        level[k] += static_cast<float>(a);
      } else {
        const double phi = p[k] / kDegreesPerRadian;
        level[k] += static_cast<float>(a * std::cos(phi));
        phase[k] += static_cast<float>(a * std::sin(phi));
      }
    }
  }
  if (count > 0) {
    for (int k = 0; k < kBins; ++k) {
      const double re = level[k] / count, im = phase[k] / count;
      level[k] = static_cast<float>(10.0 * std::log10(re * re + im * im + 1e-13) - 90.0);
      phase[k] = static_cast<float>(std::atan2(im, re == 0.0 ? 1e-9 : re) * kDegreesPerRadian);
    }
  }
  // "Correct With Driver On": the first output port of the channel that drives that output.
  const int port = static_cast<int>(values.correctWithPort);
  // Port 16 means no driver correction. Other values count from 0 while outputPort counts from 1,
  // so 2 here finds the component whose outputPort is 3. The search ends at the first slot whose
  // kind is not positive, so components behind a gap are not seen.
  if (port != 16) {
    for (int slot = 0; slot < kMaxComponents && gWorkComponents[slot].kind > 0; ++slot) {
      if (gWorkComponents[slot].kind != kKindOutputPort || static_cast<int>(gWorkComponentValues[slot].outputPort) - 1 != port)
        continue;
      const ComplexBin* correction = gWorkTransferTables[slot].bins;
      for (int k = 0; k < kTransferBins; ++k) {
        const std::complex<double> a = std::polar(std::pow(10.0, (level[k] + 90.0) / 20.0), phase[k] / kDegreesPerRadian);
        // Multiplying the complex values adds the driver's level in dB and its phase in degrees: a
        // factor of 0.5 with no phase lowers the bin by about 6 dB.
        const std::complex<double> product = a * std::complex<double>(correction[k].re, correction[k].im);
        level[k] = static_cast<float>(10.0 * std::log10(std::norm(product) + 1e-13) - 90.0);
        phase[k] = static_cast<float>(
            std::atan2(product.imag(), product.real() == 0.0 ? 1e-9 : product.real()) * kDegreesPerRadian);
      }
      break;
    }
  }
  writeTrailer(level, kLinearCurvePoints, 1);
  writeTrailer(phase, kLinearCurvePoints, 2);
}

void recalculateRoomEqualiser() {
  static const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  SetCursor(wait);
  averageRoomLocations();
  computeRoomEqualiser();
  repaintRoomPlots();
}

void measureRoomLocation(HWND dialog) {
  if (gRawCapture == nullptr || gSavedCapture == nullptr) return;   // the dialog could not allocate them
  std::fill(gMlsSpectrumRe, gMlsSpectrumRe + kMlsSpectrumEntries, 0.0f);
  std::fill(gMlsSpectrumIm, gMlsSpectrumIm + kMlsSpectrumEntries, 0.0f);
  if (gAudioRunning.load() != 0) return;   // the engine plays: no measurement
  clearWorkArrays();

  const bool live = gUseSavedBuffer != 1;
  // Leaving here, or at a refusal further down, keeps the location's earlier curves: its slots are
  // written only after the last check.
  if (live ? !runMeasurement(dialog) : !loadMeasurement()) return;
  const int location = std::clamp(gRoomEqLocation, 0, kRoomLocationCount - 1);
  const int lostPeriods = live ? measurementLosses().periods() : 0;
  if (!live) showRoomMeasurementSettings(dialog);   // the file set the rate and the length
  const bool thirtyTwoBit = gCapture24Bit != 0;
  // The copy is what autoSave writes at the end, so it is made before the capture goes into the
  // conversion. Both buffers need room for one byte beyond the sample data.
  std::memcpy(gSavedCapture, gRawCapture, static_cast<std::size_t>(dataBytes(thirtyTwoBit)) + 1);
  const MlsCaptureLevels levels = convertMlsCapture(gRawCapture, thirtyTwoBit, 0);
  gRoomEqDialogState.referencePeak = levels.refPeak;
  gRoomEqDialogState.measuredPeak = levels.inPeak;
  const float meterScale = thirtyTwoBit ? 1200.0f : 904.0f;
  drawRefInLevelMeter(gRoomEqDialogState.levelMeter, levels.inPeak / meterScale, levels.refPeak / meterScale);
  static const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  static const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(wait);
  shiftMlsImpulses(mlsLatencyShiftSamples(live, mlsSampleRateHz()));

  deconvolveMlsReference(gMlsOrder);
  deconvolveMlsMeasured(gMlsOrder);
  const int points = 1 << gMlsOrder;
  const Spectra spectra{roomDecimation(gLinearFreqGrid[1], static_cast<double>(mlsSampleRateHz()) / points),
                        static_cast<double>(mlsSampleRateHz()) / points};
  // The first check that fails supplies the text. A peak index of 0 counts as no impulse, and the
  // window may not be longer than points - 1 samples. The last two both have decimation 0: either
  // the linear step is finer than the MLS step, or the ratio is no power of two.
  const char* refusal = nullptr;
  if (gRefPeakIndex == 0 || gInPeakIndex == 0) refusal = "Please Generate Impulse Response First";
  else if (points - 1 < decimalValue(gTimeWindowWidthText)) refusal = "Please reduce Timw Window Length";
  else if (spectra.decimation == 0 && gLinearFreqGrid[1] < spectra.mlsStepHz)
    refusal = "Please reduce Buffer Size in Preference screen";
  else if (spectra.decimation == 0)
    refusal = "The MLS Sampling Rate Does Not Fit The Project's Sampling Rate And Buffer Size";
  if (refusal != nullptr) {
    SetCursor(arrow);
    warn(dialog, refusal);
    if (live) reportLocationLosses(dialog, location);
    return;
  }

  // Everything is known to work from here: the location takes its new curves, as measured, and
  // its lamp tells whether the run was disturbed.
  storeImpulseSlots(location);
  repaintRoomControl(gRoomEqDialogState.impulsePlot);
  // referenceCorrection fills only up to the smaller of kBins and points, so without this a short
  // measurement would keep entries of a longer one above its own.
  std::fill(gRefCorrectionDb, gRefCorrectionDb + kBins, 0.0f);
  std::fill(gRefPhaseRad, gRefPhaseRad + kBins, 0.0f);
  gMlsWindowType = kWindowBlackmanHarris;
  // clearWorkArrays zeroed the window, so it is built again here, before the window slot and both
  // transforms read it.
  buildTimeWindows();
  rebuildRoomWindowSlot();
  // Must come first: measuredOnLinearGrid applies the level and phase tables this fills, and then
  // reuses gFftWork.
  referenceCorrection(points);
  measuredOnLinearGrid(points, spectra, gWorkComponentValues[gSelectedComponent]);
  storeLevelSlots(location);
  // Set before the repaint, because paintLocationLamps picks its colour from this count and the
  // mark storeLevelSlots has just written.
  gRoomLocationLostPeriods[location] = lostPeriods;
  repaintRoomControl(gRoomEqDialogState.lamps);
  recalculateRoomEqualiser();
  // Comes after the curves are stored and drawn, so a failed write costs only the file. A capture
  // loaded from a file is written under the location's own name as well.
  autoSave(thirtyTwoBit);
  SetCursor(arrow);
  SetFocus(dialog);
  if (live) reportLocationLosses(dialog, location);
}
