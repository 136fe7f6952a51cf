/*
 * Supplies nanosecond time from the steady clock or from a virtual time that callers set and
 * advance. A mode switch or an advance stores its new state before it notifies the listeners, so a
 * listener reading the clock meets the changed state. The clock state is atomic, while the
 * listener map and its id counter share a mutex.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> sVirtual{false};
std::atomic<int64_t> sVirtualNowNs{0};

std::mutex sListenersLock;
std::map<int, std::function<void()>> sListeners;
int sNextListener = 1;

void notifyListeners() {
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> hold(sListenersLock);
    for (auto& [id, listener] : sListeners) copy.push_back(listener);
  }
  // The lock is released by now, so a callback may add or remove listeners without deadlocking;
  // one removed meanwhile may still run from the copy.
  for (auto& listener : copy) listener();
}

}  // namespace

int64_t clockNowNs() {
  if (sVirtual.load(std::memory_order_acquire)) return sVirtualNowNs.load(std::memory_order_acquire);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void useVirtualClock(int64_t startNs) {
  sVirtualNowNs.store(startNs, std::memory_order_release);
  sVirtual.store(true, std::memory_order_release);
  notifyListeners();
}

void useRealClock() {
  sVirtual.store(false, std::memory_order_release);
  notifyListeners();
}

bool clockIsVirtual() { return sVirtual.load(std::memory_order_acquire); }

void advanceVirtualClock(int64_t ns) {
  if (!sVirtual.load(std::memory_order_acquire) || ns <= 0) return;
  sVirtualNowNs.fetch_add(ns, std::memory_order_acq_rel);
  notifyListeners();
}

int addClockListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> hold(sListenersLock);
  int id = sNextListener++;
  sListeners.emplace(id, std::move(listener));
  return id;
}

void removeClockListener(int id) {
  std::lock_guard<std::mutex> hold(sListenersLock);
  sListeners.erase(id);
}

}  // namespace platform
