// Window classes, window creation and destruction, relations, window data and geometry.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

#include "internal/gdi_dc.h"
#include "internal/window_menu.h"
#include "platform/metrics.h"
#include "platform/window_counts.h"
#include "window/core.h"
#include "window/external.h"

namespace platform::detail {

// The mutex is recursive, so a thread that holds it can enter another locking call.
// noteBlockingCall runs whenever the mutex is fetched, just before the caller locks it. The code
// below releases the lock before it runs a window procedure or an enumeration callback, and
// afterwards looks the handle up again, because the window may be gone by then.
std::recursive_mutex& coreMutex() {
  static std::recursive_mutex m;
  noteBlockingCall(BlockingKind::ProcessLock);
  return m;
}

// The kernel thread id is asked for once per thread and then kept, so comparing a window's thread
// with the caller's costs no system call.
DWORD currentThreadId() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

namespace {

// Classes are shared pointers because windows hold them too: a class taken out of the list lives
// on while a window record or a caller still refers to it. nextAtom rises by one with each
// registration, and unregistering does not give an atom back.
struct ClassRegistry {
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
};

// Reached with the core lock held, as the registry has no lock of its own.
ClassRegistry& registry() {
  static ClassRegistry r;
  return r;
}

// The system classes are registered once, before the first class lookup. A lookup made by the
// registration code itself (same thread) does not wait for it; other threads do.
void ensureSystemClasses() {
  // Set after both registration calls have returned, so a thread on the fast path cannot see a
  // half-filled registry. The release store pairs with the acquire load.
  static std::atomic<bool> done{false};
  // Recursive, so that a lookup from inside the registration passes this lock again and then stops
  // at the test of started; other threads wait here until the registration is complete.
  static std::recursive_mutex lock;
  static bool started = false;
  if (done.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (started) return;
  // Set before the registration calls, not after, or a nested lookup would start the registration
  // again.
  started = true;
  registerControlClasses();
  registerDialogClasses();
  done.store(true, std::memory_order_release);
}

// Class names compare without regard to case: "BUTTON" finds "Button".
bool sameName(const std::string& a, LPCSTR b) { return strcasecmp(a.c_str(), b) == 0; }

// An integer name travels as a small number in the pointer itself and must not be read as text. It
// becomes "#" and the decimal number, so 32770 gives "#32770".
std::string atomName(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(name)));
  return name;
}

// Needs the core lock. An integer name is compared with the atom given at registration, a text
// name with the class name. A null name finds nothing.
std::shared_ptr<WindowClass> lookupClass(LPCSTR name) {
  if (!name) return nullptr;
  auto& r = registry();
  for (auto& c : r.classes) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return c;
    } else if (sameName(c->name, name)) {
      return c;
    }
  }
  return nullptr;
}

// Handles rise in steps of 0x10 (0x100000, 0x100010, ...) and are not handed out again, so the
// handle of a destroyed window does not come to mean a newer one. They start above the desktop's
// fixed handle and so cannot equal it.
std::atomic<uintptr_t> sNextHandle{0x100000};

}  // namespace

std::shared_ptr<WindowClass> findClass(LPCSTR name) {
  // This comes before the core lock is taken. The registration has its own lock and takes the core
  // lock inside it; the opposite order here could leave two threads waiting for each other.
  ensureSystemClasses();
  CoreLock hold(coreMutex());
  return lookupClass(name);
}

// Owns the window records; parent, owner, children and z-order links are plain pointers into it. A
// Window keeps its address when the map grows, since the map stores pointers to it. Use it with
// the core lock held.
std::unordered_map<HWND, std::unique_ptr<Window>>& allWindows() {
  static std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  return windows;
}

// Kept in z-order with the uppermost window first. Message-only windows are in the list too, so
// code that enumerates for a program has to leave them out.
std::vector<Window*>& topLevelWindows() {
  static std::vector<Window*> list;
  return list;
}

// The desktop has no Window record: findWindow returns null for this handle, and calls that accept
// the desktop test for it themselves.
HWND desktopHandle() { return reinterpret_cast<HWND>(uintptr_t{0x10010}); }

// The caller holds the core lock, and the pointer is good only as long as it does. A record marked
// destroyed may still be in the map while its procedure runs, but it is treated as gone here.
Window* findWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& all = allWindows();
  auto it = all.find(hwnd);
  if (it == all.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

// Geometry -------------------------------------------------------------------------------

RECT frameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars) {
  RECT r{};
  // One frame kind is chosen, the thickest style first. WS_CAPTION contains the WS_DLGFRAME bit,
  // so a captioned window without a sizing frame gets the dialog frame, not the thin border.
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  // The edges add to the frame chosen above and to each other.
  if (exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) frame += GetSystemMetrics(SM_CXBORDER);
  r.left = r.right = r.top = r.bottom = frame;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with just a
  // border would be given a title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  if (scrollBars) {
    if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  }
  return r;
}

RECT windowInsets(const Window* w) {
  bool menu = hasMenuBar(w);
  RECT r = frameInsets(w->style, w->exStyle, menu, true);
  // frameInsets has counted one row already, so a bar of three rows adds two more here.
  if (menu) r.top += (w->menuRows - 1) * GetSystemMetrics(SM_CYMENU);  // a wrapped menu bar
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  // A window smaller than its frame has an empty client area.
  if (r.left + r.right > width) r.right = std::max<LONG>(0, width - r.left);
  // The far side gives way first, then the near one. With 4 pixels of frame on both sides, a width
  // of 5 keeps left 4 and right 1, and a width of 3 gives left 3 and right 0. The two never add up
  // to more than the width.
  if (r.left > width) r.left = width;
  if (r.top + r.bottom > height) r.bottom = std::max<LONG>(0, height - r.top);
  if (r.top > height) r.top = height;
  return r;
}

// A child's rect is relative to its parent's client area, a top-level window's to the screen. This
// function and clientOriginScreen call each other up the parent chain: a child at left 10, in a
// parent at screen left 100 with a left inset of 4, is at 114.
RECT windowRectScreen(const Window* w) {
  RECT r = w->rect;
  if (w->parent) {
    POINT o = clientOriginScreen(w->parent);
    OffsetRect(&r, o.x, o.y);
  }
  return r;
}

POINT clientOriginScreen(const Window* w) {
  RECT r = windowRectScreen(w);
  RECT in = windowInsets(w);
  return POINT{r.left + in.left, r.top + in.top};
}

// Derived from rect and the current insets at each call, so a change of style, menu or menu rows
// shows at once without any stored client size to update.
int clientWidth(const Window* w) {
  RECT in = windowInsets(w);
  return std::max<int>(0, (w->rect.right - w->rect.left) - in.left - in.right);
}

int clientHeight(const Window* w) {
  RECT in = windowInsets(w);
  return std::max<int>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
}

RECT clientRectScreen(const Window* w) {
  POINT o = clientOriginScreen(w);
  return RECT{o.x, o.y, o.x + clientWidth(w), o.y + clientHeight(w)};
}

// A window shows only if all its ancestors have WS_VISIBLE as well. Owners are not looked at. A
// null window gives true, so callers test for null first.
bool reallyVisible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Follows parents, not owners, so an owned dialog is its own root. Null in gives null out, which
// callers use to pass on a failed lookup.
Window* rootOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// A window is not its own descendant, so callers that mean "w or anything in it" compare with w
// separately. A null w gives false.
bool isDescendant(const Window* ancestor, const Window* w) {
  for (w = w ? w->parent : nullptr; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// A class background may be a system colour index plus one instead of a brush: 16 means colour 15.
// Adding one keeps index 0 apart from "no background". A real brush handle or none gives white
// here.
uint32_t classBackgroundPixel(const WindowClass* cls) {
  uintptr_t b = cls ? reinterpret_cast<uintptr_t>(cls->background) : 0;
  if (b >= 1 && b <= 31) return pixelFromColorref(GetSysColor(static_cast<int>(b - 1)));
  return 0xFFFFFF;
}

// The surface covers the whole window, frame included. At an unchanged size it is left alone and
// keeps its pixels. The surface lock is taken inside the core lock; keep that order wherever both
// are held.
void resizeSurface(Window* w) {
  int width = std::max<int>(0, w->rect.right - w->rect.left);
  int height = std::max<int>(0, w->rect.bottom - w->rect.top);
  if (!w->surface) w->surface = std::make_shared<Surface>();
  std::lock_guard<std::mutex> hold(w->surface->lock);
  if (w->surface->width != width || w->surface->height != height)
    w->surface->resize(width, height, classBackgroundPixel(w->cls.get()));
}

}  // namespace platform::detail

using namespace platform::detail;

namespace {

// The list is picked by the current parent, so this has to run before w->parent changes. A window
// that is not in the list leaves it as it was.
void unlinkFromSiblings(Window* w) {
  auto& list = w->parent ? w->parent->children : topLevelWindows();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

std::vector<Window*>& siblingsOf(Window* w) { return w->parent ? w->parent->children : topLevelWindows(); }

// Puts w at the top of its siblings (below topmost windows unless it is topmost itself).
void linkAtTop(Window* w) {
  auto& list = siblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  // With topmost windows T1 and T2 in front, an ordinary window goes in at position 2, just below
  // them. Among children WS_EX_TOPMOST has no effect, and they go to the front.
  size_t pos = 0;
  if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))
    while (pos < list.size() && (list[pos]->exStyle & WS_EX_TOPMOST)) ++pos;
  list.insert(list.begin() + static_cast<long>(pos), w);
}

void linkAtBottom(Window* w) {
  auto& list = siblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  list.push_back(w);
}

// Places w directly below after. If after is not among the siblings, w goes to the top, ahead of
// topmost windows too.
void linkAfter(Window* w, Window* after) {
  auto& list = siblingsOf(w);
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  auto it = std::find(list.begin(), list.end(), after);
  if (it == list.end())
    list.insert(list.begin(), w);
  else
    list.insert(it + 1, w);
}

// Owned top-level windows stay above their owner.
void raiseOwned(Window* owner) {
  if (owner->parent) return;
  // Copied first, because linkAtTop reorders the list being walked. If O has just been raised over
  // its windows A and B (O, A, B), raising B gives B, O, A and then A gives A, B, O: both are
  // above O in their old order.
  std::vector<Window*> owned;
  for (Window* t : topLevelWindows())
    if (t->owner == owner) owned.push_back(t);
  // keep their relative order: raise the bottom-most first
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    linkAtTop(*it);
    // Windows owned by the one just raised go above it in turn.
    raiseOwned(*it);
  }
}

void bringToTopLocked(Window* w) {
  linkAtTop(w);
  raiseOwned(w);
}

// Gives property names one form: text in lower case, integer names as "#" and the number.
// SetPropA, GetPropA and RemovePropA all use it, so they agree on which names are equal.
std::string propKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(reinterpret_cast<uintptr_t>(name)));
  std::string s(name);
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Counts windows placed by default position; changed under the core lock.
int sCascade = 0;

HWND toHandle(Window* w) { return w ? w->handle : nullptr; }

}  // namespace

namespace platform::detail {
// For callers that already hold the core lock.
void raiseWindow(Window* w) { bringToTopLocked(w); }

// Tells the ancestors of a child about its creation, its destruction or a mouse event. The chain
// ends at the first window that is not a child, has no parent, or carries WS_EX_NOPARENTNOTIFY;
// that style stops the message for everything further up as well.
void notifyParents(HWND child, UINT event, POINT screenPt) {
  struct Step {
    HWND parent;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The messages are worked out first and sent without the lock, since a parent's procedure may
  // destroy or move windows on the chain.
  std::vector<Step> steps;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(child);
    if (!w) return;
    WORD id = static_cast<WORD>(w->id);
    for (Window* c = w; c && (c->style & WS_CHILD) && c->parent && !(c->exStyle & WS_EX_NOPARENTNOTIFY); c = c->parent) {
      Step st{c->parent->handle, 0, 0};
      if (event == WM_CREATE || event == WM_DESTROY) {
        // Every ancestor gets the id and handle of the window the event began with, not of its own
        // direct child.
        st.wParam = MAKEWPARAM(event, id);
        st.lParam = reinterpret_cast<LPARAM>(child);
      } else {
        // For other events the point is given in each receiver's own client coordinates: screen
        // (120, 80) with a client origin of (100, 50) arrives as (20, 30).
        POINT o = clientOriginScreen(c->parent);
        st.wParam = MAKEWPARAM(event, 0);
        st.lParam = MAKELPARAM(static_cast<WORD>(screenPt.x - o.x), static_cast<WORD>(screenPt.y - o.y));
      }
      steps.push_back(st);
    }
  }
  for (const Step& st : steps) SendMessageA(st.parent, WM_PARENTNOTIFY, st.wParam, st.lParam);
}
}  // namespace platform::detail

// Classes ---------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  // The name is copied, so the caller's string need not outlive the call. An integer name is kept
  // in its "#" form.
  std::string name = IS_INTRESOURCE(wc->lpszClassName) ? atomName(wc->lpszClassName) : wc->lpszClassName;
  CoreLock hold(coreMutex());
  auto& r = registry();
  // The check and the insertion happen under one hold of the lock, so two threads cannot both
  // register the same name. Names differing only in case count as the same.
  if (lookupClass(name.c_str())) return 0;  // already registered
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = r.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  // Negative extra sizes count as zero, and class bytes start out zeroed.
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->extra.assign(static_cast<size_t>(std::max(0, wc->cbClsExtra)), 0);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) c->menuName = atomName(wc->lpszMenuName);
  r.classes.push_back(c);
  return c->atom;
}

// Copies into the extended form so that there is a single registration path. The fields that exist
// only there, such as the small icon, stay zero.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  CoreLock hold(coreMutex());
  auto c = lookupClass(className);
  if (!c) return FALSE;
  // Compares the class object itself, not its name. A destroyed window whose procedure is still
  // running does not hold up the removal; its record has its own reference to the class.
  for (auto& [h, w] : allWindows())
    if (!w->destroyed && w->cls == c) return FALSE;  // still in use
  auto& list = registry().classes;
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
  // Called before the lock is taken, because findClass may have to register the system classes
  // first. The shared pointer keeps the class alive in between.
  auto c = findClass(className);
  if (!c || !wc) return FALSE;
  CoreLock hold(coreMutex());
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = static_cast<int>(c->extra.size());
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  // This is the caller's own pointer, an integer name included, not a copy of the registered name.
  wc->lpszClassName = className;
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR name, int maxCount) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || !name || maxCount <= 0) return 0;
  // One byte is kept for the terminator. With maxCount 4, "Button" is returned as "But" and the
  // result is 3.
  size_t n = std::min(w->cls->name.size(), static_cast<size_t>(maxCount - 1));
  memcpy(name, w->cls->name.data(), n);
  name[n] = 0;
  return static_cast<int>(n);
}

#define GCLP_MENUNAME (-8)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

// Negative indices name fixed fields of the class; zero and above are byte offsets into its extra
// bytes. An unknown window or index gives 0, which cannot be told from a stored 0.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  WindowClass* c = w->cls.get();
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->iconSmall);
    case GCL_STYLE: return c->style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA: return c->extra.size();
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCW_ATOM: return c->atom;
    default:
      // The whole value has to fit: with 12 extra bytes an 8-byte value may start at 4 but not at
      // 5. It is copied with memcpy because the offset need not be aligned.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->extra.size()) {
        ULONG_PTR v;
        memcpy(&v, c->extra.data() + index, sizeof v);
        return v;
      }
      return 0;
  }
}

// The class is shared, so a change reaches existing windows that read it, such as their
// background. A new procedure is the exception: a window copies it at creation, so only windows
// created afterwards use it.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  WindowClass* c = w->cls.get();
  ULONG_PTR old = 0;
  // One helper for fields of different types: handles, a function pointer and an integer. The
  // C-style casts are there because no single named cast covers them all.
  auto swap = [&](auto& field) {
    old = (ULONG_PTR)(field);
    field = (std::remove_reference_t<decltype(field)>)(value);
  };
  switch (index) {
    case GCLP_HBRBACKGROUND: swap(c->background); break;
    case GCLP_HCURSOR: swap(c->cursor); break;
    case GCLP_HICON: swap(c->icon); break;
    case GCLP_HICONSM: swap(c->iconSmall); break;
    case GCL_STYLE: swap(c->style); break;
    case GCLP_WNDPROC: swap(c->proc); break;
    // Indices without a case above, the extra sizes and the atom among them, end here. Being
    // negative they fail the test, change nothing and return 0.
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->extra.size()) {
        memcpy(&old, c->extra.data() + index, sizeof old);
        memcpy(c->extra.data() + index, &value, sizeof value);
      }
      break;
  }
  return old;
}

// The name is not looked at: any module, or null, gives the same non-null handle.
HMODULE GetModuleHandleA(LPCSTR) { return reinterpret_cast<HMODULE>(uintptr_t{0x400000}); }

namespace {

// The menu bar of a window and the rows it wraps to at some window width.
struct MenuBarRows {
  HMENU menu = nullptr;  // nullptr: no bar, or not measured
  int rows = 1;
};

// The rows the menu bar of hwnd takes when the window is windowWidth pixels wide (-1: as wide as
// it is). The bar's width is read under the lock, its labels are measured without it.
MenuBarRows measureMenuBar(HWND hwnd, int windowWidth) {
  // A window that is gone or has no bar returns this as it is, with a null menu, which
  // keepMenuBarRows takes as "nothing measured".
  MenuBarRows m;
  int barWidth = 0;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w || !hasMenuBar(w)) return m;
    if (windowWidth < 0) windowWidth = w->rect.right - w->rect.left;
    // Asked for without menu and scroll bars, because only the frame narrows the bar: a window 300
    // wide with a 4-pixel frame leaves 292.
    const RECT in = frameInsets(w->style, w->exStyle, false, false);
    barWidth = windowWidth - in.left - in.right;
    m.menu = w->menu;
  }
  m.rows = menuBarRows(m.menu, barWidth);
  return m;
}

// Takes the rows measured, unless the bar has been replaced meanwhile (lock held).
void keepMenuBarRows(Window* w, const MenuBarRows& m) {
  // The labels were measured without the lock, so the menu may have been exchanged since;
  // comparing the handles keeps the old bar's row count off the new one.
  if (m.menu && w->menu == m.menu) w->menuRows = m.rows;
}

}  // namespace

// Creation ---------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = findClass(className);
  if (!cls) return nullptr;
  // The desktop as parent means no parent. Together with HWND_MESSAGE, which is remembered in
  // messageOnly, it leaves parent null from here on.
  if (parent == desktopHandle()) parent = nullptr;
  bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;

  HWND hwnd;
  {
    CoreLock hold(coreMutex());
    Window* parentWindow = nullptr;
    Window* owner = nullptr;
    // A child needs a live parent window, so creation fails for a child of the desktop or of
    // HWND_MESSAGE, both of which are null by now.
    if (style & WS_CHILD) {
      parentWindow = findWindow(parent);
      if (!parentWindow) return nullptr;
    } else if (parent) {
      // For other windows the parent argument names the owner, and it is raised to its root: a
      // dialog created with a button as parent is owned by the window that contains the button.
      owner = rootOf(findWindow(parent));
      if (!owner) return nullptr;
    }
    // Default positions and sizes apply to overlapped windows only.
    if (!(style & (WS_CHILD | WS_POPUP))) {
      RECT work{};
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
      // A default x decides y as well, whatever y was passed. Likewise a default width decides the
      // height below.
      if (x == CW_USEDEFAULT) {
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        // The offset grows by a step for each window and starts over after eight: with a step of
        // 25, the offsets run 0, 25, ... 175 and then 0 again.
        x = work.left + step * (sCascade % 8);
        y = work.top + step * (sCascade % 8);
        ++sCascade;
      }
      if (width == CW_USEDEFAULT) {
        // Three quarters of the work area: 1200 by 800 gives 900 by 600.
        width = (work.right - work.left) * 3 / 4;
        height = (work.bottom - work.top) * 3 / 4;
      }
    } else {
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    }
    // Catches a default y or height whose partner was given explicitly, so the marker value never
    // reaches the rectangle.
    if (y == CW_USEDEFAULT) y = 0;
    if (height == CW_USEDEFAULT) height = 0;
    width = std::max(0, width);
    height = std::max(0, height);

    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    hwnd = reinterpret_cast<HWND>(sNextHandle.fetch_add(0x10));
    w->handle = hwnd;
    w->cls = cls;
    // Copied from the class, so that a procedure set later through GWLP_WNDPROC applies to this
    // window alone.
    w->proc = cls->proc;
    // The window starts hidden even if WS_VISIBLE was asked for. ShowWindow at the end sets it,
    // and needs to find it hidden to send WM_SHOWWINDOW and paint it.
    w->style = style & ~WS_VISIBLE;
    if ((style & (WS_CHILD | WS_POPUP)) == 0) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;  // overlapped
    w->exStyle = exStyle;
    if ((w->style & WS_THICKFRAME) || ((w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_CHILD)))
      w->exStyle |= WS_EX_WINDOWEDGE;
    w->parent = parentWindow;
    w->owner = owner;
    w->rect = RECT{x, y, x + width, y + height};
    w->instance = instance;
    // The menu argument has two meanings: a child's numeric id, or the menu bar of any other
    // window.
    if (style & WS_CHILD)
      w->id = reinterpret_cast<LONG_PTR>(menu);
    else
      w->menu = menu;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    // The creating thread owns the window: DestroyWindow refuses other threads, and
    // dropThreadWindows finds the window by this value.
    w->thread = currentThreadId();
    w->messageOnly = messageOnly;
    resizeSurface(w);
    ensureQueue();
    // From here the map owns the record. The plain pointer w stays good, since the move hands over
    // ownership without moving the Window.
    allWindows().emplace(hwnd, std::move(owned));
    if (parentWindow)
      linkAtBottom(w);  // children keep creation order: the first created is at the top
    else
      linkAtTop(w);
  }

  // Shared by WM_NCCREATE and WM_CREATE. Position and size are the resolved ones, not
  // CW_USEDEFAULT, while the style is as requested, WS_VISIBLE included.
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // Zero from WM_NCCREATE refuses the creation. The record is already registered, so it has to go
  // through DestroyWindow.
  if (!callWindowProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A procedure may destroy its own window while handling a message, hence this test again after
  // the later steps.
  if (!IsWindow(hwnd)) return nullptr;
  // Done before the first frame painting and before WM_CREATE, so that a wrapped bar already has
  // its full height when the procedure asks for its client size.
  const MenuBarRows bar = measureMenuBar(hwnd, -1);
  {
    CoreLock hold(coreMutex());
    if (Window* w = findWindow(hwnd)) keepMenuBarRows(w, bar);
  }
  paintNonClient(hwnd);
  // Here -1 is the refusal; zero and other values let the creation go on.
  if (callWindowProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;

  LPARAM sizeParam, moveParam;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return nullptr;
    sizeParam = MAKELPARAM(clientWidth(w), clientHeight(w));
    // WM_MOVE reports the client origin: relative to the parent's client area for a child, in
    // screen coordinates otherwise.
    POINT o = clientOriginScreen(w);
    if (w->parent) {
      POINT p = clientOriginScreen(w->parent);
      o.x -= p.x;
      o.y -= p.y;
    }
    moveParam = MAKELPARAM(o.x, o.y);
    // right and bottom hold the client width and height here, not edges. SetWindowPos compares
    // against this to find what changed. It is stored before WM_SIZE is sent, so a SetWindowPos
    // made by that handler starts from the right values.
    w->knownClient = RECT{o.x, o.y, clientWidth(w), clientHeight(w)};
  }
  callWindowProc(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam);
  callWindowProc(hwnd, WM_MOVE, 0, moveParam);
  if (!IsWindow(hwnd)) return nullptr;
  // Parents hear of the child only after its own WM_CREATE has succeeded.
  if (style & WS_CHILD) notifyParents(hwnd, WM_CREATE, POINT{});
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  if (!IsWindow(hwnd)) return nullptr;
  return hwnd;
}

// Destruction -------------------------------------------------------------------------------

namespace {

// A window and everything below it are gone: no messages, their timers and the focus, activation
// and capture they held go, and then their records (lock held).
void dropTree(Window* w) {
  while (!w->children.empty()) dropTree(w->children.front());
  // The children went first, each taking itself out of w->children, which is what ends the loop
  // above. From here findWindow no longer returns w.
  w->destroyed = true;
  removeTimersOf(w->handle);
  releaseWindowState(w);
  unlinkFromSiblings(w);
  // Windows w owned that are still there become unowned, so that they do not keep a dangling
  // pointer.
  for (Window* t : topLevelWindows())
    if (t->owner == w) t->owner = nullptr;
  // Comes last, because it may free w.
  releaseWindowRecord(w);
}

// Sends WM_DESTROY from the top down: a parent hears it while its children still exist. The
// children are kept as handles and looked up again, since any of these procedures may destroy some
// of them.
void sendDestroy(HWND hwnd) {
  callWindowProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->handle);
  }
  for (HWND k : kids) {
    {
      CoreLock hold(coreMutex());
      Window* c = findWindow(k);
      // A child already being destroyed by a call further up the stack gets its WM_DESTROY there.
      // Setting the flag here also makes a DestroyWindow from the child's own procedure return at
      // once.
      if (!c || c->destroying) continue;
      c->destroying = true;
    }
    sendDestroy(k);
  }
}

// Sends WM_NCDESTROY from the bottom up, the reverse of sendDestroy, so a parent's record outlives
// those of its children. The record is dropped only after the window's own message has returned.
void sendNcDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->handle);
  }
  for (HWND k : kids) sendNcDestroy(k);
  callWindowProc(hwnd, WM_NCDESTROY, 0, 0);
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return;
  // Children that were created during destruction go with their parent.
  dropTree(w);
  notifyIdleWaiters();
}

}  // namespace

namespace platform::detail {

// The windows of a thread that ended go with it (no messages: nobody is left to handle them).
void dropThreadWindows(DWORD tid) {
  // The caller holds the core lock. Handles are gathered first because dropTree erases entries
  // from the map being walked. A window whose parent belongs to the same thread is left out, as it
  // goes with that parent.
  std::vector<HWND> gone;
  for (auto& [h, w] : allWindows())
    if (!w->destroyed && w->thread == tid && (!w->parent || w->parent->thread != tid)) gone.push_back(h);
  for (HWND h : gone)
    if (Window* w = findWindow(h)) dropTree(w);
}

void releaseWindowRecord(Window* w) {
  if (w->inside > 0) return;  // callWindowProc comes back here when the last call returns
  // Walks the whole map and not just the sibling lists, because records already unlinked but still
  // in use may point at w too.
  for (auto& [h, other] : allWindows()) {
    if (other->owner == w) other->owner = nullptr;
    if (other->parent == w) other->parent = nullptr;  // a destroyed child a procedure is still inside
  }
  // A window DC still held is its holder's until ReleaseDC: it keeps the surface, which is
  // emptied here, so its pixels go now and drawing through the DC reaches nothing.
  if (w->surface) {
    std::lock_guard<std::mutex> hold(w->surface->lock);
    w->surface->resize(0, 0, 0);
  }
  // Frees the record; w must not be used after this.
  allWindows().erase(w->handle);
}

}  // namespace platform::detail

// Tears a window down in a fixed order: notify the parents, hide it, take focus, capture and
// activation away, destroy the windows it owns, then send WM_DESTROY downwards and WM_NCDESTROY
// upwards.
BOOL DestroyWindow(HWND hwnd) {
  bool sameThread;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    // A repeated call for a window already on its way out reports success and does nothing, so a
    // procedure may call DestroyWindow again from WM_DESTROY. An unknown handle gives FALSE.
    if (!w || w->destroying) return w ? TRUE : FALSE;
    sameThread = w->thread == currentThreadId();
  }
  // Only the thread that created a window can destroy it.
  if (!sameThread) return FALSE;

  // First the window disappears, as when it is hidden: a child hands the focus to its parent,
  // a top-level window hands the activation on.
  bool visible, child;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w || w->destroying) return w ? TRUE : FALSE;
    // Tested and set under one hold of the lock, so only one call carries out the destruction.
    w->destroying = true;
    // Remembered now, because hiding the window clears the style bit.
    visible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
  }
  if (child) notifyParents(hwnd, WM_DESTROY, POINT{});
  if (visible) {
    if (child)
      ShowWindow(hwnd, SW_HIDE);
    else
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND focusOld = nullptr;
  bool wasActive = false;
  std::vector<HWND> owned;
  HMENU menu = nullptr;  // a window's menu bar goes with it
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    // The messages sent while hiding may already have removed the window; then nothing is left to
    // do.
    if (!w) return TRUE;
    // The focus may still be on the window or something inside it if hiding did not move it. It is
    // cleared under the lock, and WM_KILLFOCUS follows once the lock is released.
    Window* f = findWindow(gFocus);
    if (f && (f == w || isDescendant(w, f))) {
      focusOld = gFocus;
      gFocus = nullptr;
    }
    if (gCapture && (gCapture == hwnd || isDescendant(w, findWindow(gCapture)))) gCapture = nullptr;
    wasActive = gActive == hwnd;
    if (!child) menu = w->menu;
    w->style &= ~WS_VISIBLE;
    if (!w->parent)
      for (Window* t : topLevelWindows())
        if (t->owner == w) owned.push_back(t->handle);
  }
  if (focusOld) callWindowProc(focusOld, WM_KILLFOCUS, 0, 0);
  if (wasActive) activateAfterLoss(hwnd);
  // Owned windows go before their owner gets WM_DESTROY. One that belongs to another thread is
  // refused by DestroyWindow and survives; dropTree then clears its owner.
  for (HWND o : owned) DestroyWindow(o);
  sendDestroy(hwnd);
  sendNcDestroy(hwnd);
  // Destroyed last, so the procedure can still use the menu during WM_DESTROY and WM_NCDESTROY.
  if (menu) DestroyMenu(menu);
  return TRUE;
}

platform::WindowCounts platform::windowCounts() {
  CoreLock hold(coreMutex());
  // The count includes destroyed windows whose record is kept because a procedure is still
  // running.
  return WindowCounts{static_cast<int>(allWindows().size()), gSurfaceBytes.load(std::memory_order_relaxed)};
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == desktopHandle()) return TRUE;
  CoreLock hold(coreMutex());
  return findWindow(hwnd) != nullptr;
}

// Climbs only while the windows have WS_CHILD, so an owned popup is not a child of its owner, and
// a window is not a child of itself.
BOOL IsChild(HWND parent, HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* p = findWindow(parent);
  Window* w = findWindow(hwnd);
  if (!p || !w) return FALSE;
  for (Window* a = w; a && (a->style & WS_CHILD); a = a->parent)
    if (a->parent == p) return TRUE;
  return FALSE;
}

// Returns the parent of a child but the owner of a popup. An overlapped window gives null even
// when it has an owner.
HWND GetParent(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return toHandle(w->parent);
  if (w->style & WS_POPUP) return toHandle(w->owner);
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(child);
  if (!w) return nullptr;
  if (newParent == desktopHandle()) newParent = nullptr;
  Window* np = newParent ? findWindow(newParent) : nullptr;
  if (newParent && !np) return nullptr;
  // A window cannot be put inside itself or one of its descendants: the parent chain would become
  // a loop, and the walks up it would not end.
  if (np && (np == w || isDescendant(w, np))) return nullptr;
  HWND old = w->parent ? w->parent->handle : desktopHandle();
  // Must come before the parent changes, as the parent decides which list the window is taken
  // from.
  unlinkFromSiblings(w);
  w->parent = np;
  if (np) w->owner = nullptr;
  // The rectangle is left as it was, so its numbers now count from the new parent's client area.
  linkAtTop(w);
  return old;
}

// Reads relations from the z-ordered sibling list: first is the uppermost, next is one lower,
// previous is one higher. At either end the answer is null.
HWND GetWindow(HWND hwnd, UINT relation) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) {
    // The desktop has no record, but its first child is the uppermost top-level window.
    // GetTopWindow relies on this.
    if (hwnd == desktopHandle() && relation == GW_CHILD) {
      auto& top = topLevelWindows();
      return top.empty() ? nullptr : top.front()->handle;
    }
    return nullptr;
  }
  auto& sib = siblingsOf(w);
  auto it = std::find(sib.begin(), sib.end(), w);
  switch (relation) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front()->handle;
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back()->handle;
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return (it == sib.begin() || it == sib.end()) ? nullptr : (*(it - 1))->handle;
    case GW_OWNER: return toHandle(w->owner);
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) hwnd = desktopHandle();
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDesktopWindow() { return desktopHandle(); }

HWND GetAncestor(HWND hwnd, UINT flags) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->handle : desktopHandle();
    case GA_ROOT: return rootOf(w)->handle;
    // Alternates between the two links: up to the root, over to its owner, up to that window's
    // root, until a root has no owner.
    case GA_ROOTOWNER: {
      Window* r = rootOf(w);
      while (r->owner) r = rootOf(r->owner);
      return r->handle;
    }
    default: return nullptr;
  }
}

namespace {

// A null class name or title matches anything. Class names ignore case; the title has to match
// exactly.
bool matches(Window* w, LPCSTR className, LPCSTR windowName) {
  if (className) {
    if (IS_INTRESOURCE(className)) {
      if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))) return false;
    } else if (!sameName(w->cls->name, className)) {
      return false;
    }
  }
  if (windowName && w->text != windowName) return false;
  return true;
}

}  // namespace

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  CoreLock hold(coreMutex());
  std::vector<Window*> list;
  // Message-only windows are found only by asking for HWND_MESSAGE as parent; a search of the
  // desktop leaves them out. With an ordinary parent just its direct children are searched, not
  // deeper ones.
  if (parent == HWND_MESSAGE) {
    for (Window* t : topLevelWindows())
      if (t->messageOnly) list.push_back(t);
  } else if (!parent || parent == desktopHandle()) {
    for (Window* t : topLevelWindows())
      if (!t->messageOnly) list.push_back(t);
  } else {
    Window* p = findWindow(parent);
    if (!p) return nullptr;
    list = p->children;
  }
  size_t start = 0;
  if (childAfter) {
    // The search goes on after this window, so passing the last result again finds the next match.
    // A window that is not in the list ends the search with null.
    auto it = std::find_if(list.begin(), list.end(), [&](Window* w) { return w->handle == childAfter; });
    if (it == list.end()) return nullptr;
    start = static_cast<size_t>(it - list.begin()) + 1;
  }
  for (size_t i = start; i < list.size(); ++i)
    if (matches(list[i], className, windowName)) return list[i]->handle;
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

namespace {

// Handles instead of pointers: the callbacks run without the lock and may destroy windows, and a
// handle can then be tested with IsWindow.
std::vector<HWND> snapshot(const std::vector<Window*>& list, bool skipMessageOnly = true) {
  std::vector<HWND> out;
  for (Window* w : list)
    if (!skipMessageOnly || !w->messageOnly) out.push_back(w->handle);
  return out;
}

// Puts a window before its own children, and siblings in z-order.
void collectDescendants(Window* w, std::vector<HWND>& out) {
  for (Window* c : w->children) {
    out.push_back(c->handle);
    collectDescendants(c, out);
  }
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  // The list is fixed before the first callback: windows created meanwhile are not visited, and
  // those destroyed meanwhile are skipped. The result is FALSE when the callback stops the walk.
  std::vector<HWND> list;
  {
    CoreLock hold(coreMutex());
    list = snapshot(topLevelWindows());
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    CoreLock hold(coreMutex());
    // Without a parent the walk covers all ordinary top-level windows and everything inside them.
    if (!parent || parent == desktopHandle()) {
      for (Window* t : topLevelWindows()) {
        if (t->messageOnly) continue;
        list.push_back(t->handle);
        collectDescendants(t, list);
      }
    } else {
      Window* p = findWindow(parent);
      if (!p) return FALSE;
      collectDescendants(p, list);
    }
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    CoreLock hold(coreMutex());
    for (Window* t : topLevelWindows())
      if (t->thread == threadId && !t->messageOnly) list.push_back(t->handle);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  // The windows in the map all belong to this process, so its own id is the answer. On an unknown
  // window the output is left untouched.
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread;
}

// Window data --------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A child reports its parent, any other window its owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : toHandle(w->owner));
    case GWLP_ID: return w->id;
    // Goes through the signed 32-bit type, so a style with the top bit set, such as WS_POPUP,
    // comes back negative, as it does from GetWindowLongA.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  bool frame = false;
  LONG_PTR old = 0;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    switch (index) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(toHandle(w->owner));
        // Changes the owner, not the parent, and leaves a child as it is; SetParent moves
        // children. A value of 0 finds no window and so clears the owner.
        if (!w->parent) w->owner = rootOf(findWindow(reinterpret_cast<HWND>(value)));
        break;
      case GWLP_ID:
        old = w->id;
        w->id = value;
        break;
      case GWL_STYLE: {
        old = static_cast<LONG>(w->style);
        bool wasVisible = (w->style & WS_VISIBLE) != 0;
        w->style = static_cast<DWORD>(value);
        // Made visible this way the window gets no messages, but it does get painted.
        if (!wasVisible && (w->style & WS_VISIBLE)) invalidateTree(w, nullptr, true, 1);
        // The frame may look different now. It is repainted after the lock is released. A changed
        // client area is noticed by the next SetWindowPos, which compares with knownClient.
        frame = true;
        break;
      }
      case GWL_EXSTYLE:
        old = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        frame = true;
        break;
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
      default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
          memcpy(&old, w->extra.data() + index, sizeof old);
          memcpy(w->extra.data() + index, &value, sizeof value);
        }
        break;
    }
  }
  if (frame) paintNonClient(hwnd);
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  // Negative indices share the fields of the pointer-sized call, cut to 32 bits. Extra bytes are
  // handled separately below, because only 4 bytes have to fit: with 8 extra bytes, offset 4 is
  // valid here but not for an 8-byte value.
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) return 0;
  LONG v;
  memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  // The value is widened with its sign.
  if (index < 0) return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) return 0;
  LONG old;
  memcpy(&old, w->extra.data() + index, sizeof old);
  memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

// Works on the extra bytes alone, two at a time; negative indices give 0.
WORD GetWindowWord(HWND hwnd, int index) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || index < 0 || static_cast<size_t>(index) + sizeof(WORD) > w->extra.size()) return 0;
  WORD v;
  memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w || index < 0 || static_cast<size_t>(index) + sizeof(WORD) > w->extra.size()) return 0;
  WORD old;
  memcpy(&old, w->extra.data() + index, sizeof old);
  memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Goes through the window procedure, so that a control or subclass can react. Null text is sent
  // as an empty string.
  return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // The buffer holds a valid empty string even if the window does not exist or its procedure
  // ignores the message.
  text[0] = 0;
  if (!IsWindow(hwnd)) return 0;

  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;

  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  if (!name) return FALSE;
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  std::string key = propKey(name);
  // An existing name keeps its place and gets the new value, so a name occurs at most once in the
  // list.
  for (auto& p : w->props)
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return nullptr;
  std::string key = propKey(name);
  for (auto& p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return nullptr;
  std::string key = propKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      // Only the entry is removed. The handle goes back to the caller, which has to free whatever
      // it stands for.
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  // Other windows have no id: at creation that argument was their menu.
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

// Menu bar accessors for the menu code.
namespace platform::detail {

HMENU windowMenu(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  // A child has no menu bar, so callers get null for it.
  return (w && !(w->style & WS_CHILD)) ? w->menu : nullptr;
}

void setWindowMenu(HWND hwnd, HMENU menu) {
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w || (w->style & WS_CHILD)) return;
    // The previous menu is neither returned nor destroyed here; it stays with whoever holds its
    // handle.
    w->menu = menu;
  }
  // Moves and resizes nothing. The frame change makes SetWindowPos measure the rows of the new
  // bar, work out the client area again and repaint the frame.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void redrawNonClient(HWND hwnd) {
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace platform::detail

// Geometry -------------------------------------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  return w && reallyVisible(w);
}

BOOL IsIconic(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

// Moves, sizes, reorders, shows and hides. The request first goes to the window as
// WM_WINDOWPOSCHANGING, is then applied under one hold of the lock, and what really changed is
// reported in WM_WINDOWPOSCHANGED. Repainting, messages and activation happen outside the lock.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{};
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    // Values the flags say to ignore are replaced by the current ones, so the window's procedure
    // sees real numbers.
    if (flags & SWP_NOMOVE) {
      x = r.left;
      y = r.top;
    }
    if (flags & SWP_NOSIZE) {
      cx = r.right - r.left;
      cy = r.bottom - r.top;
    }
    pos = WINDOWPOS{hwnd, insertAfter, x, y, std::max(0, cx), std::max(0, cy), flags};
  }
  callWindowProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // A menu bar wraps to the new width (or to its new items, after a frame change).
  MenuBarRows bar;
  {
    // The value -1 makes measureMenuBar use the present width, which is right when the size stays
    // as it is.
    int width = -1;
    bool remeasure = (pos.flags & SWP_FRAMECHANGED) != 0;
    {
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      if (!w) return FALSE;
      if (!(pos.flags & SWP_NOSIZE)) {
        width = std::max(0, pos.cx);
        remeasure |= width != w->rect.right - w->rect.left;
      }
    }
    // Only a new width or a frame change can alter the wrapping; otherwise bar stays empty and the
    // stored row count is kept.
    if (remeasure) bar = measureMenuBar(hwnd, width);
  }
  bool sizeChanged = false, clientSizeChanged = false, moved = false, shown = false, hidden = false, activate = false;
  bool child = false;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    child = (w->style & WS_CHILD) != 0;
    // Compared with the client area the window last knew of: a frame change (menu bar, style)
    // made before this call counts as a change.
    int oldCw = w->knownClient.right, oldCh = w->knownClient.bottom;
    POINT oldOrigin{w->knownClient.left, w->knownClient.top};
    // WM_WINDOWPOSCHANGING may have changed the values or the flags.
    if (pos.flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = w->rect.right - w->rect.left;
      pos.cy = w->rect.bottom - w->rect.top;
    }
    RECT nr{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
    // This is the outer size, which decides about the surface and the frame. The client size is
    // compared separately further down and can change alone, for example when a menu is added.
    sizeChanged = (nr.right - nr.left) != (w->rect.right - w->rect.left) ||
                  (nr.bottom - nr.top) != (w->rect.bottom - w->rect.top);
    w->rect = nr;
    // Has to come before the client size is computed, since the row count is part of the insets.
    keepMenuBarRows(w, bar);
    if (!(pos.flags & SWP_NOZORDER)) {
      // The special values such as HWND_TOPMOST are not windows and give null here; the branches
      // compare the handle itself. HWND_TOP, null and a window with another parent end in the last
      // branch, which raises w.
      Window* after = findWindow(pos.hwndInsertAfter);
      if (pos.hwndInsertAfter == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        // Raised after the style bit is changed, because linkAtTop uses that bit to choose the
        // place.
        bringToTopLocked(w);
      } else if (pos.hwndInsertAfter == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        bringToTopLocked(w);
      } else if (pos.hwndInsertAfter == HWND_BOTTOM) {
        linkAtBottom(w);
      } else if (after && after != w && after->parent == w->parent) {
        linkAfter(w, after);
      } else {
        bringToTopLocked(w);
      }
    }
    // shown and hidden are set only on a real change, so showing a visible window does not
    // invalidate it again.
    if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((pos.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    // Worked out from the new rectangle, styles and menu rows, so all of these must be in place
    // first.
    int newCw = clientWidth(w), newCh = clientHeight(w);
    clientSizeChanged = newCw != oldCw || newCh != oldCh;
    POINT newOrigin = clientOriginScreen(w);
    if (w->parent) {
      POINT p = clientOriginScreen(w->parent);
      newOrigin.x -= p.x;
      newOrigin.y -= p.y;
    }
    moved = newOrigin.x != oldOrigin.x || newOrigin.y != oldOrigin.y;
    // Stored before WM_WINDOWPOSCHANGED is sent, so that a nested SetWindowPos from that handler
    // compares with the new state.
    w->knownClient = RECT{newOrigin.x, newOrigin.y, newCw, newCh};
    if (sizeChanged) resizeSurface(w);
    if (!(pos.flags & SWP_NOREDRAW)) {
      // Classes with either redraw style are repainted whole on any change of client size; the two
      // directions are not told apart.
      if (clientSizeChanged && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)))
        invalidateWindow(w, nullptr, true);
      else if (clientSizeChanged && (newCw > oldCw || newCh > oldCh)) {
        // newly exposed strips
        RECT right{oldCw, 0, newCw, newCh}, bottom{0, oldCh, newCw, newCh};
        // Growing from 100 by 50 to 120 by 60 invalidates 100..120 over the full height and 50..60
        // over the full width. Shrinking exposes nothing.
        if (newCw > oldCw) invalidateWindow(w, &right, true);
        if (newCh > oldCh) invalidateWindow(w, &bottom, true);
      }
      if (shown) invalidateTree(w, nullptr, true, 1);
    }
    activate = !(pos.flags & SWP_NOACTIVATE);
    // The flags are rewritten to say what happened instead of what was asked. SWP_NOSIZE is left
    // out when the client size changed, even if the outer size did not, so the handler learns of a
    // new menu bar.
    pos.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!clientSizeChanged) pos.flags |= SWP_NOSIZE;
  }
  if (sizeChanged || (flags & SWP_FRAMECHANGED) || shown) paintNonClient(hwnd);
  callWindowProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (hidden) {
    bool wasActive;
    {
      CoreLock hold(coreMutex());
      wasActive = gActive == hwnd;
    }
    // A hidden window cannot stay active. This comes after WM_WINDOWPOSCHANGED, and the test is
    // made afresh because that handler may have moved the activation already.
    if (wasActive) activateAfterLoss(hwnd);
  }
  if (activate && !hidden) {
    // A child does not become the active window; it is only told. A top-level window has to be
    // visible to be activated.
    if (child)
      callWindowProc(hwnd, WM_CHILDACTIVATE, 0, 0);
    else if (IsWindowVisible(hwnd))
      SetActiveWindow(hwnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE this also activates a visible top-level window.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

constexpr int kMinimisedWidth = 160;  // pixels, a minimised window's title bar

// The place of a minimised MDI child of width cx and height cy: the first slot, left to right,
// of the row along the bottom of the parent's client that no other visible minimised child
// holds (further rows above when one is full). The core lock is held.
POINT minimisedChildPlace(const Window* w, int cx, int cy) {
  // At least one place per row, even in a parent narrower than cx. With a client of 500 by 300 and
  // places of 160 by 30 there are 3 per row, and slot 4 is at x 160, y 240: second column, second
  // row from the bottom.
  const int perRow = std::max(1, clientWidth(w->parent) / cx);
  for (int slot = 0;; ++slot) {
    const POINT place{slot % perRow * cx, clientHeight(w->parent) - (slot / perRow + 1) * cy};
    const bool taken = std::any_of(w->parent->children.begin(), w->parent->children.end(), [&](const Window* s) {
      return s != w && (s->style & WS_MINIMIZE) && (s->style & WS_VISIBLE) && s->rect.left == place.x &&
             s->rect.top == place.y;
    });
    // Once a row reaches the top edge its place is returned even if taken. That bounds the loop,
    // and further windows then share places.
    if (!taken || place.y <= 0) return place;
  }
}

// A top-level window minimised hides the windows it owns, directly or through other owned
// windows (each hears WM_SHOWWINDOW with SW_PARENTCLOSING first); restored or maximised, it shows
// again those it hid (SW_PARENTOPENING), in their places and z-order, without activating them.
void followedByOwnedWindows(HWND hwnd) {
  std::vector<HWND> owned;
  bool minimized;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return;
    minimized = (w->style & WS_MINIMIZE) != 0;
    for (Window* t : topLevelWindows()) {
      if (t == w || t->destroying) continue;
      bool ownedByW = false;
      // Follows the owner chain upwards, so a dialog owned by a dialog of w counts as well.
      for (Window* o = t->owner; o && !ownedByW; o = o->owner) ownedByW = o == w;
      if (!ownedByW) continue;
      // When minimising, only visible windows are taken, so one the program had hidden is not
      // marked. When restoring, only the marked ones come back.
      if (minimized ? (t->style & WS_VISIBLE) != 0 : t->hiddenWithOwner) owned.push_back(t->handle);
    }
  }
  // The bottom one hidden first: the activation a hidden window passes on never raises another
  // of them above the rest, so they come back in the order they stood.
  if (minimized) std::reverse(owned.begin(), owned.end());
  for (HWND h : owned) {
    callWindowProc(h, WM_SHOWWINDOW, minimized ? FALSE : TRUE, minimized ? SW_PARENTCLOSING : SW_PARENTOPENING);
    {
      CoreLock hold(coreMutex());
      Window* t = findWindow(h);
      if (!t) continue;
      // Records that the hiding was done for the owner's sake, or clears that mark on restoring.
      t->hiddenWithOwner = minimized;
    }
    // Uses SetWindowPos and not ShowWindow, because ShowWindow clears the mark just set and would
    // then keep the window from coming back.
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 (minimized ? SWP_HIDEWINDOW : SWP_SHOWWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// A window restored while it waits for a modal window it owns (it is disabled) hands the
// activation on to that window, the uppermost enabled one it owns, as a click on it would.
void activateModalOwnedWindow(HWND hwnd) {
  HWND modal = nullptr;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    // Only a disabled window that is no longer minimised is taken to be waiting for a modal one.
    if (!w || !(w->style & WS_DISABLED) || (w->style & WS_MINIMIZE)) return;
    for (Window* t : topLevelWindows()) {
      // The list runs from the top, so the first match is the uppermost. The mask comparison
      // demands WS_VISIBLE set and WS_DISABLED clear in one test.
      if (modal || t == w || t->destroying || (t->style & (WS_DISABLED | WS_VISIBLE)) != WS_VISIBLE) continue;
      for (Window* o = t->owner; o && !modal; o = o->owner)
        if (o == w) modal = t->handle;
    }
  }
  if (modal) SetActiveWindow(modal);
}

}  // namespace

// Returns whether the window was visible before the call, not whether it succeeded. Hiding is
// handled first and returns; the other commands work out a new place if the state changes and
// leave the rest to SetWindowPos.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
  bool wasVisible, child;
  RECT restore{};
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    restore = w->restoreRect;
    w->hiddenWithOwner = false;  // shown or hidden by the program: its owner's restore leaves it so
  }
  if (cmdShow == SW_SHOWDEFAULT) cmdShow = SW_SHOWNORMAL;
  if (cmdShow == SW_HIDE) {
    if (!wasVisible) return FALSE;
    callWindowProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
    HWND focusParent = nullptr;
    bool focusInside = false;
    {
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      Window* f = findWindow(gFocus);
      // Noted before hiding, since passing on the activation may move the focus.
      if (w && f && (f == w || isDescendant(w, f))) {
        focusInside = true;
        focusParent = child && w->parent ? w->parent->handle : nullptr;
      }
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (focusInside) {
      bool stillInside = false;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        Window* f = findWindow(gFocus);
        // Asked again after hiding: if the focus has gone elsewhere meanwhile, it is left there.
        // Otherwise a child gives it to its parent, and a top-level window leaves no focus.
        stillInside = w && f && (f == w || isDescendant(w, f));
      }
      if (stillInside) SetFocus(focusParent);
    }
    return TRUE;
  }

  bool showActivates = cmdShow != SW_SHOWNOACTIVATE && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWMINNOACTIVE &&
                       cmdShow != SW_MINIMIZE;
  // Kept apart from showActivates, which decides the SetWindowPos flag: an MDI child keeps that
  // one set and so gets WM_CHILDACTIVATE, but is never made the active window itself.
  bool activate = !child && showActivates;
  // Child windows are not activated, except MDI children, which hear of it (WM_CHILDACTIVATE).
  if (child && !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD)) showActivates = false;
  if (!wasVisible) callWindowProc(hwnd, WM_SHOWWINDOW, TRUE, 0);

  UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | (showActivates ? 0u : static_cast<UINT>(SWP_NOACTIVATE));
  int x = 0, y = 0, cx = 0, cy = 0;
  bool placed = false;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // Restored from minimised, a window that was maximised is maximised again, as it was.
    if (cmdShow == SW_RESTORE && (w->style & WS_MINIMIZE) && w->restoreMaximized) cmdShow = SW_SHOWMAXIMIZED;
    if (cmdShow == SW_SHOWMAXIMIZED && !(w->style & WS_MAXIMIZE)) {
      // Saved only from the normal state. The rectangle of a minimised window is just its small
      // title bar, and saving it would lose the real place.
      if (!(w->style & WS_MINIMIZE)) w->restoreRect = w->rect;
      w->restoreMaximized = false;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      RECT area{};
      if (w->parent) {
        area = RECT{0, 0, clientWidth(w->parent), clientHeight(w->parent)};
      } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
      }
      RECT in = frameInsets(w->style, w->exStyle, false, false);
      // The frame is pushed outside the area on all sides. in.left also serves for the top edge,
      // because in.top includes the caption, which must stay on screen. An area of 1000 by 700
      // with a 4-pixel frame gives position -4, -4 and size 1008 by 708.
      x = area.left - in.left;
      y = area.top - in.left;
      cx = area.right - area.left + in.left + in.right;
      cy = area.bottom - area.top + in.left + in.bottom;
      placed = true;
    } else if ((cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_SHOWMINNOACTIVE) &&
               !(w->style & WS_MINIMIZE)) {
      // A maximised window saved its normal place when it was maximised, so that is kept, and
      // restoreMaximized remembers to go back to the maximised state.
      if (!(w->style & WS_MAXIMIZE)) w->restoreRect = w->rect;
      w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      x = w->rect.left;
      y = w->rect.top;
      cx = kMinimisedWidth;
      cy = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
      // A minimised MDI child goes to the first free place in the row along the bottom of its
      // client, as the system arranges them, not over the windows at its own place.
      if (w->parent && (w->exStyle & WS_EX_MDICHILD)) {
        const POINT place = minimisedChildPlace(w, cx, cy);
        x = place.x;
        y = place.y;
      }
      placed = true;
    } else if ((cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) && (w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
      // SW_SHOWNORMAL also gets here for a window minimised from maximised, and takes it to its
      // normal place; only SW_RESTORE was turned into maximising above.
      w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
      w->restoreMaximized = false;
      x = restore.left;
      y = restore.top;
      cx = restore.right - restore.left;
      cy = restore.bottom - restore.top;
      placed = true;
    }
  }
  // No change of state: the zero position and size must not be applied.
  if (!placed) flags |= SWP_NOMOVE | SWP_NOSIZE;
  SetWindowPos(hwnd, nullptr, x, y, cx, cy, flags);
  // The owned windows follow after the window has its new state, which is what the function reads
  // to decide between hiding and showing.
  if (placed && !child) followedByOwnedWindows(hwnd);
  if (activate) {
    if (IsWindowVisible(hwnd)) SetActiveWindow(hwnd);
  }
  // Has to follow SetActiveWindow, or the disabled owner would take the activation back from its
  // modal window.
  if (activate && placed && !child) activateModalOwnedWindow(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (hwnd == desktopHandle()) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  *rect = windowRectScreen(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (hwnd == desktopHandle()) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, clientWidth(w), clientHeight(w)};
  return TRUE;
}

namespace {

// Null and the desktop both stand for the screen, with origin 0, 0. The caller holds the core
// lock; false means the window does not exist.
bool originOf(HWND hwnd, POINT& o) {
  if (!hwnd || hwnd == desktopHandle()) {
    o = POINT{0, 0};
    return true;
  }
  Window* w = findWindow(hwnd);
  if (!w) return false;
  o = clientOriginScreen(w);
  return true;
}

}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  CoreLock hold(coreMutex());
  POINT o;
  if (!point || !originOf(hwnd, o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  CoreLock hold(coreMutex());
  POINT o;
  if (!point || !originOf(hwnd, o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  CoreLock hold(coreMutex());
  POINT a, b;
  if (!originOf(from, a) || !originOf(to, b)) return 0;
  // One offset serves all points: from an origin of (100, 50) to one of (30, 20) it is (70, 30),
  // so (5, 5) becomes (75, 35).
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Horizontal offset in the low word, vertical in the high word. A result of 0 may mean an
  // unknown window or simply no offset.
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

HWND WindowFromPoint(POINT point) { return windowAtPoint(point, nullptr, true); }

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  CoreLock hold(coreMutex());
  Window* p = findWindow(parent);
  if (!p) return nullptr;
  // The point is in client coordinates, as are the children's rectangles, so they compare
  // directly. Outside the client area the answer is null; inside it but on no child, it is the
  // parent itself.
  if (point.x < 0 || point.y < 0 || point.x >= clientWidth(p) || point.y >= clientHeight(p)) return nullptr;
  for (Window* c : p->children)
    if (point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top && point.y < c->rect.bottom)
      return c->handle;  // hidden and disabled children count
  return parent;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The reverse of taking the insets off: a client rectangle grows to the window around it. Scroll
  // bars are not counted, and a menu counts as a single row even if it would wrap.
  RECT in = frameInsets(style, exStyle, menu != FALSE, false);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  bool loseFocus = false;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (!enable) {
      Window* f = findWindow(gFocus);
      // The focus is taken away only when the window belongs to the calling thread.
      loseFocus = f && (f == w || isDescendant(w, f)) && w->thread == currentThreadId();
      if (gCapture == hwnd) gCapture = nullptr;
    }
  }
  // The state did not change, so there is no WM_ENABLE. The result tells whether the window was
  // disabled before.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (loseFocus) SetFocus(nullptr);
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  CoreLock hold(coreMutex());
  Window* w = findWindow(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// Rectangles -------------------------------------------------------------------------------------

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null rectangle counts as empty, and so does one with no width or height or with its edges
// reversed.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local, so dst may be the same rectangle as a or b. Ranges 0..10 and 10..20 only
  // touch: left and right both become 10, which is empty, and dst is zeroed.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing, wherever it lies; otherwise one at 0, 0 would stretch the
  // union to the origin.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      *dst = RECT{};
      return FALSE;
    }
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
// Moves each side outwards, so the width grows by twice dx; negative amounts shrink the rectangle.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL PtInRect(const RECT* rect, POINT point) {
  // Left and top edges are inside, right and bottom are not, so of two adjoining rectangles just
  // one contains a point on the shared edge.
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  // Compares coordinates only: two empty rectangles at different places are not equal, and a null
  // one equals nothing.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
