// The render ring both kinds of stream share: the client writes frames at a running frame count,
// the device side reads them at its own; a count's place in the ring is the count modulo the
// ring's length, so a run of frames may wrap round its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::audio {

struct FrameRing {
  uint8_t* bytes;
  size_t frames;  // the ring's length
  size_t frameBytes;

  // `count` frames from `in` to the ring from frame count `at` on; a null `in` writes silence.
  void write(uint64_t at, const uint8_t* in, size_t count) const {
    const size_t start = at % frames;
    const size_t first = std::min(count, frames - start);
    if (in) {
      std::memcpy(bytes + start * frameBytes, in, first * frameBytes);
      std::memcpy(bytes, in + first * frameBytes, (count - first) * frameBytes);
    } else {
      std::memset(bytes + start * frameBytes, 0, first * frameBytes);
      std::memset(bytes, 0, (count - first) * frameBytes);
    }
  }

  // `count` frames of the ring from frame count `at` on into `out`.
  void read(uint64_t at, uint8_t* out, size_t count) const {
    const size_t start = at % frames;
    const size_t first = std::min(count, frames - start);
    std::memcpy(out, bytes + start * frameBytes, first * frameBytes);
    std::memcpy(out + first * frameBytes, bytes, (count - first) * frameBytes);
  }
};

}  // namespace platform::audio
