// A thread woken late, as a loaded machine wakes one: a signal sent to that thread runs a handler
// on it that holds it, wherever it was, until the test lets it go or for a given time. A thread
// held in a wait for its packet event goes on waiting afterwards and finds the event set, as a
// thread the scheduler woke late does.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32.h"

namespace latewake {

enum State { kFree, kAsked, kHeld, kLetGo };
inline std::atomic<int> gState{kFree};
inline std::atomic<long> gHoldNs{0};   // > 0: the hold ends by itself after this long

// Only async-signal-safe calls: lock-free atomics and nanosleep.
inline void onSignal(int) {
  gState.store(kHeld);
  const long ns = gHoldNs.load();
  if (ns > 0) {
    timespec left{ns / 1000000000, ns % 1000000000};
    while (nanosleep(&left, &left) != 0) {
    }
  } else {
    const timespec step{0, 100000};
    while (gState.load() != kLetGo) nanosleep(&step, nullptr);
  }
  gState.store(kFree);
}

// Holds `thread` (a handle from CreateThread): until release(), or for holdMs when given. True
// once the thread is held.
inline bool hold(HANDLE thread, int holdMs = 0) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR2, &action, nullptr);
  gHoldNs.store(static_cast<long>(holdMs) * 1000000);
  gState.store(kAsked);
  const DWORD tid = thread ? GetThreadId(thread) : 0;
  if (tid == 0 || syscall(SYS_tgkill, getpid(), static_cast<pid_t>(tid), SIGUSR2) != 0) {
    gState.store(kFree);
    return false;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gState.load() == kAsked) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// Lets a thread held until release() go on, and waits until it has left the handler.
inline void release() {
  int held = kHeld;
  gState.compare_exchange_strong(held, kLetGo);
  while (gState.load() != kFree) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace latewake
