// Sizes of the shared buffers that core/shared.cpp allocates, and the output delay line's layout.
#pragma once

#include <cstdint>

inline constexpr int kOutputPorts = 16;
inline constexpr int kInputPorts = 9;
inline constexpr int kResponseArrays = 17;         // 16 output ports + one spare
inline constexpr int kResponseBins = 262144;       // complex bins per target/reference array
inline constexpr int kFinalResponseBins = 131074;  // complex bins per solved port response
inline constexpr int kPlotCurveSlots = 170;
inline constexpr int kDiffractionCurveSlots = 15;
inline constexpr int kMlsCurveSlots = 53;
inline constexpr int kRoomEqCurveSlots = 40;
inline constexpr int kIrPlotCurveSlots = 138;
inline constexpr int kProcessBufferSlots = 18;
inline constexpr int kMlsLogWorkCurves = 3;
inline constexpr int kRoomMeasuredPairs = 131080;
inline constexpr int kIrBufferFloats = 532480;  // 0x82000
inline constexpr int kResampleScratchFloats = 4289024;
inline constexpr int kImpulseFloats = 1072000;
inline constexpr int kHadamardPermEntries = 268000;
inline constexpr int kMlsWorkFloats = 2144000;  // Hadamard and FFT work arrays
inline constexpr int kMlsBitWords = 2144000;
inline constexpr int kMlsStimulusBytes = 4288000;
inline constexpr int kInputPortBufferCount = 11;
inline constexpr int kInputPortBufferFloats = 131072;
inline constexpr int kOverlapTailFloats = 1048576;
inline constexpr int kFftTableEntries = 1310720;
inline constexpr int kSpectrumHistorySlots = 16;
inline constexpr int kSpectrumFloats = 32768;  // one 2N-point spectrum at N = 4096
inline constexpr int kFirPartitions = 8;
inline constexpr int kFirPartitionTable = 256;  // entries 8 (port - 1) + partition in use
inline constexpr int kFirWorkFloats = 532480;
inline constexpr int kHbtWorkFloats = 131080;  // at least 32N + 1 = 131,073
inline constexpr int kDelayLineSamples = 32768;

// One output's delay line, samples in the render format (24-bit value shifted left by 8).
struct OutputDelayLine {
  std::int32_t samples[kDelayLineSamples];
};
