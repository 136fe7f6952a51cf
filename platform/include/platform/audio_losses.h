// What the audio streams of this process lost because their client, the device or the sound
// server fell behind: counted by every backend (the virtual card, ALSA, JACK) as it happens, from
// the start of the process. Windows tells a capture client of a gap only by the next packet's
// AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY and tells a render client nothing; these counts fill
// that gap. A caller takes the difference over the time it cares about. Any thread, lock-free.
#pragma once

#include <cstdint>

namespace platform {

struct AudioLosses {
  uint64_t capturePackets = 0;  // capture periods dropped by a full packet ring (the client read
                                // too late); the next packet carries DATA_DISCONTINUITY
  uint64_t renderPeriods = 0;   // render periods played short (the client wrote too late)
  uint64_t deviceXruns = 0;     // xruns the card (ALSA) or the sound server (JACK) reported
};

AudioLosses audioLosses();

}  // namespace platform
