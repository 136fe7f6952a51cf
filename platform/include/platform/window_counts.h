// What tests can see of the window core's own memory: the window records it holds and the bytes
// of the pixel surfaces still alive (leak checks: what is made and destroyed again leaves none).
#pragma once

#include <cstdint>

namespace platform {

struct WindowCounts {
  int records = 0;           // window records held: live windows, and destroyed ones not yet freed
  int64_t surfaceBytes = 0;  // pixels of every surface still allocated (windows' and printer pages')
};
WindowCounts windowCounts();

}  // namespace platform
