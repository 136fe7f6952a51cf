#include "kernel/kernel_objects.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "internal/blocking_count.h"
#include "internal/futex.h"
#include "platform/clock.h"

namespace platform::kernel {

// The calling thread's wait: one per thread, so a wait allocates nothing.
struct Waiter {
  detail::Waker waker;                        // moved on by whatever this waiter must look at again
  Object* objects[MAXIMUM_WAIT_OBJECTS];      // in the caller's order
  Object* ordered[MAXIMUM_WAIT_OBJECTS];      // the same in address order: the lock order
  WaitBlock blocks[MAXIMUM_WAIT_OBJECTS];     // blocks[i] sits in objects[i]'s list
  size_t count = 0;
  bool waitAll = false;
  int result = -1;                            // set under the locks of all `objects`
  std::atomic<bool> timed{false};             // in a wait with a time-out: clock moves wake it
};

namespace {

constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 8;
constexpr size_t kSlotsPerChunk = 4096;
constexpr size_t kMaxChunks = 16384;
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

struct Slot {
  std::atomic<Object*> object{nullptr};
  std::atomic<uint32_t> users{0};  // calls using the object right now
};

// Slots are never freed, so a lookup needs no lock; the table's lock covers creating and closing.
struct Table {
  std::mutex lock;
  std::atomic<Slot*> chunks[kMaxChunks] = {};
  size_t next = 0;
  std::unordered_map<size_t, std::shared_ptr<Object>> owners;
  // Closed while a call still used them: destroyed by a later create or close once unused.
  std::vector<std::pair<size_t, std::shared_ptr<Object>>> retired;
};

// Never destroyed: threads may still end (and signal) while the process exits.
Table& table() {
  static Table* t = new Table;
  return *t;
}

Slot* slotOf(HANDLE handle, size_t* indexOut = nullptr) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value < kFirstHandle || (value - kFirstHandle) % kHandleStep != 0) return nullptr;
  const size_t index = (value - kFirstHandle) / kHandleStep;
  if (index / kSlotsPerChunk >= kMaxChunks) return nullptr;
  Slot* chunk = table().chunks[index / kSlotsPerChunk].load(std::memory_order_acquire);
  if (!chunk) return nullptr;
  if (indexOut) *indexOut = index;
  return &chunk[index % kSlotsPerChunk];
}

Slot& slotAt(size_t index) { return table().chunks[index / kSlotsPerChunk].load()[index % kSlotsPerChunk]; }

// Table lock held.
void reapRetired() {
  auto& r = table().retired;
  r.erase(std::remove_if(r.begin(), r.end(),
                         [](const auto& entry) { return slotAt(entry.first).users.load(std::memory_order_seq_cst) == 0; }),
          r.end());
}

std::unique_lock<std::mutex> lockTable() {
  detail::noteBlockingCall(detail::BlockingKind::ProcessLock);
  return std::unique_lock<std::mutex>(table().lock);
}

struct CurrentThreadHolder {
  std::shared_ptr<Thread> thread;
  ~CurrentThreadHolder() {
    if (!thread) return;
    {
      std::lock_guard<std::mutex> hold(threadLock());
      thread->ended = true;
    }
    signal(*thread);
  }
};
thread_local CurrentThreadHolder tCurrent;

// ---- Waiters ----

struct WaiterRegistry {
  std::mutex lock;
  std::vector<Waiter*> all;
};

WaiterRegistry& registry() {
  static WaiterRegistry* r = new WaiterRegistry;
  return *r;
}

void wakeTimedWaiters() {
  std::lock_guard<std::mutex> hold(registry().lock);
  for (Waiter* w : registry().all)
    if (w->timed.load(std::memory_order_acquire)) w->waker.notify();
}

struct WaiterHolder {
  Waiter waiter;
  bool registered = false;
  ~WaiterHolder() {
    if (!registered) return;
    std::lock_guard<std::mutex> hold(registry().lock);
    auto& all = registry().all;
    all.erase(std::remove(all.begin(), all.end(), &waiter), all.end());
  }
};
thread_local WaiterHolder tWaiter;

Waiter& thisThreadWaiter() {
  if (!tWaiter.registered) {
    static std::once_flag once;
    std::call_once(once, [] { addClockListener(wakeTimedWaiters); });
    detail::noteBlockingCall(detail::BlockingKind::ProcessLock);
    std::lock_guard<std::mutex> hold(registry().lock);
    registry().all.push_back(&tWaiter.waiter);
    tWaiter.registered = true;
  }
  return tWaiter.waiter;
}

void lockAll(Waiter& w) {
  for (size_t i = 0; i < w.count; ++i) w.ordered[i]->lock.lock();
}
void unlockAll(Waiter& w) {
  for (size_t i = w.count; i-- > 0;) w.ordered[i]->lock.unlock();
}

// Locks of all the waiter's objects held. Any: the first signalled object. All: every object
// signalled. Consumes auto-reset objects.
int tryAcquire(Waiter& w) {
  if (w.count == 0) return -1;
  if (w.waitAll) {
    for (size_t i = 0; i < w.count; ++i)
      if (!w.objects[i]->signalled) return -1;
    for (size_t i = 0; i < w.count; ++i)
      if (!w.objects[i]->manualReset) w.objects[i]->signalled = false;
    return 0;
  }
  for (size_t i = 0; i < w.count; ++i) {
    if (w.objects[i]->signalled) {
      if (!w.objects[i]->manualReset) w.objects[i]->signalled = false;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void link(Object& o, WaitBlock& b) {
  b.prev = o.last;
  b.next = nullptr;
  if (o.last) o.last->next = &b;
  else o.first = &b;
  o.last = &b;
  b.linked = true;
  ++o.waiting;
}

void unlink(Object& o, WaitBlock& b) {
  if (!b.linked) return;
  if (b.prev) b.prev->next = b.next;
  else o.first = b.next;
  if (b.next) b.next->prev = b.prev;
  else o.last = b.prev;
  b.prev = b.next = nullptr;
  b.linked = false;
  --o.waiting;
}

// Locks of all the waiter's objects held.
void unlinkAll(Waiter& w) {
  for (size_t i = 0; i < w.count; ++i) unlink(*w.objects[i], w.blocks[i]);
}

// `held`'s lock held: hands `held` (and the waiter's other objects) to a waiter of several objects
// if their locks can be had without waiting; otherwise the waiter is woken to decide for itself.
void offerToMultiWaiter(Object& held, Waiter& w) {
  size_t locked = 0;
  bool all = true;
  for (; locked < w.count; ++locked) {
    Object* o = w.ordered[locked];
    if (o != &held && !o->lock.try_lock()) {
      all = false;
      break;
    }
  }
  if (all) {
    const int index = tryAcquire(w);
    if (index >= 0) {
      w.result = index;
      unlinkAll(w);
      w.waker.notify();
    }
  } else {
    w.waker.notify();
  }
  while (locked-- > 0)
    if (w.ordered[locked] != &held) w.ordered[locked]->lock.unlock();
}

}  // namespace

std::mutex& threadLock() {
  static std::mutex* m = new std::mutex;
  detail::noteBlockingCall(detail::BlockingKind::ProcessLock);
  return *m;
}

HANDLE insertHandle(std::shared_ptr<Object> object) {
  auto hold = lockTable();
  Table& t = table();
  const size_t index = t.next;
  if (index / kSlotsPerChunk >= kMaxChunks) return nullptr;
  std::atomic<Slot*>& chunk = t.chunks[index / kSlotsPerChunk];
  if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Slot[kSlotsPerChunk], std::memory_order_release);
  ++t.next;
  slotAt(index).object.store(object.get(), std::memory_order_release);
  t.owners.emplace(index, std::move(object));
  reapRetired();
  return reinterpret_cast<HANDLE>(kFirstHandle + index * kHandleStep);
}

bool closeHandle(HANDLE handle) {
  std::shared_ptr<Object> closing;
  auto hold = lockTable();
  size_t index = 0;
  Slot* slot = slotOf(handle, &index);
  if (!slot || !slot->object.exchange(nullptr, std::memory_order_seq_cst)) return false;
  auto it = table().owners.find(index);
  closing = std::move(it->second);
  table().owners.erase(it);
  if (slot->users.load(std::memory_order_seq_cst) != 0) table().retired.emplace_back(index, std::move(closing));
  reapRetired();
  return true;
}

HandleUse::HandleUse(HANDLE handle) {
  if (handle == kCurrentThreadPseudo) {
    object_ = currentThread().get();   // the thread's own object lives as long as the thread
    return;
  }
  Slot* slot = slotOf(handle);
  if (!slot) return;
  slot->users.fetch_add(1, std::memory_order_seq_cst);
  Object* object = slot->object.load(std::memory_order_seq_cst);
  if (!object) {
    slot->users.fetch_sub(1, std::memory_order_release);
    return;
  }
  object_ = object;
  users_ = &slot->users;
}

HandleUse::~HandleUse() {
  if (users_) users_->fetch_sub(1, std::memory_order_release);
}

std::shared_ptr<Object> lookupHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudo) return currentThread();
  auto hold = lockTable();
  size_t index = 0;
  if (!slotOf(handle, &index)) return nullptr;
  auto it = table().owners.find(index);
  return it == table().owners.end() ? nullptr : it->second;
}

std::shared_ptr<Thread> currentThread() {
  if (!tCurrent.thread) {
    auto t = std::make_shared<Thread>();
    t->tid = static_cast<DWORD>(syscall(SYS_gettid));
    tCurrent.thread = std::move(t);
  }
  return tCurrent.thread;
}

void adoptCurrentThread(std::shared_ptr<Thread> thread) { tCurrent.thread = std::move(thread); }

void signal(Object& object) {
  std::lock_guard<std::mutex> hold(object.lock);
  object.signalled = true;
  // Hand the object to waiters in arrival order until it is consumed (auto-reset) or every waiter
  // it can satisfy has it (manual reset). A satisfied waiter leaves every list it is in.
  for (WaitBlock* b = object.first; b && object.signalled;) {
    WaitBlock* next = b->next;   // another waiter's block: unlinking this waiter leaves it in place
    Waiter& w = *b->waiter;
    if (w.count == 1) {
      if (!object.manualReset) object.signalled = false;
      w.result = 0;
      unlink(object, *b);
      w.waker.notify();
    } else {
      offerToMultiWaiter(object, w);
    }
    b = next;
  }
}

void reset(Object& object) {
  std::lock_guard<std::mutex> hold(object.lock);
  object.signalled = false;
}

int waitingOn(Object& object) {
  std::lock_guard<std::mutex> hold(object.lock);
  return object.waiting;
}

DWORD waitObjects(Object* const* objects, size_t count, bool waitAll, DWORD milliseconds) {
  const bool infinite = milliseconds == INFINITE;
  // The timeout runs on the platform clock from the moment of the call, read before the waiter
  // is linked: whoever sees it waiting and then moves the clock moves it past a deadline already
  // set. When the clock switches between real and virtual the time still left is carried over.
  bool onVirtual = clockIsVirtual();
  int64_t lastNow = clockNowNs();
  int64_t deadline = lastNow + static_cast<int64_t>(milliseconds) * 1000000;
  Waiter& w = thisThreadWaiter();
  w.count = count;
  w.waitAll = waitAll;
  w.result = -1;
  for (size_t i = 0; i < count; ++i) {
    w.objects[i] = objects[i];
    w.blocks[i] = WaitBlock{&w, nullptr, nullptr, false};
  }
  std::copy(objects, objects + count, w.ordered);
  std::sort(w.ordered, w.ordered + count, std::less<Object*>());

  lockAll(w);
  const int ready = tryAcquire(w);
  if (ready >= 0 || milliseconds == 0) {
    unlockAll(w);
    return ready >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(ready) : WAIT_TIMEOUT;
  }
  for (size_t i = 0; i < count; ++i) link(*objects[i], w.blocks[i]);
  unlockAll(w);
  detail::noteBlockingCall(detail::BlockingKind::Wait);
  w.timed.store(!infinite, std::memory_order_release);
  DWORD outcome = WAIT_TIMEOUT;
  for (;;) {
    const uint32_t seen = w.waker.current();
    lockAll(w);
    int index = w.result;
    if (index < 0) {
      index = tryAcquire(w);   // a signal that could not lock all of this waiter's objects
      if (index >= 0) unlinkAll(w);
    }
    if (index >= 0) {
      unlockAll(w);
      outcome = WAIT_OBJECT_0 + static_cast<DWORD>(index);
      break;
    }
    if (!infinite) {
      const bool nowVirtual = clockIsVirtual();
      const int64_t now = clockNowNs();
      if (nowVirtual != onVirtual) {
        deadline = now + (deadline - lastNow);
        onVirtual = nowVirtual;
      }
      lastNow = now;
      if (now >= deadline) {
        unlinkAll(w);
        unlockAll(w);
        break;
      }
    }
    unlockAll(w);
    w.waker.sleep(seen, infinite || onVirtual ? -1 : deadline);
  }
  w.timed.store(false, std::memory_order_release);
  return outcome;
}

}  // namespace platform::kernel
