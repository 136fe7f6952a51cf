// The conversion and deconvolution of a capture made here from the stimulus itself: the
// reference channel is the stimulus, the measured channel the stimulus through known taps at a
// known delay; the two impulses come back with the reference peak at index 60 and the taps at
// 60 + delay. The delay read, the polarities, the level peaks and the latency shift by their
// closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/shared.h"
#include "core/startup_records.h"
#include "engine/engine.h"
#include "measure/frequency_response.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "measure/mls_deconvolution.h"

namespace {

constexpr int kOrder = 18;
constexpr int kLength = (1 << kOrder) - 1;
constexpr int kStimulusFrames = 262144;

class MlsDeconvolution : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    capture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  }
  static void TearDownTestSuite() {
    std::free(capture);
    releaseSharedRecords();
  }
  void SetUp() override {
    gMlsOutputLevel = 10;
    std::strcpy(gMlsOutputDelayText, "200");
    std::strcpy(gPreEmphasisText, "0.0");
    gMlsRateIndex = kRate48000;
    gMlsReferencePolarity = 1;
    gMlsDataPolarity = 1;
  }

  // Capture frame f hears render frame f - lead (the conversion reads 263,499 frames, so a lead up
// to about 1,250 frames keeps the whole period and the wrap-around in the converted samples); the measured channel hears it through taps,
  // `delay` frames later. Each value is stored as the capture's container would hold it.
  static void makeCapture(bool thirtyTwo, int lead, int delay, const std::vector<double>& taps) {
    gCapture24Bit = thirtyTwo ? 1 : 0;
    ASSERT_TRUE(prepareMlsStimulus(kOrder));
    std::memset(capture, 0, kRawCaptureBytes);
    const int frames = kRawCaptureBytes / (thirtyTwo ? 8 : 4);
    auto stimulus = [&](int frame) -> double {
      if (frame < 0 || frame >= kStimulusFrames) return 0;
      return thirtyTwo ? reinterpret_cast<const std::int32_t*>(gMlsStimulus)[2 * frame]
                       : reinterpret_cast<const std::int16_t*>(gMlsStimulus)[2 * frame];
    };
    for (int f = 0; f < frames; ++f) {
      const double ref = stimulus(f - lead);
      double in = 0;
      for (std::size_t t = 0; t < taps.size(); ++t) in += taps[t] * stimulus(f - lead - delay - static_cast<int>(t));
      if (thirtyTwo) {
        auto* v = reinterpret_cast<std::int32_t*>(capture);
        v[2 * f] = static_cast<std::int32_t>(ref);
        v[2 * f + 1] = static_cast<std::int32_t>(std::lround(in / 256.0)) * 256;
      } else {
        auto* v = reinterpret_cast<std::int16_t*>(capture);
        v[2 * f] = static_cast<std::int16_t>(ref);
        v[2 * f + 1] = static_cast<std::int16_t>(std::lround(in));
      }
    }
  }

  static unsigned char* capture;
};
unsigned char* MlsDeconvolution::capture = nullptr;

TEST_F(MlsDeconvolution, KnownTapsComeBackAlignedOnTheReferencePeak) {
  const std::vector<double> taps = {0.9, -0.45, 0.2, 0.05};
  const struct {
    const char* name;
    bool thirtyTwo;
    int lead, delay;
    int refPolarity, dataPolarity;
    const char* delayRead;   // "" = off
    double amplitude;        // of the converted reference
    double tolerance;        // of the amplitude (16-bit: the silent tail of 1,500 elements)
  } cases[] = {
      {"32-bit", true, 1200, 37, 1, 1, "", 833860.0 / 102.0, 2e-3},
      {"32-bit, data polarity reversed", true, 300, 5, 1, -1, "", 833860.0 / 102.0, 2e-3},
      {"32-bit, reference polarity reversed", true, 777, 60, -1, 1, "", -833860.0 / 102.0, 2e-3},
      {"16-bit", false, 1000, 37, 1, 1, "", 3200.0, 2e-2},
      {"32-bit, delay read 2 ms", true, 1100, 150, 1, 1, "2.00", 833860.0 / 102.0, 2e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gMlsReferencePolarity = c.refPolarity;
    gMlsDataPolarity = c.dataPolarity;
    makeCapture(c.thirtyTwo, c.lead, c.delay, taps);
    const int d = c.delayRead[0] ? mlsDelayReadValues(c.delayRead, 48000) : 0;
    const MlsCaptureLevels levels = convertMlsCapture(capture, c.thirtyTwo, d);
    const double a = c.amplitude;
    EXPECT_NEAR(levels.refPeak, std::fabs(a), 1e-3 * std::fabs(a));
    // A 16-bit peak only counts over the first 131,750 frames, 32-bit over all of them.
    EXPECT_GT(levels.inPeak, 0.5 * std::fabs(a));

    EXPECT_EQ(deconvolveMlsReference(kOrder), c.lead + 100);
    float peakValue = 0;
    const int delay = c.delay - d / 2;   // "Delay Read" reads the measured channel later
    EXPECT_EQ(deconvolveMlsMeasured(kOrder, &peakValue), c.lead + 100 + delay);
    // The first pass misses the samples before the sequence reached the capture: the peak it
    // reports is short by that share of the period.
    const double missing = static_cast<double>(c.lead + 100 + delay) / kLength;
    EXPECT_NEAR(peakValue, c.dataPolarity * c.refPolarity * 0.9 * a, (missing + c.tolerance) * std::fabs(a));

    EXPECT_NEAR(gRefImpulse[kAlignedPeakIndex], a, c.tolerance * std::fabs(a));
    double worst = 0;
    for (int i = 0; i < 4000; ++i) {
      const int t = i - kAlignedPeakIndex - delay;
      const double tap = t >= 0 && t < static_cast<int>(taps.size()) ? taps[t] : 0.0;
      const double expected = c.dataPolarity * c.refPolarity * a * tap;
      worst = std::max(worst, std::fabs(gInImpulse[i] - expected));
      if (i < kAlignedLead) {
        ASSERT_EQ(gRefImpulse[i], 0.0f) << i;
        ASSERT_EQ(gInImpulse[i], 0.0f) << i;
      }
    }
    EXPECT_LT(worst, c.tolerance * std::fabs(a));
    // Nothing remains after the aligned period.
    for (int i = kAlignedLead + kLength; i < kImpulseFloats; i += 1001) {
      ASSERT_EQ(gRefImpulse[i], 0.0f) << i;
      ASSERT_EQ(gInImpulse[i], 0.0f) << i;
    }
  }
}

TEST_F(MlsDeconvolution, DelayReadIsLimitedToTheCapture) {
  const struct {
    const char* text;
    int rate;
    int values;
  } cases[] = {{"2.00", 48000, 192},  {"2.00", 44100, 176}, {"0.01", 44100, 0}, {"-5", 48000, 0},
               {"abc", 48000, 0},     {"5000", 48000, 192000}, {"1e30", 96000, 192000}, {"nan", 48000, 0}};
  for (const auto& c : cases) EXPECT_EQ(mlsDelayReadValues(c.text, c.rate), c.values) << c.text;
}

TEST_F(MlsDeconvolution, LatencyShiftOnlyForALiveRunWithinTheArrays) {
  gMsPerTick = 0.001;   // a 1 MHz counter
  const struct {
    std::int64_t capture, render;
    bool live;
    int k;
    int latencyMs;
  } cases[] = {
      {1'000'000, 1'020'000, true, 864, 20},    // 20 ms at 48 kHz: 90 % of 960 samples
      {1'000'000, 1'010'999, true, 0, 10},      // 10 ms or less shifts nothing
      {1'000'000, 1'011'000, true, 475, 11},
      {1'000'000, 1'020'000, false, 0, -1},      // a loaded file keeps its alignment
      {5'000'000, 1'000'000, true, 0, -4000},    // a render stamp before the capture's
      {0, 1'000'000'000'000, true, 0, -1},       // a stale stamp: a shift beyond the arrays
      {(std::int64_t{1} << 32) - 100, (std::int64_t{1} << 32) + 19'900, true, 864, 20},
  };
  for (const auto& c : cases) {
    gMeasuredLatencyMs = -1;
    gCapturePerfCounter = c.capture;
    gRenderPerfCounter = c.render;
    EXPECT_EQ(mlsLatencyShiftSamples(c.live, 48000), c.k) << c.render - c.capture;
    if (c.latencyMs != -1) {
      EXPECT_EQ(gMeasuredLatencyMs, static_cast<float>(c.latencyMs));
    }
  }
  resetMeasurementStamps();
  EXPECT_EQ(gCapturePerfCounter, 0);
  EXPECT_EQ(gRenderPerfCounter, 0);
  EXPECT_EQ(gMeasureCaptureStartTicks, 0);
  EXPECT_EQ(gMeasureRenderStartTicks, 0);

  for (int i = 0; i < kImpulseShiftEntries; ++i) {
    gRefImpulse[i] = static_cast<float>(i);
    gInImpulse[i] = static_cast<float>(-i);
  }
  shiftMlsImpulses(864);
  EXPECT_EQ(gRefImpulse[0], 864.0f);
  EXPECT_EQ(gInImpulse[100], -964.0f);
  EXPECT_EQ(gRefImpulse[kImpulseShiftEntries - 865], static_cast<float>(kImpulseShiftEntries - 1));
  EXPECT_EQ(gRefImpulse[kImpulseShiftEntries - 864], 0.0f);
  shiftMlsImpulses(kImpulseShiftEntries);   // out of range: nothing moves
  EXPECT_EQ(gRefImpulse[0], 864.0f);
}

}  // namespace
