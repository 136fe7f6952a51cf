// The whole program on an X11 display, operated only through the display (XTest's synthetic
// pointer and key events, and the client messages a window manager sends), as a person at the
// screen would. After each step the display's own pixels (XGetImage) must equal the compositor's
// picture of the same window wherever no other window covers it.
// Needs DISPLAY (tools/test runs these under a private Xvfb of 1920 x 1080 x 24); skips without.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "internal/window_menu.h"
#include "internal/window_target.h"
#include "platform/png.h"
#include "platform/presenter.h"
#include "program_fixture.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using programtest::ProgramTest;

const std::filesystem::path kPictureDirectory = std::filesystem::canonical("/proc/self/exe").parent_path();

constexpr UINT kPreferencesCommand = 110;

class DesktopDisplay : public ProgramTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X11 display";
    ProgramTest::SetUp();
    XInitThreads();
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
    startFresh();
    ASSERT_TRUE(platform::startPresenter(nullptr));
    // From here on message boxes are windows on the display, answered with the mouse.
    platform::setMessageBoxAnswerer({});
    settle();
  }

  void TearDown() override {
    if (!x) return;
    platform::stopPresenter();
    XCloseDisplay(x);
    ProgramTest::TearDown();
  }

  // Lets every event sent so far reach the program and everything it painted reach the display.
  void settle() {
    XSync(x, False);
    platform::presenterSync();
    program.waitIdle();
    platform::presenterSync();
    XSync(x, False);
  }

  // The display's top-level window whose title (_NET_WM_NAME, UTF-8) is title; 0 if none shows.
  Window byTitle(const std::string& title) {
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x, root, &root, &parent, &children, &count);
    Window found = 0;
    Atom name = XInternAtom(x, "_NET_WM_NAME", False), utf8 = XInternAtom(x, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long n, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, children[i], name, 0, 256, False, utf8, &type, &format, &n, &after, &data) == Success &&
          data && std::string(reinterpret_cast<char*>(data), n) == title)
        found = children[i];
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }

  // Where a window's point (x, y in its own coordinates) is on the display's screen.
  POINT onScreen(Window w, int px, int py) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(x, w, DefaultRootWindow(x), px, py, &rx, &ry, &child);
    return POINT{rx, ry};
  }

  void moveTo(POINT p) {
    XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, 0);
    settle();
  }

  // A click of the left button at a screen point. The program's clock stands still under the
  // testkit, so it is moved on afterwards: the next click is never part of a double click.
  void click(POINT p) {
    moveTo(p);
    XTestFakeButtonEvent(x, 1, True, 0);
    settle();
    XTestFakeButtonEvent(x, 1, False, 0);
    settle();
    program.advance(600);
  }

  // The centre of a platform window (a control) as the display shows it.
  POINT centreOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, 0);
  }
  void press(KeySym sym) {
    key(sym, true);
    key(sym, false);
    settle();
  }

  // Counts the pixels of hwnd's display window that differ from the compositor's picture of
  // it, leaving out what other mapped windows above it cover. Writes the display's picture as a
  // PNG for a person to look at.
  int differingPixels(HWND hwnd, const std::string& pngName) {
    RECT part{};
    Window w = platform::presenterWindowOf(hwnd, &part);
    EXPECT_NE(w, 0u) << pngName;
    if (!w) return -1;
    int width = part.right - part.left, height = part.bottom - part.top;
    XImage* image = XGetImage(x, w, 0, 0, width, height, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    if (!image) return -1;
    std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
    platform::detail::composeTopLevel(hwnd, part, expected.data());
    // What lies above it on the display.
    std::vector<RECT> covered;
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x, root, &root, &parent, &children, &count);
    bool above = false;
    POINT origin = onScreen(w, 0, 0);
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == w) {
        above = true;
        continue;
      }
      XWindowAttributes a;
      if (!above || !XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
      covered.push_back(RECT{a.x - origin.x, a.y - origin.y, a.x - origin.x + a.width, a.y - origin.y + a.height});
    }
    if (children) XFree(children);
    std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
    int differ = 0;
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px) {
        uint32_t got = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
        shown[static_cast<size_t>(py) * width + px] = got;
        bool hidden = false;
        for (const RECT& c : covered) hidden |= px >= c.left && px < c.right && py >= c.top && py < c.bottom;
        if (!hidden && got != (expected[static_cast<size_t>(py) * width + px] & 0xFFFFFF)) ++differ;
      }
    XDestroyImage(image);
    platform::writePng((kPictureDirectory / pngName).c_str(), width, height, shown.data());
    return differ;
  }

  Display* x = nullptr;
};

TEST_F(DesktopDisplay, APersonOperatesTheFrameItsMenuADialogAndAMessageBox) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  // The frame shows under its own title, where the platform has it (no window manager here).
  Window frameWindow = byTitle(program.text(frame));
  ASSERT_NE(frameWindow, 0u);
  RECT part{};
  EXPECT_EQ(platform::presenterWindowOf(frame, &part), frameWindow);
  RECT fr;
  GetWindowRect(frame, &fr);
  POINT origin = onScreen(frameWindow, 0, 0);
  EXPECT_EQ(origin.x, fr.left + part.left);
  EXPECT_EQ(origin.y, fr.top + part.top);
  EXPECT_EQ(differingPixels(frame, "desktop_frame.png"), 0);

  // The File menu, opened with the mouse on the menu bar.
  RECT file{};
  ASSERT_TRUE(platform::detail::menuBarItemRect(frame, 0, &file));
  click(POINT{(file.left + file.right) / 2, (file.top + file.bottom) / 2});
  HWND menu = FindWindowA("#32768", nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(differingPixels(menu, "desktop_file_menu.png"), 0);
  // "  Preferences " is the 19th entry: ten commands and eight separators above it.
  RECT mr;
  GetWindowRect(menu, &mr);
  POINT item{mr.left + 40, mr.top + 1 + 2 + 10 * 20 + 8 * 8 + 10};
  moveTo(item);
  EXPECT_EQ(differingPixels(menu, "desktop_file_menu_hot.png"), 0);
  click(item);
  EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "the menu closes once an item is chosen";
  // The preferences window is a child of the frame: the frame's display window shows it.
  HWND preferences = onUi([] { return gPreferencesWindow; });
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(GetAncestor(preferences, GA_ROOT), frame);
  EXPECT_EQ(differingPixels(frame, "desktop_preferences.png"), 0);

  // A check box pressed with the mouse.
  int autostart = onUi([] { return gPreferences->autostart; });
  click(centreOf(program.control(preferences, 10048)));
  EXPECT_EQ(onUi([] { return gPreferences->autostart; }), autostart ? 0 : 1);
  EXPECT_EQ(differingPixels(frame, "desktop_preferences_checked.png"), 0);

  // A number typed into an edit: click into it, clear it from the keyboard, type.
  HWND delay = program.control(preferences, 10028);
  click(centreOf(delay));
  press(XK_End);
  for (int i = 0; i < 10; ++i) press(XK_BackSpace);
  press(XK_3);
  press(XK_5);
  press(XK_KP_0);  // Num Lock is off: the keypad's 0 is Insert, which types nothing
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  press(XK_KP_0);
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  settle();
  EXPECT_STREQ(onUi([] { return std::string(gMlsOutputDelayText); }).c_str(), "350");
  EXPECT_EQ(differingPixels(frame, "desktop_preferences_typed.png"), 0);

  // Its own close box, drawn by the platform in its caption: found where the pointer is over it.
  RECT pr;
  GetWindowRect(preferences, &pr);
  POINT closeBox{};
  for (int px = pr.right - 1; px > pr.left && !closeBox.x; --px)
    for (int py = pr.top; py < pr.top + 30 && !closeBox.x; ++py)
      if (program.send(preferences, WM_NCHITTEST, 0, MAKELPARAM(px, py)) == HTCLOSE) closeBox = POINT{px - 6, py + 6};
  ASSERT_NE(closeBox.x, 0);
  click(closeBox);
  EXPECT_EQ(onUi([] { return gPreferencesWindow; }), nullptr);
  EXPECT_EQ(differingPixels(frame, "desktop_preferences_closed.png"), 0);

  // Playback > Player Mode opens a modeless dialog, a window of its own on the display; the
  // window manager's close box closes it.
  RECT playback{};
  ASSERT_TRUE(platform::detail::menuBarItemRect(frame, 4, &playback));
  click(POINT{(playback.left + playback.right) / 2, (playback.top + playback.bottom) / 2});
  menu = FindWindowA("#32768", nullptr);
  ASSERT_NE(menu, nullptr);
  GetWindowRect(menu, &mr);
  click(POINT{mr.left + 40, mr.top + 1 + 2 + 10});
  HWND dialog = nullptr;
  for (HWND h : program.topLevelWindows())
    if (platform::dialogTemplateName(h) == "Player_OV") dialog = h;
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(GetAncestor(dialog, GA_ROOT), dialog);
  Window dialogWindow = byTitle(program.text(dialog));
  ASSERT_NE(dialogWindow, 0u);
  EXPECT_EQ(differingPixels(dialog, "desktop_dialog.png"), 0);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = dialogWindow;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, dialogWindow, False, NoEventMask, &close);
  settle();
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(byTitle(program.text(dialog)), 0u);

  // Closing the frame the same way asks first; the question is answered with the mouse.
  close.xclient.window = frameWindow;
  XSendEvent(x, frameWindow, False, NoEventMask, &close);
  settle();
  HWND box = GetActiveWindow();
  ASSERT_NE(box, frame);
  Window boxWindow = byTitle(program.text(box));
  ASSERT_NE(boxWindow, 0u);
  EXPECT_EQ(differingPixels(box, "desktop_exit_question.png"), 0);
  HWND no = FindWindowExA(box, nullptr, "Button", "&No");
  ASSERT_NE(no, nullptr);
  click(centreOf(no));
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(byTitle("OV Message"), 0u);
  EXPECT_TRUE(program.running());
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(differingPixels(frame, "desktop_frame_after.png"), 0);
}

}  // namespace
