// What the X11 display tests ask of the display and its window manager directly, as a person's
// tools (xprop, xwininfo, xdotool) would: where a window's frame stands, how the frames are
// stacked, a wait until the manager has handled every request so far, and the requests a person's
// clicks on the manager's buttons send. Below them, a fixture for the tests of the platform's own
// top-level windows under a window manager, operated with the display's keyboard and pointer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace window_manager_probe {

// The child of the root that holds w: the window manager's frame around it, or w itself.
inline Window frameOf(Display* x, Window w) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// Where the display shows a window's outer frame (the manager's decorations included).
inline RECT frameOnScreen(Display* x, Window w) {
  Window top = frameOf(x, w), root, child;
  int fx, fy;
  unsigned width, height, border, depth;
  XGetGeometry(x, top, &root, &fx, &fy, &width, &height, &border, &depth);
  XTranslateCoordinates(x, top, DefaultRootWindow(x), 0, 0, &fx, &fy, &child);
  return RECT{fx, fy, fx + static_cast<LONG>(width + 2 * border), fy + static_cast<LONG>(height + 2 * border)};
}

// Where the display shows window w itself (inside a manager's decorations, without its border),
// in screen coordinates.
inline RECT placeOnScreen(Display* x, Window w) {
  Window root, child;
  int wx = 0, wy = 0;
  unsigned width = 0, height = 0, border, depth;
  XGetGeometry(x, w, &root, &wx, &wy, &width, &height, &border, &depth);
  XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
  return RECT{wx, wy, wx + static_cast<LONG>(width), wy + static_cast<LONG>(height)};
}

// True when the display stacks window a above window b (their frames, under a window manager).
inline bool stackedAbove(Display* x, Window a, Window b) {
  a = frameOf(x, a);
  b = frameOf(x, b);
  Window root = DefaultRootWindow(x), parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(x, root, &root, &parent, &children, &count);
  int ia = -1, ib = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == a) ia = static_cast<int>(i);
    if (children[i] == b) ib = static_cast<int>(i);
  }
  if (children) XFree(children);
  return ia > ib && ib >= 0;
}

// True when a window manager runs on the display (it says what it supports on the root).
inline bool hasWindowManager(Display* x) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTED", False), 0, 1, False, AnyPropertyType,
                     &type, &format, &n, &after, &data);
  if (data) XFree(data);
  return n > 0;
}

// Sends the window manager a request about window w, as a pager or xdotool does: the client
// message `message` with up to five 32-bit items, to the root.
inline void sendToManager(Display* x, Window w, const char* message, std::initializer_list<long> items) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(x, message, False);
  e.xclient.format = 32;
  int i = 0;
  for (long item : items) e.xclient.data.l[i++] = item;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Waits until the window manager, if there is one, has handled every request that reached the
// server so far: it answers requests in order, and answers a request for a window's frame
// extents by setting them on that window. `probe` is the test's own unmapped window for that
// request, made at the first call.
inline void syncWithWindowManager(Display* x, Window& probe) {
  if (!hasWindowManager(x)) return;
  Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
  if (!probe) probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XDeleteProperty(x, probe, extents);
  sendToManager(x, probe, "_NET_REQUEST_FRAME_EXTENTS", {});
  for (int i = 0; i < 400; ++i) {
    XSync(x, False);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    if (n) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the window manager did not answer";
}

// A fixture for tests of the platform's top-level windows on the display (DISPLAY) under a window
// manager; it skips without either. It holds the display's connection `x` and the user-interface
// thread `ui`, started. A test's own SetUp calls this one first and returns if it skipped or
// failed, then registers its window class (registerClass) and starts the presenter.
class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X11 display";
    XInitThreads();
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
    if (!hasWindowManager(x)) GTEST_SKIP() << "no window manager";
    ui.start();
  }

  void TearDown() override {
    if (!x) return;
    if (probe) XDestroyWindow(x, probe);
    platform::stopPresenter();
    ui.stop();
    XCloseDisplay(x);
  }

  // Registers the test's window class, which open() and helper() make their windows of.
  void registerClass(const char* name, WNDPROC proc, int background) {
    className_ = name;
    ui.run([&] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = GetSysColorBrush(background);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    });
  }

  // A top-level window of the test's class, shown.
  HWND open(const char* title, DWORD style, RECT r, HWND owner = nullptr) {
    HWND hwnd = nullptr;
    ui.run([&] {
      hwnd = CreateWindowExA(0, className_, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
      ShowWindow(hwnd, SW_SHOWNORMAL);
    });
    settle();
    return hwnd;
  }

  // An unowned, never shown window of the test's class that the test's requests are posted to.
  HWND helper() {
    if (!helper_)
      ui.run([&] {
        helper_ = CreateWindowExA(0, className_, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      });
    return helper_;
  }

  // Lets every event sent so far reach the program and everything it asked reach the display, in
  // settleRounds rounds.
  void settle() {
    for (int i = 0; i < settleRounds; ++i) {
      XSync(x, False);
      syncWithWindowManager(x, probe);
      platform::presenterSync();
      ui.waitIdle(60000);
    }
    platform::presenterSync();
    XSync(x, False);
  }

  Window xOf(HWND hwnd) { return hwnd ? platform::presenterWindowOf(hwnd, nullptr) : 0; }

  bool viewable(Window w) {
    XWindowAttributes a{};
    return w && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
  }

  // Whether the display comes to show w as `shown` says: a window the program shows or hides in
  // answer to the manager is mapped or unmapped a few round trips later, more on a slow machine.
  bool comesTo(bool shown, Window w) {
    for (int i = 0; i < 250 && viewable(w) != shown; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      settle();
    }
    return viewable(w) == shown;
  }

  bool stackedAbove(Window a, Window b) { return window_manager_probe::stackedAbove(x, a, b); }

  Window inputFocus() {
    Window focus = 0;
    int revert;
    XGetInputFocus(x, &focus, &revert);
    return focus;
  }

  HWND activeWindow() {
    HWND active = nullptr;
    ui.run([&] { active = GetActiveWindow(); });
    return active;
  }

  // Presses and releases a key on the display's keyboard; returns once the server has it.
  void key(KeySym sym) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, 0);
    XSync(x, False);
  }

  // A key pressed and released, and the program's answer to it on the display.
  void press(KeySym sym) {
    key(sym);
    settle();
  }

  void moveTo(POINT p) {
    XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, 0);
    settle();
  }

  // The pointer moved to p and its first button clicked `times` times there; returns once the
  // server has the clicks.
  void click(POINT p, int times = 1) {
    XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, 0);
    XSync(x, False);
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(x, 1, True, 0);
      XTestFakeButtonEvent(x, 1, False, 0);
    }
    XSync(x, False);
  }

  static POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  static RECT rectOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  }

  // What the manager's minimise button asks (ICCCM WM_CHANGE_STATE to IconicState), as xdotool
  // windowminimize does.
  void minimiseByManager(Window w) {
    XIconifyWindow(x, w, DefaultScreen(x));
    settle();
  }

  // What a task bar's click on an iconified window asks (and xdotool windowactivate): its activation.
  void activateByManager(Window w) {
    sendToManager(x, w, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
    settle();
  }

  // The whole screen as a picture for a person to look at.
  void writeScreen(const std::string& name) {
    int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px)
        pixels[static_cast<size_t>(py) * width + px] = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
    XDestroyImage(image);
    platform::writePng((testkit::pictureFolder() / name).c_str(), width, height, pixels.data());
  }

  testkit::UiThread ui;
  Display* x = nullptr;
  Window probe = 0;  // the test's own window for syncWithWindowManager
  HWND helper_ = nullptr;
  int settleRounds = 2;

 private:
  const char* className_ = "";
};

}  // namespace window_manager_probe
