// The platform clock: timers, waits with timeouts and the performance counter read it.
// It is the real monotonic clock, or, in tests, a virtual clock that moves only when
// the test advances it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Nanoseconds since an arbitrary origin on the platform clock.
int64_t clockNowNs();
inline int64_t clockNowMs() { return clockNowNs() / 1000000; }

// Switches to the virtual clock, starting at startNs. Done once, before any window exists.
void useVirtualClock(int64_t startNs = 0);
// Back to the real clock (tests that want real time after a virtual one).
void useRealClock();
bool clockIsVirtual();

// Moves the virtual clock forward and tells every listener (waits with timeouts, message
// queues with timers) so they can look at the new time. Ignored on the real clock.
void advanceVirtualClock(int64_t ns);
inline void advanceVirtualClockMs(int64_t ms) { advanceVirtualClock(ms * 1000000); }

// Listeners are called on the advancing thread, without any clock lock held.
int addClockListener(std::function<void()> listener);
void removeClockListener(int id);

}  // namespace platform
