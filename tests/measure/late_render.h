// A measurement played on the virtual card with its render thread woken late once, as a busy
// machine wakes it: the MLS page's run and a Room EQ location's run are driven the same way.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "late_wake.h"
#include "measure/measurement_threads.h"
#include "platform/audio_automation.h"
#include "platform/kernel_automation.h"

namespace latewake {

// Ticks every capture and render period of a measurement, the render thread held after it queued
// period `late`: it has nothing queued when the next render period falls due, which the card plays
// short. When the two periods' events reached it as one wake, one render period more lets it play
// its last packet. `waitUntil` is the test's own wait for the measurement threads.
inline void playPeriodsWithLateRender(MeasurementPair pair, int late,
                                      const std::function<bool(const std::function<bool()>&)>& waitUntil) {
  using platform::kVirtualCaptureId;
  using platform::kVirtualRenderId;
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 20000));
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 20000));
  auto queued = [] { return platform::audioStreamStatus(kVirtualRenderId).queuedFrames >= 1024; };
  auto renderDone = [] { return gMeasureRenderPacketsDone.load() >= kMeasureRenderPackets; };
  for (int k = 0; k < kMeasureCapturePackets; ++k) {
    if (k < kMeasureRenderPackets && k != late + 1) {
      ASSERT_TRUE(waitUntil(queued)) << "render packet " << k;
    }
    if (k == late) {
      // Held in its wait for the event (not inside the card's calls, whose locks the ticks need).
      // The measuring dialog's thread spins until the run ends: the handle is read here.
      const HANDLE event = platform::audioStreamStatus(kVirtualRenderId).event;
      ASSERT_TRUE(waitUntil([event] { return platform::threadsWaitingOn(event) == 1; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(hold(measurementThread(pair, true)));
    }
    if (k < kMeasureRenderPackets) {
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    }
    if (k == late + 1) release();
    if (k == kMeasureRenderPackets) {
      ASSERT_TRUE(waitUntil([&] { return renderDone() || queued(); }));
      if (!renderDone()) {
        ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
      }
    }
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
    ASSERT_TRUE(waitUntil([k] { return gMeasureCapturePacketsDone.load() > k; })) << "capture packet " << k;
  }
}

}  // namespace latewake
