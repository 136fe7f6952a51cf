// Waitable kernel objects and the handle table. Every object's signal state, and every waiter,
// is guarded by one kernel lock, so a wait on several objects is decided atomically.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win_kernel.h"

namespace platform::kernel {

struct Waiter;

struct Object {
  enum class Kind { Event, Thread };
  // Room for the waiters of a busy object up front, so a thread blocking on it allocates nothing.
  explicit Object(Kind k) : kind(k) { waiters.reserve(8); }
  virtual ~Object() = default;

  const Kind kind;
  bool signalled = false;  // guarded by kernelLock()
  bool manualReset = true;  // an auto-reset object is reset by the wait it satisfies
  std::vector<Waiter*> waiters;  // FIFO
};

struct Event : Object {
  Event() : Object(Kind::Event) {}
  std::string name;
};

struct Thread : Object {
  Thread() : Object(Kind::Thread) {}
  // Written once before the object is published.
  DWORD tid = 0;
  // Guarded by kernelLock().
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  bool realtime = false;
  bool created = false;  // started by CreateThread (the program's own worker threads)
  int suspendCount = 0;
  std::condition_variable resumed;
};

std::mutex& kernelLock();

// Handles are never reused while the process runs, so a closed handle stays invalid.
HANDLE insertHandle(std::shared_ptr<Object> object);
// Resolves a handle (GetCurrentThread's pseudo handle included); null when invalid.
std::shared_ptr<Object> lookupHandle(HANDLE handle);
bool closeHandle(HANDLE handle);

// The current thread's object (created on first use for threads not started by CreateThread).
std::shared_ptr<Thread> currentThread();
// Makes `thread` the calling thread's object (called first thing on a CreateThread thread).
void adoptCurrentThread(std::shared_ptr<Thread> thread);

// Runs the calling thread above every thread of the program (SCHED_FIFO), as the sound card's
// interrupt would be, when real-time scheduling is allowed and granted. For the virtual card's
// real-time clock.
void runAsDeviceClock();

// Caller holds kernelLock(): marks the object signalled and lets waiting threads take it.
void signalLocked(Object& object);

// Waits until one (waitAll false) or all objects are signalled, or the timeout passes on the
// platform clock. Returns WAIT_OBJECT_0 + index or WAIT_TIMEOUT. With no objects it only sleeps.
// Allocates nothing once the objects' waiter lists have grown to their usual size.
DWORD waitObjects(const std::shared_ptr<Object>* objects, size_t count, bool waitAll, DWORD milliseconds);

}  // namespace platform::kernel
