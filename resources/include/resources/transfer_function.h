// Control ids of the HBT editor dialog "TransferFunction", shared by its template, its procedure
// and the tests.
#pragma once

enum TransferFunctionControl : int {
  kHbtDistanceText = 10,             // "Dist = %.5f[m], Delay = %.5f[ms]"
  kHbtGroupBox = 20,                 // "Hilbert-Bode Transform"
  kHbtProgressText = 150,            // "Run: %d of %d" while the linear transform runs
  kHbtRefreshLinButton = 5001,       // "Refresh Lin Freq"
  kHbtHighPassStopEdit = 5002,       // Hz
  kHbtLowPassStartEdit = 5003,       // Hz
  kHbtDistanceScroll = 5005,         // 0..10000 mm
  kHbtHighPassSlopeEdit = 5006,      // dB/oct
  kHbtLowPassSlopeEdit = 5007,       // dB/oct
  kHbtInputPowerEdit = 5008,         // W
  kHbtLogButton = 5009,              // "Log Frequency HBT"
  kHbtDistanceInPhaseCheck = 5018,   // "Include Distance In PHASE Plots"
  kHbtDistanceInAmplitudeCheck = 5019,
  kHbtHelpButton = 5024,
  kHbtReferencePhaseCheck = 5025,    // "Show Reference Phase"
  kHbtShowLinButton = 5026,          // "Show Lin Freq HBT"
  kHbtLinearButton = 5027,           // "Linear Frequency HBT"
  kHbtEfficiencyEdit = 5030,         // dB
  kHbtMikeCalButton = 7000,          // "Use As Mike Cal File"
  kHbtPreampCalButton = 7001,        // "Use As Preamp Cal File"
};
