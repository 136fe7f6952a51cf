// Private state of the window core: classes, windows, message queues, timers, hooks.
// Everything here is guarded by coreMutex(); window procedures are never called with it held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/blocking_count.h"
#include "internal/futex.h"
#include "internal/surface.h"
#include "platform/wake.h"
#include "platform/win_user.h"

namespace platform::detail {

using CoreLock = std::unique_lock<std::recursive_mutex>;
std::recursive_mutex& coreMutex();

DWORD currentThreadId();

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  std::vector<uint8_t> extra;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  Window* parent = nullptr;  // nullptr: a top-level window
  Window* owner = nullptr;   // top-level windows only
  std::vector<Window*> children;  // z-order, top first
  RECT rect{};  // window rectangle in the parent's client coordinates (screen for top-level)
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;  // menu bar of a top-level window
  int menuRows = 1;      // rows the menu bar wraps to at the window's width
  std::vector<uint8_t> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  DWORD thread = 0;
  bool messageOnly = false;
  bool destroying = false;
  bool destroyed = false;  // after WM_NCDESTROY
  // Calls of its window procedure running now: a window destroyed inside one keeps its record
  // until the outermost returns, then the record goes (see releaseWindowRecord).
  int inside = 0;
  // painting
  RECT update{};
  bool erasePending = false;
  bool internalPaint = false;
  std::shared_ptr<Surface> surface;
  RECT restoreRect{};         // the place a restore from minimised or maximised gives back
  bool restoreMaximized = false;  // minimised while maximised: a restore maximises it again
  RECT knownClient{};  // client origin (in the parent) and size as last reported (left, top, width, height)
  bool closePressed = false;  // a caption button is held down (pressedHit says which)
  int pressedHit = 0;
  bool ncActive = false;  // caption drawn active (last WM_NCACTIVATE given to the default procedure)
  std::vector<RECT> menuItems;  // menu bar items as last painted, window coordinates
  bool hiddenWithOwner = false;  // hidden when an owner was minimised, shown again when it is restored
};

// Handles --------------------------------------------------------------------------------
Window* findWindow(HWND hwnd);  // live window or nullptr (lock held)
// Every window record: live windows, and destroyed ones a window procedure is still inside.
// Handle values are never given out twice, so a destroyed window's handle stays invalid.
std::unordered_map<HWND, std::unique_ptr<Window>>& allWindows();
// A destroyed window (already unlinked from its parent or the top-level list) and the windows
// still linked below it give back their records and surfaces, or, when a call of a window
// procedure is inside one of them, once that call returns (lock held). A window DC still held
// keeps an empty surface until it is released.
void releaseWindowRecord(Window* w);
std::vector<Window*>& topLevelWindows();  // z-order, top first
HWND desktopHandle();

// Geometry (lock held) ------------------------------------------------------------------
RECT frameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars);
RECT windowInsets(const Window* w);  // left, top, right, bottom thickness of the non-client area
RECT windowRectScreen(const Window* w);
RECT clientRectScreen(const Window* w);
POINT clientOriginScreen(const Window* w);
int clientWidth(const Window* w);
int clientHeight(const Window* w);
bool reallyVisible(const Window* w);  // the window and all its ancestors are visible
Window* rootOf(Window* w);
bool isDescendant(const Window* ancestor, const Window* w);
int hitTestGeometry(const Window* w, POINT screenPt);
bool hasCaption(const Window* w);
RECT captionRect(const Window* w);      // window coordinates; empty without a caption
RECT closeButtonRect(const Window* w);  // window coordinates; empty without a close box
RECT sizeButtonRect(const Window* w, int which);  // 0 minimise, 1 maximise box; empty without
RECT menuBarRect(const Window* w);      // window coordinates, every row; empty without a menu bar
bool hasMenuBar(const Window* w);
RECT scrollBarRect(const Window* w, int bar);  // SB_HORZ / SB_VERT, window coordinates; empty without
void raiseWindow(Window* w);            // to the top of its siblings, owned windows above it
uint32_t classBackgroundPixel(const WindowClass* cls);

// Message queues --------------------------------------------------------------------------
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> call;  // run instead of the window procedure when set
  LRESULT result = 0;
  bool done = false;
  bool wantsReply = true;
  struct ThreadQueue* sender = nullptr;
};

struct RawInput {
  bool mouse = false;
  UINT msg = 0;
  POINT pt{};
  HWND top = nullptr;  // mouse input from a display: the top-level window the display found there
  WPARAM keys = 0;
  UINT vk = 0;
  bool down = false;
};

struct QueuedMessage {
  MSG msg{};
  uint64_t seq = 0;
  bool raw = false;    // input not yet routed to its window
  bool input = false;  // cooked hardware input
  RawInput rawInput;
};

enum class WaitKind { None, Messages, SendReply };

Waker* newQueueWaker();

struct ThreadQueue {
  DWORD tid = 0;
  bool dead = false;
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPosted = false;
  int quitCode = 0;
  // Never freed (kept in a list of all of them): a real-time thread may still wake a queue whose
  // thread has ended.
  Waker* waker = newQueueWaker();
  std::vector<platform::Wake*> wakes;  // aimed at this thread
  WaitKind waiting = WaitKind::None;
  bool idleHookDue = false;  // an idle hook installed while the thread slept has not run yet
  DWORD lastTime = 0;
  POINT lastPos{};
};

ThreadQueue* queueFor(DWORD tid);      // existing queue or nullptr (lock held)
ThreadQueue& ensureQueue();            // the calling thread's queue (lock held)
void wakeQueue(ThreadQueue* q);        // lock held
// A wake aimed at the queue and posted, not yet delivered (lock held); null when none. Delivery
// runs it with the lock released.
platform::Wake* pendingWake(ThreadQueue& q);
void deliverWake(CoreLock& hold, platform::Wake* wake);
// Sleeps until the queue's waker moves on from `seen` (or deadlineNs on the real clock), with the
// lock released meanwhile.
void sleepOnQueue(CoreLock& hold, ThreadQueue& q, uint32_t seen, int64_t deadlineNs = -1);
void notifyIdleWaiters();              // lock held
uint64_t nextSequence();
void postInput(DWORD tid, const RawInput& raw);  // lock held
void dropThreadWindows(DWORD tid);               // lock held

// Calls the window procedure on the calling thread (no lock held); 0 for a stale handle.
LRESULT callWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs fn on the thread that owns hwnd (directly when that is the caller) and returns its result.
LRESULT runOnOwnerThread(HWND hwnd, std::function<LRESULT()> fn);

// Runs fn on the thread that owns hwnd without waiting for it (as a sent message that wants
// no reply); nothing happens if hwnd is gone.
void postToOwnerThread(HWND hwnd, std::function<void()> fn);
// Called (no lock held) by a thread that is about to wait for messages with nothing left to do:
// every due message handled and every window painted. nullptr removes it.
void setIdleHook(void (*hook)());

// Timers and paint, for message retrieval and idle detection (lock held) -------------------
bool threadHasDueTimer(DWORD tid);
int64_t threadNextTimerDue(DWORD tid);  // INT64_MAX if none
Window* windowNeedingPaint(DWORD tid, HWND filter);
bool filterAccepts(HWND filter, HWND hwnd);
void removeTimersOf(HWND hwnd);  // and the messages posted to it

// Painting -------------------------------------------------------------------------------
void paintNonClient(HWND hwnd);  // no lock held
void invalidateWindow(Window* w, const RECT* rect, bool erase);  // lock held
void invalidateTree(Window* w, const RECT* rect, bool erase, int childMode);  // 0 default, 1 all, 2 none
void resizeSurface(Window* w);  // lock held

// Focus, activation and input ------------------------------------------------------------
extern HWND gFocus;
extern HWND gActive;
extern HWND gCapture;
void releaseWindowState(Window* w);  // forget focus/active/capture that point into w (lock held)
void activateAfterLoss(HWND lost);    // no lock held
bool cookInput(QueuedMessage& q);     // no lock held; false = drop
bool afterInputRemoved(const MSG& msg);  // no lock held: activation, cursor, key state; false = eaten
HWND windowAtPoint(POINT screenPt, int* hit, bool sendHitTest);
UINT lastKeyDown();  // the virtual key of the calling thread's last key-down message retrieved

// Tells the ancestors of a child window (as far as WS_EX_NOPARENTNOTIFY allows) about an event
// (WM_CREATE, WM_DESTROY, WM_xBUTTONDOWN at screenPt). No lock held.
void notifyParents(HWND child, UINT event, POINT screenPt);

// Class registry -------------------------------------------------------------------------
std::shared_ptr<WindowClass> findClass(LPCSTR name);

}  // namespace platform::detail
