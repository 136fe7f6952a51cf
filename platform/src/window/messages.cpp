// Per-thread message queues, sent and posted messages, timers, message-filter hooks and the
// idle state tests wait for.
#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <climits>
#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/run_mode.h"
#include "platform/ui_thread.h"
#include "window/core.h"

namespace platform::detail {

namespace {

// There is one entry per running timer and no queued WM_TIMER: retrieve makes the message up when
// dueNs has passed. dueNs is an absolute time on the platform clock. A null hwnd marks a thread
// timer, which is told apart by tid as well as id.
struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT intervalMs = 0;
  TIMERPROC proc = nullptr;
  int64_t dueNs = 0;
  DWORD tid = 0;
};

// The unique_ptr keeps each queue at a fixed address while other threads add and remove theirs.
// retrieve and sendAcross depend on that, as they hold a reference to their own queue while the
// core lock is released.
std::map<DWORD, std::unique_ptr<ThreadQueue>>& queues() {
  static std::map<DWORD, std::unique_ptr<ThreadQueue>> q;
  return q;
}

std::vector<Timer>& timers() {
  static std::vector<Timer> t;
  return t;
}

std::condition_variable_any& idleCv() {
  static std::condition_variable_any cv;
  return cv;
}

// A plain integer, not an atomic, so numbers have to be taken with the core lock held, as postTo
// and TranslateMessage do. retrieve uses the number to find a queue entry again after it has
// released the lock.
uint64_t sSequence = 0;
std::atomic<void (*)()> sIdleHook{nullptr};
UINT_PTR sNextThreadTimer = 0x7FF0;
std::once_flag sClockListenerOnce;

// What the calling thread is doing with a message sent from another thread.
struct SendContext {
  // Shared because the two sides finish independently: after ReplyMessage the sender can return
  // while the handler here is still running.
  std::shared_ptr<SentMessage> message;
};
// A stack, because a window procedure handling one sent message may itself send or retrieve and so
// handle another. The back is the innermost message, the one ReplyMessage answers.
thread_local std::vector<SendContext> tSendStack;
// Set by retrieve for posted, paint and timer messages, even when they are only peeked at. WM_QUIT
// leaves it unchanged.
thread_local MSG tLastMessage{};

}  // namespace

}  // namespace platform::detail

namespace platform {

// A repeatable signal to the thread that owns a window. postWake touches only the two atomics and
// so needs no lock; aimWake and the end of the thread change the target under the core lock, and
// deliverWake runs the callback from the target's message loop.
struct Wake {
  void (*deliver)(void*) = nullptr;
  void* context = nullptr;
  std::atomic<bool> pending{false};
  std::atomic<detail::Waker*> waker{nullptr};  // of the thread aimed at; null: none
  DWORD thread = 0;                             // guarded by the core lock
};

}  // namespace platform

namespace platform::detail {

namespace {

// Needs the core lock, for the thread field. Once the waker is cleared, later calls to postWake
// return false. The caller also has to take the wake out of the queue's list.
void detachWake(platform::Wake* w) {
  w->waker.store(nullptr, std::memory_order_release);
  w->thread = 0;
  w->pending.store(false, std::memory_order_release);
}

void dropThreadHooks(DWORD tid);

// Marks the queue dead when its thread ends, so senders waiting on it are released, and frees it.
struct QueueOwner {
  DWORD tid = 0;
  ~QueueOwner() {
    // The tid stays 0 in a thread that never made a queue, so there is nothing to undo.
    if (!tid) return;
    CoreLock hold(coreMutex());
    ThreadQueue* q = queueFor(tid);
    if (!q) return;
    // From here queueFor returns null for this thread, so the clean-up below cannot cause new
    // messages to be posted or sent to it through that lookup.
    q->dead = true;
    // These messages were never handled. They are marked done without a result being set, which is
    // enough to end the sender's loop in sendAcross.
    for (auto& s : q->sent) {
      s->done = true;
      if (s->sender) s->sender->waker->notify();
    }
    for (platform::Wake* w : q->wakes) detachWake(w);
    q->wakes.clear();
    q->sent.clear();
    q->waiting = WaitKind::None;
    timers().erase(std::remove_if(timers().begin(), timers().end(), [&](const Timer& t) { return t.tid == tid; }),
                   timers().end());
    dropThreadWindows(tid);
    dropThreadHooks(tid);
    // Nothing reads the queue of an ended thread any more (its waker stays: see ThreadQueue).
    for (auto& [other, queue] : queues())
      for (auto& s : queue->sent)
        if (s->sender == q) s->sender = nullptr;
    // This frees q, so it comes after the loop that clears the sender pointers of messages this
    // thread had sent to others; reply would otherwise notify through a freed queue.
    queues().erase(tid);
    notifyIdleWaiters();
  }
};
thread_local QueueOwner tQueueOwner;

int64_t nowNs() { return platform::clockNowNs(); }
// Cut to 32 bits, so message times wrap to 0 after about 49.7 days on the clock.
DWORD nowMs() { return static_cast<DWORD>(platform::clockNowMs()); }

// Both bounds are inclusive, and 0 with 0 means no filter. Any other pair is taken literally, so a
// min above max accepts nothing.
bool rangeAccepts(UINT min, UINT max, UINT msg) {
  if (min == 0 && max == 0) return true;
  return msg >= min && msg <= max;
}

}  // namespace

uint64_t nextSequence() { return ++sSequence; }

// Wakers are never freed. postWake and sleepOnQueue use one without the core lock, so the pointer
// has to stay valid even after the queue it was made for is gone. The list has its own mutex and
// does not depend on the core lock.
Waker* newQueueWaker() {
  static auto* all = new std::vector<Waker*>;
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  all->push_back(new Waker);
  return all->back();
}

platform::Wake* pendingWake(ThreadQueue& q) {
  for (platform::Wake* w : q.wakes)
    if (w->pending.load(std::memory_order_seq_cst)) return w;
  return nullptr;
}

// The lock is released for the callback, which may then call functions that take it. The caller
// has to look at the queue afresh afterwards, since anything may have changed meanwhile.
void deliverWake(CoreLock& hold, platform::Wake* w) {
  // Cleared before the delivery reads anything, so a post made meanwhile comes again.
  w->pending.store(false, std::memory_order_seq_cst);
  hold.unlock();
  w->deliver(w->context);
  hold.lock();
}

// Call with the core lock held, and use the result only while it stays held: another thread's
// queue is freed when that thread ends. Null covers both a thread that has no queue and one that
// is ending.
ThreadQueue* queueFor(DWORD tid) {
  auto& q = queues();
  auto it = q.find(tid);
  return (it == q.end() || it->second->dead) ? nullptr : it->second.get();
}

// Needs the core lock. The reference stays good for the calling thread across unlocks, because
// only that thread's own QueueOwner erases the entry.
ThreadQueue& ensureQueue() {
  DWORD tid = currentThreadId();
  auto& q = queues();
  auto it = q.find(tid);
  if (it != q.end() && !it->second->dead) return *it->second;
  auto fresh = std::make_unique<ThreadQueue>();
  fresh->tid = tid;
  ThreadQueue* raw = fresh.get();
  q[tid] = std::move(fresh);
  // Arms the clean-up that runs when this thread ends; a QueueOwner with tid 0 does nothing.
  tQueueOwner.tid = tid;
  // One listener serves the whole process. On a virtual clock retrieve sleeps without a deadline,
  // so a change of the clock has to wake the threads to look at their timers again.
  std::call_once(sClockListenerOnce, [] { platform::addClockListener([] { platform::wakeAllThreads(); }); });
  return *raw;
}

void wakeQueue(ThreadQueue* q) {
  if (q) q->waker->notify();
}

// The caller must read seen from the waker before it checks the queue. A notification that arrives
// between that check and the sleep then shows as a changed value instead of being lost. A deadline
// of -1 is what retrieve passes when no timer should end the sleep.
void sleepOnQueue(CoreLock& hold, ThreadQueue& q, uint32_t seen, int64_t deadlineNs) {
  Waker* waker = q.waker;
  hold.unlock();
  waker->sleep(seen, deadlineNs);
  hold.lock();
}

void notifyIdleWaiters() { idleCv().notify_all(); }

// Input is queued as it came, with no window chosen yet; retrieve has it cooked when its turn
// comes. The time and position are those of the posting. A thread without a queue loses the input.
void postInput(DWORD tid, const RawInput& raw) {
  ThreadQueue* q = queueFor(tid);
  if (!q) return;
  QueuedMessage m;
  m.raw = true;
  m.rawInput = raw;
  m.seq = nextSequence();
  m.msg.time = nowMs();
  m.msg.pt = raw.pt;
  q->posted.push_back(m);
  wakeQueue(q);
}

// A window filter also accepts messages for the descendants of that window. The value -1 accepts
// only messages without a window, such as those from PostThreadMessageA.
bool filterAccepts(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  if (hwnd == filter) return true;
  Window* f = findWindow(filter);
  Window* w = findWindow(hwnd);
  return f && w && isDescendant(f, w);
}

// Walks the queues of all threads, so the core lock is needed. Raw input is kept, because it has
// no target window until retrieve reaches it.
void removeTimersOf(HWND hwnd) {
  auto& t = timers();
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  // Messages posted to a window that is gone go with it.
  for (auto& [tid, q] : queues())
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                   [&](const QueuedMessage& m) { return !m.raw && m.msg.hwnd == hwnd; }),
                    q->posted.end());
}

bool threadHasDueTimer(DWORD tid) {
  int64_t now = nowNs();
  for (auto& t : timers())
    if (t.tid == tid && t.dueNs <= now) return true;
  return false;
}

// INT64_MAX means the thread has no timer; retrieve turns that into a sleep without a deadline.
int64_t threadNextTimerDue(DWORD tid) {
  int64_t due = INT64_MAX;
  for (auto& t : timers())
    if (t.tid == tid) due = std::min(due, t.dueNs);
  return due;
}

namespace {

bool needsPaint(Window* w) {
  return (!IsRectEmpty(&w->update) || w->internalPaint) && reallyVisible(w) && !w->destroying;
}

// Depth first, a parent before its children. A hidden window cuts off its whole subtree, while a
// visible window of another thread is only passed over, and its children are still searched.
Window* paintSearch(Window* w, DWORD tid, HWND filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->thread == tid && needsPaint(w) && filterAccepts(filter, w->handle)) return w;
  for (Window* c : w->children)
    if (Window* found = paintSearch(c, tid, filter)) return found;
  return nullptr;
}

}  // namespace

Window* windowNeedingPaint(DWORD tid, HWND filter) {
  for (Window* t : topLevelWindows())
    if (Window* w = paintSearch(t, tid, filter)) return w;
  return nullptr;
}

// The procedure runs without the core lock, so it can send, post and create or destroy windows. An
// unknown handle gives 0.
LRESULT callWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  Window* w;
  {
    CoreLock hold(coreMutex());
    w = findWindow(hwnd);
    if (!w) return 0;
    proc = w->proc;
    ++w->inside;  // the record stays while the procedure runs, even if it destroys the window
  }
  const LRESULT result = proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
  CoreLock hold(coreMutex());
  // Calls nest, so only the outermost one frees the record. If a procedure destroys its window in
  // a nested call, inside goes from 2 to 1 and the record stays; the outer call brings it to 0 and
  // releases it.
  if (--w->inside == 0 && w->destroyed) releaseWindowRecord(w);
  return result;
}

namespace {

void reply(const std::shared_ptr<SentMessage>& s, LRESULT result) {
  CoreLock hold(coreMutex());
  // The first answer wins. When a handler has already called ReplyMessage, the value it returns
  // later arrives here from handleSent and is dropped.
  if (s->done) return;
  s->result = result;
  s->done = true;
  // There is no sender to wake for a message that wants no reply, or when the sending thread has
  // ended.
  if (s->sender) s->sender->waker->notify();
}

// Call without the core lock, since it runs window procedures or arbitrary functions. A set call
// takes the place of the window procedure.
void handleSent(const std::shared_ptr<SentMessage>& s) {
  tSendStack.push_back(SendContext{s});
  LRESULT r = s->call ? s->call() : callWindowProc(s->hwnd, s->msg, s->wParam, s->lParam);
  tSendStack.pop_back();
  reply(s, r);
}

// Handles one pending sent message of the calling thread; false if there was none.
bool handleOneSent(CoreLock& hold, ThreadQueue& q) {
  if (q.sent.empty()) return false;
  auto s = q.sent.front();
  // Taken off before it is handled, so a message loop nested in the handler goes on to the next
  // one instead of running this one again.
  q.sent.pop_front();
  hold.unlock();
  handleSent(s);
  hold.lock();
  return true;
}

// Sends to a window of another thread and waits, handling sends to the calling thread meanwhile.
LRESULT sendAcross(DWORD target, std::shared_ptr<SentMessage> s) {
  noteBlockingCall(BlockingKind::Send);
  CoreLock hold(coreMutex());
  // Gives the caller a queue even if it has never retrieved a message, because the wait below
  // sleeps on that queue's waker.
  ThreadQueue& me = ensureQueue();
  ThreadQueue* other = queueFor(target);
  if (!other) return 0;
  s->sender = s->wantsReply ? &me : nullptr;
  other->sent.push_back(s);
  wakeQueue(other);
  if (!s->wantsReply) return 0;
  while (!s->done) {
    // Read before the checks below, so a reply or a send that arrives after them still ends the
    // sleep.
    const uint32_t seen = me.waker->current();
    // Without this, two threads sending to each other would both wait for ever.
    if (handleOneSent(hold, me)) continue;
    // The target may have ended while this thread slept or handled a message; no reply can come
    // then, and the message's initial result is returned.
    if (s->done || !queueFor(target)) break;
    me.waiting = WaitKind::SendReply;
    notifyIdleWaiters();
    sleepOnQueue(hold, me, seen);
    me.waiting = WaitKind::None;
  }
  return s->result;
}

}  // namespace

void setIdleHook(void (*hook)()) {
  sIdleHook.store(hook, std::memory_order_release);
  {
    // A thread asleep in its message loop runs the new hook when it wakes; until then it does
    // not count as idle, so whoever waits for it to be idle also waits for the hook.
    CoreLock hold(coreMutex());
    // Only threads already asleep in their message loop are marked. Passing null clears the mark,
    // since there is no hook left to wait for.
    for (auto& [tid, q] : queues()) q->idleHookDue = hook != nullptr && q->waiting == WaitKind::Messages;
  }
  platform::wakeAllThreads();
}

// On the owning thread fn runs at once, before this returns. From any other thread it is queued as
// a sent message, so it runs ahead of that thread's posted messages, and the caller does not wait.
// If the window is not found, fn is dropped without running.
void postToOwnerThread(HWND hwnd, std::function<void()> fn) {
  DWORD owner;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return;
    owner = w->thread;
  }
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->call = [fn = std::move(fn)] {
    fn();
    return LRESULT{0};
  };
  s->wantsReply = false;
  if (owner == currentThreadId()) {
    s->call();
    return;
  }
  sendAcross(owner, s);
}

// Waits until fn has run on the owning thread, and keeps serving sends to the caller meanwhile. A
// missing window also gives 0, so callers cannot tell that from an fn that returned 0.
LRESULT runOnOwnerThread(HWND hwnd, std::function<LRESULT()> fn) {
  DWORD owner;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    owner = w->thread;
  }
  if (owner == currentThreadId()) return fn();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->call = std::move(fn);
  return sendAcross(owner, s);
}

namespace {

// Looks for the next message; returns true with *out filled. Handles sent messages on the way.
// When block is set, waits until a message is there; WaitKind says how the thread waits.
bool retrieve(MSG* out, HWND filter, UINT min, UINT max, UINT flags, bool block, bool waitOnly = false) {
  // Each pass looks in a fixed order: wakes, sent messages, posted messages and input, quit,
  // paint, timers, then the idle hook and sleep. A step that releases the lock before a message is
  // chosen restarts the pass, because the queue may have changed.
  bool remove = (flags & PM_REMOVE) != 0;
  CoreLock hold(coreMutex());
  ThreadQueue& q = ensureQueue();
  DWORD tid = q.tid;
  // Lets the idle hook run once for each quiet spell. The loop starts over after the hook, so
  // without this flag it would call the hook again and again and never sleep. Delivering a wake or
  // handling a sent message clears it.
  bool idleHookRan = false;
  for (;;) {
    const uint32_t seen = q.waker->current();
    // Wake-ups first: what an audio thread published before a message was sent is shown before
    // the sent message is handled. What either changes without painting (a title) reaches the
    // display with the presenter's next picture, which is due again before the thread waits.
    if (platform::Wake* wake = pendingWake(q)) {
      // WaitMessage only reports that there is something to do; the delivery is left to the next
      // call that retrieves.
      if (waitOnly) return true;
      deliverWake(hold, wake);
      idleHookRan = false;
      continue;
    }
    if (handleOneSent(hold, q)) {
      if (waitOnly) return true;
      idleHookRan = false;
      continue;
    }
    // Posted messages in order. Input is routed to its window (hit testing runs window
    // procedures) only when it is reached, so the state it meets (capture, focus) is the state
    // left by the messages before it.
    bool found = false;
    bool rescan = false;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (it->raw) {
        // Cooking runs without the lock, and the queue may change meanwhile, which makes the
        // iterator useless. The work is done on a copy, and the entry is looked up again by its
        // sequence number; it may be gone by then.
        QueuedMessage copy = *it;
        uint64_t seq = it->seq;
        hold.unlock();
        // Done whatever the filter says, as the window and message are not known before. If kept,
        // the result replaces the raw entry in place, so order is preserved, and the next pass
        // applies the filters to it.
        bool keep = cookInput(copy);
        hold.lock();
        auto at = std::find_if(q.posted.begin(), q.posted.end(), [&](const QueuedMessage& x) { return x.seq == seq; });
        if (at != q.posted.end()) {
          if (keep) {
            *at = copy;
            at->raw = false;
            at->input = true;
          } else {
            q.posted.erase(at);
          }
        }
        rescan = true;
        break;
      }
      // Messages that do not match stay where they are, for a later call with another filter.
      if (!filterAccepts(filter, it->msg.hwnd) || !rangeAccepts(min, max, it->msg.message)) continue;
      found = true;
      if (waitOnly) return true;
      MSG m = it->msg;
      bool input = it->input;
      // This invalidates the iterator; everything needed was copied above, and the loop is left
      // before it could advance.
      if (remove) q.posted.erase(it);
      q.lastTime = m.time;
      q.lastPos = m.pt;
      tLastMessage = m;
      if (out) *out = m;
      if (input && remove) {
        hold.unlock();
        // A false result swallows the message: it is already off the queue, and the search goes on
        // with the next one.
        bool keepIt = afterInputRemoved(m);
        hold.lock();
        if (!keepIt) {
          rescan = true;
          break;
        }
      }
      break;
    }
    if (rescan) continue;
    if (found) return true;
    // WM_QUIT is retrieved whatever the filter asks for, so a filtered loop still ends.
    if (q.quitPosted) {
      if (waitOnly) return true;
      MSG m{};
      m.message = WM_QUIT;
      m.wParam = static_cast<WPARAM>(q.quitCode);
      m.time = nowMs();
      if (remove) q.quitPosted = false;
      if (out) *out = m;
      return true;
    }
    if (rangeAccepts(min, max, WM_PAINT)) {
      // WM_PAINT is worked out from the state of the windows and nothing is marked here, even with
      // PM_REMOVE. It therefore comes again on each call until the window no longer needs
      // painting.
      if (Window* w = windowNeedingPaint(tid, filter)) {
        if (waitOnly) return true;
        MSG m{};
        m.hwnd = w->handle;
        m.message = WM_PAINT;
        m.time = nowMs();
        if (out) *out = m;
        tLastMessage = m;
        return true;
      }
    }
    if (rangeAccepts(min, max, WM_TIMER)) {
      int64_t now = nowNs();
      // The timer longest overdue goes first, so a fast timer cannot starve a slow one. On equal
      // due times the earlier entry in the list wins.
      Timer* best = nullptr;
      for (auto& t : timers())
        if (t.tid == tid && t.dueNs <= now && filterAccepts(filter, t.hwnd) && (!best || t.dueNs < best->dueNs))
          best = &t;
      if (best) {
        if (waitOnly) return true;
        MSG m{};
        m.hwnd = best->hwnd;
        m.message = WM_TIMER;
        m.wParam = best->id;
        m.lParam = reinterpret_cast<LPARAM>(best->proc);
        m.time = nowMs();
        // Counted from now and not from the missed time, so a late loop gets one message instead
        // of a burst. A 10 ms timer due at 100 ms but retrieved at 135 ms is next due at 145 ms.
        if (remove) best->dueNs = now + static_cast<int64_t>(best->intervalMs) * 1000000;
        if (out) *out = m;
        tLastMessage = m;
        return true;
      }
    }
    if (!block) return false;
    // A display presenter takes the picture now that everything due has been painted; what it
    // does can post or paint, so look again before waiting.
    if (auto hook = sIdleHook.load(std::memory_order_acquire); hook && (!idleHookRan || q.idleHookDue)) {
      idleHookRan = true;
      q.idleHookDue = false;
      hold.unlock();
      hook();
      hold.lock();
      continue;
    }
    q.waiting = WaitKind::Messages;
    notifyIdleWaiters();
    int64_t due = threadNextTimerDue(tid);
    // A virtual clock does not advance with real time, so a real deadline would mean nothing; the
    // clock listener wakes the thread instead. After any wake the whole pass runs again, so a wake
    // without cause does no harm.
    sleepOnQueue(hold, q, seen, due != INT64_MAX && !platform::clockIsVirtual() ? due : -1);
    q.waiting = WaitKind::None;
  }
}

}  // namespace

}  // namespace platform::detail

using namespace platform::detail;

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Handles are collected under the lock and sent to without it, because the procedures called
    // may create or destroy windows. A window that is gone by its turn is skipped by the lookup in
    // the nested call.
    std::vector<HWND> list;
    {
      CoreLock hold(coreMutex());
      for (Window* t : topLevelWindows())
        if (!t->messageOnly) list.push_back(t->handle);
    }
    for (HWND h : list) SendMessageA(h, msg, wParam, lParam);
    return 0;
  }
  DWORD owner;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    owner = w->thread;
  }
  // Within one thread a send is a direct call and does not pass through the queue.
  if (owner == currentThreadId()) return callWindowProc(hwnd, msg, wParam, lParam);
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  return sendAcross(owner, s);
}

// TRUE says that the window was found, not that the message was handled. Only a window of the
// calling thread has dealt with it by the time this returns.
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD owner;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    owner = w->thread;
  }
  if (owner == currentThreadId()) {
    callWindowProc(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->wantsReply = false;
  sendAcross(owner, s);
  return TRUE;
}

namespace {

BOOL postTo(ThreadQueue* q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!q) return FALSE;
  QueuedMessage m;
  m.msg.hwnd = hwnd;
  m.msg.message = msg;
  m.msg.wParam = wParam;
  m.msg.lParam = lParam;
  m.msg.time = static_cast<DWORD>(platform::clockNowMs());
  m.seq = nextSequence();
  q->posted.push_back(m);
  wakeQueue(q);
  return TRUE;
}

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CoreLock hold(coreMutex());
  // Without a window the message goes to the calling thread itself, whose queue is made if needed.
  if (!hwnd) return postTo(&ensureQueue(), nullptr, msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (Window* t : topLevelWindows())
      if (!t->messageOnly) postTo(queueFor(t->thread), t->handle, msg, wParam, lParam);
    return TRUE;
  }
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  return postTo(queueFor(w->thread), hwnd, msg, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  CoreLock hold(coreMutex());
  // Only the caller's own queue is made on demand. Posting to another thread that has no queue yet
  // fails with FALSE.
  if (threadId == currentThreadId()) ensureQueue();
  return postTo(queueFor(threadId), nullptr, msg, wParam, lParam);
}

// A blocking retrieve returns only with a message, so its result needs no check.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG m{};
  retrieve(&m, hwnd, filterMin, filterMax, PM_REMOVE, true);
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

// If nothing is found, *msg is left untouched.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  MSG m{};
  if (!retrieve(&m, hwnd, filterMin, filterMax, removeMsg, false)) return FALSE;
  if (msg) *msg = m;
  return TRUE;
}

BOOL WaitMessage() {
  retrieve(nullptr, nullptr, 0, 0, PM_NOREMOVE, true, true);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A timer with its own procedure carries it in lParam. The procedure is called only if some
  // timer still uses it, so a message kept past KillTimer does not run it; the list is checked
  // under the lock and the call made outside it.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known = false;
    {
      CoreLock hold(coreMutex());
      for (auto& t : timers())
        if (t.proc == proc) known = true;
    }
    if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(platform::clockNowMs()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  return callWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Quit is a flag and not a queue entry: retrieve looks at it only when no posted message matches,
// so matching messages still come out first. A second call before it is retrieved just replaces
// the exit code.
void PostQuitMessage(int exitCode) {
  CoreLock hold(coreMutex());
  ThreadQueue& q = ensureQueue();
  q.quitPosted = true;
  q.quitCode = exitCode;
  wakeQueue(&q);
}

BOOL InSendMessage() { return tSendStack.empty() ? FALSE : TRUE; }

// Releases the waiting sender while the handler carries on. FALSE means no sent message is being
// handled here, or the innermost one is already answered.
BOOL ReplyMessage(LRESULT result) {
  if (tSendStack.empty()) return FALSE;
  auto s = tSendStack.back().message;
  {
    CoreLock hold(coreMutex());
    if (s->done) return FALSE;
  }
  reply(s, result);
  return TRUE;
}

DWORD GetMessageTime() { return tLastMessage.time; }
// Each coordinate is cut to 16 bits with its sign kept in the bit pattern: x = -5, y = 10 gives
// 0x000AFFFB. Callers have to read the halves back as signed values.
DWORD GetMessagePos() {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(tLastMessage.pt.x)),
                                     static_cast<WORD>(static_cast<SHORT>(tLastMessage.pt.y))));
}

DWORD GetQueueStatus(UINT flags) {
  CoreLock hold(coreMutex());
  ThreadQueue& q = ensureQueue();
  DWORD status = 0;
  for (auto& m : q.posted) {
    if (m.raw || m.input) {
      // Raw input has no message in msg yet, so its kind is taken from the raw record.
      UINT msg = m.raw ? m.rawInput.msg : m.msg.message;
      if (m.raw ? !m.rawInput.mouse : (msg >= WM_KEYFIRST && msg <= WM_KEYLAST))
        status |= 0x0001;  // QS_KEY
      else
        status |= (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) ? 0x0002 : 0x0004;
    } else {
      status |= 0x0008;  // QS_POSTMESSAGE
    }
  }
  if (threadHasDueTimer(q.tid)) status |= 0x0010;
  if (windowNeedingPaint(q.tid, nullptr)) status |= 0x0020;
  if (!q.sent.empty()) status |= 0x0040;
  status &= flags;
  // Both halves hold the same bits, as nothing records what is new since the last call. A posted
  // message and a due timer, with both flags asked for, give 0x00180018.
  return (status << 16) | status;
}

// Translation of keys into characters ---------------------------------------------------------

namespace {

int charForKey(UINT vk, bool shift, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl takes precedence over shift and gives the control characters: Ctrl+C is 'C' - 'A' + 1 =
    // 3.
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return shift ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    // Indexed by digit, so shift with 2 gives shifted[2], which is '@'.
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : static_cast<int>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return -1;
  }
}

// The capital of a Windows-1252 small letter (c itself for anything else).
int capitalOf(int c) {
  // Capitals lie 0x20 below the small letters, so 0xE9 becomes 0xC9. 0xF7 is the division sign and
  // has no capital; 0xFF does not follow the pattern and is handled below.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

std::mutex sLayoutLock;
std::shared_ptr<const platform::KeyboardLayout> sLayout;

// The character the keyboard layout gives the key (-1: none), or -2 when the layout has no say.
int layoutChar(const MSG* msg, bool shift, bool ctrl) {
  // The scan code is in bits 16 to 23: an lParam of 0x001E0001 gives 0x1E. The mask drops the
  // extended-key bit above it.
  UINT scan = static_cast<UINT>(msg->lParam >> 16) & 0xFF;
  std::shared_ptr<const platform::KeyboardLayout> layout;
  {
    std::lock_guard<std::mutex> hold(sLayoutLock);
    // Holding a reference of its own lets the lookup go on without the lock, even if
    // setKeyboardLayout replaces the layout meanwhile.
    layout = sLayout;
  }
  if (!layout || !scan) return -2;
  auto it = layout->chars.find(scan);
  if (it == layout->chars.end()) return -2;
  // AltGr is recognised as Ctrl and Alt held together, so it must not be taken for a control
  // combination.
  bool altGr = ctrl && GetKeyState(VK_MENU) < 0;
  if (ctrl && !altGr) return -2;  // control characters go by the key
  const std::array<int, 4>& c = it->second;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  // Caps lock should affect letters only. A key counts as one when its shifted character is the
  // capital of its plain one: 'a' with 'A' does, '1' with '!' does not.
  bool letter = c[0] >= 0 && c[1] != c[0] && c[1] == capitalOf(c[0]);
  // For letters caps lock inverts shift, so with both active the small letter comes out.
  bool shifted = shift != (caps && letter && !altGr);
  // The four entries are plain, shift, AltGr, and AltGr with shift, in that order.
  return c[(shifted ? 1 : 0) + (altGr ? 2 : 0)];
}

}  // namespace

void platform::setKeyboardLayout(std::shared_ptr<const platform::KeyboardLayout> layout) {
  std::lock_guard<std::mutex> hold(sLayoutLock);
  sLayout = std::move(layout);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  int c = layoutChar(msg, shift, ctrl);
  // Only -2 falls back to the fixed table. A -1 from the layout means the key has no character,
  // and it ends below with FALSE.
  if (c == -2) c = charForKey(static_cast<UINT>(msg->wParam), shift, ctrl);
  if (c < 0) return FALSE;
  CoreLock hold(coreMutex());
  ThreadQueue& q = ensureQueue();
  QueuedMessage m;
  // The copy keeps the window, time, position and lParam of the key message; only the message and
  // wParam are replaced.
  m.msg = *msg;
  m.msg.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.msg.wParam = static_cast<WPARAM>(c);
  m.seq = nextSequence();
  q.posted.push_front(m);  // the character comes next, before later input
  return TRUE;
}

// Timers ----------------------------------------------------------------------------------------

#define USER_TIMER_MINIMUM 10u
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  CoreLock hold(coreMutex());
  DWORD tid;
  if (hwnd) {
    Window* w = findWindow(hwnd);
    // A window's timers belong to the thread that owns it: another thread cannot set one.
    if (!w || w->thread != currentThreadId()) return 0;
    tid = w->thread;
  } else {
    tid = ensureQueue().tid;
  }
  // An interval of 0 becomes 10 ms; otherwise the timer would be due again at every look.
  elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto& list = timers();
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) {
    // Window timers are matched by window and id. Thread timers also need the same thread. Setting
    // an existing timer again replaces its entry and starts its interval anew.
    return t.hwnd == hwnd && t.id == id && (hwnd || t.tid == tid);
  });
  // For thread timers the caller's id counts only if it names an existing one. Asking for id 5 in
  // a fresh process creates 0x7FF1 and returns it; passing 0x7FF1 next time changes that timer.
  if (!hwnd && (id == 0 || it == list.end())) {
    id = ++sNextThreadTimer;
    it = list.end();
  }
  Timer t{hwnd, id, elapseMs, proc, platform::clockNowNs() + static_cast<int64_t>(elapseMs) * 1000000, tid};
  if (it != list.end())
    *it = t;
  else
    list.push_back(t);
  wakeQueue(queueFor(tid));
  return (hwnd && id == 0) ? 1 : id;
}

// A window's timer can be removed from any thread, a thread timer only by its own. No queue has to
// be searched, since WM_TIMER is made only when retrieved.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  CoreLock hold(coreMutex());
  DWORD tid = currentThreadId();
  auto& list = timers();
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) {
    return t.hwnd == hwnd && t.id == id && (hwnd || t.tid == tid);
  });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

// Hooks --------------------------------------------------------------------------------------------

namespace {

struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
  DWORD tid;  // 0: every thread
};

std::vector<Hook>& hooks() {
  static std::vector<Hook> h;  // most recent first
  return h;
}

// Handles are plain numbers and not addresses. They only count up, so the handle of a removed hook
// is not given to a later one.
uintptr_t sNextHook = 0x200000;

// One running CallMsgFilterA call: a snapshot of its hooks and the position of the one running.
// Frames stack up when a hook calls CallMsgFilterA itself.
struct HookFrame {
  std::vector<Hook> chain;
  size_t index;
};
thread_local std::vector<HookFrame> tHookFrames;

LRESULT callChainAt(size_t index, int code, WPARAM wParam, LPARAM lParam) {
  auto& frame = tHookFrames.back();
  if (index >= frame.chain.size()) return 0;
  size_t saved = frame.index;
  frame.index = index;
  HOOKPROC proc = frame.chain[index].proc;
  LRESULT r = proc(code, wParam, lParam);
  // The frame is fetched again because a nested CallMsgFilterA may have grown the vector and moved
  // it. Restoring the index lets a hook call CallNextHookEx more than once and reach the same next
  // hook.
  tHookFrames.back().index = saved;
  return r;
}

}  // namespace

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) return nullptr;
  CoreLock hold(coreMutex());
  HHOOK h = reinterpret_cast<HHOOK>(sNextHook += 0x10);
  hooks().insert(hooks().begin(), Hook{h, idHook, proc, threadId});
  return h;
}

namespace platform::detail {
namespace {
// The hooks a thread that ended installed for itself go with it (lock held).
void dropThreadHooks(DWORD tid) {
  // Hooks for every thread have tid 0 and stay, even if the ended thread installed them.
  auto& list = hooks();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Hook& h) { return h.tid == tid; }), list.end());
}
}  // namespace
}  // namespace platform::detail

// A filter call already under way works on its own snapshot, so the hook may still run once more
// there.
BOOL UnhookWindowsHookEx(HHOOK hook) {
  CoreLock hold(coreMutex());
  auto& list = hooks();
  auto it = std::find_if(list.begin(), list.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

// The handle is ignored; the position comes from the innermost frame. Outside a hook, or past the
// last one, the result is 0.
LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  if (tHookFrames.empty()) return 0;
  return callChainAt(tHookFrames.back().index + 1, code, wParam, lParam);
}

BOOL CallMsgFilterA(LPMSG msg, int code) {
  HookFrame frame{{}, 0};
  {
    CoreLock hold(coreMutex());
    DWORD tid = currentThreadId();
    // Hooks of this thread run before those for every thread, each group newest first. Only the
    // first is called from here; the others run if each hook passes on with CallNextHookEx.
    for (auto& h : hooks())
      if (h.type == WH_MSGFILTER && h.tid == tid) frame.chain.push_back(h);
    for (auto& h : hooks())
      if (h.type == WH_MSGFILTER && h.tid == 0) frame.chain.push_back(h);
  }
  if (frame.chain.empty()) return FALSE;
  tHookFrames.push_back(std::move(frame));
  LRESULT r = callChainAt(0, code, 0, reinterpret_cast<LPARAM>(msg));
  tHookFrames.pop_back();
  return r ? TRUE : FALSE;
}

// Idle detection ---------------------------------------------------------------------------------

namespace {

bool threadIsIdle(DWORD tid) {
  ThreadQueue* q = queueFor(tid);
  if (!q || q->waiting == WaitKind::None || !q->sent.empty()) return false;
  // A thread waiting for a reply cannot take posted messages, paint or timers, so these do not
  // count against it. Only an unhandled sent message does, and that was checked above.
  if (q->waiting == WaitKind::SendReply) return true;
  if (!q->posted.empty() || q->quitPosted || q->idleHookDue || pendingWake(*q)) return false;
  if (windowNeedingPaint(tid, nullptr)) return false;
  return !threadHasDueTimer(tid);
}

}  // namespace

namespace platform {

bool waitForThreadIdle(DWORD threadId, int timeoutMs) {
  // Measured on the steady clock, so the limit also runs out while the platform clock is virtual.
  // A timeout of zero or less still makes one check.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  CoreLock hold(coreMutex());
  for (;;) {
    if (threadIsIdle(threadId)) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Re-check now and then as well: a thread can become idle without waking (a timer killed
    // by another thread, a window hidden).
    idleCv().wait_until(hold, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

// A new wake has no target, so postWake returns false until aimWake has given it one.
Wake* createWake(void (*deliver)(void*), void* context) {
  auto* w = new Wake;
  w->deliver = deliver;
  w->context = context;
  return w;
}

// Leaves the old queue before joining the new one, so a wake is in at most one list. A post not
// yet delivered is cleared and not carried over. A null or unknown window just detaches it.
void aimWake(Wake* wake, HWND window) {
  CoreLock hold(coreMutex());
  if (ThreadQueue* old = wake->thread ? queueFor(wake->thread) : nullptr)
    old->wakes.erase(std::remove(old->wakes.begin(), old->wakes.end(), wake), old->wakes.end());
  detachWake(wake);
  Window* w = window ? findWindow(window) : nullptr;
  ThreadQueue* q = w ? queueFor(w->thread) : nullptr;
  if (!q) return;
  q->wakes.push_back(wake);
  wake->thread = q->tid;
  // Stored last, when the wake is already in the queue's list, so the thread that gets notified
  // can find it.
  wake->waker.store(q->waker, std::memory_order_release);
}

bool postWake(Wake* wake) {
  Waker* waker = wake->waker.load(std::memory_order_acquire);
  if (!waker) return false;
  // Posts made before the delivery are merged: three in a row notify the thread once and give one
  // delivery. False means there is no thread to deliver to.
  if (!wake->pending.exchange(true, std::memory_order_seq_cst)) waker->notify();
  return true;
}

void wakeAllThreads() {
  CoreLock hold(coreMutex());
  for (auto& [tid, q] : queues()) q->waker->notify();
  notifyIdleWaiters();
}

}  // namespace platform

// Ending on request --------------------------------------------------------------------------------

namespace {

std::atomic<void (*)()> sTerminationHandler{nullptr};
std::atomic<DWORD> sTerminationThread{0};
// A request that came while no handler was installed (during start-up, a box open before the
// program has its frame): the next handler installed answers it.
std::atomic<bool> sTerminationHeld{false};

// Runs the handler on its own thread as a sent call that wants no reply, from that thread's
// message loop: the caller never waits for the interface.
void runTerminationHandler(void (*handler)(), DWORD thread) {
  auto s = std::make_shared<SentMessage>();
  s->call = [handler] {
    handler();
    return LRESULT{0};
  };
  s->wantsReply = false;
  sendAcross(thread, s);
}

}  // namespace

bool platform::setTerminationHandler(void (*handler)()) {
  // Stored before the handler, so a request that sees the new handler also sees its thread.
  sTerminationThread.store(currentThreadId());
  sTerminationHandler.store(handler);
  // The exchange lets only one side claim a held request. True tells the caller that one was
  // waiting and has now been queued.
  if (!handler || !sTerminationHeld.exchange(false)) return false;
  // This goes through the queue even on the same thread, so the handler runs from the message loop
  // and not inside this call.
  runTerminationHandler(handler, currentThreadId());
  return true;
}

bool platform::requestTermination() {
  void (*handler)() = sTerminationHandler.load();
  if (!handler) {
    sTerminationHeld.store(true);
    // Installed in between: the request is answered by it, here or by its installer.
    handler = sTerminationHandler.load();
    if (!handler) return false;
    // If the flag is already clear, the installer has claimed the request, and running the handler
    // here would answer it twice.
    if (!sTerminationHeld.exchange(false)) return true;
  }
  runTerminationHandler(handler, sTerminationThread.load());
  return true;
}
