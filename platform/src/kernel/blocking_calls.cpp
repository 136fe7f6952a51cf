// Counting of the calls that can make a thread wait for another one (see blocking_count.h).
#include "internal/blocking_count.h"
#include "platform/kernel_automation.h"

namespace platform::detail {

std::atomic<bool> gCountingBlockingCalls{false};
thread_local bool tCountedThread = false;

namespace {
std::atomic<uint64_t> sCounts[3];
}

void noteBlockingCallSlow(BlockingKind kind) {
  if (tCountedThread) sCounts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace platform::detail

namespace platform {

void countBlockingCalls(bool on) {
  if (on)
    for (auto& c : detail::sCounts) c.store(0, std::memory_order_relaxed);
  detail::gCountingBlockingCalls.store(on, std::memory_order_seq_cst);
}

BlockingCalls blockingCalls() {
  using detail::BlockingKind;
  return {detail::sCounts[static_cast<int>(BlockingKind::Send)].load(),
          detail::sCounts[static_cast<int>(BlockingKind::ProcessLock)].load(),
          detail::sCounts[static_cast<int>(BlockingKind::Wait)].load()};
}

}  // namespace platform
