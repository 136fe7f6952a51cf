// Focus, activation, capture, hit testing, keyboard and mouse state, and injected input.
#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/input.h"
#include "window/core.h"

namespace platform::detail {

// These three are shared by all threads and guarded by coreMutex(). They are plain handles that
// may name a window already gone, so the getters below check them with findWindow before returning
// them.
HWND gFocus = nullptr;
HWND gActive = nullptr;
HWND gCapture = nullptr;

namespace {

// The async table changes as soon as input is injected, the sync table when the matching message
// is taken from the queue, so GetKeyState agrees with the message being handled. In both, 0x80
// means down and 0x01 is the toggle.
BYTE sAsyncKeys[256];
BYTE sSyncKeys[256];
POINT sCursorPos{};

// The last button press that could become the first half of a double click. The default value,
// with msg 0, matches no press.
struct LastClick {
  UINT msg = 0;
  HWND hwnd = nullptr;
  DWORD time = 0;
  POINT pt{};
};
LastClick sLastClick;

bool isMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMOUSEMOVE + 9);
}

// The ten non-client mouse messages run in the same order as the client ones, so a fixed shift
// converts them: WM_NCLBUTTONDOWN, 0x00A1, becomes 0x0201, WM_LBUTTONDOWN.
UINT clientMouseMessage(UINT m) {
  if (m >= WM_NCMOUSEMOVE && m <= WM_NCMOUSEMOVE + 9) return m - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
  return m;
}

// Knows client messages only, so non-client ones must go through clientMouseMessage first. A
// double click counts, being the second press.
bool isButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
         m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

void applyButton(BYTE* keys, UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: keys[VK_LBUTTON] |= 0x80; break;
    case WM_LBUTTONUP: keys[VK_LBUTTON] &= 0x7F; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: keys[VK_RBUTTON] |= 0x80; break;
    case WM_RBUTTONUP: keys[VK_RBUTTON] &= 0x7F; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: keys[0x04] |= 0x80; break;
    case WM_MBUTTONUP: keys[0x04] &= 0x7F; break;
    default: break;
  }
}

// The toggle flips only when the key was up, so auto-repeat leaves it alone. From 0x00, a press
// gives 0x81, a repeat 0x81 and the release 0x01; the next press gives 0x80 and its release 0x00.
void applyKey(BYTE* keys, UINT vk, bool down) {
  vk &= 0xFF;
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;  // toggle on each press
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= 0x7F;
  }
  // The generic modifier keys follow their left/right variants.
  if (vk == 0xA0 || vk == 0xA1) applyKey(keys, VK_SHIFT, down);
  if (vk == 0xA2 || vk == 0xA3) applyKey(keys, VK_CONTROL, down);
  if (vk == 0xA4 || vk == 0xA5) applyKey(keys, VK_MENU, down);
}

}  // namespace

// WS_CAPTION is made of two style bits, one of them WS_BORDER, so both must be present. A plain
// nonzero test would give bordered windows a caption.
bool hasCaption(const Window* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

// Relative to the window's top left corner, like the other part rectangles here; the empty
// rectangle returned without a caption contains no point. A frame of 4, a width of 200 and a
// caption metric of 19 give {4, 4, 196, 22}.
RECT captionRect(const Window* w) {
  if (!hasCaption(w)) return RECT{};
  RECT in = frameInsets(w->style, w->exStyle, false, false);
  int frame = in.left;
  int width = w->rect.right - w->rect.left;
  return RECT{frame, frame, width - frame, frame + GetSystemMetrics(SM_CYCAPTION) - 1};
}

// For a caption of {4, 4, 196, 22}, h is 14 and bw 16, which gives {178, 6, 194, 20}.
RECT closeButtonRect(const Window* w) {
  if (!hasCaption(w) || !(w->style & WS_SYSMENU)) return RECT{};
  RECT c = captionRect(w);
  int h = (c.bottom - c.top) - 4;
  int bw = h + 2;
  return RECT{c.right - 2 - bw, c.top + 2, c.right - 2, c.top + 2 + h};
}

// The maximise box sits left of the close box, the minimise box left of that (which = 0 for
// minimise, 1 for maximise); both are there when either style is (one is then disabled).
RECT sizeButtonRect(const Window* w, int which) {
  if (!hasCaption(w) || !(w->style & WS_SYSMENU) || !(w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ||
      (w->exStyle & WS_EX_TOOLWINDOW))
    return RECT{};
  RECT close = closeButtonRect(w);
  int bw = close.right - close.left;
  RECT r = close;
  // A close box of {178, 6, 194, 20} puts the maximise box 18 to the left, at 160 to 176, and the
  // minimise box 34 to the left, at 144 to 160. Those two touch, while a gap of 2 separates them
  // from the close box.
  OffsetRect(&r, -(bw + 2) - (which == 0 ? bw : 0), 0);
  return r;
}

bool hasMenuBar(const Window* w) { return !w->parent && !(w->style & WS_CHILD) && w->menu; }

RECT menuBarRect(const Window* w) {
  if (!hasMenuBar(w)) return RECT{};
  RECT in = frameInsets(w->style, w->exStyle, false, false);
  int width = w->rect.right - w->rect.left;
  int top = in.top;
  // The height follows menuRows, so a bar wrapped onto two rows is twice as high. The count must
  // be up to date before hit testing.
  return RECT{in.left, top, width - in.right, top + w->menuRows * GetSystemMetrics(SM_CYMENU)};
}

// The bars lie just outside the client area, to its right and below it, and the corner between
// them belongs to neither. A client area of {4, 42, 180, 130} and a bar width of 16 put the
// vertical bar at {180, 42, 196, 130}.
RECT scrollBarRect(const Window* w, int bar) {
  RECT in = windowInsets(w);
  RECT client{in.left, in.top, in.left + clientWidth(w), in.top + clientHeight(w)};
  if (bar == 1 /* SB_VERT */ && (w->style & WS_VSCROLL))
    return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
  if (bar == 0 /* SB_HORZ */ && (w->style & WS_HSCROLL))
    return RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return RECT{};
}

// The order of the tests matters: the buttons lie inside the caption rectangle, so they must be
// tried before it or their clicks would count as HTCAPTION. A point inside the window that matches
// no part gives HTBORDER.
int hitTestGeometry(const Window* w, POINT pt) {
  RECT wr = windowRectScreen(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  RECT cr = clientRectScreen(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  POINT local{pt.x - wr.left, pt.y - wr.top};
  RECT close = closeButtonRect(w);
  if (PtInRect(&close, local)) return HTCLOSE;
  RECT minBox = sizeButtonRect(w, 0), maxBox = sizeButtonRect(w, 1);
  if (PtInRect(&minBox, local)) return HTMINBUTTON;
  if (PtInRect(&maxBox, local)) return HTMAXBUTTON;
  RECT cap = captionRect(w);
  // Takes in the pixel row that captionRect leaves out, so there is no dead line below the
  // caption.
  cap.bottom += 1;
  if (PtInRect(&cap, local)) return HTCAPTION;
  RECT menu = menuBarRect(w);
  if (PtInRect(&menu, local)) return HTMENU;
  RECT vbar = scrollBarRect(w, 1), hbar = scrollBarRect(w, 0);
  if (PtInRect(&vbar, local)) return HTVSCROLL;
  if (PtInRect(&hbar, local)) return HTHSCROLL;
  if (w->style & WS_THICKFRAME) {
    int f = GetSystemMetrics(SM_CXFRAME);
    bool left = local.x < f, right = local.x >= (wr.right - wr.left) - f;
    bool top = local.y < f, bottom = local.y >= (wr.bottom - wr.top) - f;
    // Corners come before sides because a corner point meets both side conditions. DefWindowProcA
    // turns these codes into sizing edges: 13 becomes edge 4, left and top together.
    if (top && left) return 13;
    if (top && right) return 14;
    if (bottom && left) return 16;
    if (bottom && right) return 17;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  return HTBORDER;
}

namespace {

// Hit testing from one window downwards. Returns false when the window is transparent there.
bool hitFrom(HWND hwnd, POINT pt, bool send, HWND& target, int& hit) {
  int h;
  bool ownThread;
  bool disabled;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return false;
    ownThread = w->thread == currentThreadId();
    disabled = (w->style & WS_DISABLED) != 0;
    h = hitTestGeometry(w, pt);
  }
  if (h == HTNOWHERE) return false;
  // The window may overrule the geometry, but it is asked only on its own thread and after the
  // lock is released, as its procedure runs program code.
  if (send && ownThread)
    h = static_cast<int>(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
  // A transparent window makes the caller go on to the next candidate at this point.
  if (h == HTTRANSPARENT || h == HTNOWHERE) return false;
  target = hwnd;
  hit = h;
  // HTERROR tells cookInput that the window under the mouse is disabled. Its children are not
  // searched.
  if (disabled) {
    hit = HTERROR;
    return true;
  }
  if (h != HTCLIENT) return true;
  // Handles are copied instead of pointers because hit test handlers may destroy windows during
  // the loop. Each one is looked up again before use.
  std::vector<HWND> kids;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return true;
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE)) continue;
      RECT r = windowRectScreen(c);
      if (PtInRect(&r, pt)) kids.push_back(c->handle);
    }
  }
  for (HWND k : kids) {
    bool kidDisabled;
    {
      CoreLock hold(coreMutex());
      Window* c = findWindow(k);
      if (!c) continue;
      kidDisabled = (c->style & WS_DISABLED) != 0;
    }
    if (kidDisabled) return true;  // mouse input over a disabled child goes to its parent
    HWND t = nullptr;
    int kh = HTNOWHERE;
    if (hitFrom(k, pt, send, t, kh)) {
      target = t;
      hit = kh;
      return true;
    }
  }
  // No child took the point, so the result is this window with the hit code stored above.
  return true;
}

}  // namespace

// Tries the visible top-level windows containing the point in list order, moving on when one is
// transparent there. `hit` may be null; with no window found it is set to HTNOWHERE.
HWND windowAtPoint(POINT pt, int* hit, bool sendHitTest) {
  std::vector<HWND> tops;
  {
    CoreLock hold(coreMutex());
    for (Window* t : topLevelWindows()) {
      if (!(t->style & WS_VISIBLE) || t->messageOnly) continue;
      RECT r = windowRectScreen(t);
      if (PtInRect(&r, pt)) tops.push_back(t->handle);
    }
  }
  for (HWND t : tops) {
    HWND target = nullptr;
    int h = HTNOWHERE;
    if (hitFrom(t, pt, sendHitTest, target, h)) {
      if (hit) *hit = h;
      return target;
    }
  }
  if (hit) *hit = HTNOWHERE;
  return nullptr;
}

// Sends no messages and takes no lock, so the caller must hold coreMutex(). Forgetting the last
// click keeps a later window with the same handle from getting a double click it did not earn.
void releaseWindowState(Window* w) {
  if (gFocus == w->handle) gFocus = nullptr;
  if (gActive == w->handle) gActive = nullptr;
  if (gCapture == w->handle) gCapture = nullptr;
  if (sLastClick.hwnd == w->handle) sLastClick = LastClick{};
}

// Chooses the next active window of this thread: the lost window's owner if it can be used,
// otherwise the first usable top-level window.
void activateAfterLoss(HWND lost) {
  HWND next = nullptr;
  {
    CoreLock hold(coreMutex());
    if (gActive && gActive != lost) return;  // something else became active meanwhile
    auto it = allWindows().find(lost);
    // A null w is harmless: the owner branch is skipped and ownedByLost, which compares non-null
    // owners, finds no match.
    Window* w = it == allWindows().end() ? nullptr : it->second.get();
    DWORD tid = currentThreadId();
    auto ownedByLost = [&](Window* c) {
      for (Window* o = c->owner; o; o = o->owner)
        if (o == w) return true;
      return false;
    };
    auto usable = [&](Window* c) {
      // Windows owned by the lost one, directly or through a chain of owners, are passed over, as
      // are hidden, disabled and dying ones.
      return c && c != w && !c->destroyed && !c->destroying && (c->style & WS_VISIBLE) &&
             !(c->style & WS_DISABLED) && !c->messageOnly && c->thread == tid && !ownedByLost(c);
    };
    if (w && usable(w->owner)) next = w->owner->handle;
    if (!next)
      for (Window* t : topLevelWindows())
        if (usable(t)) {
          next = t->handle;
          break;
        }
  }
  SetActiveWindow(next);  // nullptr: nothing is active any more
}

// Turns a queued raw event into the final message and returns false when there is no one to
// receive it. The target is chosen here, not at injection, so a focus or capture change made by an
// earlier message counts. m.msg.time must already be set, since double clicks are measured with
// it.
bool cookInput(QueuedMessage& m) {
  RawInput& raw = m.rawInput;
  DWORD tid = currentThreadId();
  if (!raw.mouse) {
    CoreLock hold(coreMutex());
    Window* f = findWindow(gFocus);
    Window* a = findWindow(gActive);
    HWND target = nullptr;
    bool sys = raw.msg == WM_SYSKEYDOWN || raw.msg == WM_SYSKEYUP || raw.msg == WM_SYSCHAR;
    if (f && f->thread == tid) {
      target = f->handle;
    } else if (a && a->thread == tid) {
      target = a->handle;
      sys = true;  // with no focus, keys go to the active window as system keys
    } else {
      return false;
    }
    UINT msg = raw.msg;
    if (sys && msg == WM_KEYDOWN) msg = WM_SYSKEYDOWN;
    if (sys && msg == WM_KEYUP) msg = WM_SYSKEYUP;
    m.msg.hwnd = target;
    m.msg.message = msg;
    m.msg.wParam = raw.vk;
    // For keyboard input the keys field carries the finished lParam that injectKeyboard stored
    // there, not mouse key flags.
    m.msg.lParam = static_cast<LPARAM>(raw.keys);
    return true;
  }

  HWND target = nullptr;
  int hit = HTNOWHERE;
  {
    CoreLock hold(coreMutex());
    Window* c = findWindow(gCapture);
    // Capture outranks the position: the input becomes a client message even when the cursor is
    // elsewhere, so its client coordinates can be negative or beyond the window's size.
    if (c && c->thread == tid) {
      target = c->handle;
      hit = HTCLIENT;
    }
  }
  // The top-level window named at injection is tried first, even if another one covers it. If it
  // does not take the point, the ordinary search follows.
  if (!target && raw.top) {
    HWND within = nullptr;
    int h = HTNOWHERE;
    if (hitFrom(raw.top, raw.pt, true, within, h)) {
      target = within;
      hit = h;
    }
  }
  if (!target) target = windowAtPoint(raw.pt, &hit, true);
  if (!target) return false;
  if (hit == HTERROR) {
    // A click on a window disabled by its modal dialog brings that dialog forward instead.
    if (isButtonDown(raw.msg)) {
      HWND popup = nullptr;
      {
        CoreLock hold(coreMutex());
        Window* root = rootOf(findWindow(target));
        for (Window* t : topLevelWindows())
          if (root && t->owner == root && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && t->thread == tid) {
            popup = t->handle;
            break;
          }
      }
      if (popup) SetActiveWindow(popup);
    }
    return false;
  }

  UINT msg = raw.msg;
  CoreLock hold(coreMutex());
  Window* w = findWindow(target);
  if (!w) return false;
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
    // Client clicks need CS_DBLCLKS on the window class, whereas double clicks on non-client parts
    // such as the caption always count.
    bool eligible = hit != HTCLIENT || (w->cls->style & CS_DBLCLKS);
    int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
    DWORD time = m.msg.time;
    // The unsigned subtraction stays right when the tick count wraps round. With cx 4 the second
    // press may lie up to 2 pixels to either side.
    if (sLastClick.msg == msg && sLastClick.hwnd == target && time - sLastClick.time <= GetDoubleClickTime() &&
        std::abs(raw.pt.x - sLastClick.pt.x) <= cx / 2 && std::abs(raw.pt.y - sLastClick.pt.y) <= cy / 2) {
      if (eligible) msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      // Forgetting the pair makes a third quick press count as a new first click instead of a
      // second double click.
      sLastClick = LastClick{};
    } else {
      sLastClick = LastClick{msg, target, time, raw.pt};
    }
  }
  m.msg.hwnd = target;
  m.msg.pt = raw.pt;
  if (msg == WM_MOUSEWHEEL) {  // screen coordinates, wherever it lands
    m.msg.message = msg;
    m.msg.wParam = raw.keys;
    m.msg.lParam = MAKELPARAM(static_cast<WORD>(raw.pt.x), static_cast<WORD>(raw.pt.y));
  } else if (hit == HTCLIENT) {
    POINT o = clientOriginScreen(w);
    m.msg.message = msg;
    m.msg.wParam = raw.keys;
    // The WORD casts keep negative positions as 16-bit values: 90 - 100 = -10 is stored as 0xFFF6,
    // which GET_X_LPARAM reads back as -10.
    m.msg.lParam = MAKELPARAM(static_cast<WORD>(raw.pt.x - o.x), static_cast<WORD>(raw.pt.y - o.y));
  } else {
    m.msg.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    // Non-client messages carry the hit code here in place of the key flags. afterInputRemoved and
    // DefWindowProcA both read it from wParam.
    m.msg.wParam = static_cast<WPARAM>(hit);
    m.msg.lParam = MAKELPARAM(static_cast<WORD>(raw.pt.x), static_cast<WORD>(raw.pt.y));
  }
  return true;
}

namespace {
// Kept per thread, so keys handled by one thread do not spoil another's test for Alt pressed
// alone.
thread_local UINT tLastKeyDown = 0;
}

UINT lastKeyDown() { return tLastKeyDown; }

// Does the work due once an input message has left the queue: key state, cursor, activation. It
// returns false when the answer to WM_MOUSEACTIVATE says the click should be eaten. The sends
// below run program code, so the lock is not held across them.
bool afterInputRemoved(const MSG& msg) {
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) tLastKeyDown = static_cast<UINT>(msg.wParam);
    CoreLock hold(coreMutex());
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) applyKey(sSyncKeys, static_cast<UINT>(msg.wParam), true);
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) applyKey(sSyncKeys, static_cast<UINT>(msg.wParam), false);
    return true;
  }
  if (!isMouseMessage(msg.message)) return true;
  UINT base = clientMouseMessage(msg.message);
  bool client = base == msg.message;
  int hit = client ? HTCLIENT : static_cast<int>(msg.wParam);
  bool captured;
  {
    CoreLock hold(coreMutex());
    applyButton(sSyncKeys, base);
    // While the mouse is captured no WM_SETCURSOR is sent, so the capturing window keeps the
    // cursor it chose.
    captured = gCapture != nullptr;
  }
  if (!captured)
    SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(hit, base));
  if (!isButtonDown(base)) return true;
  if (client && (base == WM_LBUTTONDOWN || base == WM_RBUTTONDOWN || base == WM_MBUTTONDOWN))
    notifyParents(msg.hwnd, base, msg.pt);
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  bool inactive;
  {
    CoreLock hold(coreMutex());
    inactive = root && root != gActive;
  }
  bool keep = true;
  if (inactive) {
    LRESULT r = SendMessageA(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(hit, base));
    // An answer of 0 activates as well, so a procedure that returns 0 for messages it does not
    // know still lets its window come forward.
    if (r == 1 /* MA_ACTIVATE */ || r == 2 /* MA_ACTIVATEANDEAT */ || r == 0) SetActiveWindow(root);
    if (r == 2 || r == 4 /* MA_NOACTIVATEANDEAT */) keep = false;
  }
  // A click inside an MDI child makes it the active child.
  HWND mdiChild = nullptr;
  {
    CoreLock hold(coreMutex());
    // Climbs from the clicked window and stops at the nearest MDI child, so with nested ones the
    // innermost is told.
    for (Window* w = findWindow(msg.hwnd); w; w = w->parent)
      if (w->exStyle & WS_EX_MDICHILD) {
        mdiChild = w->handle;
        break;
      }
  }
  if (mdiChild) SendMessageA(mdiChild, WM_CHILDACTIVATE, 0, 0);
  return keep;
}

}  // namespace platform::detail

using namespace platform::detail;

// Focus and activation ----------------------------------------------------------------------

HWND SetActiveWindow(HWND hwnd) {
  // Old and new windows are told in a fixed order: the old one is deactivated, then the new one
  // activated, then the focus is moved if needed. A null hwnd leaves nothing active.
  HWND old, root = nullptr;
  bool rootMinimized = false;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (hwnd && !w) return nullptr;
    if (w) {
      Window* r = rootOf(w);
      root = r->handle;
      if (r->thread != currentThreadId()) {
        // The owner thread takes the same lock when it runs this function, so waiting for it with
        // the lock held would block both.
        hold.unlock();
        return reinterpret_cast<HWND>(runOnOwnerThread(root, [root] { return (LRESULT)SetActiveWindow(root); }));
      }
      // Comes before the test for an unchanged active window, so activating the active window
      // again still brings it to the front.
      raiseWindow(r);
      rootMinimized = (r->style & WS_MINIMIZE) != 0;
    }
    old = gActive;
    if (old == root) return old;
    // Set before the messages go out, so handlers calling GetActiveWindow see the new window and a
    // nested call for the same one returns at once.
    gActive = root;
  }
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
  }
  if (root && IsWindow(root)) {
    {
      CoreLock hold(coreMutex());
      // The old window's handlers may have activated something else meanwhile. That later choice
      // stands, and this window is not told it is active.
      if (gActive != root) return old;
    }
    SendMessageA(root, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, rootMinimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
    bool focusOutside;
    {
      CoreLock hold(coreMutex());
      Window* f = findWindow(gFocus);
      Window* r = findWindow(root);
      // The WM_ACTIVATE handler may already have put the focus on the window or one inside it, and
      // that is kept. Otherwise the top-level window gets the focus.
      focusOutside = gActive == root && r && (!f || (f != r && !isDescendant(r, f)));
    }
    if (focusOutside) SetFocus(root);
  } else {
    HWND focusOld;
    {
      CoreLock hold(coreMutex());
      // With nothing active there can be no focus either. It is cleared before WM_KILLFOCUS so the
      // handler does not still see it set.
      focusOld = gFocus;
      gFocus = nullptr;
    }
    if (focusOld) SendMessageA(focusOld, WM_KILLFOCUS, 0, 0);
  }
  return old;
}

HWND GetActiveWindow() {
  CoreLock hold(coreMutex());
  return findWindow(gActive) ? gActive : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(GetAncestor(hwnd, GA_ROOT));
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd) {
  if (!hwnd) {
    HWND old;
    {
      CoreLock hold(coreMutex());
      old = findWindow(gFocus) ? gFocus : nullptr;
      gFocus = nullptr;
    }
    if (old) SendMessageA(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  HWND root;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    // The focus can be set only by the thread that owns the window, and not on a window being
    // destroyed.
    if (!w || w->thread != currentThreadId() || w->destroying) return nullptr;
    // A disabled or minimised window, or one inside such a window, cannot take the focus.
    for (Window* a = w; a; a = a->parent)
      if (a->style & (WS_DISABLED | WS_MINIMIZE)) return nullptr;
    root = rootOf(w)->handle;
    if (gFocus == hwnd) return hwnd;
  }
  // The window's top level must be active first. Activation runs handlers that may destroy hwnd,
  // hence the check after it. When SetActiveWindow calls back into SetFocus, gActive is already
  // set, so the two do not loop.
  if (GetActiveWindow() != root) {
    SetActiveWindow(root);
    if (!IsWindow(hwnd)) return nullptr;
  }
  HWND old;
  {
    CoreLock hold(coreMutex());
    old = findWindow(gFocus) ? gFocus : nullptr;
    // Handlers run by the activation may have given hwnd the focus already; going on would send it
    // WM_SETFOCUS twice.
    if (old == hwnd) return old;
    gFocus = hwnd;
  }
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  bool still;
  {
    CoreLock hold(coreMutex());
    // The WM_KILLFOCUS handler may have moved the focus or destroyed hwnd, in which case
    // WM_SETFOCUS would be untrue.
    still = gFocus == hwnd && findWindow(hwnd);
  }
  if (still) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  CoreLock hold(coreMutex());
  return findWindow(gFocus) ? gFocus : nullptr;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    CoreLock hold(coreMutex());
    if (!findWindow(hwnd)) return nullptr;
    old = findWindow(gCapture) ? gCapture : nullptr;
    gCapture = hwnd;
  }
  // A window that captures again is not told it lost the mouse. lParam names the new holder, and
  // ReleaseCapture passes 0 there.
  if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    CoreLock hold(coreMutex());
    old = findWindow(gCapture) ? gCapture : nullptr;
    // Cleared before the message is sent, so a WM_CAPTURECHANGED handler that calls ReleaseCapture
    // finds nothing to release and does not recurse.
    gCapture = nullptr;
  }
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  CoreLock hold(coreMutex());
  return findWindow(gCapture) ? gCapture : nullptr;
}

// Keyboard and mouse state ------------------------------------------------------------------------

SHORT GetKeyState(int virtKey) {
  CoreLock hold(coreMutex());
  BYTE k = sSyncKeys[virtKey & 0xFF];
  // 0xFF80 makes the result negative while the key is down, and the low bit is the toggle. A
  // stored 0x81 returns 0xFF81.
  return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtKey) {
  CoreLock hold(coreMutex());
  BYTE k = sAsyncKeys[virtKey & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  CoreLock hold(coreMutex());
  *point = sCursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Moving the cursor is a mouse move like any other: the window under it hears of it.
  POINT pt{std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1), std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1)};
  WPARAM keys = 0;
  {
    CoreLock hold(coreMutex());
    // A position that does not change after clamping produces no mouse message.
    if (pt.x == sCursorPos.x && pt.y == sCursorPos.y) return TRUE;
    // The button and modifier flags come from the async table, the state at this moment, as the
    // new event is being made now.
    if (sAsyncKeys[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
    if (sAsyncKeys[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
    if (sAsyncKeys[0x04] & 0x80) keys |= MK_MBUTTON;
    if (sAsyncKeys[VK_SHIFT] & 0x80) keys |= MK_SHIFT;
    if (sAsyncKeys[VK_CONTROL] & 0x80) keys |= MK_CONTROL;
  }
  platform::injectMouse(WM_MOUSEMOVE, pt, keys);
  return TRUE;
}

// Injected input -----------------------------------------------------------------------------------

namespace platform {

void injectMouse(UINT msg, POINT screenPt, WPARAM keys) { injectMouse(msg, screenPt, keys, nullptr); }

// Queues the event on the thread of the capturing window, else of the named top-level window, else
// of the first visible one under the point. The cursor position and button state are updated even
// if no thread is found and the event is dropped.
void injectMouse(UINT msg, POINT screenPt, WPARAM keys, HWND topLevel) {
  CoreLock hold(coreMutex());
  sCursorPos = screenPt;
  applyButton(sAsyncKeys, msg);
  DWORD tid = 0;
  Window* top = topLevel ? findWindow(topLevel) : nullptr;
  if (Window* c = findWindow(gCapture)) {
    tid = c->thread;
  } else if (top) {
    tid = top->thread;
  } else {
    for (Window* t : topLevelWindows()) {
      if (!(t->style & WS_VISIBLE) || t->messageOnly) continue;
      RECT r = windowRectScreen(t);
      if (PtInRect(&r, screenPt)) {
        tid = t->thread;
        break;
      }
    }
  }
  if (!tid) return;
  RawInput raw;
  raw.mouse = true;
  raw.msg = msg;
  raw.pt = screenPt;
  raw.top = top ? topLevel : nullptr;
  raw.keys = keys;
  postInput(tid, raw);
}

namespace {

// The caller must hold coreMutex(). The key goes to the thread of the focus window, or failing
// that of the active one; with neither it is dropped, though injectKey has by then recorded its
// state.
void injectKeyboard(UINT msg, UINT vk, LPARAM lParam) {
  DWORD tid = 0;
  if (Window* f = findWindow(gFocus))
    tid = f->thread;
  else if (Window* a = findWindow(gActive))
    tid = a->thread;
  if (!tid) return;
  RawInput raw;
  raw.msg = msg;
  raw.vk = vk;
  raw.keys = static_cast<WPARAM>(lParam);
  raw.pt = sCursorPos;
  postInput(tid, raw);
}

}  // namespace

void injectKey(UINT vk, bool down) { injectKey(vk, down, 0); }

void injectKey(UINT vk, bool down, UINT scanCode) {
  CoreLock hold(coreMutex());
  // Read before applyKey changes the table; afterwards every press would look like a repeat.
  bool wasDown = (sAsyncKeys[vk & 0xFF] & 0x80) != 0;
  applyKey(sAsyncKeys, vk, down);
  bool alt = (sAsyncKeys[VK_MENU] & 0x80) != 0;
  bool ctrl = (sAsyncKeys[VK_CONTROL] & 0x80) != 0;
  // Alt makes system keys, except together with Ctrl (which is also how AltGr comes).
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1 and the scan code sits in bits 16 to 23. Scan code 0x1E
  // gives 0x001E0001 on a first press and 0xC01E0001 on release, with bits 30 and 31 added.
  LPARAM lParam = 1 | static_cast<LPARAM>(scanCode & 0xFF) << 16;
  if (alt && vk != VK_MENU) lParam |= LPARAM{1} << 29;
  if (wasDown) lParam |= LPARAM{1} << 30;
  if (!down) lParam |= LPARAM{1} << 31;
  injectKeyboard(msg, vk, lParam);
}

// Brings both key tables in line with the keys actually held, without sending messages. It
// corrects keys whose release or press was not injected.
void followKeyboard(const std::array<bool, 256>& held) {
  CoreLock hold(coreMutex());
  for (UINT vk = 0; vk < 256; ++vk) {
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || (vk >= 0x04 && vk <= 0x06)) continue;  // the mouse's
    // A left or right Shift, Ctrl or Alt is left as it is while its key is held (either side).
    if (vk >= 0xA0 && vk <= 0xA5 && held[vk <= 0xA1 ? VK_SHIFT : vk <= 0xA3 ? VK_CONTROL : VK_MENU]) continue;
    const bool down = held[vk];
    // Only where the program's idea differs: the state GetKeyState reads lags behind while key
    // messages of this key are still queued, and those bring it along as they are taken.
    if (((sAsyncKeys[vk] & 0x80) != 0) == down) continue;
    // Only the down bit is written, so toggles such as Caps Lock keep their state.
    for (BYTE* keys : {sAsyncKeys, sSyncKeys}) keys[vk] = down ? (keys[vk] | 0x80) : (keys[vk] & 0x7F);
  }
}

void injectChar(char c) {
  CoreLock hold(coreMutex());
  // The cast to unsigned char keeps characters above 0x7F from being sign-extended into a huge
  // wParam.
  injectKeyboard(WM_CHAR, static_cast<unsigned char>(c), 1);
}

// Drops the capture without sending WM_CAPTURECHANGED. The focus, the active window and the cursor
// position stay as they are.
void resetInputState() {
  CoreLock hold(coreMutex());
  std::fill(std::begin(sAsyncKeys), std::end(sAsyncKeys), 0);
  std::fill(std::begin(sSyncKeys), std::end(sSyncKeys), 0);
  sLastClick = LastClick{};
  gCapture = nullptr;
}

}  // namespace platform
