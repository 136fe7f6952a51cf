// Threads, priorities, Sleep and the tick count.
#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "internal/blocking_count.h"
#include "kernel/kernel_objects.h"
#include "platform/clock.h"
#include "platform/kernel_automation.h"

using platform::kernel::Thread;

namespace {

// Implements the Windows thread calls on detached pthreads, with a shared Thread object carrying
// each thread's id, priority, suspend count and exit code. CreateThread starts threadMain and
// waits until it has published its id and applied its scheduling; only then does it issue a
// handle. The other calls turn a handle back into that object, and threadLock guards its changing
// fields. Priority requests are recorded first and then mapped to SCHED_FIFO or normal scheduling.
// Sleep and the tick counts follow the platform clock, so a virtual clock governs them too.
const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

std::atomic<bool> sRealtimeAllowed{true};
std::atomic<DWORD> sPriorityClass{NORMAL_PRIORITY_CLASS};

// The system's policy for a thread of ours, as the priority class and level ask: the
// time-critical level, and every thread started by CreateThread while the process is in the
// real-time class, run under SCHED_FIFO (time-critical above the others), as the real-time class
// lifts all of a process's threads above normal work. The request may be refused (no privilege),
// in which case the priority stays recorded only. Called with the thread lock held.
int fifoLevel(const Thread& thread) {
  // Zero means normal scheduling; it cannot be mistaken for a level, since Linux SCHED_FIFO
  // priorities start at 1.
  if (!sRealtimeAllowed.load(std::memory_order_relaxed)) return 0;
  const int base = sched_get_priority_min(SCHED_FIFO);
  if (thread.priority == THREAD_PRIORITY_TIME_CRITICAL) return base + 4;
  if (!thread.created || sPriorityClass.load(std::memory_order_relaxed) != REALTIME_PRIORITY_CLASS) return 0;
  if (thread.priority < THREAD_PRIORITY_NORMAL) return 0;
  // With a base of 1, normal gives 2, above normal 3 and highest 4. Levels 3 to 6 are capped to 4
  // as well, which keeps them below time-critical at 5.
  return base + 1 + std::min(thread.priority, 2);
}

// Needs thread.tid to be set already, because the system call takes 0 to mean the calling thread.
void applySchedulingLocked(Thread& thread) {
  const pid_t tid = static_cast<pid_t>(thread.tid);
  const int level = fifoLevel(thread);
  sched_param param{};
  if (level > 0) {
    param.sched_priority = level;
    // Records whether the system granted the request, which is what threadHasRealtimeScheduling
    // reports.
    thread.realtime = sched_setscheduler(tid, SCHED_FIFO, &param) == 0;
  } else if (thread.realtime) {
    param.sched_priority = 0;
    if (sched_setscheduler(tid, SCHED_OTHER, &param) == 0) thread.realtime = false;
  }
}

// Lives on CreateThread's stack, so the new thread must copy what it needs before it sets
// `started`.
struct StartBlock {
  std::shared_ptr<Thread> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  // Start-up hand-shake: the creator waits until the thread knows its id.
  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
};

void* threadMain(void* arg) {
  auto* block = static_cast<StartBlock*>(arg);
  std::shared_ptr<Thread> self = block->thread;
  LPTHREAD_START_ROUTINE routine = block->routine;
  LPVOID parameter = block->parameter;
  // Set before the hand-shake below, so CreateThread and anyone who later gets the handle can read
  // the id without threadLock.
  self->tid = static_cast<DWORD>(syscall(SYS_gettid));
  platform::detail::tCountedThread = true;
  platform::kernel::adoptCurrentThread(self);
  {
    std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
    // Must come before the scheduling call, as fifoLevel applies the real-time class only to
    // threads marked this way.
    self->created = true;
    applySchedulingLocked(*self);
  }
  {
    std::lock_guard<std::mutex> hold(block->lock);
    block->started = true;
    // Notified with the lock held: the creator cannot see `started` and destroy the block until
    // this thread has let go of it.
    block->ready.notify_one();
  }
  // `block` belongs to the creator and is gone from here on.
  {
    std::unique_lock<std::mutex> lk(platform::kernel::threadLock());
    // A thread created suspended waits here, after the hand-shake, so CreateThread still returns
    // with its id. The predicate lets a resume that came earlier pass straight through.
    self->resumed.wait(lk, [&] { return self->suspendCount == 0; });
  }
  DWORD code = routine(parameter);
  std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
  // Not visible to GetExitCodeThread until `ended` is set. A routine that leaves through
  // ExitThread does not get here and stores its code there instead.
  self->exitCode = code;
  // The thread object is signalled when the thread has really finished (thread-exit handler).
  return nullptr;
}

// Checks the kind before the cast, since events share the same handle table. The returned
// reference keeps the object alive even if the handle is closed meanwhile.
std::shared_ptr<Thread> threadOf(HANDLE handle) {
  auto object = platform::kernel::lookupHandle(handle);
  if (!object || object->kind != platform::kernel::Object::Kind::Thread) return nullptr;
  return std::static_pointer_cast<Thread>(object);
}

// Together the cases accept -15, -7 to 6, and 15, whatever the current priority class is.
bool validThreadPriority(int p) {
  switch (p) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      // The real-time class also accepts -7..-3 and 3..6.
      return (p >= -7 && p <= -3) || (p >= 3 && p <= 6);
  }
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>();
  // A finished thread stays signalled, so every wait on it succeeds, not just the first.
  thread->manualReset = true;
  if (creationFlags & CREATE_SUSPENDED) thread->suspendCount = 1;

  StartBlock block;
  block.thread = thread;
  block.routine = start;
  block.parameter = parameter;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nothing joins these threads; callers wait on the Thread object instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    // A smaller size would be refused by pthread_attr_setstacksize, so it is raised to the
    // minimum. A stackSize of zero keeps the pthread default.
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, size);
  }
  pthread_t id;
  int rc = pthread_create(&id, &attr, threadMain, &block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(block.lock);
    // Keeps `block` alive until the new thread has finished with it.
    block.ready.wait(lk, [&] { return block.started; });
  }
  if (threadId) *threadId = thread->tid;
  // The routine may already be running, or even have returned, by now; the local reference keeps
  // the object alive until the table has its own.
  return platform::kernel::insertHandle(thread);
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
  DWORD previous = static_cast<DWORD>(thread->suspendCount);
  // Returns the count from before the call: 1 means this call let the thread run, and 0 means it
  // was not suspended and nothing changed.
  if (thread->suspendCount > 0 && --thread->suspendCount == 0) thread->resumed.notify_all();
  return previous;
}

void ExitThread(DWORD exitCode) {
  auto self = platform::kernel::currentThread();
  {
    std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
    self->exitCode = exitCode;
  }
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = threadOf(handle);
  if (!thread || !exitCode) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A thread that ends with code 259 looks the same as a running one, because that is the value of
  // STILL_ACTIVE.
  std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
  *exitCode = thread->ended ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

DWORD GetCurrentThreadId() {
  // Cached per thread, so the system call is made once in each thread.
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

DWORD GetThreadId(HANDLE handle) {
  auto thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return thread->tid;
}

HANDLE GetCurrentProcess() { return kCurrentProcessPseudo; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!validThreadPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
  thread->priority = priority;
  // The priority is recorded even when the system refuses it. An ended thread is left out because
  // its id may by now belong to another thread.
  if (!thread->ended) applySchedulingLocked(*thread);
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  auto thread = threadOf(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> hold(platform::kernel::threadLock());
  return thread->priority;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (process != kCurrentProcessPseudo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
    case BELOW_NORMAL_PRIORITY_CLASS:
    case NORMAL_PRIORITY_CLASS:
    case ABOVE_NORMAL_PRIORITY_CLASS:
    case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS:
      // Only stored here; fifoLevel reads it the next time a thread starts or has its priority
      // set.
      sPriorityClass.store(priorityClass, std::memory_order_relaxed);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

DWORD GetPriorityClass(HANDLE process) {
  if (process != kCurrentProcessPseudo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return sPriorityClass.load(std::memory_order_relaxed);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // Only a finite sleep on the real clock goes to the system. The rest wait on no objects, so a
  // virtual clock decides when they end and INFINITE has no timeout to convert.
  if (milliseconds != INFINITE && !platform::clockIsVirtual()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  platform::kernel::waitObjects(nullptr, 0, false, milliseconds);
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

// Wraps to zero after 2^32 ms, about 49.7 days: a clock at 4294967301 ms gives 5.
DWORD GetTickCount() { return static_cast<DWORD>(platform::clockNowMs()); }

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(platform::clockNowMs()); }

namespace platform {

void setRealtimeSchedulingAllowed(bool allowed) { sRealtimeAllowed.store(allowed, std::memory_order_relaxed); }

bool threadHasRealtimeScheduling(HANDLE handle) {
  auto thread = threadOf(handle);
  if (!thread) return false;
  std::lock_guard<std::mutex> hold(kernel::threadLock());
  return thread->realtime;
}

namespace kernel {
void runAsDeviceClock() {
  if (!sRealtimeAllowed.load(std::memory_order_relaxed)) return;
  sched_param param{};
  // Two above the time-critical level from fifoLevel, so program threads cannot preempt it.
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 6;
  // Zero names the calling thread. A refusal is ignored and leaves the thread at its current
  // scheduling.
  sched_setscheduler(0, SCHED_FIFO, &param);
}
}  // namespace kernel

namespace detail {
// Resets the settings only; threads already running keep their scheduling until it is next
// applied.
void resetThreadAutomation() {
  sRealtimeAllowed.store(true, std::memory_order_relaxed);
  sPriorityClass.store(NORMAL_PRIORITY_CLASS, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace platform
