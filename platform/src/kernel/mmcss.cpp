// Multimedia class scheduler and desktop composition stand-ins: they succeed unless a test asks
// them to fail, and keep a record of which threads hold a task.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/kernel_automation.h"
#include "platform/win_kernel.h"

namespace {

// Keeps a mutex-guarded list of threads registered for a multimedia task, and a separate on/off
// state for desktop composition. Registering a thread adds an entry and returns its token, and
// reverting finds the entry by that token and removes it. Forced failures and the composition
// state are independent atomics, so setting them takes no lock. The reset puts these back to their
// defaults, empties the list, and resets the counter source and thread settings too.
struct Mmcss {
  std::mutex lock;
  std::vector<platform::MmcssRegistration> active;
  uintptr_t nextToken = 0x7A000010;
  DWORD nextTaskIndex = 1;
};

Mmcss& mmcss() {
  static Mmcss* m = new Mmcss;
  return *m;
}

std::atomic<bool> sMmcssFails{false};
std::atomic<HRESULT> sDwmResult{S_OK};
std::atomic<BOOL> sDwmEnabled{TRUE};

// The task names the system registers by default.
bool knownTask(const char* name) {
  static const char* const kTasks[] = {"Audio",    "Capture",        "Distribution", "Games",
                                       "Playback", "Pro Audio",      "Window Manager", "Low Latency"};
  for (const char* task : kTasks)
    if (strcasecmp(task, name) == 0) return true;
  return false;
}

}  // namespace

// The arguments and the task name are checked before the forced failure, so an unknown name
// reports ERROR_INVALID_TASK_NAME even while failures are switched on.
HANDLE AvSetMmThreadCharacteristicsA(LPCSTR taskName, LPDWORD taskIndex) {
  if (!taskName || !taskIndex) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!knownTask(taskName)) {
    SetLastError(ERROR_INVALID_TASK_NAME);
    return nullptr;
  }
  if (sMmcssFails.load(std::memory_order_relaxed)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto& m = mmcss();
  std::lock_guard<std::mutex> hold(m.lock);
  HANDLE token = reinterpret_cast<HANDLE>(m.nextToken);
  // The first token is 0x7A000010 and the next 0x7A000020. Tokens are not reused, so one already
  // reverted does not match a later registration.
  m.nextToken += 0x10;
  // Zero asks for a new index, which is written back: 1 for the first such call, then 2. A nonzero
  // index is left as the caller gave it.
  if (*taskIndex == 0) *taskIndex = m.nextTaskIndex++;
  m.active.push_back({GetCurrentThreadId(), taskName, token});
  return token;
}

BOOL AvRevertMmThreadCharacteristics(HANDLE token) {
  auto& m = mmcss();
  std::lock_guard<std::mutex> hold(m.lock);
  // Only the token is compared, so a thread may revert a registration made by another.
  auto it = std::find_if(m.active.begin(), m.active.end(), [&](auto& r) { return r.token == token; });
  if (it == m.active.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  m.active.erase(it);
  return TRUE;
}

HRESULT DwmEnableMMCSS(BOOL enable) {
  HRESULT result = sDwmResult.load(std::memory_order_relaxed);
  // A forced failure leaves the earlier state in place, so dwmMmcssEnabled reports the last
  // request that succeeded.
  if (SUCCEEDED(result)) sDwmEnabled.store(enable ? TRUE : FALSE, std::memory_order_relaxed);
  return result;
}

namespace platform {

namespace detail {
void resetThreadAutomation();
}

void setMmThreadCharacteristicsFails(bool fail) { sMmcssFails.store(fail, std::memory_order_relaxed); }

void setDwmEnableMMCSSResult(HRESULT result) { sDwmResult.store(result, std::memory_order_relaxed); }

BOOL dwmMmcssEnabled() { return sDwmEnabled.load(std::memory_order_relaxed); }

std::vector<MmcssRegistration> mmcssRegistrations() {
  auto& m = mmcss();
  std::lock_guard<std::mutex> hold(m.lock);
  // The copy is made while the lock is held, so the caller can walk it while other threads
  // register.
  return m.active;
}

void resetKernelAutomation() {
  sMmcssFails.store(false, std::memory_order_relaxed);
  sDwmResult.store(S_OK, std::memory_order_relaxed);
  sDwmEnabled.store(TRUE, std::memory_order_relaxed);
  {
    auto& m = mmcss();
    std::lock_guard<std::mutex> hold(m.lock);
    // The token and index counters run on, so a token from before the reset cannot match a
    // registration made after it.
    m.active.clear();
  }
  resetPerformanceCounterSource();
  detail::resetThreadAutomation();
}

}  // namespace platform
