// A person operating a window's menu bar with the mouse and the keyboard: drop-down menus open
// as pop-up windows after WM_INITMENUPOPUP, grayed items refuse, a chosen command is posted, a
// click elsewhere or Escape closes without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "internal/window_menu.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "testkit/testkit.h"

namespace {

using platform::menuItem;
using platform::menuSeparator;
using platform::popupMenu;

const platform::ResourceRegistrar registrar{[] {
  platform::registerMenuTemplate(
      {"TrackingProbe",
       {popupMenu("&File", {menuItem("&Open...\tCtrl+O", 101), menuItem("&Save", 102, MF_GRAYED), menuSeparator(),
                            popupMenu("&Recent", {menuItem("first", 113), menuItem("second", 114)}),
                            menuItem("E&xit", 109)}),
        popupMenu("&View", {menuItem("&Grid", 201, MF_CHECKED), menuItem("&Hidden", 202)}),
        popupMenu("&Tools", {menuItem("&Measure", 301)}, MF_GRAYED)}});
}};

const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

struct Seen {
  UINT msg;
  WPARAM wParam;
};
std::mutex gSeenLock;
std::vector<Seen> gSeen;

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITMENU || msg == WM_INITMENUPOPUP || msg == WM_COMMAND || msg == WM_ENTERMENULOOP ||
      msg == WM_EXITMENULOOP) {
    std::lock_guard<std::mutex> hold(gSeenLock);
    gSeen.push_back(Seen{msg, wParam});
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MenuTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    ui.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "TrackingFrame";
      RegisterClassA(&wc);
      bar = LoadMenuA(nullptr, "TrackingProbe");
      frame = CreateWindowExA(0, "TrackingFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500, 400, nullptr,
                              bar, wc.hInstance, nullptr);
      SetActiveWindow(frame);
    });
    ui.waitIdle();
    clearSeen();
  }
  void TearDown() override { ui.stop(); }

  static void clearSeen() {
    std::lock_guard<std::mutex> hold(gSeenLock);
    gSeen.clear();
  }
  static std::vector<WPARAM> seen(UINT msg) {
    std::lock_guard<std::mutex> hold(gSeenLock);
    std::vector<WPARAM> out;
    for (const Seen& s : gSeen)
      if (s.msg == msg) out.push_back(s.wParam);
    return out;
  }

  // Clicks at a screen point, and lets the clock pass so no two clicks make a double click.
  void clickAt(POINT p) {
    ui.click(frame, p.x - clientOrigin().x, p.y - clientOrigin().y);
    ui.advance(600);
  }
  POINT clientOrigin() {
    POINT o{0, 0};
    ClientToScreen(frame, &o);
    return o;
  }
  // The centre of a menu bar item where the bar was painted.
  POINT barItem(int index) {
    RECT r{};
    EXPECT_TRUE(platform::detail::menuBarItemRect(frame, index, &r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The centre of entry `row` of an open drop-down (entries 20 pixels high, separators 8).
  static POINT entry(HWND popup, int items, int separators) {
    RECT r;
    GetWindowRect(popup, &r);
    return POINT{r.left + 40, r.top + 1 + 2 + items * 20 + separators * 8 + 10};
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

  testkit::UiThread ui;
  HWND frame = nullptr;
  HMENU bar = nullptr;
};

TEST_F(MenuTracking, AClickOpensTheDropDownGrayedItemsRefuseAndAChosenItemIsPosted) {
  clickAt(barItem(0));
  auto open = dropDowns();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(seen(WM_INITMENU), std::vector<WPARAM>{reinterpret_cast<WPARAM>(bar)});
  EXPECT_EQ(seen(WM_INITMENUPOPUP), std::vector<WPARAM>{reinterpret_cast<WPARAM>(GetSubMenu(bar, 0))});
  ui.writePng(open[0], kPictureDirectory / "menu_tracking_file.png");
  EXPECT_EQ(GetActiveWindow(), frame) << "the drop-down does not take the activation";

  clickAt(entry(open[0], 1, 0));  // "&Save" is grayed
  EXPECT_EQ(dropDowns().size(), 1u);
  EXPECT_TRUE(seen(WM_COMMAND).empty());

  clickAt(entry(open[0], 3, 1));  // "E&xit"
  EXPECT_TRUE(dropDowns().empty());
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(109, 0)});
  EXPECT_EQ(seen(WM_EXITMENULOOP).size(), 1u);
}

TEST_F(MenuTracking, ASubMenuOpensBesideItsItemAndAClickElsewhereClosesAll) {
  clickAt(barItem(0));
  auto open = dropDowns();
  ASSERT_EQ(open.size(), 1u);
  ui.mouseMove(frame, entry(open[0], 2, 1).x - clientOrigin().x, entry(open[0], 2, 1).y - clientOrigin().y);
  auto both = dropDowns();
  ASSERT_EQ(both.size(), 2u);
  HWND sub = both[0] == open[0] ? both[1] : both[0];
  RECT fileRect, subRect;
  GetWindowRect(open[0], &fileRect);
  GetWindowRect(sub, &subRect);
  EXPECT_GE(subRect.left, fileRect.right - 4);
  clickAt(entry(sub, 1, 0));  // "second"
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(114, 0)});
  EXPECT_TRUE(dropDowns().empty());

  clearSeen();
  clickAt(barItem(1));
  ASSERT_EQ(dropDowns().size(), 1u);
  clickAt(POINT{clientOrigin().x + 300, clientOrigin().y + 300});  // the client area, away from the menu
  EXPECT_TRUE(dropDowns().empty());
  EXPECT_TRUE(seen(WM_COMMAND).empty());
}

TEST_F(MenuTracking, TheKeyboardOpensMenusByMnemonicAndF10AndMovesThrough) {
  // Alt+F opens File with its first entry selected. The grayed "&Save" can be selected but
  // refuses Enter; Down passes over the separator to "&Recent", Right opens it, Enter chooses.
  ui.keyDown(VK_MENU);
  ui.key('F');
  ui.keyUp(VK_MENU);
  ASSERT_EQ(dropDowns().size(), 1u);
  ui.key(VK_DOWN);  // "&Save"
  ui.key(VK_RETURN);
  EXPECT_EQ(dropDowns().size(), 1u) << "a grayed item is refused";
  EXPECT_TRUE(seen(WM_COMMAND).empty());
  ui.key(VK_DOWN);  // "&Recent" (the separator is passed over)
  ui.key(VK_RIGHT);
  ASSERT_EQ(dropDowns().size(), 2u);
  ui.key(VK_RETURN);  // "first"
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(113, 0)});
  EXPECT_TRUE(dropDowns().empty());

  // F10 opens the first menu; Right moves to View and passes the grayed Tools on to File;
  // Escape closes.
  clearSeen();
  ui.key(VK_F10);
  ASSERT_EQ(dropDowns().size(), 1u);
  ui.key(VK_RIGHT);
  auto popups = seen(WM_INITMENUPOPUP);
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[1], reinterpret_cast<WPARAM>(GetSubMenu(bar, 1)));
  ui.key(VK_RIGHT);
  popups = seen(WM_INITMENUPOPUP);
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(popups[2], reinterpret_cast<WPARAM>(GetSubMenu(bar, 0)));
  ui.key(VK_ESCAPE);
  EXPECT_TRUE(dropDowns().empty());
  // A mnemonic inside the open menu chooses its item.
  ui.keyDown(VK_MENU);
  ui.key('V');
  ui.keyUp(VK_MENU);
  ui.key('H');
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(202, 0)});
}

}  // namespace
