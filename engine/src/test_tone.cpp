// The test tone generator.
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/engine.h"
#include "engine/test_tone.h"

// Fills `gOutputFrames` with one block of a sine on the chosen port, carrying the phase over
// between calls so that successive blocks join without a click.
std::atomic<int> gTestTonePort{0};
std::atomic<float> gTestToneFrequency{1000.0f};
double gTestTonePhase = 0.0;

void generateTestTone(float frequency, int frames) {
  const int slots = gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8;
  std::memset(gOutputFrames, 0, sizeof(std::int32_t) * static_cast<std::size_t>(frames) * slots);
  // The volume position changes under the keys while the tone plays: one 32-bit load.
  const int position = std::atomic_ref<std::int32_t>(pr_file->settings.volumePosition).load(std::memory_order_relaxed);
  // Position 51 gives 100 and each step is 1 dB, so 31 gives 10.
  const float level = static_cast<float>(100.0 * std::pow(10.0, 0.05 * (position - 51)));
  const int index = pr_file->settings.OV_Sampling;
  const double rate = index == kRate44100 ? 44100.0 : index == kRate96000 ? 96000.0 : 48000.0;
  const double step = 2.0 * std::numbers::pi * frequency / rate;
  const int port = gTestTonePort.load(std::memory_order_relaxed);
  for (int j = 0; j < frames; ++j) {
    double v = std::trunc(std::sin(gTestTonePhase) * 4560000.0 * level);
    // Converting an out-of-range double to int32 is undefined, hence the clamp first; peaks reach
    // it from position 65 up (4560000 * 501 is about 2.29e9).
    v = std::fmin(std::fmax(v, -2147483648.0), 2147483647.0);
    const std::int32_t s = static_cast<std::int32_t>(v);
    std::int32_t* frame = gOutputFrames + static_cast<std::size_t>(j) * slots;
    // Port 17 means every slot; 0 or a port beyond `slots` leaves the block silent.
    if (port == 17)
      for (int k = 0; k < slots; ++k) frame[k] = s;
    else if (port >= 1 && port <= slots)
      frame[port - 1] = s;
    gTestTonePhase += step;
    // One subtraction is enough while the frequency stays below the sample rate.
    if (gTestTonePhase > 2.0 * std::numbers::pi) gTestTonePhase -= 2.0 * std::numbers::pi;
  }
}
