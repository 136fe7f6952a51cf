// Waitable kernel objects and the handle table.
//
// No process-wide lock is on the path of SetEvent, ResetEvent and the waits: each object has its
// own small lock, taken only by the threads that wait on it or change it, and a waiter sleeps on a
// futex word of its own. A handle resolves without a lock through a table of slots that are never
// freed; a call pins its slot while it uses the object, and a closed object is destroyed only once
// no call uses it any more. A wait on several objects locks them in address order, so wait-all and
// wait-any stay atomic; a signal hands the object to a waiter when it can lock that waiter's other
// objects without waiting, and otherwise wakes it to decide for itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win_kernel.h"

namespace platform::kernel {

struct Waiter;

// One waiter's place in one object's FIFO of waiters.
struct WaitBlock {
  Waiter* waiter = nullptr;
  WaitBlock* prev = nullptr;
  WaitBlock* next = nullptr;
  bool linked = false;
};

struct Object {
  enum class Kind { Event, Thread };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;

  const Kind kind;
  std::mutex lock;            // guards the fields below
  bool signalled = false;
  bool manualReset = true;    // an auto-reset object is reset by the wait it satisfies
  WaitBlock* first = nullptr;  // waiters, oldest first
  WaitBlock* last = nullptr;
  int waiting = 0;
};

struct Event : Object {
  Event() : Object(Kind::Event) {}
  std::string name;
};

struct Thread : Object {
  Thread() : Object(Kind::Thread) {}
  // Written once before the object is published.
  DWORD tid = 0;
  // Guarded by threadLock() (the signal state by the object's own lock).
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  bool realtime = false;
  bool created = false;  // started by CreateThread (the program's own worker threads)
  int suspendCount = 0;
  std::condition_variable resumed;
};

// Thread bookkeeping (priorities, suspension, exit codes); never taken by a wait or an event.
std::mutex& threadLock();

// Handles are never reused while the process runs, so a closed handle stays invalid.
HANDLE insertHandle(std::shared_ptr<Object> object);
bool closeHandle(HANDLE handle);

// Resolves a handle (GetCurrentThread's pseudo handle included) and keeps its object alive while
// it lives; get() is null for an invalid handle. No lock, no allocation.
class HandleUse {
 public:
  explicit HandleUse(HANDLE handle);
  ~HandleUse();
  HandleUse(const HandleUse&) = delete;
  HandleUse& operator=(const HandleUse&) = delete;
  Object* get() const { return object_; }

 private:
  Object* object_ = nullptr;
  std::atomic<uint32_t>* users_ = nullptr;
};

// For the thread calls, which run rarely: a handle's object as a shared reference (null if invalid).
std::shared_ptr<Object> lookupHandle(HANDLE handle);

// The current thread's object (created on first use for threads not started by CreateThread).
std::shared_ptr<Thread> currentThread();
// Makes `thread` the calling thread's object (called first thing on a CreateThread thread).
void adoptCurrentThread(std::shared_ptr<Thread> thread);

// Runs the calling thread above every thread of the program (SCHED_FIFO), as the sound card's
// interrupt would be, when real-time scheduling is allowed and granted. For the virtual card's
// real-time clock.
void runAsDeviceClock();

// Marks the object signalled and lets waiting threads take it (takes the object's lock).
void signal(Object& object);
// Resets it (takes the object's lock).
void reset(Object& object);
// Waiters on the object now.
int waitingOn(Object& object);

// Waits until one (waitAll false) or all objects are signalled, or the timeout passes on the
// platform clock. Returns WAIT_OBJECT_0 + index or WAIT_TIMEOUT. With no objects it only sleeps.
// The objects must stay alive during the wait (the caller holds a HandleUse of each); at most
// MAXIMUM_WAIT_OBJECTS, all different. Allocates nothing after the thread's first wait.
DWORD waitObjects(Object* const* objects, size_t count, bool waitAll, DWORD milliseconds);

}  // namespace platform::kernel
