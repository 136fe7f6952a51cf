// Simulated rooms for the room-equaliser suites: each listening position is a flat response with
// room modes (peaking biquads), heard through the virtual card's loopback: the left input is the
// output looped straight back (the reference), the right input the same output through the room.
// The modes' closed form is the reference the measured and equalised responses are checked by.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "platform/audio_automation.h"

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

// Left input: the output looped back; right input: the output through room p.
inline void placeMicrophone(int p) {
  platform::setCaptureLoopback(platform::kVirtualCaptureId, 0, {platform::kVirtualRenderId, 0, 0});
  platform::LoopbackPath room{platform::kVirtualRenderId, 1, kRoomDelayFrames, {1.0}, kRoomGain};
  for (const Mode& m : kRooms[p]) room.sections.push_back(peakingSection(m));
  platform::setCaptureLoopback(platform::kVirtualCaptureId, 1, room);
}

}  // namespace roomtest
