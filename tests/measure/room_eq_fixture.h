// Simulated rooms for the room-equaliser suites: each listening position is a flat response with
// room modes (peaking biquads), heard through the virtual card's loopback: the left input is the
// output looped straight back (the reference), the right input the same output through the room.
// The modes' closed form is the reference the measured and equalised responses are checked by.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <thread>
#include <vector>

#include "measure/measurement_threads.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/ui_thread.h"

namespace roomtest {

using Complex = std::complex<double>;
inline constexpr double kRate = 48000.0;
inline constexpr unsigned kRoomDelayFrames = 48;   // 1 ms from the loudspeaker to the microphone
inline constexpr double kRoomGain = 0.5;

struct Mode {
  double hz, gainDb, q;
};

// A peaking section (the audio cookbook's form): gainDb at hz, bandwidth from q.
inline platform::LoopbackPath::Section peakingSection(const Mode& m) {
  const double a = std::pow(10.0, m.gainDb / 40.0), w0 = 2 * M_PI * m.hz / kRate;
  const double alpha = std::sin(w0) / (2 * m.q), a0 = 1 + alpha / a;
  return {(1 + alpha * a) / a0, -2 * std::cos(w0) / a0, (1 - alpha * a) / a0, -2 * std::cos(w0) / a0, (1 - alpha / a) / a0};
}

// The three positions' modes.
inline const std::vector<std::vector<Mode>> kRooms = {
    {{45, 8, 4}, {90, 6, 5}, {160, 5, 4}},
    {{45, 10, 4}, {75, 5, 3}, {130, 6, 5}},
    {{50, 7, 4}, {95, 8, 5}, {180, 4, 4}},
};

// The room of position p at f Hz, delay and gain included (the reference is taken out by the
// measurement, the delay stays as phase).
inline Complex roomResponse(int p, double f) {
  const Complex z = std::polar(1.0, -2 * M_PI * f / kRate);
  Complex h = kRoomGain * std::pow(z, static_cast<double>(kRoomDelayFrames));
  for (const Mode& m : kRooms[p]) {
    const platform::LoopbackPath::Section s = peakingSection(m);
    h *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
  }
  return h;
}

// The complex average of the positions in use.
inline Complex averageResponse(int positions, double f) {
  Complex sum = 0.0;
  for (int p = 0; p < positions; ++p) sum += roomResponse(p, f);
  return sum / static_cast<double>(positions);
}

// A stream through room p as the virtual card's loopback plays it (delay, gain, then the modes'
// sections from silence).
inline std::vector<double> throughRoom(int p, const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t i = kRoomDelayFrames; i < x.size(); ++i) y[i] = kRoomGain * x[i - kRoomDelayFrames];
  for (const Mode& m : kRooms[p]) {
    const platform::LoopbackPath::Section s = peakingSection(m);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& v : y) {
      const double out = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  return y;
}

// Left input: the output looped back; right input: the output through room p.
inline void placeMicrophone(int p) {
  platform::setCaptureLoopback(platform::kVirtualCaptureId, 0, {platform::kVirtualRenderId, 0, 0});
  platform::LoopbackPath room{platform::kVirtualRenderId, 1, kRoomDelayFrames, {1.0}, kRoomGain};
  for (const Mode& m : kRooms[p]) room.sections.push_back(peakingSection(m));
  platform::setCaptureLoopback(platform::kVirtualCaptureId, 1, room);
}

inline bool waitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Plays a measurement the room dialog has just been asked for (by a posted click) on the manual
// clocks, packet by packet: each render period once the render thread has queued it, each capture
// period once the capture thread took the last; `packets` capture periods (fewer: the card's clock
// stops there). Then moves the platform clock until the dialog's thread is idle again.
inline void playMeasurement(DWORD uiThread, int packets = kMeasureCapturePackets) {
  using platform::kVirtualCaptureId;
  using platform::kVirtualRenderId;
  if (packets > 0 && platform::waitForAudioStream(kVirtualCaptureId, true, 20000) &&
      platform::waitForAudioStream(kVirtualRenderId, true, 20000)) {
    for (int k = 0; k < packets; ++k) {
      if (k < kMeasureRenderPackets) {
        ASSERT_TRUE(waitUntil([] { return platform::audioStreamStatus(kVirtualRenderId).queuedFrames >= 1024; }))
            << "render packet " << k;
        platform::tickAudioEndpoint(kVirtualRenderId);
      }
      platform::tickAudioEndpoint(kVirtualCaptureId);
      ASSERT_TRUE(waitUntil([k] { return gMeasureCapturePacketsDone.load() > k; })) << "capture packet " << k;
    }
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!platform::waitForThreadIdle(uiThread, 50)) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the dialog did not finish the measurement";
    platform::advanceVirtualClockMs(100);
  }
}

// The median difference between a measured curve (dB) and the closed form over 6..250 Hz: the
// offset of the measured scale (the stimulus level and the curves' 90 dB).
inline double scaleOffset(const float* curve, const float* grid, const std::function<Complex(double)>& truth) {
  std::vector<double> d;
  for (int k = 1; grid[k] <= 250.0f; ++k) d.push_back(curve[k] - 20.0 * std::log10(std::abs(truth(grid[k]))));
  std::sort(d.begin(), d.end());
  return d[d.size() / 2];
}

}  // namespace roomtest
