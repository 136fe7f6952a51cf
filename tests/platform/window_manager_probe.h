// What the X11 display tests ask of the display and its window manager directly, as a person's
// tools (xprop, xwininfo) would: where a window's frame stands, how the frames are stacked, and a
// wait until the manager has handled every request so far.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32.h"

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

// Waits until the window manager, if there is one, has handled every request that reached the
// server so far: it answers requests in order, and answers a request for a window's frame
// extents by setting them on that window. `probe` is the test's own unmapped window for that
// request, made at the first call.
inline void syncWithWindowManager(Display* x, Window& probe) {
  Atom supported = XInternAtom(x, "_NET_SUPPORTED", False), extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), supported, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  if (n == 0) return;  // no window manager
  if (!probe) probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XDeleteProperty(x, probe, extents);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = probe;
  e.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  for (int i = 0; i < 400; ++i) {
    XSync(x, False);
    data = nullptr;
    n = 0;
    XGetWindowProperty(x, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    if (n) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the window manager did not answer";
}

}  // namespace window_manager_probe
