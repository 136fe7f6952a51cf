// Test and configuration hooks of the kernel stand-in: the performance counter source, the
// real-time scheduling switch and failure injection for the MMCSS and desktop composition calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// Replaces the performance counter: QueryPerformanceCounter returns counter(), and
// QueryPerformanceFrequency returns frequency. Safe to call while other threads read the counter.
void setPerformanceCounterSource(std::function<int64_t()> counter, int64_t frequency);
// Back to the platform clock: 10,000,000 Hz on the real clock, 1,024,000 Hz on the virtual clock.
void resetPerformanceCounterSource();

// THREAD_PRIORITY_TIME_CRITICAL asks the system for SCHED_FIFO when this is on (the default) and
// the system allows it; otherwise, and always for other priorities, the priority is only recorded.
void setRealtimeSchedulingAllowed(bool allowed);
// True when SetThreadPriority obtained a real-time policy for that thread.
bool threadHasRealtimeScheduling(HANDLE thread);

// Failure injection: AvSetMmThreadCharacteristicsA returns NULL while this is on.
void setMmThreadCharacteristicsFails(bool fail);
// The result DwmEnableMMCSS returns (S_OK by default).
void setDwmEnableMMCSSResult(HRESULT result);
// The last value passed to DwmEnableMMCSS (TRUE before any call).
BOOL dwmMmcssEnabled();

// Threads that currently hold an MMCSS task (set and not yet reverted).
struct MmcssRegistration {
  DWORD threadId;
  std::string task;
  HANDLE token;
};
std::vector<MmcssRegistration> mmcssRegistrations();

// How many threads are blocked in a wait that includes this object (a test's way to know a
// thread has reached its wait before it signals or moves the virtual clock). -1 for a bad handle.
int threadsWaitingOn(HANDLE object);

// Calls that can make a thread wait for another one, counted on the threads started by
// CreateThread while counting is on: synchronous sends to a window of another thread (SendMessage
// and the calls that send, such as SetDlgItemTextA or UpdateWindow there), acquisitions of the
// process-wide locks (the window system's, the kernel's handle and thread tables), and kernel waits
// that blocked. Audio threads must show no sends and no process-wide locks while they stream.
struct BlockingCalls {
  uint64_t sends = 0;
  uint64_t processLocks = 0;
  uint64_t waits = 0;
};
// On: counts from zero. Off: the counts stay readable.
void countBlockingCalls(bool on);
BlockingCalls blockingCalls();

// Restores every switch above to its default.
void resetKernelAutomation();

}  // namespace platform
