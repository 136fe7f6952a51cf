// Control ids of "TAB_MLS_Acquire", the "MLS" page of the MLS control dialog ("TAB_MLS_Control",
// caption "MLS Measurements Control"; its tab control is made by the dialog itself and the
// frequency view's "TAB_MLS_Spl" pages have no controls of their own).
#pragma once

namespace mls_acquire {

// "MLS Signal Generator Controls": the stimulus and the run.
inline constexpr int kLengthText = 71;      // "= 262143": the length of the next measurement
inline constexpr int kRate = 10120;
inline constexpr int kOutputLevelText = 30;  // "Output = n%"
inline constexpr int kOutputLevel = 10125;
inline constexpr int kPreEmphasis = 10228;
inline constexpr int kBothChannels = 10229;
inline constexpr int kRunMls = 10102;
inline constexpr int kUseSavedBuffer = 10199;
inline constexpr int kSaveIr = 10196;
inline constexpr int kWavChannel1 = 6530;
inline constexpr int kWavChannel2 = 6531;

// "Impulse Response Processing": delay, smoothing, time window, the level meter.
inline constexpr int kDelayRead = 10188;
inline constexpr int kDelayReadMs = 10189;
inline constexpr int kComplexSmoothing = 10240;
inline constexpr int kWindowType = 10148;
inline constexpr int kWindowWidth = 10149;
inline constexpr int kWindowMs = 10230;
inline constexpr int kPulseDelay = 10147;
inline constexpr int kMeter = 10128;

// "SPL Measurement Controls".
inline constexpr int kCalculateSpl = 10151;
inline constexpr int kClearSpl = 10137;
inline constexpr int kSplSmoothing = 10158;
inline constexpr int kZoom = 10221;
inline constexpr int kShowWindow = 10193;
inline constexpr int kAddDb = 10170;
inline constexpr int kShowPhase = 10192;
inline constexpr int kEfficiency = 5030;

// "Calibration Files", printing and pens.
inline constexpr int kImportMikeCal = 10163;
inline constexpr int kUseMikeCal = 10198;
inline constexpr int kImportPreampCal = 10224;
inline constexpr int kUsePreampCal = 10223;
inline constexpr int kShowCal = 10225;
inline constexpr int kResetCal = 10138;
inline constexpr int kCreateCal = 7002;
inline constexpr int kExportCal = 7003;
inline constexpr int kTemplate = 6532;
inline constexpr int kPrint = 1825;
inline constexpr int kPenColours = 310;

// "Resampling to 44.1kHz".
inline constexpr int kFrom48k = 7031;
inline constexpr int kUpsampleDecimate = 7034;
inline constexpr int kLinearInterpolation = 7033;

}  // namespace mls_acquire
