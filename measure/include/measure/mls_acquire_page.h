// The "MLS" page of the MLS control dialog ("TAB_MLS_Acquire"): the stimulus settings, the run
// (or the load of a stored capture) with its conversion and deconvolution, the time window, the
// SPL calculation, the calibration curves, "Save IR" and the resampling of a 48 kHz impulse to
// 44.1 kHz. Left capture channel = reference (the loop-back), right = measured (microphone).
//
// A run is sound only when the capture thread took all 330 packets and the render thread played
// all 256, each with a 1,024-frame buffer; any other run reports "Measurement failed" and leaves
// the impulses, curves, slots and the saved capture as they were.
#pragma once

#include "platform/win32.h"

// ---- Control ids ----------------------------------------------------------------------------------

namespace mls_acquire {
inline constexpr int kRate = 10120;
inline constexpr int kOutputLevel = 10125;
inline constexpr int kOutputLevelText = 30;
inline constexpr int kPreEmphasis = 10228;
inline constexpr int kBothChannels = 10229;
inline constexpr int kDelayRead = 10188;
inline constexpr int kDelayReadMs = 10189;
inline constexpr int kComplexSmoothing = 10240;
inline constexpr int kMeter = 10128;
inline constexpr int kWindowType = 10148;
inline constexpr int kWindowWidth = 10149;
inline constexpr int kWindowMs = 10230;
inline constexpr int kPulseDelay = 10147;
inline constexpr int kZoom = 10221;
inline constexpr int kShowWindow = 10193;
inline constexpr int kSaveIr = 10196;
inline constexpr int kUseSavedBuffer = 10199;
inline constexpr int kWavChannel1 = 6530;
inline constexpr int kWavChannel2 = 6531;
inline constexpr int kRunMls = 10102;
inline constexpr int kCalculateSpl = 10151;
inline constexpr int kClearSpl = 10137;
inline constexpr int kSplSmoothing = 10158;
inline constexpr int kAddDb = 10170;
inline constexpr int kShowPhase = 10192;
inline constexpr int kEfficiency = 5030;
inline constexpr int kUseMikeCal = 10198;
inline constexpr int kUsePreampCal = 10223;
inline constexpr int kImportMikeCal = 10163;
inline constexpr int kImportPreampCal = 10224;
inline constexpr int kShowCal = 10225;
inline constexpr int kResetCal = 10138;
inline constexpr int kTemplate = 6532;
inline constexpr int kCreateCal = 7002;
inline constexpr int kExportCal = 7003;
inline constexpr int kFrom48k = 7031;
inline constexpr int kUpsampleDecimate = 7034;
inline constexpr int kLinearInterpolation = 7033;
inline constexpr int kPrint = 1825;
inline constexpr int kPenColours = 310;
}  // namespace mls_acquire

inline constexpr const char* kMeasurementFailedText = "Measurement failed";
inline constexpr const char* kPacketSizeFailedText =
    "Measurement failed: the sound card does not stream 1,024-frame packets";

// ---- Page state -----------------------------------------------------------------------------------

extern int gShowTemplate;              // "Template" (not saved)
extern int gResampleByDecimation;      // 1 "Upsample/Decimate", 0 "Linear Interpolation"
extern int gWavImportChannel;          // "wav ch1" (1) / "wav ch2" (2)
extern int gMlsCurvesBufferSize;       // OV_Buffer_Size when the page last opened
extern float gRefLevelPeak;            // level peaks of the last conversion
extern float gInLevelPeak;
extern HWND gLevelMeterControl;
extern char gMikeCalFilePath[2048];
extern char gMikeCalFileTitle[2048];
extern char gPreampCalFilePath[2048];
extern char gPreampCalFileTitle[2048];

INT_PTR CALLBACK mlsAcquirePageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Kernels of "From 48kHz IR" (x holds at least n + 6 floats; work at least n floats) ---------

// Output sample i (1 <= i < n) at i / 44,100 s between the 48 kHz inputs around it, 0 for i = 0
// and beyond input n - 1; written back from index 5.
void resampleLinear48To44(float* x, int n, float* work);
// x'[50 + q] = x[50 + floor(160 q / 147)] for q < 26,800; everything else 0. work holds a copy of
// the first 50 + 29,171 entries.
void resampleDecimate48To44(float* x, float* work);
