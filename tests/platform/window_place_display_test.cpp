// Where the program holds a top-level window against where the display shows it, after each
// change a window manager (openbox) or another program makes: minimise and restore, a move in one
// jump by another program (what xdotool windowmove asks), maximise and restore. The drop-down
// menu a click on "File" or F10 opens must then stand under "File" as the display shows it, and a
// click on the menu bar must land on the bar. Places are read off the display as xwininfo reads
// them; input goes in through XTest as a person's. Needs DISPLAY with a window manager (tools/test
// gives the display tests a private Xvfb under openbox); skips without.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/window_menu.h"
#include "platform/png.h"
#include "platform/presenter.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "testkit/testkit.h"
#include "window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using platform::menuItem;
using platform::popupMenu;

const platform::ResourceRegistrar registrar{[] {
  platform::registerMenuTemplate(
      {"PlaceProbe",
       {popupMenu("&File", {menuItem("&New", 101), menuItem("&Open Project File", 102), menuItem("E&xit", 109)}),
        popupMenu("&View", {menuItem("&Grid", 201), menuItem("&Hidden", 202)}),
        popupMenu("&Help", {menuItem("&About", 301)})}});
}};

const std::filesystem::path kPictureDirectory = testkit::pictureFolder();
constexpr const char* kClass = "WindowPlaceTestFrame";
std::atomic<int> sCommands{0};        // WM_COMMAND the frame heard
std::atomic<WPARAM> sLastPopup{0};    // the menu of the last WM_INITMENUPOPUP

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) ++sCommands;
  if (msg == WM_INITMENUPOPUP) sLastPopup = wParam;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowPlaceDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X11 display";
    XInitThreads();
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
    if (!hasWindowManager()) GTEST_SKIP() << "no window manager";
    ui.start();
    ui.run([] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = kClass;
      RegisterClassA(&wc);
    });
    ASSERT_TRUE(platform::startPresenter(nullptr));
    sCommands = 0;
    sLastPopup = 0;
  }

  void TearDown() override {
    if (!x) return;
    if (probe) XDestroyWindow(x, probe);
    platform::stopPresenter();
    ui.stop();
    XCloseDisplay(x);
  }

  bool hasWindowManager() {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTED", False), 0, 1, False, AnyPropertyType,
                       &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return n > 0;
  }

  // The frame with its menu bar, shown and active.
  void openFrame(RECT r) {
    ui.run([&] {
      bar = LoadMenuA(nullptr, "PlaceProbe");
      frame = CreateWindowExA(0, kClass, "Frame", WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              nullptr, bar, GetModuleHandleA(nullptr), nullptr);
      ShowWindow(frame, SW_SHOWNORMAL);
    });
    settle();
    xFrame = platform::presenterWindowOf(frame, nullptr);
    ASSERT_NE(xFrame, 0u);
  }

  // Lets every event sent so far reach the program and everything it asked reach the display.
  void settle() {
    for (int i = 0; i < 2; ++i) {
      XSync(x, False);
      window_manager_probe::syncWithWindowManager(x, probe);
      platform::presenterSync();
      ui.waitIdle(60000);
    }
    platform::presenterSync();
    XSync(x, False);
  }

  // Settles until the display has stood still for a while: a manager animates a window it
  // restores (openbox's frame slides out of the corner), and only where it ends counts.
  void settleAnimations() {
    RECT last = shownContent();
    for (int still = 0, i = 0; still < 5 && i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      settle();
      RECT now = shownContent();
      still = EqualRect(&now, &last) ? still + 1 : 0;
      last = now;
    }
  }

  // Where the display shows the frame's X window (the part of the frame the program draws: menu
  // bar and client, inside the manager's decorations), in screen coordinates.
  RECT shownContent() {
    Window root, child;
    int cx = 0, cy = 0;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(x, xFrame, &root, &cx, &cy, &width, &height, &border, &depth);
    XTranslateCoordinates(x, xFrame, DefaultRootWindow(x), 0, 0, &cx, &cy, &child);
    return RECT{cx, cy, cx + static_cast<LONG>(width), cy + static_cast<LONG>(height)};
  }

  // Where the display shows the menu bar item `item`: its place in the bar, which the program
  // lays out, carried to where the display shows the bar.
  RECT shownBarItem(int item) {
    RECT part{}, window{}, r{};
    platform::presenterWindowOf(frame, &part);
    GetWindowRect(frame, &window);
    EXPECT_TRUE(platform::detail::menuBarItemRect(frame, item, &r));
    RECT content = shownContent();
    OffsetRect(&r, content.left - (window.left + part.left), content.top - (window.top + part.top));
    return r;
  }

  // Where the program holds the frame's content against where the display shows it.
  void expectPlaceAsShown(const char* when) {
    SCOPED_TRACE(when);
    RECT part{}, window{};
    platform::presenterWindowOf(frame, &part);
    GetWindowRect(frame, &window);
    RECT held = part;
    OffsetRect(&held, window.left, window.top);
    RECT shown = shownContent();
    EXPECT_EQ(held.left, shown.left);
    EXPECT_EQ(held.top, shown.top);
    EXPECT_EQ(held.right, shown.right);
    EXPECT_EQ(held.bottom, shown.bottom);
  }

  std::vector<HWND> dropDowns() {
    std::vector<HWND> out;
    for (HWND h : ui.topLevelWindows()) {
      char cls[32] = {0};
      GetClassNameA(h, cls, sizeof cls);
      if (std::string(cls) == "#32768" && IsWindowVisible(h)) out.push_back(h);
    }
    return out;
  }

  // Where the display shows the open drop-down (an unmanaged window: its place is its own).
  RECT shownDropDown() {
    std::vector<HWND> open = dropDowns();
    EXPECT_EQ(open.size(), 1u);
    if (open.empty()) return RECT{};
    Window w = platform::presenterWindowOf(open[0], nullptr);
    EXPECT_NE(w, 0u);
    Window root, child;
    int dx = 0, dy = 0;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(x, w, &root, &dx, &dy, &width, &height, &border, &depth);
    XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &dx, &dy, &child);
    return RECT{dx, dy, dx + static_cast<LONG>(width), dy + static_cast<LONG>(height)};
  }

  void clickAt(POINT p) {
    XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    settle();
  }

  void press(KeySym sym) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, 0);
    settle();
  }

  static POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  // File's drop-down, opened by a click on "File" as the display shows it and then by F10, stands
  // right under "File"; a click on "View" while it is open opens View's, choosing nothing.
  void expectFileMenuUnderFile(const char* when, const std::string& picture) {
    SCOPED_TRACE(when);
    RECT file = shownBarItem(0);
    clickAt(centre(file));
    RECT drop = shownDropDown();
    EXPECT_EQ(drop.left, file.left);
    EXPECT_EQ(drop.top, file.bottom);
    writeScreen(picture);
    int commands = sCommands;
    clickAt(centre(shownBarItem(1)));
    EXPECT_EQ(sLastPopup.load(), reinterpret_cast<WPARAM>(GetSubMenu(bar, 1))) << "the click landed on the bar";
    EXPECT_EQ(sCommands.load(), commands) << "the click on the bar chose nothing";
    press(XK_Escape);
    EXPECT_TRUE(dropDowns().empty());

    press(XK_F10);
    drop = shownDropDown();
    EXPECT_EQ(drop.left, file.left);
    EXPECT_EQ(drop.top, file.bottom);
    press(XK_Escape);
    EXPECT_TRUE(dropDowns().empty());
    EXPECT_EQ(sCommands.load(), commands);
  }

  void sendWmState(long action, const char* first, const char* second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xFrame;
    e.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x, first, False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(x, second, False));
    e.xclient.data.l[3] = 2;  // from a program acting for the user
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    settle();
    settleAnimations();
  }

  // What a task bar's click on an iconified window asks (and xdotool windowactivate): its activation.
  void activateByManager() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xFrame;
    e.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    settle();
    settleAnimations();
  }

  void writeScreen(const std::string& name) {
    int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px)
        pixels[static_cast<size_t>(py) * width + px] = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
    XDestroyImage(image);
    platform::writePng((kPictureDirectory / name).c_str(), width, height, pixels.data());
  }

  testkit::UiThread ui;
  Display* x = nullptr;
  Window probe = 0;
  HWND frame = nullptr;
  HMENU bar = nullptr;
  Window xFrame = 0;
};

// Minimised by the manager's button (what xdotool windowminimize asks) and brought back as a
// task bar does, the frame is where it was, and the program knows it: the drop-down stands under
// "File", by mouse and by F10, and the bar takes the clicks on it.
TEST_F(WindowPlaceDisplay, MinimisedAndRestoredTheFrameKeepsItsMenusInPlace) {
  openFrame(RECT{0, 0, 1000, 700});
  expectPlaceAsShown("shown");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    XIconifyWindow(x, xFrame, DefaultScreen(x));
    settle();
    ASSERT_TRUE(IsIconic(frame));
    activateByManager();
    ASSERT_FALSE(IsIconic(frame));
    expectPlaceAsShown("restored");
    expectFileMenuUnderFile("restored", "window_place_restored_file_menu.png");
  }
}

// Moved in one jump by another program, each time (what xdotool windowmove asks of the manager),
// back to where it was first put included, the program follows.
TEST_F(WindowPlaceDisplay, MovesInOneJumpByAnotherProgramAreFollowed) {
  openFrame(RECT{40, 30, 940, 630});
  const RECT first = shownContent();
  for (POINT to : {POINT{300, 200}, POINT{120, 90}, POINT{first.left, first.top}, POINT{300, 200}}) {
    SCOPED_TRACE(std::to_string(to.x) + "," + std::to_string(to.y));
    XMoveWindow(x, xFrame, to.x, to.y);
    settle();
    settleAnimations();
    RECT shown = shownContent();
    EXPECT_EQ(shown.left, to.x);
    EXPECT_EQ(shown.top, to.y);
    expectPlaceAsShown("moved");
  }
  expectFileMenuUnderFile("moved", "window_place_moved_file_menu.png");
}

// Maximised and restored by the manager, the program's window is where the display shows it,
// and so are its menus.
TEST_F(WindowPlaceDisplay, MaximisedAndRestoredByTheManagerTheMenusFollow) {
  openFrame(RECT{200, 150, 900, 650});
  const RECT before = shownContent();
  sendWmState(1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  EXPECT_TRUE(IsZoomed(frame));
  expectPlaceAsShown("maximised");
  expectFileMenuUnderFile("maximised", "window_place_maximised_file_menu.png");
  sendWmState(0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  EXPECT_FALSE(IsZoomed(frame));
  RECT after = shownContent();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  expectPlaceAsShown("restored");
  expectFileMenuUnderFile("restored", "window_place_unmaximised_file_menu.png");
}

}  // namespace
