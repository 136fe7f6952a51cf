// The performance counter: 100 ns ticks of the real clock, 1/1024 ms ticks of the virtual clock,
// or a source a test installs.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel_automation.h"
#include "platform/win_kernel.h"

namespace {

constexpr int64_t kRealFrequency = 10000000;
constexpr int64_t kVirtualFrequency = 1024000;

struct Source {
  std::function<int64_t()> counter;
  int64_t frequency;
};

// Readers never lock: the installed source is published through an atomic pointer, and replaced
// sources are kept alive (a reader may still be inside one).
std::atomic<const Source*> sSource{nullptr};

std::mutex& retiredLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<const Source*>& retired() {
  static auto* v = new std::vector<const Source*>;
  return *v;
}

void publish(const Source* source) {
  const Source* old = sSource.exchange(source, std::memory_order_acq_rel);
  if (old) {
    std::lock_guard<std::mutex> hold(retiredLock());
    retired().push_back(old);
  }
}

int64_t platformTicks() {
  int64_t ns = platform::clockNowNs();
  if (!platform::clockIsVirtual()) return ns / 100;
  // ns * 1024000 / 1e9 = ns * 128 / 125000, floored, without overflow.
  int64_t whole = ns / 125000;
  int64_t rest = ns % 125000;
  return whole * 128 + rest * 128 / 125000;
}

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Source* source = sSource.load(std::memory_order_acquire);
  count->QuadPart = source ? source->counter() : platformTicks();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Source* source = sSource.load(std::memory_order_acquire);
  if (source)
    frequency->QuadPart = source->frequency;
  else
    frequency->QuadPart = platform::clockIsVirtual() ? kVirtualFrequency : kRealFrequency;
  return TRUE;
}

namespace platform {

void setPerformanceCounterSource(std::function<int64_t()> counter, int64_t frequency) {
  if (!counter || frequency <= 0) {
    resetPerformanceCounterSource();
    return;
  }
  publish(new Source{std::move(counter), frequency});
}

void resetPerformanceCounterSource() { publish(nullptr); }

}  // namespace platform
