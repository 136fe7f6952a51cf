// Threads, events and waits, with timeouts on the virtual clock. Every wait a test does itself has
// a real-time safety limit, so a fault fails the test instead of hanging it.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/kernel_automation.h"
#include "platform/win32.h"

namespace {

// Polls `done` until it holds; false after 10 s of real time (a fault, never the expected path).
template <typename F>
bool eventually(F done) {
  // The limit is taken from steady_clock because the fixture puts the platform clock on virtual
  // time, which moves only when a test advances it.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the limit, so one that already holds returns at once. `done`
  // may run many times, about once per millisecond, and must bear being repeated.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A failed query is reported with EXPECT because the helper returns a value, and the ASSERT macros
// work only in functions that return void.
DWORD exitCodeOf(HANDLE thread) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  return code;
}

// The exit code doubles as the running flag, so no thread procedure used with this may return
// STILL_ACTIVE (259). The results used here stay clear of it, if narrowly: WAIT_TIMEOUT is 258.
bool ended(HANDLE thread) { return exitCodeOf(thread) != STILL_ACTIVE; }

// Handed to the thread by pointer, so it must outlive every waiter started with it. The threads
// only read it, which is why one job can serve several of them.
struct WaitJob {
  HANDLE object;
  DWORD timeoutMs;
};

// The result of the wait becomes the thread's exit code; tests learn through exitCodeOf how the
// wait ended.
DWORD WINAPI waitOnce(LPVOID p) {
  auto* job = static_cast<WaitJob*>(p);
  return WaitForSingleObject(job->object, job->timeoutMs);
}

// Each test begins at virtual time 0 with the automation state reset, so deadlines can be worked
// out from zero: a 1000 ms wait started before any clock move ends at 1000.
class KernelThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useVirtualClock(0);
    platform::resetKernelAutomation();
  }
  // GoogleTest runs this even after a failed ASSERT in the test body, so the virtual clock does
  // not leak into the tests that follow.
  void TearDown() override { platform::useRealClock(); }

  // Returns once the thread exists, which may be before it waits. Callers poll threadsWaitingOn
  // before they signal or move the clock, or the outcome would depend on scheduling.
  HANDLE startWaiter(WaitJob* job) {
    HANDLE t = CreateThread(nullptr, 0, waitOnce, job, 0, nullptr);
    EXPECT_NE(t, nullptr);
    return t;
  }
};

TEST_F(KernelThreads, AutoResetEventReleasesExactlyOneWaiterPerSet) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(ev, nullptr);
  WaitJob job{ev, 1000};
  HANDLE a = startWaiter(&job);
  HANDLE b = startWaiter(&job);
  // Both threads must be parked first. If one were still starting, the count of 1 expected after
  // the set would depend on timing.
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(ev) == 2; }));

  ASSERT_TRUE(SetEvent(ev));
  ASSERT_TRUE(eventually([&] { return ended(a) || ended(b); }));
  // Which waiter gets the signal is left open, so the test finds out and names the two by outcome.
  HANDLE released = ended(a) ? a : b;
  HANDLE other = released == a ? b : a;
  EXPECT_EQ(exitCodeOf(released), WAIT_OBJECT_0);
  EXPECT_EQ(platform::threadsWaitingOn(ev), 1);
  EXPECT_EQ(exitCodeOf(other), STILL_ACTIVE);
  // The set was consumed by the released waiter: the event is unsignalled again.
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);

  // Both waits began at virtual time 0, so this one move reaches the remaining waiter's deadline
  // exactly.
  platform::advanceVirtualClockMs(1000);
  ASSERT_TRUE(eventually([&] { return ended(other); }));
  EXPECT_EQ(exitCodeOf(other), (DWORD)WAIT_TIMEOUT);
}

TEST_F(KernelThreads, ManualResetEventReleasesAllAndStaysSignalledUntilReset) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // With no time-out, only the event can end these waits, so an ended thread proves a release.
  WaitJob job{ev, INFINITE};
  HANDLE threads[3];
  for (HANDLE& t : threads) t = startWaiter(&job);
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(ev) == 3; }));

  ASSERT_TRUE(SetEvent(ev));
  for (HANDLE t : threads) {
    ASSERT_TRUE(eventually([&] { return ended(t); }));
    EXPECT_EQ(exitCodeOf(t), WAIT_OBJECT_0);
  }
  // Two successful polls in a row show that a wait on a manual-reset event does not consume the
  // signal.
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(ev));
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);

  // An event created signalled satisfies a wait at once.
  HANDLE set = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  // This event is auto-reset: the first poll takes the initial signal and the second finds none.
  EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(set, 0), (DWORD)WAIT_TIMEOUT);
}

TEST_F(KernelThreads, PulseEventReleasesCurrentWaitersAndLeavesEventReset) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitJob job{ev, INFINITE};
  HANDLE a = startWaiter(&job);
  HANDLE b = startWaiter(&job);
  // A pulse leaves nothing behind for a late arrival. A thread not yet parked here would miss it
  // and, with an INFINITE time-out, never end.
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(ev) == 2; }));
  ASSERT_TRUE(PulseEvent(ev));
  ASSERT_TRUE(eventually([&] { return ended(a) && ended(b); }));
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
}

TEST_F(KernelThreads, VirtualTimeoutFiresWhenTheClockPassesTheDeadlineAndNotBefore) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WaitJob job{ev, 1000};
  HANDLE t = startWaiter(&job);
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(ev) == 1; }));

  // The two moves add up to 999 ms, one short of the 1000 ms deadline, and show that separate
  // moves accumulate without ending the wait early.
  platform::advanceVirtualClockMs(600);
  platform::advanceVirtualClockMs(399);
  // The waiter re-checks on every clock move; give it a moment to (wrongly) give up.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(ended(t));
  EXPECT_EQ(platform::threadsWaitingOn(ev), 1);

  // 999 + 1 = 1000: reaching the deadline is enough, the clock need not go beyond it.
  platform::advanceVirtualClockMs(1);
  ASSERT_TRUE(eventually([&] { return ended(t); }));
  EXPECT_EQ(exitCodeOf(t), (DWORD)WAIT_TIMEOUT);
  // A waiter that times out must also leave the event's waiter count, not only one that is
  // released.
  EXPECT_EQ(platform::threadsWaitingOn(ev), 0);
}

// The flag is stored only after Sleep returns, so a 1 in it means that the sleep is over.
DWORD WINAPI sleepThenReport(LPVOID p) {
  Sleep(500);
  static_cast<std::atomic<int>*>(p)->store(1);
  return 0;
}

TEST_F(KernelThreads, SleepOnTheVirtualClockEndsWhenTheClockHasMoved) {
  std::atomic<int> woke{0};
  HANDLE t = CreateThread(nullptr, 0, sleepThenReport, &woke, 0, nullptr);
  // Real time for the thread to reach its Sleep. Should it start later still, its deadline only
  // moves back, so the check that it has not woken after 499 ms holds either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::advanceVirtualClockMs(499);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woke.load(), 0);
  // The sleeper may not have started its sleep before the first move: keep moving until it wakes.
  ASSERT_TRUE(eventually([&] {
    // The predicate itself moves the clock, 1 ms per poll. A sleeper that started at 0 needs one
    // step (499 + 1 = 500); one that started at 499 needs 500 steps, which at about 1 ms of real
    // time each fits within the 10 s limit.
    platform::advanceVirtualClockMs(1);
    return woke.load() == 1;
  }));
  ASSERT_TRUE(eventually([&] { return ended(t); }));
}

TEST_F(KernelThreads, WaitsOnBadHandlesAndBadArgumentsFail) {
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(ev));
  // Clears the last error so that the code checked below must come from the failed wait.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // Closing the same handle a second time must be reported as a failure, as must setting an event
  // through it.
  EXPECT_FALSE(CloseHandle(ev));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(ev));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);

  // Created signalled, so a wait that wrongly accepted its arguments would succeed at once and
  // could not be confused with a failure.
  HANDLE good = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE many[65];
  for (HANDLE& h : many) h = good;
  struct Case {
    DWORD count;
    const HANDLE* handles;
  } cases[] = {{0, many}, {65, many}, {2, many} /* the same handle twice */, {1, nullptr}};
  // The table covers an empty set, a set one above MAXIMUM_WAIT_OBJECTS (64), a repeated handle
  // and a null array. The count is streamed into the message to tell which case failed.
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, FALSE, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << c.count;
  }
  // One bad handle among good ones fails the whole wait.
  HANDLE mixed[2] = {good, ev};
  // The signalled event comes first, so a wait that stopped at index 0 would succeed. Failure
  // shows that the later handle is checked as well.
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
}

TEST_F(KernelThreads, WaitForMultipleObjectsAnyAndAll) {
  HANDLE e[3];
  for (HANDLE& h : e) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Set in descending order on purpose: the result of 1 before 2 below then follows the position
  // in the array, not the order of the sets.
  SetEvent(e[2]);
  SetEvent(e[1]);
  // Any: the lowest signalled index, consuming only that one.
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), (DWORD)WAIT_TIMEOUT);

  // All: nothing is taken until every object is signalled.
  SetEvent(e[0]);
  // The any-waits above consumed e[1], so only e[0] is signalled and the wait for both must time
  // out without taking it.
  EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);  // still there
  SetEvent(e[0]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 0), WAIT_OBJECT_0);
  // An any-wait on the same pair finds nothing, so the successful wait-all consumed both signals.
  EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), (DWORD)WAIT_TIMEOUT);
}

// The two events of one wait-all thread. The thread reads them through a pointer, so the job must
// live until that thread has ended.
struct AllJob {
  HANDLE events[2];
};

// Ends with WAIT_OBJECT_0 only when both events could be taken in one step; there is no time-out
// to end it otherwise.
DWORD WINAPI waitAll(LPVOID p) {
  auto* job = static_cast<AllJob*>(p);
  return WaitForMultipleObjects(2, job->events, TRUE, INFINITE);
}

TEST_F(KernelThreads, WaitAllDoesNotHoldOnePartOfItsSetAwayFromOtherWaiters) {
  AllJob job{{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)}};
  HANDLE all = CreateThread(nullptr, 0, waitAll, &job, 0, nullptr);
  WaitJob single{job.events[0], INFINITE};
  // The wait-all thread is parked before the single waiter starts, so it is first in line and
  // would get in the way if it reserved the event. A thread waiting on several objects is counted
  // for the one asked about.
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(job.events[0]) == 1; }));
  HANDLE one = startWaiter(&single);
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(job.events[0]) == 2; }));

  // Only the first event: the wait-all thread cannot take it, the single waiter does.
  SetEvent(job.events[0]);
  ASSERT_TRUE(eventually([&] { return ended(one); }));
  EXPECT_EQ(exitCodeOf(one), WAIT_OBJECT_0);
  EXPECT_FALSE(ended(all));

  // The single waiter consumed events[0], so the second event alone must not complete the pair.
  // The short real sleep gives a wrong wake-up time to show.
  SetEvent(job.events[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ended(all));
  // Both events are now signalled at the same moment, which is what the wait-all needs.
  SetEvent(job.events[0]);
  ASSERT_TRUE(eventually([&] { return ended(all); }));
  EXPECT_EQ(exitCodeOf(all), WAIT_OBJECT_0);
  // Both auto-reset events were consumed together.
  EXPECT_EQ(WaitForMultipleObjects(2, job.events, FALSE, 0), (DWORD)WAIT_TIMEOUT);
}

TEST_F(KernelThreads, NamedEventsShareOneObject) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "orvanta-test-event");
  // A named create returns a valid handle whether or not the name existed; only the last error
  // tells the two apart, so it is read directly after each call.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "orvanta-test-event");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // Two handles to one object: each has to be closed before the object and its name go away.
  EXPECT_NE(a, b);
  // The second call's arguments are ignored: it is the existing, unsignalled manual event.
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(a);
  // The signal set through `a` is seen through `b`, and twice, so the event is still manual-reset
  // although the second create asked for auto-reset.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  // The name goes away with the last handle.
  CloseHandle(a);
  CloseHandle(b);
  HANDLE c = CreateEventA(nullptr, FALSE, FALSE, "orvanta-test-event");
  // Had the old event survived, this would report ERROR_ALREADY_EXISTS, and the wait below would
  // succeed on the signal left by SetEvent(a).
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(c, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(c);
}

// The thread fills in the two ids, and the test reads them only after waiting for the thread to
// end. A null `release` lets the thread finish without waiting.
struct ThreadInfo {
  DWORD seenId = 0;
  DWORD gettidValue = 0;
  HANDLE release = nullptr;
};

// Both ids are stored before the wait, while the thread is held for the test to examine. The
// return value 42 is told apart from a default exit code of 0.
DWORD WINAPI reportIdentity(LPVOID p) {
  auto* info = static_cast<ThreadInfo*>(p);
  info->seenId = GetCurrentThreadId();
  info->gettidValue = static_cast<DWORD>(syscall(SYS_gettid));
  if (info->release) WaitForSingleObject(info->release, INFINITE);
  return 42;
}

TEST_F(KernelThreads, ThreadHandleIsSignalledAtTheEndAndKeepsTheExitCode) {
  ThreadInfo info;
  info.release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, reportIdentity, &info, 0, &id);
  ASSERT_NE(t, nullptr);
  // Once the thread is parked on `release` it is certainly alive, so the checks for STILL_ACTIVE
  // and an unsignalled handle cannot race with its end.
  ASSERT_TRUE(eventually([&] { return platform::threadsWaitingOn(info.release) == 1; }));
  EXPECT_EQ(exitCodeOf(t), (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_TIMEOUT);

  SetEvent(info.release);
  // After this wait the thread is done writing to `info`, so its fields can be compared below.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(exitCodeOf(t), 42u);
  // A thread's handle stays signalled for every later wait.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  // Its id is the system thread id, the same inside and outside.
  EXPECT_EQ(id, info.seenId);
  EXPECT_EQ(id, info.gettidValue);
  EXPECT_EQ(GetThreadId(t), id);
  // The rule also holds for the test's own thread, which CreateThread did not start.
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
  EXPECT_TRUE(CloseHandle(t));
}

// ExitThread does not return, so there is no return statement, and its argument becomes the exit
// code.
DWORD WINAPI exitEarly(LPVOID p) {
  static_cast<std::atomic<int>*>(p)->store(1);
  ExitThread(7);
}

TEST_F(KernelThreads, SuspendedThreadRunsOnlyAfterResumeAndExitThreadSetsTheCode) {
  std::atomic<int> ran{0};
  HANDLE t = CreateThread(nullptr, 0, exitEarly, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  // Real time in which a thread that was not truly suspended would run and set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran.load(), 0);
  // ResumeThread returns the suspend count from before the call: 1 for the suspended thread here,
  // 0 further down when it is no longer suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_TRUE(eventually([&] { return ended(t); }));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(exitCodeOf(t), 7u);
  EXPECT_EQ(ResumeThread(t), 0u);
}

TEST_F(KernelThreads, PrioritiesAreAcceptedAndRecorded) {
  ThreadInfo info;
  info.release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, reportIdentity, &info, 0, nullptr);
  // With real-time scheduling not allowed, the level must still be accepted and read back, while
  // the thread gets no real-time policy.
  platform::setRealtimeSchedulingAllowed(false);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_FALSE(platform::threadHasRealtimeScheduling(t));
  // 9 is not an accepted level. The refusal must leave the earlier level in place, which is read
  // back below.
  EXPECT_FALSE(SetThreadPriority(t, 9));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  SetEvent(info.release);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);

  // The pseudo handle names the calling thread.
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  // This is the thread that runs the tests, so its level is put back for the ones that follow.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));

  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)NORMAL_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)REALTIME_PRIORITY_CLASS);
  EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x12345));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

// In the real-time class every thread the program starts runs under a real-time policy, the
// time-critical one above the rest; threads below normal and threads of a normal-class process do
// not. Where the system refuses real-time scheduling nothing can be seen, so the test is skipped.
TEST_F(KernelThreads, RealTimeClassThreadsRunUnderFifo) {
  // Tries the policy on the calling thread (pid 0) at the lowest FIFO priority. If that is
  // granted, the thread goes straight back to SCHED_OTHER, which requires priority 0.
  sched_param probe{};
  probe.sched_priority = sched_get_priority_min(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0) GTEST_SKIP() << "real-time scheduling refused here";
  probe.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER, &probe);

  // Asks the system itself by thread id, so the checks see the policy in force and not a level the
  // platform layer recorded. The threads must still be running for this.
  auto policyOf = [](HANDLE t) {
    sched_param p{};
    const int policy = sched_getscheduler(static_cast<pid_t>(GetThreadId(t)));
    sched_getparam(static_cast<pid_t>(GetThreadId(t)), &p);
    return std::pair{policy, p.sched_priority};
  };
  ThreadInfo info[4];   // one each: the threads write theirs at the same time
  // Manual-reset, so one SetEvent lets all four threads go; until then they stay alive for the
  // policy queries.
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (ThreadInfo& i : info) i.release = release;
  // Started before the process class changes; it is expected to keep SCHED_OTHER afterwards.
  HANDLE normalClass = CreateThread(nullptr, 0, reportIdentity, &info[0], 0, nullptr);
  ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS));
  HANDLE worker = CreateThread(nullptr, 0, reportIdentity, &info[1], 0, nullptr);
  HANDLE critical = CreateThread(nullptr, 0, reportIdentity, &info[2], 0, nullptr);
  HANDLE low = CreateThread(nullptr, 0, reportIdentity, &info[3], 0, nullptr);
  ASSERT_TRUE(SetThreadPriority(critical, THREAD_PRIORITY_TIME_CRITICAL));
  ASSERT_TRUE(SetThreadPriority(low, THREAD_PRIORITY_BELOW_NORMAL));

  EXPECT_FALSE(platform::threadHasRealtimeScheduling(normalClass));
  EXPECT_EQ(policyOf(normalClass).first, SCHED_OTHER);
  EXPECT_TRUE(platform::threadHasRealtimeScheduling(worker));
  EXPECT_EQ(policyOf(worker).first, SCHED_FIFO);
  EXPECT_EQ(policyOf(critical).first, SCHED_FIFO);
  EXPECT_GT(policyOf(critical).second, policyOf(worker).second);
  EXPECT_EQ(policyOf(low).first, SCHED_OTHER);
  // Back to normal: the time-critical level alone keeps its policy.
  ASSERT_TRUE(SetThreadPriority(critical, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(policyOf(critical).first, SCHED_FIFO);
  // The class is changed first and the level then set again, and only after both is the policy
  // expected to be SCHED_OTHER.
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  ASSERT_TRUE(SetThreadPriority(critical, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(policyOf(critical).first, SCHED_OTHER);

  SetEvent(release);
  // The threads hold pointers into `info`, so all four are waited for before it goes out of scope.
  for (HANDLE t : {normalClass, worker, critical, low}) EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
}

TEST_F(KernelThreads, PerformanceCounterOnTheVirtualClock) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // 1024000 ticks per second are 1024 per millisecond. One tick is then 1/1024 ms, a power of two
  // that a double holds exactly, so the comparison below can use plain equality.
  EXPECT_EQ(f.QuadPart, 1024000);
  double msPerTick = 1000.0 / static_cast<double>(f.QuadPart);
  EXPECT_EQ(msPerTick, 1.0 / 1024.0);

  QueryPerformanceCounter(&a);
  // The argument is in nanoseconds: 2.5 ms at 1024 ticks per millisecond are 2560 ticks.
  platform::advanceVirtualClock(2500000);  // 2.5 ms
  QueryPerformanceCounter(&b);
  EXPECT_EQ(b.QuadPart - a.QuadPart, 2560);

  // Start 512 ticks below 2^32: the low 32 bits wrap, the signed difference does not.
  const int64_t ticks = (int64_t{1} << 32) - 512;
  // 128 ticks last 125000 ns, and `ticks` is a multiple of 128, so the conversion has no remainder
  // and the counter starts exactly on `ticks`.
  platform::useVirtualClock(ticks / 128 * 125000);
  QueryPerformanceCounter(&a);
  EXPECT_EQ(a.QuadPart, ticks);
  platform::advanceVirtualClockMs(1);
  QueryPerformanceCounter(&b);
  // One millisecond adds 1024 ticks, from 2^32 - 512 to 2^32 + 512, so the low part drops from
  // 4294966784 to 512.
  EXPECT_LT(b.u.LowPart, a.u.LowPart);
  // Unsigned subtraction works modulo 2^32: 512 - 4294966784 gives 1024, and the reverse, cast to
  // a signed type, gives -1024.
  EXPECT_EQ(static_cast<int32_t>(b.u.LowPart - a.u.LowPart), 1024);
  EXPECT_EQ(static_cast<int32_t>(a.u.LowPart - b.u.LowPart), -1024);
}

TEST_F(KernelThreads, PerformanceCounterSourceCanBeReplaced) {
  std::atomic<int64_t> value{-5};
  // The source captures `value` by reference, so it has to be reset before the test returns. The
  // second argument is the frequency to report.
  platform::setPerformanceCounterSource([&] { return value.load(); }, 3000000);
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  EXPECT_EQ(f.QuadPart, 3000000);
  // A negative count must come through unchanged, with no clamping and no offset.
  EXPECT_EQ(c.QuadPart, -5);
  value = 123456789012;
  QueryPerformanceCounter(&c);
  EXPECT_EQ(c.QuadPart, 123456789012);

  platform::resetPerformanceCounterSource();
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 1024000);
  // The frequency depends on the clock in use: 1024000 on the virtual clock, 10000000 on the real
  // one.
  platform::useRealClock();
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 10000000);
}

TEST_F(KernelThreads, TickCountFollowsTheVirtualClock) {
  platform::useVirtualClock(int64_t{5000} * 1000000);
  EXPECT_EQ(GetTickCount(), 5000u);
  // The clock now stands at 5001.499999 ms, which is reported as 5001 whole milliseconds.
  platform::advanceVirtualClock(1499999);
  EXPECT_EQ(GetTickCount64(), 5001u);
  // Nothing moves the virtual clock here, so a zero sleep has to return by itself or the test
  // would hang.
  Sleep(0);
  EXPECT_TRUE(SwitchToThread());
}

// Tells the test through its exit code what happened: 0 for a correct registration and revert, 1
// when registration was refused, 2 when any later check failed. It runs the checks itself because
// the registration must carry its own thread id.
DWORD WINAPI proAudioThread(LPVOID p) {
  DWORD index = 0;
  HANDLE token = AvSetMmThreadCharacteristicsA("Pro Audio", &index);
  if (!token) return 1;
  auto regs = platform::mmcssRegistrations();
  bool mine = regs.size() == 1 && regs[0].threadId == GetCurrentThreadId() && regs[0].task == "Pro Audio";
  // Called on its own line, not inside the result expression, so the registration is reverted even
  // when `mine` is already false.
  bool reverted = AvRevertMmThreadCharacteristics(token);
  return mine && reverted && index != 0 ? 0 : 2;
}

TEST_F(KernelThreads, MmcssAndDesktopCompositionSucceedUnlessFailureIsInjected) {
  HANDLE t = CreateThread(nullptr, 0, proAudioThread, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(exitCodeOf(t), 0u);
  EXPECT_TRUE(platform::mmcssRegistrations().empty());

  platform::setMmThreadCharacteristicsFails(true);
  t = CreateThread(nullptr, 0, proAudioThread, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(exitCodeOf(t), 1u);

  DWORD index = 0;
  // Injection is switched off first, so the null result below is due to the unknown task name.
  platform::setMmThreadCharacteristicsFails(false);
  EXPECT_EQ(AvSetMmThreadCharacteristicsA("No Such Task", &index), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_TASK_NAME);
  EXPECT_FALSE(AvRevertMmThreadCharacteristics(reinterpret_cast<HANDLE>(0x1234)));

  EXPECT_EQ(DwmEnableMMCSS(FALSE), S_OK);
  EXPECT_FALSE(platform::dwmMmcssEnabled());
  platform::setDwmEnableMMCSSResult(E_FAIL);
  EXPECT_EQ(DwmEnableMMCSS(TRUE), E_FAIL);

  EXPECT_EQ(SetSecurityInfo(CreateEventA(nullptr, FALSE, FALSE, nullptr), SE_KERNEL_OBJECT,
                            OWNER_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
            (DWORD)ERROR_SUCCESS);
}

}  // namespace

namespace {

// Shared by both threads. The feeder sets `go` and the worker takes it; the worker answers with
// `done`, which the feeder takes before the next round.
struct HandOver {
  HANDLE go, done;
  int rounds;
};

// The worker takes `rounds` blocks and then one more "go" that lets it end.
DWORD WINAPI handOverWorker(LPVOID p) {
  auto* h = static_cast<HandOver*>(p);
  // The bound is inclusive: with 2000 rounds the worker waits 2001 times and answers 2000 times,
  // as nobody waits for a `done` after the last `go`.
  for (int i = 0; i <= h->rounds; ++i) {
    // The test never moves the virtual clock, so the 5000 ms exercise the timed form of the wait
    // without being reached.
    if (WaitForSingleObject(h->go, 5000) != WAIT_OBJECT_0) return 1;
    if (i < h->rounds) SetEvent(h->done);
  }
  return 0;
}

// Counts the rounds after the first (both threads then wait in their steady state), not the
// threads' start and end, which take the thread table's lock.
DWORD WINAPI handOverFeeder(LPVOID p) {
  auto* h = static_cast<HandOver*>(p);
  // `done` comes first so that a count of 1 waits for the answer alone, while a count of 2 covers
  // both events.
  HANDLE both[2] = {h->done, h->go};
  for (int i = 0; i < h->rounds; ++i) {
    if (i == 1) platform::countBlockingCalls(true);
    SetEvent(h->go);
    if (WaitForMultipleObjects(1, both, FALSE, 5000) != WAIT_OBJECT_0) return 1;
    // The worker sets `done` only after taking `go`, so this reset cannot discard a signal that is
    // still needed.
    ResetEvent(both[1]);
    // `done` was just consumed and `go` just reset, so a poll of both must find nothing.
    if (WaitForMultipleObjects(2, both, FALSE, 0) != (DWORD)WAIT_TIMEOUT) return 2;
  }
  // Counting stops before the final `go`, which keeps the worker's exit out of the figures.
  platform::countBlockingCalls(false);
  SetEvent(h->go);
  return 0;
}

}  // namespace

// The hand-over between two audio threads: events set and waited for (one object and several,
// with time-outs) take no process-wide lock, so a thread that holds one (the interface thread in
// the window system, say) cannot hold them up.
TEST_F(KernelThreads, EventsAndWaitsTakeNoProcessWideLock) {
  HandOver h{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr), 2000};
  HANDLE worker = CreateThread(nullptr, 0, handOverWorker, &h, 0, nullptr);
  HANDLE feeder = CreateThread(nullptr, 0, handOverFeeder, &h, 0, nullptr);
  ASSERT_TRUE(eventually([&] { return ended(worker) && ended(feeder); }));
  EXPECT_EQ(exitCodeOf(worker), 0u);
  EXPECT_EQ(exitCodeOf(feeder), 0u);
  EXPECT_EQ(platform::blockingCalls().processLocks, 0u);
  // Shows that counting was switched on during the rounds; without it, zero process locks would
  // prove nothing.
  EXPECT_GT(platform::blockingCalls().waits, 0u);
}
