// Where the program holds a top-level window against where the display shows it, after each
// change a window manager (openbox) or another program makes: minimise and restore, a move in one
// jump by another program (what xdotool windowmove asks), maximise and restore. The drop-down
// menu a click on "File" or F10 opens must then stand under "File" as the display shows it, and a
// click on the menu bar must land on the bar. Places are read off the display as xwininfo reads
// them; input goes in through XTest as a person's. Needs DISPLAY with a window manager (tools/test
// gives the display tests a private Xvfb under openbox); skips without.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/window_menu.h"
#include "platform/presenter.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "testkit/testkit.h"
#include "window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xlib.h>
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

constexpr const char* kClass = "WindowPlaceTestFrame";
std::atomic<int> sCommands{0};        // WM_COMMAND the frame heard
std::atomic<WPARAM> sLastPopup{0};    // the menu of the last WM_INITMENUPOPUP

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) ++sCommands;
  if (msg == WM_INITMENUPOPUP) sLastPopup = wParam;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowPlaceDisplay : public window_manager_probe::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerClass(kClass, frameProc, COLOR_WINDOW);
    ASSERT_TRUE(platform::startPresenter(nullptr));
    sCommands = 0;
    sLastPopup = 0;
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
  RECT shownContent() { return window_manager_probe::placeOnScreen(x, xFrame); }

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

  std::vector<HWND> dropDowns() { return ui.openMenus(); }

  // Where the display shows the open drop-down (an unmanaged window: its place is its own).
  RECT shownDropDown() {
    std::vector<HWND> open = dropDowns();
    EXPECT_EQ(open.size(), 1u);
    if (open.empty()) return RECT{};
    Window w = platform::presenterWindowOf(open[0], nullptr);
    EXPECT_NE(w, 0u);
    return window_manager_probe::placeOnScreen(x, w);
  }

  // A click, and the program's answer to it on the display.
  void clickAt(POINT p) {
    click(p);
    settle();
  }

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
    const long firstState = static_cast<long>(XInternAtom(x, first, False));
    const long secondState = static_cast<long>(XInternAtom(x, second, False));
    // The last item, 2: asked by a program acting for the user.
    window_manager_probe::sendToManager(x, xFrame, "_NET_WM_STATE", {action, firstState, secondState, 2});
    settle();
    settleAnimations();
  }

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
    minimiseByManager(xFrame);
    ASSERT_TRUE(IsIconic(frame));
    activateByManager(xFrame);
    settleAnimations();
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

std::string describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// Maximised and restored by the manager ten times (what wmctrl -b add/remove asks, and its own
// maximise button does), the frame comes back each time to the place and size it had, on the
// display and in the program.
TEST_F(WindowPlaceDisplay, TenMaximiseAndRestoreCyclesGiveBackThePlaceAndSize) {
  openFrame(RECT{200, 150, 900, 650});
  const RECT shown = window_manager_probe::frameOnScreen(x, xFrame), held = rectOf(frame);
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    sendWmState(1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(IsZoomed(frame));
    sendWmState(0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_FALSE(IsZoomed(frame));
    const RECT now = window_manager_probe::frameOnScreen(x, xFrame);
    EXPECT_TRUE(EqualRect(&now, &shown)) << describe(now) << " against " << describe(shown);
    const RECT rect = rectOf(frame);
    EXPECT_TRUE(EqualRect(&rect, &held)) << describe(rect) << " against " << describe(held);
  }
  expectPlaceAsShown("restored ten times");
}

// Maximised, then minimised and brought back as a task bar does, the frame is maximised still,
// on the display and in the program; restored, it is back where it was before the maximise.
TEST_F(WindowPlaceDisplay, AMaximisedFrameMinimisedAndRestoredIsMaximisedStill) {
  openFrame(RECT{200, 150, 900, 650});
  const RECT shown = window_manager_probe::frameOnScreen(x, xFrame), held = rectOf(frame);
  sendWmState(1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(IsZoomed(frame));
  const RECT maximised = window_manager_probe::frameOnScreen(x, xFrame);
  minimiseByManager(xFrame);
  ASSERT_TRUE(IsIconic(frame));
  activateByManager(xFrame);
  settleAnimations();
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(IsZoomed(frame));
  const RECT back = window_manager_probe::frameOnScreen(x, xFrame);
  EXPECT_TRUE(EqualRect(&back, &maximised));
  expectPlaceAsShown("maximised again");
  sendWmState(0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  EXPECT_FALSE(IsZoomed(frame));
  const RECT now = window_manager_probe::frameOnScreen(x, xFrame), rect = rectOf(frame);
  EXPECT_TRUE(EqualRect(&now, &shown)) << describe(now) << " against " << describe(shown);
  EXPECT_TRUE(EqualRect(&rect, &held)) << describe(rect) << " against " << describe(held);
  expectPlaceAsShown("restored");
}

// Made much larger and then its own size again before the display took one picture (what a
// maximise and restore faster than the display does), the frame shows its own picture at its own
// size: nothing of the larger one is copied into it, and the program lives on.
TEST_F(WindowPlaceDisplay, TwoSizesBeforeOnePictureIsPutShowTheLastSizeOnly) {
  openFrame(RECT{200, 150, 900, 650});
  const RECT held = rectOf(frame);
  auto sizeTo = [&](const RECT& r) {
    ui.run([&] {
      SetWindowPos(frame, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    });
    ui.waitIdle(60000);  // idle, the user-interface thread has taken its picture
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    platform::presenterHold(true);
    sizeTo(RECT{0, 0, 1900, 1050});
    sizeTo(held);
    platform::presenterHold(false);
    settle();
    RECT part{};
    ASSERT_EQ(platform::presenterWindowOf(frame, &part), xFrame);
    const int width = part.right - part.left, height = part.bottom - part.top;
    XImage* image = XGetImage(x, xFrame, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Below the menu bar the frame's client, white, to the last row and column shown.
    POINT clientTop{0, 0};
    ClientToScreen(frame, &clientTop);
    const int top = clientTop.y - (rectOf(frame).top + part.top);
    int wrong = 0, firstRow = -1;
    for (int py = top; py < height; ++py)
      for (int px = 0; px < width; ++px)
        if ((XGetPixel(image, px, py) & 0xFFFFFF) != 0xFFFFFF) {
          if (!wrong++) firstRow = py;
        }
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0) << "of " << width << " x " << height - top << " client pixels, the first in row " << firstRow;
    const RECT now = rectOf(frame);
    EXPECT_TRUE(EqualRect(&now, &held)) << describe(now) << " against " << describe(held);
  }
  writeScreen("two-sizes-before-one-picture.png");
}

}  // namespace
