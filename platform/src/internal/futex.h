// The one primitive the blocking parts of the platform sleep on: a 32-bit word that a thread waits
// on while it holds an expected value, and that another thread changes and wakes. Waking takes no
// lock and allocates nothing, so a real-time thread may wake anyone.
#pragma once

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::detail {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is a plain 32-bit word");

// Sleeps while `word` holds `expected`, at most until `deadlineNs` on CLOCK_MONOTONIC (the real
// platform clock) when it is not negative. Returns at once when the value differs; may return
// spuriously, so callers re-check what they wait for.
inline void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t deadlineNs = -1) {
  timespec until{};
  timespec* limit = nullptr;
  if (deadlineNs >= 0) {
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    limit = &until;
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, limit, nullptr,
          FUTEX_BITSET_MATCH_ANY);
}

inline void futexWakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A sequence word: every notify moves it on and wakes its sleepers. A sleeper reads the word
// before it looks at what it waits for, then sleeps only while the word still holds that value,
// so no notify between the look and the sleep is lost.
struct Waker {
  std::atomic<uint32_t> sequence{0};
  uint32_t current() const { return sequence.load(std::memory_order_seq_cst); }
  void notify() {
    sequence.fetch_add(1, std::memory_order_seq_cst);
    futexWakeAll(sequence);
  }
  void sleep(uint32_t seen, int64_t deadlineNs = -1) { futexWait(sequence, seen, deadlineNs); }
};

}  // namespace platform::detail
