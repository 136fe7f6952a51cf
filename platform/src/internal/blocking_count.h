// Counting of the calls that can make a thread wait for another one: sends to a window of another
// thread, the process-wide locks (the window system's and the kernel's tables), and kernel waits
// that slept. Tests arm it and read it; see platform::countBlockingCalls.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::detail {

enum class BlockingKind { Send, ProcessLock, Wait };

extern std::atomic<bool> gCountingBlockingCalls;
// Set on the threads CreateThread starts (the program's own): only they are counted.
extern thread_local bool tCountedThread;
void noteBlockingCallSlow(BlockingKind kind);

inline void noteBlockingCall(BlockingKind kind) {
  if (gCountingBlockingCalls.load(std::memory_order_relaxed)) noteBlockingCallSlow(kind);
}

}  // namespace platform::detail
