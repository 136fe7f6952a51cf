// The program's top-level windows as a window manager (openbox) takes them: what each window is
// told to be (_NET_WM_WINDOW_TYPE, WM_TRANSIENT_FOR, _MOTIF_WM_HINTS, _NET_WM_STATE), read back as
// xprop reads it, and what the manager made of it (_NET_WM_ALLOWED_ACTIONS, stacking, focus,
// iconic state, place). Message boxes are the platform's own windows here, answered at the
// display's keyboard. Needs DISPLAY with a window manager (tools/test gives the display tests a
// private Xvfb under openbox); skips without.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/presenter.h"
#include "platform/ui_automation.h"
#include "platform/win32.h"
#include "testkit/testkit.h"
#include "window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

constexpr const char* kClass = "WindowManagerTestWindow";
constexpr UINT kShowBox = WM_APP + 1;  // wParam: the box's flags, lParam: its owner
std::atomic<int> sBoxAnswer{0};
std::string sBoxText;  // the box's text when not the first start's

LRESULT CALLBACK testWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kShowBox) {
    sBoxAnswer = -1;
    const char* text = sBoxText.empty() ? "Unable To OPEN Preferences File" : sBoxText.c_str();
    sBoxAnswer = MessageBoxA(reinterpret_cast<HWND>(lParam), text, "Box Caption",
                             static_cast<UINT>(wParam) | MB_ICONEXCLAMATION);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowManagerDisplay : public window_manager_probe::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    platform::setMessageBoxAnswerer({});  // message boxes are windows on the display
    registerClass(kClass, testWindowProc, COLOR_BTNFACE);
    ASSERT_TRUE(platform::startPresenter(nullptr));
    sBoxAnswer = 0;
    sBoxText.clear();
  }

  // Shows the message box (owned by owner, or by nobody) from the user-interface thread's loop;
  // returns it once the display shows it.
  HWND showBox(HWND owner, UINT flags = MB_OK) {
    ui.post(helper(), kShowBox, flags, reinterpret_cast<LPARAM>(owner));
    settle();
    HWND box = ui.findWindow("#32770", "Box Caption");
    EXPECT_NE(box, nullptr);
    return box;
  }

  // A property as 32-bit items (longs), as xprop lists them; empty when the window has none.
  std::vector<long> longs(Window w, const char* name) {
    std::vector<long> out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    return out;
  }

  // An atom-list property by the atoms' names.
  std::vector<std::string> atomList(Window w, const char* name) {
    std::vector<std::string> names;
    for (long a : longs(w, name)) {
      char* text = XGetAtomName(x, static_cast<Atom>(a));
      if (text) names.emplace_back(text);
      if (text) XFree(text);
    }
    return names;
  }

  static bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  Window transientFor(Window w) {
    Window owner = 0;
    return XGetTransientForHint(x, w, &owner) ? owner : 0;
  }

  RECT frameOnScreen(Window w) { return window_manager_probe::frameOnScreen(x, w); }
};

constexpr DWORD kFrameStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kToolStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // a modeless dialog's, as the Playlist Editor's

// Each window says what it is, and the manager gives it only the buttons and borders its style
// has: the frame all of them, a dialog only a close box, a message box with no owner (the
// first-start box, shown before the frame) is a modal dialog all the same.
TEST_F(WindowManagerDisplay, EachWindowIsTypedAndGetsOnlyTheButtonsAndBordersOfItsStyle) {
  HWND frame = open("Frame", kFrameStyle, RECT{100, 100, 1000, 800});
  HWND tool = open("Playlist Editor", kToolStyle, RECT{300, 200, 800, 600}, frame);
  Window xFrame = xOf(frame), xTool = xOf(tool);
  ASSERT_NE(xFrame, 0u);
  ASSERT_NE(xTool, 0u);

  EXPECT_EQ(atomList(xFrame, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_EQ(transientFor(xFrame), 0u);
  // flags (functions, decorations); functions: resize, move, minimise, maximise, close;
  // decorations: border, resize handle, title, menu, minimise, maximise.
  EXPECT_EQ(longs(xFrame, "_MOTIF_WM_HINTS"), (std::vector<long>{3, 2 | 4 | 8 | 16 | 32, 2 | 4 | 8 | 16 | 32 | 64, 0, 0}));
  std::vector<std::string> allowed = atomList(xFrame, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE"})
    EXPECT_TRUE(has(allowed, action)) << "frame: " << action;

  EXPECT_EQ(atomList(xTool, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(transientFor(xTool), xFrame);
  EXPECT_EQ(longs(xTool, "_MOTIF_WM_HINTS"), (std::vector<long>{3, 4 | 32, 2 | 8 | 16, 0, 0}));
  // What the manager made of it (openbox keeps minimising in its window menu whatever the hints
  // say, but shows no button for it).
  allowed = atomList(xTool, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE"})
    EXPECT_FALSE(has(allowed, action)) << "dialog: " << action;
  EXPECT_TRUE(has(allowed, "_NET_WM_ACTION_CLOSE"));

  HWND box = showBox(nullptr);
  Window xBox = xOf(box);
  ASSERT_NE(xBox, 0u);
  EXPECT_EQ(atomList(xBox, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(transientFor(xBox), 0u);
  EXPECT_TRUE(has(atomList(xBox, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
  EXPECT_EQ(longs(xBox, "_MOTIF_WM_HINTS"), (std::vector<long>{3, 4 | 32, 2 | 8 | 16, 0, 0}));
  allowed = atomList(xBox, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE"})
    EXPECT_FALSE(has(allowed, action)) << "box: " << action;
  EXPECT_EQ(inputFocus(), xBox);
  writeScreen("window_manager_first_start_box.png");
  press(XK_Return);
  EXPECT_EQ(sBoxAnswer.load(), IDOK);
  EXPECT_EQ(ui.findWindow("#32770", "Box Caption"), nullptr);
}

// A modal box comes up above every window of the program with the keyboard's focus, whichever of
// them owns it and whichever was active: the frame's box over the Playlist Editor and the MLS
// control window, which the frame owns too.
TEST_F(WindowManagerDisplay, AModalBoxComesUpAboveEveryWindowOfTheProgramWithTheFocus) {
  HWND frame = open("Frame", kFrameStyle, RECT{0, 0, 1920, 1050});
  HWND playlist = open("Playlist Editor", kToolStyle, RECT{500, 250, 1400, 850}, frame);
  HWND mls = open("MLS Control", kToolStyle, RECT{600, 300, 1300, 800}, frame);
  struct Case {
    const char* owner;
    HWND ownerWindow;
    HWND activeBefore;
  };
  for (const Case& c : {Case{"frame", frame, playlist}, Case{"frame", frame, mls}, Case{"Playlist Editor", playlist, mls},
                        Case{"MLS control", mls, playlist}, Case{"nobody", nullptr, mls}}) {
    SCOPED_TRACE(std::string("owned by ") + c.owner);
    ui.run([&] { SetActiveWindow(c.activeBefore); });
    settle();
    ASSERT_EQ(inputFocus(), xOf(c.activeBefore));
    HWND box = showBox(c.ownerWindow);
    Window xBox = xOf(box);
    ASSERT_NE(xBox, 0u);
    for (HWND other : {frame, playlist, mls}) EXPECT_TRUE(stackedAbove(xBox, xOf(other)));
    EXPECT_EQ(inputFocus(), xBox);
    EXPECT_EQ(activeWindow(), box);
    if (c.ownerWindow == frame && c.activeBefore == mls) writeScreen("window_manager_box_over_owned_windows.png");
    press(XK_Return);
    EXPECT_EQ(sBoxAnswer.load(), IDOK);
  }
}

// The frame minimised by the window manager takes every window it owns with it, and restored
// brings them back as they stood. While it waits for a modal box it is not minimised, as its own
// buttons would not minimise it: the box has no minimise button, and minimised all the same (from
// the manager's window menu) it would take the frame along (a manager takes a window's owners with
// it) and leave the program with no window; the windows come back at once, the box focused.
TEST_F(WindowManagerDisplay, MinimisingTheFrameTakesItsWindowsWithItButNeverLeavesABoxUnseen) {
  HWND frame = open("Frame", kFrameStyle, RECT{100, 100, 1300, 900});
  HWND playlist = open("Playlist Editor", kToolStyle, RECT{300, 200, 900, 700}, frame);
  Window xFrame = xOf(frame);
  ASSERT_TRUE(comesTo(true, xFrame) && comesTo(true, xOf(playlist)));
  minimiseByManager(xFrame);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_FALSE(IsWindowVisible(playlist));
  EXPECT_TRUE(comesTo(false, xOf(playlist)));
  activateByManager(xFrame);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(IsWindowVisible(playlist));
  ASSERT_TRUE(comesTo(true, xOf(playlist)));
  EXPECT_FALSE(has(atomList(xOf(playlist), "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(stackedAbove(xOf(playlist), xFrame));

  HWND box = showBox(frame);
  for (const char* minimised : {"box", "frame"}) {
    SCOPED_TRACE(std::string("minimised: ") + minimised);
    Window xBox = xOf(box);
    ASSERT_TRUE(comesTo(true, xBox));
    minimiseByManager(std::string(minimised) == "frame" ? xFrame : xBox);
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_TRUE(IsWindowVisible(playlist));
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_TRUE(comesTo(true, xFrame));
    EXPECT_TRUE(comesTo(true, xOf(playlist)));
    EXPECT_TRUE(comesTo(true, xOf(box)));
    EXPECT_TRUE(stackedAbove(xOf(box), xOf(playlist)));
    EXPECT_EQ(inputFocus(), xOf(box));
    EXPECT_EQ(activeWindow(), box);
    EXPECT_EQ(sBoxAnswer.load(), -1) << "the box still waits for its answer";
  }
  press(XK_Return);
  EXPECT_EQ(sBoxAnswer.load(), IDOK);

  // A task-modal box with no owner, which every window waits for: the frame minimised (the box
  // stays, the manager takes no window along) comes back too.
  box = showBox(nullptr, MB_OK | MB_TASKMODAL);
  minimiseByManager(xFrame);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(comesTo(true, xFrame));
  EXPECT_TRUE(comesTo(true, xOf(playlist)));
  EXPECT_EQ(inputFocus(), xOf(box));
  press(XK_Return);
  EXPECT_EQ(sBoxAnswer.load(), IDOK);
}

// A window placed where its title bar cannot be reached (a place from a preferences file with
// nonsense in it) is shown with its title bar in the work area, and the program's window is where
// the display shows it. A window placed within reach stays where it was put.
TEST_F(WindowManagerDisplay, AWindowPlacedOutOfReachShowsItsTitleBarInTheWorkArea) {
  const int screenWidth = DisplayWidth(x, DefaultScreen(x)), screenHeight = DisplayHeight(x, DefaultScreen(x));
  struct Case {
    const char* what;
    RECT place;
    RECT expected;
  };
  for (const Case& c : {
           Case{"above the screen", RECT{200, -28, 490, 497}, RECT{200, 0, 490, 525}},
           Case{"far above", RECT{200, -3000, 800, -2500}, RECT{200, 0, 800, 500}},
           Case{"left of the screen", RECT{-2000, 100, -1400, 500}, RECT{-500, 100, 100, 500}},
           Case{"right of the screen", RECT{screenWidth + 10, 100, screenWidth + 610, 500},
                RECT{screenWidth - 100, 100, screenWidth + 500, 500}},
           Case{"within reach", RECT{200, 3, 800, 403}, RECT{200, 3, 800, 403}},
       }) {
    SCOPED_TRACE(c.what);
    HWND frame = open("Frame", kFrameStyle, c.place);
    RECT r{};
    GetWindowRect(frame, &r);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right - r.left, c.place.right - c.place.left);
    EXPECT_EQ(r.bottom - r.top, c.place.bottom - c.place.top);
    RECT shown = frameOnScreen(xOf(frame));
    EXPECT_GE(shown.top, r.top) << "the manager's frame lies within the window's rectangle";
    EXPECT_GE(shown.top, 0);
    EXPECT_LE(shown.top + 20, screenHeight);
    if (c.place.top == -28) writeScreen("window_manager_title_bar_in_reach.png");
    ui.run([&] { DestroyWindow(frame); });
    settle();
  }
}

// A failure box for a path far wider than the screen (a 420-character path: some 2,500 pixels on
// one line) stands on the screen whole, the manager's frame and title bar included, within the
// work area; Enter answers it.
TEST_F(WindowManagerDisplay, AFailureBoxForALongPathLiesWithinTheScreen) {
  std::string path = "/home/listener";
  while (path.size() < 400) path += "/measurements-of-the-living-room";
  path += "/tweeter-left.wfr";
  sBoxText = "Unable To OPEN Driver File\n\n";
  sBoxText.append(path).append(": No such file or directory");
  HWND box = showBox(nullptr);
  ASSERT_NE(box, nullptr);
  const Window xBox = xOf(box);
  ASSERT_TRUE(comesTo(true, xBox));
  const RECT frame = frameOnScreen(xBox);
  std::vector<long> work = longs(DefaultRootWindow(x), "_NET_WORKAREA");
  ASSERT_GE(work.size(), 4u);
  EXPECT_GE(frame.left, work[0]);
  EXPECT_GE(frame.top, work[1]);
  EXPECT_LE(frame.right, work[0] + work[2]);
  EXPECT_LE(frame.bottom, work[1] + work[3]);
  EXPECT_LE(frame.right, DisplayWidth(x, DefaultScreen(x)));
  EXPECT_LE(frame.bottom, DisplayHeight(x, DefaultScreen(x)));
  writeScreen("window_manager_long_path_box.png");
  press(XK_Return);
  EXPECT_EQ(sBoxAnswer.load(), IDOK);
}

}  // namespace
