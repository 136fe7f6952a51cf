// Conversion, latency shift and deconvolution of a two-channel MLS capture.
#include "measure/mls_deconvolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/shared.h"
#include "engine/engine.h"
#include "measure/frequency_response.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"

namespace {

constexpr int kSplitEntries = kImpulseShiftEntries;   // entries a channel is copied with

// An order outside the range takes the nearest allowed one, so the shift stays valid; order 10
// gives 1023.
int lengthOf(int order) { return (1 << std::clamp(order, 2, kMlsMaxOrder)) - 1; }

// One pass: y[0..L) through the transform into h[0..L), divided by L.
void deconvolvePass(int length, const float* y, float* h) {
  // The work span has one entry more than the sequence, which makes it a power of two: 1024 for a
  // length of 1023.
  hadamardDeconvolve({gHadamardPermIn, static_cast<std::size_t>(length)},
                     {gHadamardPermOut, static_cast<std::size_t>(length)},
                     {gHadamardWork, static_cast<std::size_t>(length) + 1}, {y, static_cast<std::size_t>(length)},
                     {h, static_cast<std::size_t>(length)});
  const float scale = 1.0f / static_cast<float>(length);
  for (int i = 0; i < length; ++i) h[i] *= scale;
}

// The first index of the largest |h| below 100,000 (0 when all are 0).
int peakIndex(const float* h, int length) {
  const int limit = std::min(length, kPeakSearchSamples);
  int peak = 0;
  float largest = 0;
  for (int j = 0; j < limit; ++j) {
    const float a = std::fabs(h[j]);
    // The strict comparison keeps the earliest of equal peaks, and a NaN never wins it.
    if (a > largest) {
      largest = a;
      peak = j;
    }
  }
  return peak;
}

// Both fields come from the first pass; peakValue keeps its sign.
struct ChannelResult {
  int ownPeak;
  float peakValue;
};

// Both passes on one converted channel; `align` < 0 aligns on the channel's own peak and clears
// what lies before peak - 10 (the reference), otherwise the result moves by the given peak.
ChannelResult deconvolveChannel(float* channel, int order, int align) {
  const int length = lengthOf(order);
  float* c = gFftWork;              // the channel, one period and the wrap-around samples
  float* r = gMlsSmoothScratch;     // a pass's result
  std::memcpy(c, channel, sizeof(float) * kSplitEntries);
  deconvolvePass(length, c, r);
  const int peak = peakIndex(r, length);
  const ChannelResult result{peak, r[peak]};
  // The pass works on one circular period, so the samples before the peak are replaced by those
  // one period later. With length 1023 and peak 40, c[0..39] take c[1023..1062], and the result
  // keeps its position for the second pass.
  for (int j = 0; j < peak; ++j) c[j] = c[j + length];
  deconvolvePass(length, c, r);
  const int by = align < 0 ? peak : align;
  if (align < 0)
    for (int j = 0; j < std::min(by - 10, length); ++j) r[j] = 0;
  std::memset(channel, 0, sizeof(float) * kImpulseFloats);
  for (int i = 0; i < length; ++i) {
    // Sample `by` lands at kAlignedLead + 10. With a reference peak of 40, a measured peak at 90
    // ends at kAlignedLead + 60, so the delay between the channels survives. Indexes outside the
    // result stay zero.
    const int from = i + by - 10;
    if (from >= 0 && from < length) channel[kAlignedLead + i] = r[from];
  }
  return result;
}

}  // namespace

int mlsDelayReadValues(const char* msText, int rateHz) {
  const double ms = std::strtod(msText, nullptr);
  // Whole frames are doubled because the capture interleaves two channels: 2.5 ms at 48000 Hz is
  // 120 frames, or 240 values. Text that is no number gives 0.
  const double frames = std::trunc(static_cast<double>(rateHz) * 0.001 * ms);
  if (!(frames > 0)) return 0;
  return static_cast<int>(std::min(2.0 * frames, static_cast<double>(kMaxDelayReadValues)));
}

MlsCaptureLevels convertMlsCapture(const unsigned char* capture, bool thirtyTwoBit, int delayValues) {
  MlsCaptureLevels levels;
  const int d = std::clamp(delayValues, 0, kMaxDelayReadValues);
  const float refSign = static_cast<float>(gMlsReferencePolarity);
  const float inSign = static_cast<float>(gMlsDataPolarity);
  if (thirtyTwoBit) {
    const auto* v = reinterpret_cast<const std::int32_t*>(capture);
    auto value = [](std::int32_t s) { return static_cast<float>(s >> 8) / kThirtyTwoBitDivisor; };
    for (int j = 0; j < kConvertedFrames; ++j) {
      const float ref = value(v[2 * j]);
      // The delay must be even, or this index would fall on the reference channel. The capture has
      // to hold d values beyond the converted frames.
      const float in = value(v[2 * j + 1 + d]);
      levels.refPeak = std::max(levels.refPeak, std::fabs(ref));
      levels.inPeak = std::max(levels.inPeak, std::fabs(in));
      gRefImpulse[j] = refSign * ref;
      gInImpulse[j] = inSign * in;
    }
  } else {
    const auto* v = reinterpret_cast<const std::int16_t*>(capture);
    for (int j = 0; j < kConvertedFrames; ++j) {
      const float ref = v[2 * j];
      const float in = v[2 * j + 1 + d];
      // The limit counts interleaved values, so only the start of a 16-bit capture feeds the
      // peaks, while every frame is still converted.
      if (2 * j < kSixteenBitPeakValues) levels.refPeak = std::max(levels.refPeak, std::fabs(ref));
      if (2 * j + 1 < kSixteenBitPeakValues) levels.inPeak = std::max(levels.inPeak, std::fabs(in));
      gRefImpulse[j] = refSign * ref;
      gInImpulse[j] = inSign * in;
    }
  }
  std::fill(gRefImpulse + kConvertedFrames, gRefImpulse + kImpulseFloats, 0.0f);
  std::fill(gInImpulse + kConvertedFrames, gInImpulse + kImpulseFloats, 0.0f);
  return levels;
}

void resetMeasurementStamps() {
  gCapturePerfCounter = 0;
  gRenderPerfCounter = 0;
  gMeasureCaptureStartTicks = 0;
  gMeasureRenderStartTicks = 0;
}

int mlsLatencyShiftSamples(bool liveRun, int rateHz) {
  if (!liveRun) return 0;
  const std::int64_t ticks = gRenderPerfCounter - gCapturePerfCounter;
  const double ms = std::trunc(static_cast<double>(ticks) * gMsPerTick);
  // Rejects huge or non-finite values before the cast to int, where they would be undefined.
  if (!(std::fabs(ms) < 1e9)) return 0;
  const int od = static_cast<int>(ms);
  gMeasuredLatencyMs = static_cast<float>(od);
  if (od < kLatencyShiftMinMs) return 0;
  // The shift is 90 percent of the latency, leaving a margin before the signal: 50 ms at 48000 Hz
  // gives 2160 samples, not 2400.
  const double k = std::trunc(static_cast<double>(rateHz) * 9.0 * od * 0.0001);
  if (!(k >= 0 && k < kImpulseShiftEntries)) return 0;
  return static_cast<int>(k);
}

// Both channels move by the same k, which preserves the delay between them; the k vacated entries
// at the end become zero.
void shiftMlsImpulses(int k) {
  if (k <= 0 || k >= kImpulseShiftEntries) return;
  for (float* x : {gRefImpulse, gInImpulse}) {
    std::memmove(x, x + k, sizeof(float) * (kImpulseShiftEntries - k));
    std::fill(x + kImpulseShiftEntries - k, x + kImpulseShiftEntries, 0.0f);
  }
}

// Works in place and stores the peak that deconvolveMlsMeasured aligns to, so it must run first,
// and once per conversion.
int deconvolveMlsReference(int order) {
  gRefPeakIndex = deconvolveChannel(gRefImpulse, order, -1).ownPeak;
  return gRefPeakIndex;
}

int deconvolveMlsMeasured(int order, float* peakValue) {
  const ChannelResult result = deconvolveChannel(gInImpulse, order, gRefPeakIndex);
  gInPeakIndex = result.ownPeak;
  if (peakValue) *peakValue = result.peakValue;
  return gInPeakIndex;
}
