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
