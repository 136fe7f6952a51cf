// The counters of platform/audio_losses.h, raised by the backends' device and clock threads
// (relaxed: each is a tally, nothing is ordered by it).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio_losses.h"

namespace platform::audio {

extern std::atomic<uint64_t> gCapturePacketsLost;
extern std::atomic<uint64_t> gRenderPeriodsLost;
extern std::atomic<uint64_t> gDeviceXruns;

inline void countLost(std::atomic<uint64_t>& counter, uint64_t periods = 1) {
  counter.fetch_add(periods, std::memory_order_relaxed);
}

}  // namespace platform::audio
