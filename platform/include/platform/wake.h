// Wake-ups from real-time threads to a user-interface thread. An audio thread must never wait for
// that thread nor take a lock it can hold, so it cannot send, and posting a message would take the
// window system's lock and grow the queue. A wake is made once, aimed at the thread that owns a
// window, and posted from any thread without a lock, an allocation or a wait: the receiving
// thread runs `deliver(context)` inside its message retrieval (GetMessage, PeekMessage, a modal
// loop), as it handles a sent message there, once for all the posts made since the last run. The
// poster publishes its values first and posts after, so the delivery always sees the newest.
#pragma once

#include "platform/win_types.h"

namespace platform {

struct Wake;

// Never freed (a post may race with anything): make one per purpose at start-up.
Wake* createWake(void (*deliver)(void* context), void* context);
// The thread that owns `window` receives the wake from now on; a null or destroyed window: no
// thread (posts are dropped). Clears a post still pending for the previous thread.
void aimWake(Wake* wake, HWND window);
// Any thread, lock-free: marks the wake pending and wakes its thread; nothing more while it is
// pending. False when the wake is aimed at no thread.
bool postWake(Wake* wake);

}  // namespace platform
