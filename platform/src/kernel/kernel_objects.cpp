#include "kernel/kernel_objects.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/clock.h"

namespace platform::kernel {

struct Waiter {
  std::condition_variable wake;
  const std::shared_ptr<Object>* objects = nullptr;
  size_t count = 0;
  bool waitAll = false;
  int result = -1;  // index of the object that satisfied the wait
};

namespace {

constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 8;
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

struct State {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> handles;
  uintptr_t nextHandle = kFirstHandle;
  std::vector<Waiter*> timedWaiters;  // waiters that watch the clock
  State() { timedWaiters.reserve(256); }
};

// Never destroyed: threads may still end (and signal) while the process exits.
State& state() {
  static State* s = new State;
  return *s;
}

struct CurrentThreadHolder {
  std::shared_ptr<Thread> thread;
  ~CurrentThreadHolder() {
    if (!thread) return;
    std::lock_guard<std::mutex> hold(state().lock);
    thread->ended = true;
    signalLocked(*thread);
  }
};
thread_local CurrentThreadHolder tCurrent;

// Any: the first signalled object. All: every object signalled. Consumes auto-reset objects.
int tryAcquire(const std::shared_ptr<Object>* objects, size_t count, bool waitAll) {
  if (waitAll) {
    if (count == 0) return -1;
    for (size_t i = 0; i < count; ++i)
      if (!objects[i]->signalled) return -1;
    for (size_t i = 0; i < count; ++i)
      if (!objects[i]->manualReset) objects[i]->signalled = false;
    return 0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (objects[i]->signalled) {
      if (!objects[i]->manualReset) objects[i]->signalled = false;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void unregisterWaiter(Waiter& w) {
  for (size_t i = 0; i < w.count; ++i) {
    auto& list = w.objects[i]->waiters;
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
  }
}

void wakeTimedWaiters() {
  std::lock_guard<std::mutex> hold(state().lock);
  for (Waiter* w : state().timedWaiters) w->wake.notify_one();
}

void ensureClockListener() {
  static std::once_flag once;
  std::call_once(once, [] { addClockListener(wakeTimedWaiters); });
}

}  // namespace

std::mutex& kernelLock() { return state().lock; }

HANDLE insertHandle(std::shared_ptr<Object> object) {
  std::lock_guard<std::mutex> hold(state().lock);
  uintptr_t value = state().nextHandle;
  state().nextHandle += kHandleStep;
  state().handles.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> lookupHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudo) return currentThread();
  std::lock_guard<std::mutex> hold(state().lock);
  auto it = state().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == state().handles.end()) return nullptr;
  return it->second;
}

bool closeHandle(HANDLE handle) {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().handles.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

std::shared_ptr<Thread> currentThread() {
  if (!tCurrent.thread) {
    auto t = std::make_shared<Thread>();
    t->tid = static_cast<DWORD>(syscall(SYS_gettid));
    tCurrent.thread = std::move(t);
  }
  return tCurrent.thread;
}

void adoptCurrentThread(std::shared_ptr<Thread> thread) { tCurrent.thread = std::move(thread); }

void signalLocked(Object& object) {
  object.signalled = true;
  // Hand the object to waiters in arrival order until it is consumed (auto-reset) or all
  // waiters that it can satisfy have it (manual reset). A satisfied waiter leaves the list.
  while (object.signalled) {
    Waiter* satisfied = nullptr;
    for (Waiter* w : object.waiters) {
      if (w->result >= 0) continue;
      int index = tryAcquire(w->objects, w->count, w->waitAll);
      if (index < 0) continue;
      w->result = index;
      satisfied = w;
      break;
    }
    if (!satisfied) break;
    unregisterWaiter(*satisfied);
    satisfied->wake.notify_one();
  }
}

DWORD waitObjects(const std::shared_ptr<Object>* objects, size_t count, bool waitAll, DWORD milliseconds) {
  const bool infinite = milliseconds == INFINITE;
  if (!infinite) ensureClockListener();

  auto& s = state();
  std::unique_lock<std::mutex> lk(s.lock);
  int ready = tryAcquire(objects, count, waitAll);
  if (ready >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(ready);
  if (milliseconds == 0) return WAIT_TIMEOUT;

  Waiter w;
  w.objects = objects;
  w.count = count;
  w.waitAll = waitAll;
  for (size_t i = 0; i < count; ++i) objects[i]->waiters.push_back(&w);
  if (!infinite) s.timedWaiters.push_back(&w);

  // The timeout runs on the platform clock. When the clock switches between real and virtual the
  // time still left is carried over to the new clock.
  bool onVirtual = clockIsVirtual();
  int64_t lastNow = clockNowNs();
  int64_t deadline = lastNow + static_cast<int64_t>(milliseconds) * 1000000;
  bool timedOut = false;
  while (w.result < 0) {
    if (infinite) {
      w.wake.wait(lk);
      continue;
    }
    bool nowVirtual = clockIsVirtual();
    int64_t now = clockNowNs();
    if (nowVirtual != onVirtual) {
      deadline = now + (deadline - lastNow);
      onVirtual = nowVirtual;
    }
    lastNow = now;
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    if (onVirtual) {
      w.wake.wait(lk);
    } else {
      std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
      w.wake.wait_until(lk, until);
    }
  }
  if (!infinite) s.timedWaiters.erase(std::remove(s.timedWaiters.begin(), s.timedWaiters.end(), &w), s.timedWaiters.end());
  if (timedOut) {
    unregisterWaiter(w);
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0 + static_cast<DWORD>(w.result);
}

}  // namespace platform::kernel
