// Events, waits and handles.
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "internal/blocking_count.h"
#include "kernel/kernel_objects.h"
#include "platform/kernel_automation.h"

using platform::kernel::Event;
using platform::kernel::Object;

namespace {

// The map holds weak pointers, so a name does not keep its event alive. Once the last owner is
// gone, the entry locks to null and the next create under that name starts a fresh event.
struct NamedEvents {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<Event>> byName;
};

NamedEvents& namedEvents() {
  static NamedEvents* n = new NamedEvents;
  return *n;
}

// The event of a handle, pinned while `use` lives; null (last error set) for anything else.
Object* eventOf(platform::kernel::HandleUse& use) {
  // The kind check matters because a handle can also stand for a thread, which can be waited on
  // but not set or reset.
  Object* object = use.get();
  if (!object || object->kind != Object::Kind::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

thread_local DWORD tLastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD error) { tLastError = error; }

// For a name whose event is still alive, manualReset and initialState are ignored and the caller
// gets a further handle to that event.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::shared_ptr<Event> event;
  bool existed = false;
  if (name && *name) {
    auto& named = namedEvents();
    platform::detail::noteBlockingCall(platform::detail::BlockingKind::ProcessLock);
    // Held across lookup and creation, so two threads creating the same name at once end up with
    // one event.
    std::lock_guard<std::mutex> hold(named.lock);
    auto& slot = named.byName[name];
    event = slot.lock();
    if (event) {
      existed = true;
    } else {
      event = std::make_shared<Event>();
      event->name = name;
      event->manualReset = manualReset != FALSE;
      event->signalled = initialState != FALSE;
      slot = event;
    }
  } else {
    event = std::make_shared<Event>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
  }
  HANDLE handle = platform::kernel::insertHandle(event);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE handle) {
  // The pin must outlast the signal: if another thread closes the handle meanwhile, the object is
  // retired instead of destroyed.
  platform::kernel::HandleUse use(handle);
  Object* event = eventOf(use);
  if (!event) return FALSE;
  platform::kernel::signal(*event);
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  platform::kernel::HandleUse use(handle);
  Object* event = eventOf(use);
  if (!event) return FALSE;
  platform::kernel::reset(*event);
  return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
  platform::kernel::HandleUse use(handle);
  Object* event = eventOf(use);
  if (!event) return FALSE;
  // Releases the threads waiting right now (one for an auto-reset event), then resets. A thread
  // that starts to wait between the two finds the event reset, as it may on the platform.
  platform::kernel::signal(*event);
  // A thread waiting on this event alone had its result recorded inside signal, so the reset
  // cannot take the wake-up back.
  platform::kernel::reset(*event);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  // Pseudo handles have no slot in the handle table, so closing them succeeds without doing
  // anything.
  if (handle == GetCurrentProcess() || handle == GetCurrentThread()) return TRUE;
  if (!platform::kernel::closeHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // On the stack, and no lock: waits happen on audio threads.
  std::array<std::optional<platform::kernel::HandleUse>, MAXIMUM_WAIT_OBJECTS> uses;
  std::array<Object*, MAXIMUM_WAIT_OBJECTS> objects{};
  for (DWORD i = 0; i < count; ++i) {
    // Each pin stays in uses until the function returns, so the raw pointers remain valid through
    // the whole wait.
    Object* object = uses[i].emplace(handles[i]).get();
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Objects are compared, not handles, so two handles to one named event also count. For handles
    // A, B, A the search at i = 2 finds A at index 0. waitObjects locks every object's mutex, and
    // a repeated one would be locked twice by the same thread.
    if (std::find(objects.begin(), objects.begin() + i, object) != objects.begin() + i) {
      // The same object twice is refused, as the platform does.
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects[i] = object;
  }
  return platform::kernel::waitObjects(objects.data(), count, waitAll != FALSE, milliseconds);
}

DWORD SetSecurityInfo(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) { return ERROR_SUCCESS; }

namespace platform {

// Gives -1 when the handle names no object. Waits satisfied at once are never linked and so are
// not counted.
int threadsWaitingOn(HANDLE handle) {
  kernel::HandleUse use(handle);
  return use.get() ? kernel::waitingOn(*use.get()) : -1;
}

}  // namespace platform
