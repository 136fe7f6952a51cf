// Waiting for a user-interface thread to settle, for tests and the testkit.
#pragma once

#include "platform/win_types.h"

namespace platform {

// True once the thread threadId is blocked waiting for messages (GetMessage, WaitMessage, a
// modal loop, or a send to another thread awaiting its reply) with nothing left to do: no sent
// message pending, no posted message or input, no window needing paint and no timer due on the
// platform clock. False if that does not happen within timeoutMs (real milliseconds).
bool waitForThreadIdle(DWORD threadId, int timeoutMs);

// Wakes every thread waiting for messages so it looks at the clock again (registered as a
// clock listener by the window core; tests rarely need to call it).
void wakeAllThreads();

}  // namespace platform
