// The project: nine channel networks and the live settings tail, byte for byte the project
// file (*.HIF) of exactly 303,332,072 bytes.
#pragma once

#include "core/network_records.h"

inline constexpr int kPortAssignmentCount = 20;
inline constexpr int kPortAssignmentSize = 20;
inline constexpr int kIrWindowEntries = 32;
inline constexpr int kIrOptimizationEntry = 17;  // its first word holds the IR optimisation method

// Impulse-response window of one output port (entries 0..15 = ports 1..16).
struct IrWindowSetting {
  std::int32_t windowLength;  // the "Opt" length L; the rising part covers L/8 samples
  std::int32_t windowType;    // `IrWindowType` 0..9
  std::int32_t reserved[6];
};
static_assert(sizeof(IrWindowSetting) == 32);

// Live settings of the project, read and written in place through `pr_file` while the program
// runs. Members marked "mirror" are copies of globals, gathered on save and set back on apply.
struct ProjectSettings {
  char projectPath[2048];  // the project file last opened
  char reserved2048[3180];
  std::int32_t reserved5228[4];
  std::int32_t OV_Sampling;  // `SampleRateIndex` of the project
  std::int32_t reserved5248;
  std::int32_t systemConfiguration;  // `SystemConfiguration`
  std::int32_t reserved5256;
  std::int32_t volumePosition;  // players' master volume position
  std::int32_t reserved5264;
  std::int32_t splOnlyEq;  // 1 = "SPL Only EQ"
  std::int32_t bassMode;   // mirror of gBassMode
  std::int32_t reserved5276;
  std::int32_t wideWindow;    // mirror of gWideWindow
  std::int32_t inputMode;     // mirror of gInputMode
  std::int32_t outputMode;    // mirror of gOutputMode
  std::int32_t capture24Bit;  // mirror of gCapture24Bit
  std::int32_t reserved5296[2];
  std::int32_t captureDeviceIndex;  // mirror of gCaptureEndpointIndex
  std::int32_t reserved5308[7];
  std::int32_t renderDeviceIndex;  // mirror of gRenderEndpointIndex
  std::int32_t spareDeviceIndex;   // mirror of gSpareDeviceIndex
  std::int32_t reserved5344[6];
  char portAssignments[kPortAssignmentCount][kPortAssignmentSize];  // decimal output-port numbers per role
  std::int32_t bufferSizeIndex;                                     // mirror of OV_Buffer_Size
  std::int32_t renderTiming;                                        // 0 or 1
  std::int32_t outputQueueBuffers;                                  // 0..4
  std::int32_t captureTiming;                                       // 0 or 1
  std::int32_t reserved5784[6];
  float qlmGain;  // linear QLM bass gain
  std::int32_t reserved5812[9];
  IrWindowSetting irWindows[kIrWindowEntries];

  // Mirror of gIrOptimizationMethod: the first word of `irWindows` entry 17.
  std::int32_t& irOptimizationMethod() { return irWindows[kIrOptimizationEntry].windowLength; }
  const std::int32_t& irOptimizationMethod() const { return irWindows[kIrOptimizationEntry].windowLength; }
};
static_assert(kIsFileImage<ProjectSettings>);
static_assert(sizeof(ProjectSettings) == 6872);
static_assert(offsetof(ProjectSettings, projectPath) == 0);
static_assert(offsetof(ProjectSettings, reserved2048) == 2048);
static_assert(offsetof(ProjectSettings, reserved5228) == 5228);
static_assert(offsetof(ProjectSettings, OV_Sampling) == 5244);
static_assert(offsetof(ProjectSettings, reserved5248) == 5248);
static_assert(offsetof(ProjectSettings, systemConfiguration) == 5252);
static_assert(offsetof(ProjectSettings, reserved5256) == 5256);
static_assert(offsetof(ProjectSettings, volumePosition) == 5260);
static_assert(offsetof(ProjectSettings, reserved5264) == 5264);
static_assert(offsetof(ProjectSettings, splOnlyEq) == 5268);
static_assert(offsetof(ProjectSettings, bassMode) == 5272);
static_assert(offsetof(ProjectSettings, reserved5276) == 5276);
static_assert(offsetof(ProjectSettings, wideWindow) == 5280);
static_assert(offsetof(ProjectSettings, inputMode) == 5284);
static_assert(offsetof(ProjectSettings, outputMode) == 5288);
static_assert(offsetof(ProjectSettings, capture24Bit) == 5292);
static_assert(offsetof(ProjectSettings, reserved5296) == 5296);
static_assert(offsetof(ProjectSettings, captureDeviceIndex) == 5304);
static_assert(offsetof(ProjectSettings, reserved5308) == 5308);
static_assert(offsetof(ProjectSettings, renderDeviceIndex) == 5336);
static_assert(offsetof(ProjectSettings, spareDeviceIndex) == 5340);
static_assert(offsetof(ProjectSettings, reserved5344) == 5344);
static_assert(offsetof(ProjectSettings, portAssignments) == 5368);
static_assert(offsetof(ProjectSettings, bufferSizeIndex) == 5768);
static_assert(offsetof(ProjectSettings, renderTiming) == 5772);
static_assert(offsetof(ProjectSettings, outputQueueBuffers) == 5776);
static_assert(offsetof(ProjectSettings, captureTiming) == 5780);
static_assert(offsetof(ProjectSettings, reserved5784) == 5784);
static_assert(offsetof(ProjectSettings, qlmGain) == 5808);
static_assert(offsetof(ProjectSettings, reserved5812) == 5812);
static_assert(offsetof(ProjectSettings, irWindows) == 5848);
static_assert(offsetof(ProjectSettings, irWindows) + kIrOptimizationEntry * sizeof(IrWindowSetting) == 6392);

// The project image: channel k's block at (k - 1) x 33,702,800, then the settings tail.
struct ProjectRecord {
  ChannelNetworkBlock channels[kChannelCount];
  ProjectSettings settings;
};
static_assert(kIsFileImage<ProjectRecord>);
static_assert(sizeof(ProjectRecord) == 303332072);
static_assert(offsetof(ProjectRecord, channels) == 0);
static_assert(offsetof(ProjectRecord, settings) == 303325200);
