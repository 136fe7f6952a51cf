// Test fixture of the engine suites: the shared records and the dialog buffers allocated once,
// the virtual card on manual clocks, filters given as known taps (their partition spectra made
// here in double precision), and the offline convolution in double precision to compare with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <complex>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "engine/test_tone.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace enginetest {

using Complex = std::complex<double>;

// In-place radix-2 transform in double precision; sign -1 forward, +1 inverse (unscaled).
inline void fftDouble(std::vector<Complex>& a, int sign) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  std::vector<Complex> roots(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k)
    roots[k] = std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t step = n / len;
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * roots[k * step];
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

// Linear convolution of x with h, in double precision, first x.size() samples.
inline std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h) {
  std::size_t size = 1;
  while (size < x.size() + h.size()) size <<= 1;
  std::vector<Complex> a(size), b(size);
  for (std::size_t i = 0; i < x.size(); ++i) a[i] = x[i];
  for (std::size_t i = 0; i < h.size(); ++i) b[i] = h[i];
  fftDouble(a, -1);
  fftDouble(b, -1);
  for (std::size_t i = 0; i < size; ++i) a[i] *= b[i];
  fftDouble(a, 1);
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = a[i].real() / static_cast<double>(size);
  return y;
}

// Writes the eight partition spectra of output port `output` (1..16) from 8N taps.
inline void setFilterTaps(int output, const std::vector<double>& taps) {
  const int n = gBlockSize;
  for (int k = 0; k < 8; ++k) {
    std::vector<Complex> a(2 * n);
    for (int t = 0; t < n; ++t)
      if (k * n + t < static_cast<int>(taps.size())) a[t] = taps[k * n + t];
    fftDouble(a, -1);
    float* c = gFirPartitionSpectra[8 * (output - 1) + k];
    for (int m = 0; m < 2 * n; ++m) {
      c[2 * m] = static_cast<float>(a[m].real());
      c[2 * m + 1] = static_cast<float>(a[m].imag());
    }
  }
}

// Deterministic pseudo-random numbers in [-1, 1).
struct Noise {
  std::uint64_t state;
  explicit Noise(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  double next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1DULL) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
};

// Taps of a decaying random filter of `length` taps, gain about 1.
inline std::vector<double> randomTaps(int length, std::uint64_t seed) {
  Noise noise(seed);
  std::vector<double> taps(length);
  for (int t = 0; t < length; ++t) taps[t] = noise.next() * std::exp(-6.0 * t / length) * 0.1;
  return taps;
}

// The engine's conversion of a value in 24-bit units to a render slot.
inline std::int32_t renderSlot(double y) {
  const double limited = std::fmin(std::fmax(std::trunc(y), -8388607.0), 8388607.0);
  return static_cast<std::int32_t>(limited) * 256;
}

// The total of the last "engine: N periods lost since PLAY (...)" line in `said`, 0 when none;
// with `kind` ("capture packets dropped", ...), that line's count of that kind alone.
inline int lastSaidLoss(const std::string& said, const char* kind = nullptr) {
  int total = 0;
  size_t last = std::string::npos;
  for (size_t at = said.find("engine: "); at != std::string::npos; at = said.find("engine: ", at + 1))
    if (std::sscanf(said.c_str() + at, "engine: %d period", &total) == 1) last = at;
  if (kind == nullptr || last == std::string::npos) return kind == nullptr ? total : 0;
  const size_t end = said.find('\n', last);
  const size_t at = said.find(std::string(kind) + " ", last);
  if (at == std::string::npos || at > end) return 0;
  int count = 0;
  std::sscanf(said.c_str() + at + std::strlen(kind), " %d", &count);
  return count;
}

inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits until every engine thread has ended, moving things along meanwhile: both streams tick (a
// thread waiting for its stream sees the running flag), and `advance` moves the clock on, so the
// 1000 ms waits run out.
template <class Advance>
bool waitForEngineEndAdvancing(Advance advance, int ms) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (engineThreadsAlive() != 0) {
    if (std::chrono::steady_clock::now() > limit) return false;
    platform::tickAudioEndpoint(platform::kVirtualCaptureId);
    platform::tickAudioEndpoint(platform::kVirtualRenderId);
    advance();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The virtual clock, when in use, moves on by itself.
inline bool waitForEngineEnd(int ms = 30000) {
  return waitForEngineEndAdvancing([] { if (platform::clockIsVirtual()) platform::advanceVirtualClockMs(50); }, ms);
}

// The whole program under the testkit: its clock moves on by the program's own steps, so its
// timers run meanwhile.
inline bool waitForProgramEngineEnd(testkit::Program& program) {
  return waitForEngineEndAdvancing([&] { program.advance(50); }, 30000);
}

// The started program set for the virtual card (8 outputs, inputs 1-2, standard bass, 24-bit
// capture, the first endpoints), then system preset `preset` chosen from the frame's menu; the
// project plays with no output queue and no timing offsets, so render period p plays capture
// block p - 1.
inline void choosePresetOnVirtualCard(testkit::Program& program, UINT preset) {
  program.run([] {
    gOutputMode = kOutputs8;
    gInputMode = kInputs1To2;
    gBassMode = kBassStandard;
    gCapture24Bit = 1;
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
  });
  ASSERT_TRUE(program.chooseMenu(program.frame(), preset));
  program.waitIdle();
  program.run([] {
    pr_file->settings.outputQueueBuffers = 0;
    pr_file->settings.captureTiming = 0;
    pr_file->settings.renderTiming = 0;
  });
}

// Shared records, dialog buffers and the default virtual card with manual clocks.
class EngineRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    ASSERT_TRUE(allocateEngineDialogBuffers());
  }
  static void TearDownTestSuite() {
    freeEngineDialogBuffers();
    releaseSharedRecords();
  }

  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    enumerateCaptureEndpoints();
    enumerateRenderEndpoints();
    setBlock(kBlock512, kRate48000);
    gOutputMode = kOutputs16;
    gInputMode = kInputs1To2;
    gCapture24Bit = 1;
    gBassMode = kBassStandard;
    gTestTonePort = 0;
    pr_file->settings.outputQueueBuffers = 0;
    pr_file->settings.captureTiming = 0;
    pr_file->settings.renderTiming = 0;
    pr_file->settings.systemConfiguration = kConfigStereo;
    setLiveQlmGain(0.5f);
    gMasterGain.store(1.0f);
    for (auto& trim : gOutputTrims) trim.store(1.0f);
    gMsPerTick = 1.0 / 1024.0;
    std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
    for (int o = 0; o < kOutputPorts; ++o) {
      gOutputSampleDelayOn[o] = 0;
      gOutputSampleDelay[o] = 0;
      for (int k = 0; k < 8; ++k) std::memset(gFirPartitionSpectra[8 * o + k], 0, sizeof(float) * 32768);
    }
  }

  void TearDown() override {
    stopEngine();
    EXPECT_TRUE(waitForEngineEnd()) << "engine threads did not end";
    CoUninitialize();
  }

  static void setBlock(int bufferSizeIndex, int rateIndex) {
    OV_Buffer_Size = bufferSizeIndex;
    pr_file->settings.OV_Sampling = rateIndex;
    deriveBlockSize();
  }
};

}  // namespace enginetest
