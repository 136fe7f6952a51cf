// The process-wide loss counters behind platform/audio_losses.h.
#include "audio/losses.h"

namespace platform::audio {

// The totals start at zero and grow through countLost; audioLosses copies them with separate
// relaxed loads, so a result taken during streaming need not show one single moment.
std::atomic<uint64_t> gCapturePacketsLost{0};
std::atomic<uint64_t> gRenderPeriodsLost{0};
std::atomic<uint64_t> gDeviceXruns{0};

}  // namespace platform::audio

platform::AudioLosses platform::audioLosses() {
  AudioLosses losses;
  losses.capturePackets = audio::gCapturePacketsLost.load(std::memory_order_relaxed);
  losses.renderPeriods = audio::gRenderPeriodsLost.load(std::memory_order_relaxed);
  losses.deviceXruns = audio::gDeviceXruns.load(std::memory_order_relaxed);
  return losses;
}
