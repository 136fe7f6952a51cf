// The whole program on an X11 display, operated only through the display (XTest's synthetic
// pointer and key events, and the client messages a window manager sends), as a person at the
// screen would. After each step the display's own pixels (XGetImage) must equal the compositor's
// picture of the same window wherever no other window covers it.
// Needs DISPLAY (tools/test runs these under a private Xvfb of 1920 x 1080 x 24); skips without.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/frame.h"
#include "core/preferences.h"
#include "core/channel_network.h"
#include "files/project_file.h"
#include "network/panes.h"
#include "player/live_controls.h"
#include "internal/window_menu.h"
#include "internal/window_target.h"
#include "window/core.h"
#include "platform/png.h"
#include "platform/presenter.h"
#include "platform/resources.h"
#include "platform/wake.h"
#include "resources/main_menu.h"
#include "resources/system_design_dialog.h"
#include "../core/program_fixture.h"
#include "../platform/window_manager_probe.h"

// Xlib last: its macros (None, Bool, Status) would clash with the declarations above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using programtest::ProgramTest;

const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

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
    if (probe) XDestroyWindow(x, probe);
    platform::stopPresenter();
    XCloseDisplay(x);
    ProgramTest::TearDown();
  }

  // Lets every event sent so far reach the program and everything it painted reach the display.
  void settle() {
    XSync(x, False);
    syncWithWindowManager();
    platform::presenterSync();
    program.waitIdle(60000);  // a busy machine may take long over a first picture of the frame
    platform::presenterSync();
    syncWithWindowManager();  // what the program asked of the manager is done
    platform::presenterSync();
    program.waitIdle(60000);
    XSync(x, False);
  }

  void syncWithWindowManager() { window_manager_probe::syncWithWindowManager(x, probe); }

  // What the window manager's close box sends a window: WM_DELETE_WINDOW.
  void sendCloseBox(Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &close);
  }

  // The display's shown window whose title (_NET_WM_NAME, UTF-8) is title; 0 if none shows. The
  // window manager keeps each of the program's windows inside a frame of its own.
  Window byTitle(const std::string& title, Window under = 0) {
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x, under ? under : root, &root, &parent, &children, &count);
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
      if (!found) found = byTitle(title, children[i]);
    }
    if (children) XFree(children);
    return found;
  }

  Window topOf(Window w) { return window_manager_probe::frameOf(x, w); }
  RECT frameOnScreen(Window w) { return window_manager_probe::frameOnScreen(x, w); }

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

  void rightClick(POINT p) {
    moveTo(p);
    XTestFakeButtonEvent(x, 3, True, 0);
    settle();
    XTestFakeButtonEvent(x, 3, False, 0);
    settle();
    program.advance(600);
  }

  // A press at from, the pointer moved to `to` in steps with the button down, the release there.
  void drag(POINT from, POINT to) {
    moveTo(from);
    XTestFakeButtonEvent(x, 1, True, 0);
    settle();
    for (int i = 1; i <= 4; ++i) moveTo(POINT{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
    XTestFakeButtonEvent(x, 1, False, 0);
    settle();
    program.advance(600);
  }

  // Opens menu bar item `item` of the frame with the mouse and clicks the entry that has `items`
  // entries and `separators` separators above it (entries 20 pixels high, separators 8).
  void chooseFromMenu(HWND frame, int item, int items, int separators) {
    RECT bar{};
    ASSERT_TRUE(platform::detail::menuBarItemRect(frame, item, &bar));
    click(POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2});
    HWND menu = FindWindowA("#32768", nullptr);
    ASSERT_NE(menu, nullptr);
    RECT mr;
    GetWindowRect(menu, &mr);
    click(POINT{mr.left + 40, mr.top + 1 + 2 + items * 20 + separators * 8 + 10});
    ASSERT_EQ(FindWindowA("#32768", nullptr), nullptr);
  }

  bool stackedAbove(Window a, Window b) { return window_manager_probe::stackedAbove(x, a, b); }

  // The screen rectangle (right and bottom inclusive) of a box the platform draws in a window's
  // caption, found by hit testing: HTCLOSE, HTMAXBUTTON, HTMINBUTTON. Left beyond right if none.
  RECT captionBox(HWND window, int hit) {
    RECT r;
    GetWindowRect(window, &r);
    RECT box{r.right, r.bottom, r.left, r.top};
    for (int px = r.left; px < r.right; ++px)
      for (int py = r.top; py < r.top + 30; ++py)
        if (program.send(window, WM_NCHITTEST, 0, MAKELPARAM(px, py)) == hit) {
          box.left = std::min<LONG>(box.left, px);
          box.right = std::max<LONG>(box.right, px);
          box.top = std::min<LONG>(box.top, py);
          box.bottom = std::max<LONG>(box.bottom, py);
        }
    return box;
  }

  // Clicks the close box the platform draws in a window's caption.
  void clickCloseBox(HWND window) {
    const RECT box = captionBox(window, HTCLOSE);
    if (box.left > box.right) {
      ADD_FAILURE() << "no close box";
      return;
    }
    click(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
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
  // it, including those other windows cover: the server keeps them for the program's windows.
  // Writes the display's picture as a PNG for a person to look at.
  int differingPixels(HWND hwnd, const std::string& pngName) {
    RECT part{};
    Window w = platform::presenterWindowOf(hwnd, &part);
    EXPECT_NE(w, 0u) << pngName;
    if (!w) return -1;
    int width = part.right - part.left, height = part.bottom - part.top;
    // A window manager maps a window when it has framed it, a moment after the program asked.
    XWindowAttributes a{};
    for (int i = 0; i < 200 && (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XImage* image = XGetImage(x, w, 0, 0, width, height, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    if (!image) return -1;
    std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
    platform::detail::composeTopLevel(hwnd, part, expected.data());
    std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
    int differ = 0;
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px) {
        uint32_t got = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
        shown[static_cast<size_t>(py) * width + px] = got;
        if (got != (expected[static_cast<size_t>(py) * width + px] & 0xFFFFFF)) ++differ;
      }
    XDestroyImage(image);
    platform::writePng((kPictureDirectory / pngName).c_str(), width, height, shown.data());
    return differ;
  }

  // The pictures of a display window's icon (_NET_WM_ICON: width, height, pixels, ... as CARDINALs).
  std::vector<platform::IconImage> iconOf(Window w) {
    std::vector<platform::IconImage> images;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &n, &after, &data) == Success &&
        data && format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i + 2 <= n;) {
        platform::IconImage image{static_cast<int>(v[i]), static_cast<int>(v[i + 1]), {}};
        size_t count = static_cast<size_t>(image.width) * image.height;
        i += 2;
        if (image.width <= 0 || image.height <= 0 || i + count > n) break;
        for (size_t k = 0; k < count; ++k) image.argb.push_back(static_cast<uint32_t>(v[i + k]));
        i += count;
        images.push_back(std::move(image));
      }
    }
    if (data) XFree(data);
    return images;
  }

  // Every size of the program's icon is on the display window, pixel for pixel.
  void expectProgramIcon(Window w, const char* what) {
    const std::vector<platform::IconImage>* expected = platform::programIconImages();
    ASSERT_NE(expected, nullptr);
    std::vector<platform::IconImage> got = iconOf(w);
    ASSERT_EQ(got.size(), expected->size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].width, (*expected)[i].width) << what;
      EXPECT_TRUE(got[i].argb == (*expected)[i].argb) << what << ", picture " << i;
    }
  }

  Display* x = nullptr;
  Window probe = 0;  // never mapped: the window manager's answers to syncWithWindowManager
};

TEST_F(DesktopDisplay, APersonOperatesTheFrameItsMenuADialogAndAMessageBox) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  // The frame shows under its own title, where the platform has it, whatever frame the window
  // manager puts around it.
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
  expectProgramIcon(frameWindow, "the frame");
  {
    // The icon as the display has it, each size magnified 4 times over a grey ground, for a person to look at.
    std::vector<platform::IconImage> icon = iconOf(frameWindow);
    const int zoom = 4, width = (16 + 32 + 48) * zoom + 32, height = 48 * zoom;
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, 0xA0A0A0);
    int left = 0;
    for (const platform::IconImage& image : icon) {
      for (int py = 0; py < image.height * zoom; ++py)
        for (int px = 0; px < image.width * zoom; ++px) {
          uint32_t c = image.argb[static_cast<size_t>(py / zoom) * image.width + px / zoom], a = c >> 24;
          uint32_t& out = sheet[static_cast<size_t>(py) * width + left + px];
          uint32_t blended = 0;
          for (int shift : {0, 8, 16})
            blended |= ((((c >> shift) & 0xFF) * a + ((out >> shift) & 0xFF) * (255 - a)) / 255) << shift;
          out = blended;
        }
      left += image.width * zoom + 16;
    }
    platform::writePng((kPictureDirectory / "desktop_icon.png").c_str(), width, height, sheet.data());
  }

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
  expectProgramIcon(dialogWindow, "the player");
  sendCloseBox(dialogWindow);
  settle();
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(byTitle(program.text(dialog)), 0u);

  // Closing the frame the same way asks first; the question is answered with the mouse.
  sendCloseBox(frameWindow);
  settle();
  HWND box = GetActiveWindow();
  ASSERT_NE(box, frame);
  Window boxWindow = byTitle(program.text(box));
  ASSERT_NE(boxWindow, 0u);
  EXPECT_EQ(differingPixels(box, "desktop_exit_question.png"), 0);
  expectProgramIcon(boxWindow, "the message box");
  HWND no = FindWindowExA(box, nullptr, "Button", "&No");
  ASSERT_NE(no, nullptr);
  click(centreOf(no));
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(byTitle("OV Message"), 0u);
  EXPECT_TRUE(program.running());
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(differingPixels(frame, "desktop_frame_after.png"), 0);
}

TEST_F(DesktopDisplay, AChannelButtonShowsThePlotAndDragsInAPanePlaceAndWire) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  // System Design > "Stereo 2 x 2 Way (Delta1010LT)": one entry and one separator above it.
  chooseFromMenu(frame, 3, 1, 1);
  HWND design = onUi([] { return gSystemDesignDialog; });
  ASSERT_NE(design, nullptr);
  ASSERT_NE(platform::presenterWindowOf(design, nullptr), 0u);
  if (HWND plot = onUi([] { return gSplPlottingWindow; })) {
    clickCloseBox(plot);
    ASSERT_EQ(onUi([] { return gSplPlottingWindow; }), nullptr);
  }
  int width = 0, height = 0;
  std::vector<uint32_t> before = program.pixels(frame, width, height, true);

  // The channel button "Front Left" solves channel 1 and shows its plot in the frame.
  POINT button = centreOf(program.control(design, system_design_dialog::kFrontLeftButton));
  click(button);
  HWND plot = onUi([] { return gSplPlottingWindow; });
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(IsWindowVisible(plot));
  EXPECT_NE(program.pixels(frame, width, height, true), before);
  // The dialog covers part of the plot; the frame's picture holds the plot there as well.
  RECT designRect, plotRect, covered;
  GetWindowRect(design, &designRect);
  GetWindowRect(plot, &plotRect);
  EXPECT_TRUE(IntersectRect(&covered, &designRect, &plotRect));
  EXPECT_EQ(differingPixels(frame, "desktop_channel_plot.png"), 0);
  // The dialog, owned by the frame, stays over it when the frame comes forward.
  EXPECT_TRUE(stackedAbove(platform::presenterWindowOf(design, nullptr), platform::presenterWindowOf(frame, nullptr)));
  EXPECT_EQ(differingPixels(design, "desktop_system_design.png"), 0);
  clickCloseBox(plot);

  // In channel 1's pane: a right click on empty space makes it current, the palette's joint
  // cell arms the joint, a click places it; twice, then a drag draws a wire between them.
  HWND pane = onUi([] { return gPaneWindows[0]; });
  ASSERT_NE(pane, nullptr);
  RECT paneRect;
  GetClientRect(pane, &paneRect);
  POINT corner{0, 0};
  ClientToScreen(pane, &corner);
  auto inPane = [&](int px, int py) { return POINT{corner.x + px, corner.y + py}; };
  int components = onUi([] { return static_cast<int>(gChannelNetworks[0]->componentCount); });
  int wires = onUi([] { return static_cast<int>(gChannelNetworks[0]->wireCount); });
  const int left = (paneRect.right - 110) / 10 * 10, top = (paneRect.bottom - 40) / 10 * 10;
  rightClick(inPane(left - 20, top));
  POINT palette{0, 0};
  ClientToScreen(design, &palette);
  for (int px : {left, left + 60}) {
    click(POINT{palette.x + 20, palette.y + 140});  // the joint's cell
    click(inPane(px, top));
  }
  EXPECT_EQ(onUi([] { return static_cast<int>(gChannelNetworks[0]->componentCount); }), components + 2);
  drag(inPane(left, top), inPane(left + 60, top));
  EXPECT_EQ(onUi([] { return static_cast<int>(gChannelNetworks[0]->wireCount); }), wires + 1);
  EXPECT_EQ(differingPixels(frame, "desktop_pane_wired.png"), 0);
}

// The window manager draws its own frame where a dialog's caption and borders would be, a little
// smaller than they: just above that frame the display shows the window beneath, and a click there
// is that window's (here the plot's maximise box), not the dialog's.
TEST_F(DesktopDisplay, AClickJustOutsideADialogsFrameReachesTheWindowShownThere) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  chooseFromMenu(frame, 3, 1, 1);
  HWND design = onUi([] { return gSystemDesignDialog; });
  ASSERT_NE(design, nullptr);
  click(centreOf(program.control(design, system_design_dialog::kFrontLeftButton)));
  HWND plot = onUi([] { return gSplPlottingWindow; });
  ASSERT_NE(plot, nullptr);

  RECT designRect;
  GetWindowRect(design, &designRect);
  const RECT shown = frameOnScreen(platform::presenterWindowOf(design, nullptr));
  const POINT p{(designRect.left + designRect.right) / 2, designRect.top + 1};
  if (p.y >= shown.top) GTEST_SKIP() << "the window manager's frame covers the dialog's own caption";

  // The plot moved so that its maximise box lies at p.
  RECT plotRect;
  GetWindowRect(plot, &plotRect);
  const RECT box = captionBox(plot, HTMAXBUTTON);
  ASSERT_LE(box.left, box.right) << "no maximise box";
  const POINT boxCentre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  program.run([&] {
    POINT corner{plotRect.left + p.x - boxCentre.x, plotRect.top + p.y - boxCentre.y};
    ScreenToClient(GetParent(plot), &corner);
    SetWindowPos(plot, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  });
  settle();
  ASSERT_EQ(program.send(plot, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTMAXBUTTON);

  click(p);
  EXPECT_TRUE(IsZoomed(plot));
  RECT after;
  GetWindowRect(design, &after);
  EXPECT_TRUE(EqualRect(&after, &designRect)) << "the dialog moved";
  EXPECT_EQ(differingPixels(frame, "desktop_plot_maximised_beside_dialog.png"), 0);
}

TEST_F(DesktopDisplay, MovesSizesAndMinimisingByTheWindowManagerReachTheProgram) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  RECT part{};
  Window frameWindow = platform::presenterWindowOf(frame, &part);
  ASSERT_NE(frameWindow, 0u);
  RECT before;
  GetWindowRect(frame, &before);
  // What a window manager does when a person drags the frame's border: the window is configured.
  XMoveResizeWindow(x, frameWindow, 150, 90, 1000, 700);
  settle();
  RECT after;
  GetWindowRect(frame, &after);
  EXPECT_EQ(after.left + part.left, 150);
  EXPECT_EQ(after.top + part.top, 90);
  EXPECT_EQ((after.right - after.left) - ((before.right - before.left) - (part.right - part.left)), 1000);
  EXPECT_EQ((after.bottom - after.top) - ((before.bottom - before.top) - (part.bottom - part.top)), 700);
  EXPECT_EQ(differingPixels(frame, "desktop_frame_moved.png"), 0);

  // Minimised and restored through the window state the window manager keeps.
  Atom state = XInternAtom(x, "_NET_WM_STATE", False), hidden = XInternAtom(x, "_NET_WM_STATE_HIDDEN", False);
  XChangeProperty(x, frameWindow, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hidden), 1);
  settle();
  EXPECT_TRUE(IsIconic(frame));
  XChangeProperty(x, frameWindow, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  settle();
  EXPECT_FALSE(IsIconic(frame));
}

// The frame at Player Mode's 290 pixels wraps its menu bar onto further rows; the display shows
// them, and a person reaches "Help" and "Measurements" with the mouse and with F10 and the arrows.
TEST_F(DesktopDisplay, ANarrowFramesWrappedMenuBarIsReachedByMouseAndKeys) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  program.run([&] { MoveWindow(frame, 200, 100, 290, 525, TRUE); });
  settle();
  std::vector<RECT> items;
  for (RECT r{}; platform::detail::menuBarItemRect(frame, static_cast<int>(items.size()), &r);) items.push_back(r);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_GT(items[6].top, items[0].top) << "Help goes on a further row";
  POINT client{0, 0};
  ClientToScreen(frame, &client);
  EXPECT_EQ(client.y, items[6].bottom);
  EXPECT_EQ(differingPixels(frame, "desktop_menu_bar_wrapped.png"), 0);

  // The drop-down open now hangs from the bottom left corner of `item`.
  auto expectDropDownOf = [&](const RECT& item) {
    HWND menu = FindWindowA("#32768", nullptr);
    ASSERT_NE(menu, nullptr);
    RECT r;
    GetWindowRect(menu, &r);
    EXPECT_EQ(r.left, item.left);
    EXPECT_EQ(r.top, item.bottom);
  };
  for (int item : {6, 5}) {
    click(POINT{(items[item].left + items[item].right) / 2, (items[item].top + items[item].bottom) / 2});
    expectDropDownOf(items[item]);
    if (item == 6) {
      EXPECT_EQ(differingPixels(FindWindowA("#32768", nullptr), "desktop_menu_help.png"), 0);
    }
    press(XK_Escape);
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
  }
  program.run([&] { SetActiveWindow(frame); });
  settle();
  press(XK_F10);
  expectDropDownOf(items[0]);
  press(XK_Left);
  expectDropDownOf(items[6]);
  press(XK_Left);
  expectDropDownOf(items[5]);
  press(XK_Escape);
  EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
}

// Under a window manager the place a window is given is the place it is shown at and read back:
// the player reopened 20 times stands where it stood, on the program's side and on the display's,
// and the frame sized to the work area keeps the manager's frame inside that area.
TEST_F(DesktopDisplay, AReopenedDialogStandsWhereItStoodAndTheFrameFitsTheWorkArea) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  Window frameWindow = platform::presenterWindowOf(frame, nullptr);
  ASSERT_NE(frameWindow, 0u);
  RECT outer = frameOnScreen(frameWindow);
  EXPECT_GE(outer.left, work.left);
  EXPECT_GE(outer.top, work.top);
  EXPECT_LE(outer.right, work.right);
  EXPECT_LE(outer.bottom, work.bottom);

  auto openPlayer = [&] {
    command(kCmdPlayerMode);
    settle();
    for (HWND h : program.topLevelWindows())
      if (platform::dialogTemplateName(h) == "Player_OV" && IsWindowVisible(h)) return h;
    return HWND{};
  };
  HWND player = openPlayer();
  ASSERT_NE(player, nullptr);
  RECT first{}, part{};
  GetWindowRect(player, &first);
  Window shown = platform::presenterWindowOf(player, &part);
  ASSERT_NE(shown, 0u);
  POINT firstOnScreen = onScreen(shown, 0, 0);
  for (int i = 0; i < 20; ++i) {
    program.send(player, WM_SYSCOMMAND, SC_CLOSE, 0);
    settle();
    player = openPlayer();
    ASSERT_NE(player, nullptr) << "opening " << i;
    RECT now{};
    GetWindowRect(player, &now);
    ASSERT_TRUE(EqualRect(&now, &first)) << "opening " << i << ": " << now.left << ", " << now.top;
    shown = platform::presenterWindowOf(player, nullptr);
    ASSERT_NE(shown, 0u);
    POINT at = onScreen(shown, 0, 0);
    ASSERT_EQ(at.x, firstOnScreen.x) << "opening " << i;
    ASSERT_EQ(at.y, firstOnScreen.y) << "opening " << i;
  }
  EXPECT_EQ(firstOnScreen.x, first.left + part.left);
  EXPECT_EQ(firstOnScreen.y, first.top + part.top);
  EXPECT_EQ(differingPixels(player, "desktop_player_reopened.png"), 0);
}

// A message box takes the first click on its button, given the moment the display shows it: the
// exit question, asked five times, is answered "No" with one click each time.
TEST_F(DesktopDisplay, AMessageBoxTakesTheFirstClickTheMomentItShows) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  Window frameWindow = platform::presenterWindowOf(frame, nullptr);
  ASSERT_NE(frameWindow, 0u);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    sendCloseBox(frameWindow);
    XSync(x, False);
    // Nothing waits for the program or the window manager: the click comes as soon as the box shows.
    Window boxWindow = 0;
    for (int i = 0; i < 2000 && !boxWindow; ++i) {
      boxWindow = byTitle("OV Message");
      if (!boxWindow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(boxWindow, 0u);
    HWND box = nullptr;
    for (HWND h : program.topLevelWindows())
      if (platform::presenterWindowOf(h, nullptr) == boxWindow) box = h;
    ASSERT_NE(box, nullptr);
    HWND no = FindWindowExA(box, nullptr, "Button", "&No");
    ASSERT_NE(no, nullptr);
    RECT boxRect, noRect, part{};
    GetWindowRect(box, &boxRect);
    GetWindowRect(no, &noRect);
    platform::presenterWindowOf(box, &part);
    POINT at = onScreen(boxWindow, (noRect.left + noRect.right) / 2 - boxRect.left - part.left,
                        (noRect.top + noRect.bottom) / 2 - boxRect.top - part.top);
    XTestFakeMotionEvent(x, DefaultScreen(x), at.x, at.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    settle();
    EXPECT_FALSE(IsWindow(box)) << "the click was lost";
    ASSERT_TRUE(program.running());
    if (IsWindow(box)) {
      click(centreOf(no));
      ASSERT_FALSE(IsWindow(box));
    }
    program.advance(600);  // the next click is never part of a double click
  }
}

TEST_F(DesktopDisplay, AnotherApplicationsClickClosesAnOpenMenuAndItsFocusDeactivatesTheProgram) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  HWND active = GetActiveWindow();
  ASSERT_NE(active, nullptr);
  Window activeWindow = platform::presenterWindowOf(active, nullptr);
  ASSERT_NE(activeWindow, 0u);
  // Another application's window, at the bottom right corner of the screen, above ours.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x336699;
  Window other = XCreateWindow(x, DefaultRootWindow(x), 1820, 980, 100, 100, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XSelectInput(x, other, ButtonPressMask);
  XMapRaised(x, other);
  settle();

  // The File menu is open; a click in the other application closes it, and chooses nothing.
  RECT file{};
  ASSERT_TRUE(platform::detail::menuBarItemRect(frame, 0, &file));
  click(POINT{(file.left + file.right) / 2, (file.top + file.bottom) / 2});
  ASSERT_NE(FindWindowA("#32768", nullptr), nullptr);
  XRaiseWindow(x, other);
  click(POINT{1870, 1030});
  EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "the menu closes";
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_EQ(onUi([] { return gPreferencesWindow; }), nullptr) << "nothing was chosen";
  EXPECT_EQ(differingPixels(frame, "desktop_menu_closed_elsewhere.png"), 0);

  // The keyboard goes to the other application: the program has no active window and no focus.
  XSetInputFocus(x, other, RevertToParent, CurrentTime);
  settle();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(differingPixels(active, "desktop_inactive.png"), 0);
  // And back: the window the person returns to is active again.
  XSetInputFocus(x, activeWindow, RevertToParent, CurrentTime);
  settle();
  EXPECT_EQ(GetActiveWindow(), active);
  XDestroyWindow(x, other);
  settle();
}

TEST_F(DesktopDisplay, AGermanKeyboardTypesItsOwnCharacters) {
  // The keys a person presses, by their place (evdev key codes): the display must use them.
  ASSERT_EQ(XKeysymToKeycode(x, XK_a), 38) << "the display's key codes are not evdev's";
  HWND probe = nullptr, edit = nullptr;
  program.run([&] {
    probe = CreateWindowExA(0, "#32770", "Layout Probe", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 300, 300, 360, 90,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 320, 24, probe,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
    SetActiveWindow(probe);
    SetFocus(edit);
  });
  settle();
  ASSERT_EQ(GetFocus(), edit);
  struct Layout {
    explicit Layout(const char* name) { set(name); }
    ~Layout() { set("us"); }
    static void set(const char* name) {
      std::string command = std::string("setxkbmap ") + name;
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  } german("de");
  settle();

  auto tap = [&](std::initializer_list<unsigned> held, unsigned keycode) {
    for (unsigned k : held) XTestFakeKeyEvent(x, k, True, 0);
    XTestFakeKeyEvent(x, keycode, True, 0);
    XTestFakeKeyEvent(x, keycode, False, 0);
    for (unsigned k : held) XTestFakeKeyEvent(x, k, False, 0);
    settle();
  };
  const unsigned shift = 50, altGr = 108;
  tap({}, 47);        // ö, where the US ; is
  tap({shift}, 47);   // Ö
  tap({shift}, 16);   // / is Shift+7
  tap({altGr}, 24);   // @ is AltGr+Q
  tap({}, 29);        // z, where the US y is: the Z key to the program too
  EXPECT_EQ(onUi([] { return platform::detail::lastKeyDown(); }), static_cast<UINT>('Z'));
  tap({}, 52);        // y, where the US z is
  tap({altGr}, 26);   // the euro sign is AltGr+E
  EXPECT_EQ(program.text(edit), "\xF6\xD6/@zy\x80");
  EXPECT_EQ(differingPixels(probe, "desktop_german_typed.png"), 0);
  program.run([&] { DestroyWindow(probe); });
}

// A plot over the whole screen: a grid and a curve of one point per column, painted anew each time.
LRESULT CALLBACK plotProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  static int phase = 0;
  ++phase;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH back = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &r, back);
  DeleteObject(back);
  HPEN grid = CreatePen(PS_SOLID, 1, RGB(200, 200, 200));
  HGDIOBJ old = SelectObject(dc, grid);
  for (int gx = 0; gx < r.right; gx += 60) {
    MoveToEx(dc, gx, 0, nullptr);
    LineTo(dc, gx, r.bottom);
  }
  for (int gy = 0; gy < r.bottom; gy += 60) {
    MoveToEx(dc, 0, gy, nullptr);
    LineTo(dc, r.right, gy);
  }
  HPEN curve = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
  SelectObject(dc, curve);
  std::vector<POINT> points;
  for (int px = 0; px < r.right; ++px)
    points.push_back(POINT{px, static_cast<LONG>(r.bottom / 2 + (r.bottom / 3) * std::sin((px + phase * 7) * 0.01))});
  Polyline(dc, points.data(), static_cast<int>(points.size()));
  SelectObject(dc, old);
  DeleteObject(grid);
  DeleteObject(curve);
  EndPaint(hwnd, &ps);
  return 0;
}

// The Save As and Open windows on the display: a name typed at the display's keyboard, then the
// mouse alone; the question before Open is answered with a click and a double click on the
// project's row opens it.
TEST_F(DesktopDisplay, AProjectIsSavedAndReopenedThroughTheFileDialogWindows) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  const std::string path = (program.startDirectory() / "my3way.hif").string();
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(frame, kCmdSaveProject));
  settle();
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(byTitle(program.text(dialog)), 0u);
  for (KeySym typed : {XK_m, XK_y, XK_3, XK_w, XK_a, XK_y}) press(typed);
  EXPECT_EQ(program.text(dialog, edt1), "my3way");
  EXPECT_EQ(differingPixels(dialog, "desktop_file_dialog_save_as.png"), 0);
  click(centreOf(GetDlgItem(dialog, IDOK)));
  EXPECT_EQ(program.modalDialog(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(path));

  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(frame, kCmdOpenProject));
  settle();
  HWND box = GetActiveWindow();
  HWND yes = FindWindowExA(box, nullptr, "Button", "&Yes");
  ASSERT_NE(yes, nullptr);
  click(centreOf(yes));
  dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, lst1);
  const std::vector<std::string> names = program.listItems(list);
  const auto row = std::find(names.begin(), names.end(), "my3way.hif");
  ASSERT_NE(row, names.end());
  RECT item{LVIR_BOUNDS, 0, 0, 0};
  program.send(list, LVM_GETITEMRECT, static_cast<WPARAM>(row - names.begin()), reinterpret_cast<LPARAM>(&item));
  POINT at{item.left + 20, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  EXPECT_EQ(differingPixels(dialog, "desktop_file_dialog_open.png"), 0);
  moveTo(at);
  for (int k = 0; k < 2; ++k) {
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
  }
  settle();
  EXPECT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(program.text(frame), "Orvanta V10.0 - DIGITAL - 8P - " + path);
}

// "Küche" typed on the display's German keyboard into Save As: a UTF-8 name on disk, and the
// frame's title with that name reaches the window manager as UTF-8 (_NET_WM_NAME).
TEST_F(DesktopDisplay, ANameTypedOnAGermanKeyboardIsSavedAndTitledInUtf8) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  program.expectFileDialogWindow();
  ASSERT_TRUE(program.chooseMenu(frame, kCmdSaveProject));
  settle();
  HWND dialog = program.modalDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(std::system("setxkbmap de"), 0);
  settle();
  const unsigned shift = 50;
  for (const unsigned keycode : {45u, 34u, 54u, 43u, 26u}) {  // K, ü (where the US [ is), c, h, e
    if (keycode == 45) XTestFakeKeyEvent(x, shift, True, 0);
    XTestFakeKeyEvent(x, keycode, True, 0);
    XTestFakeKeyEvent(x, keycode, False, 0);
    if (keycode == 45) XTestFakeKeyEvent(x, shift, False, 0);
    settle();
  }
  EXPECT_EQ(std::system("setxkbmap us"), 0);
  EXPECT_EQ(program.text(dialog, edt1), "K\xFC" "che");
  click(centreOf(GetDlgItem(dialog, IDOK)));
  EXPECT_EQ(program.modalDialog(), nullptr);
  const std::filesystem::path saved = program.startDirectory() / "K\xC3\xBC" "che.hif";
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(std::filesystem::exists(program.startDirectory() / "K\xFC" "che.hif"));
  RECT part;
  const Window shown = platform::presenterWindowOf(frame, &part);
  ASSERT_NE(shown, 0u);
  EXPECT_EQ(byTitle("Orvanta V10.0 - DIGITAL - 8P - " + saved.string()), shown);
}

TEST_F(DesktopDisplay, AFullScreenPlotRepaintReachesTheDisplayQuickly) {
  HWND plot = nullptr;
  program.run([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plotProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Full Screen Plot";
    RegisterClassA(&wc);
    plot = CreateWindowExA(WS_EX_TOPMOST, "Full Screen Plot", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr,
                           wc.hInstance, nullptr);
  });
  settle();
  ASSERT_NE(platform::presenterWindowOf(plot, nullptr), 0u);
  // From the invalidation to the picture on the display: painting, composing, putting.
  std::vector<double> total, present;
  for (int i = 0; i < 15; ++i) {
    auto start = std::chrono::steady_clock::now();
    program.run([&] { InvalidateRect(plot, nullptr, FALSE); });
    program.waitIdle();
    platform::presenterSync();
    total.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    platform::PresenterTimes t = platform::presenterTimes();
    EXPECT_EQ(t.pixels, 1920 * 1080);
    present.push_back((t.composeNs + t.putNs) / 1e6);
  }
  EXPECT_EQ(differingPixels(plot, "desktop_full_screen_plot.png"), 0);
  std::sort(total.begin(), total.end());
  std::sort(present.begin(), present.end());
  std::printf("full-screen repaint to the display: median %.2f ms (taking the picture and putting it %.2f ms)\n",
              total[total.size() / 2], present[present.size() / 2]);
  // The presenter's own share: the picture taken and on the display within 10 ms.
  EXPECT_LT(present[present.size() / 2], 10.0);
  program.run([&] { DestroyWindow(plot); });
}

// Every key-down the message filter hooks see, in order (installed on the user-interface thread).
std::vector<WPARAM> gHookedKeys;
HHOOK gRecorder = nullptr;
LRESULT CALLBACK recordKeys(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) gHookedKeys.push_back(msg->wParam);
  return CallNextHookEx(gRecorder, code, wParam, lParam);
}

TEST_F(DesktopDisplay, ThePlayersShortcutsAndTheDialogKeysWorkFromTheDisplaysKeyboard) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  // Playback > Player Mode, with the mouse.
  RECT playback{};
  ASSERT_TRUE(platform::detail::menuBarItemRect(frame, 4, &playback));
  click(POINT{(playback.left + playback.right) / 2, (playback.top + playback.bottom) / 2});
  HWND menu = FindWindowA("#32768", nullptr);
  ASSERT_NE(menu, nullptr);
  RECT mr;
  GetWindowRect(menu, &mr);
  click(POINT{mr.left + 40, mr.top + 1 + 2 + 10});
  HWND player = nullptr;
  for (HWND h : program.topLevelWindows())
    if (platform::dialogTemplateName(h) == "Player_OV") player = h;
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(GetActiveWindow(), player);
  program.run([] { gRecorder = SetWindowsHookExA(WH_MSGFILTER, recordKeys, nullptr, GetCurrentThreadId()); });
  gHookedKeys.clear();

  int volume = onUi([] { return static_cast<int>(pr_file->settings.volumePosition); });
  press(XK_Up);
  press(XK_Up);
  EXPECT_EQ(onUi([] { return static_cast<int>(pr_file->settings.volumePosition); }), volume + 2 * kVolumeKeyStep);
  press(XK_Down);
  EXPECT_EQ(onUi([] { return static_cast<int>(pr_file->settings.volumePosition); }), volume + kVolumeKeyStep);
  // The rear trim's line goes into the dialog's title, which the display's title follows.
  press(XK_Left);
  std::string title = program.text(player);
  EXPECT_NE(title.find("DOWN"), std::string::npos) << title;
  RECT part;
  Window playerWindow = platform::presenterWindowOf(player, &part);
  ASSERT_NE(playerWindow, 0u);
  EXPECT_EQ(byTitle(title), playerWindow);
  press(XK_Escape);
  title = program.text(player);
  EXPECT_NE(title.find("RESET"), std::string::npos) << title;
  EXPECT_EQ(byTitle(title), playerWindow);
  EXPECT_EQ(differingPixels(player, "desktop_player_keys.png"), 0);
  // The keypad with Num Lock on, Home and End: the codes the headless tests use.
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  press(XK_KP_5);
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  press(XK_Home);
  press(XK_End);
  const std::vector<WPARAM> expected = {VK_UP, VK_UP, VK_DOWN, VK_LEFT, VK_ESCAPE, 0x90 /* VK_NUMLOCK */,
                                        VK_NUMPAD0 + 5, 0x90, VK_HOME, VK_END};
  EXPECT_EQ(gHookedKeys, expected);
  program.run([] { UnhookWindowsHookEx(gRecorder); });

  // The dialog manager on a message box: Tab moves from "Yes" to "No", Enter presses it.
  sendCloseBox(platform::presenterWindowOf(frame, nullptr));
  settle();
  HWND box = GetActiveWindow();
  ASSERT_NE(box, frame);
  ASSERT_NE(box, player);
  HWND no = FindWindowExA(box, nullptr, "Button", "&No");
  press(XK_Tab);
  EXPECT_EQ(GetFocus(), no);
  EXPECT_EQ(differingPixels(box, "desktop_exit_question_tab.png"), 0);
  press(XK_Return);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(program.running());
}

// A title set while the interface thread waits, by a message another thread sends or by an audio
// thread's wake-up (as the engine's end sets the player's error title), reaches the display's
// title bar, though it changes nothing the program paints.
TEST_F(DesktopDisplay, ATitleSetFromAnotherThreadReachesTheDisplay) {
  HWND frame = program.frame();
  ASSERT_NE(frame, nullptr);
  RECT part;
  const Window shown = platform::presenterWindowOf(frame, &part);
  ASSERT_NE(shown, 0u);

  SetWindowTextA(frame, "SET BY A SENT MESSAGE");   // from the test's thread: sent to the frame's
  settle();
  EXPECT_EQ(byTitle("SET BY A SENT MESSAGE"), shown);

  static HWND target = nullptr;
  target = frame;
  // Wakes are made once and kept (never freed), as the program's are.
  static platform::Wake* const wake =
      platform::createWake([](void*) { SetWindowTextA(target, "SET BY A WAKE-UP"); }, nullptr);
  platform::aimWake(wake, frame);
  std::thread([] { platform::postWake(wake); }).join();
  settle();
  EXPECT_EQ(byTitle("SET BY A WAKE-UP"), shown);
  platform::aimWake(wake, nullptr);
}

}  // namespace
