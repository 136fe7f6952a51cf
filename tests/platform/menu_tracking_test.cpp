// A person operating a window's menu bar with the mouse and the keyboard: drop-down menus open
// as pop-up windows after WM_INITMENUPOPUP, grayed items refuse, a chosen command is posted, a
// click elsewhere or Escape closes without one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "internal/window_menu.h"
#include "platform/metrics.h"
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
  // Labels as wide as a program's menu bar, too many for a narrow frame.
  platform::registerMenuTemplate(
      {"WrappingProbe",
       {popupMenu("   File   ", {menuItem("New", 401)}), popupMenu("Import/Export Data", {menuItem("Import", 402)}),
        popupMenu("Driver Files", {menuItem("Editor", 403)}),
        popupMenu("  System Design  ", {menuItem("Current System", 404)}),
        popupMenu("Playback", {menuItem("Player", 405)}), popupMenu("Measurements", {menuItem("MLS", 406)}),
        popupMenu("Help", {menuItem("Contents", 407), menuItem("About", 408)})}});
}};

const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::mutex gSeenLock;
std::vector<Seen> gSeen;

// Posted to the frame: it shows the "&File" pop-up with TrackPopupMenu at the screen point in
// lParam with the TPM_ flags in wParam, and keeps what it returned in gTrackResult.
constexpr UINT kTrackPopup = WM_APP + 1;
std::atomic<BOOL> gTrackResult{-1};

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kTrackPopup) {
    gTrackResult = TrackPopupMenu(GetSubMenu(GetMenu(hwnd), 0), static_cast<UINT>(wParam), GET_X_LPARAM(lParam),
                                  GET_Y_LPARAM(lParam), 0, hwnd, nullptr);
    return 0;
  }
  if (msg == WM_INITMENU || msg == WM_INITMENUPOPUP || msg == WM_COMMAND || msg == WM_ENTERMENULOOP ||
      msg == WM_EXITMENULOOP || msg == WM_SIZE) {
    std::lock_guard<std::mutex> hold(gSeenLock);
    gSeen.push_back(Seen{msg, wParam, lParam});
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MenuTracking : public ::testing::Test {
 protected:
  void SetUp() override { openFrame("TrackingProbe", 500); }
  void openFrame(const char* menu, int width) {
    ui.start();
    ui.run([this, menu, width] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "TrackingFrame";
      RegisterClassA(&wc);
      bar = LoadMenuA(nullptr, menu);
      frame = CreateWindowExA(0, "TrackingFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, width, 400, nullptr,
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
  static std::vector<LPARAM> seenParams(UINT msg) {
    std::lock_guard<std::mutex> hold(gSeenLock);
    std::vector<LPARAM> out;
    for (const Seen& s : gSeen)
      if (s.msg == msg) out.push_back(s.lParam);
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
  // Every menu bar item where the bar was painted, in order (screen coordinates).
  std::vector<RECT> barItems() {
    std::vector<RECT> out;
    for (RECT r{}; platform::detail::menuBarItemRect(frame, static_cast<int>(out.size()), &r);) out.push_back(r);
    return out;
  }
  static int rowsOf(const std::vector<RECT>& items) {
    int rows = 0;
    for (size_t i = 0; i < items.size(); ++i) rows += i == 0 || items[i].top != items[i - 1].top;
    return rows;
  }
  std::vector<HWND> dropDowns() { return ui.openMenus(); }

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

  // WM_CANCELMODE (a click in another program) closes the menu too, choosing nothing.
  clickAt(barItem(0));
  open = dropDowns();
  ASSERT_EQ(open.size(), 1u);
  PostMessageA(open[0], WM_CANCELMODE, 0, 0);
  ui.waitIdle();
  EXPECT_TRUE(dropDowns().empty());
  EXPECT_TRUE(seen(WM_COMMAND).empty());
  EXPECT_EQ(seen(WM_EXITMENULOOP).size(), 2u);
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

// Drop-downs and sub-menus stay within the work area at every edge, placed as the standard menu
// places them: under their item where they fit; past the bottom, above the item when there is
// more room there, else moved up; past the right, moved left (a sub-menu opens on its parent's
// left instead); past the left or the top, moved right or down. The work area is not at the
// screen's origin, so that a menu kept on the screen instead would be caught.
TEST_F(MenuTracking, MenusStayWithinTheWorkAreaAtEveryEdge) {
  RECT saved{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &saved, 0);
  const RECT work{100, 50, 1500, 850};
  platform::setWorkArea(work);
  enum class Edge { None, Left, Top, Right, Bottom, Above };  // Above: the menu's bottom at its item's top
  struct Case {
    const char* name;
    POINT frame;  // where the 500 x 400 frame stands
    Edge horizontal, vertical;
    RECT shortWork;  // a work area of its own, where the room below and above is short; empty: `work`
  };
  const Case cases[] = {
      {"inside", {300, 200}, Edge::None, Edge::None, {}},
      {"half off the left", {-150, 200}, Edge::Left, Edge::None, {}},
      {"far off the left", {-1000, 200}, Edge::Left, Edge::None, {}},
      {"above the top", {300, -60}, Edge::None, Edge::Top, {}},
      {"off the right", {1470, 200}, Edge::Right, Edge::None, {}},
      {"at the bottom, more room above", {300, 820}, Edge::None, Edge::Above, {}},
      {"at the bottom, more room below", {300, 50}, Edge::None, Edge::Bottom, {100, 50, 1500, 150}},
      {"top-left corner", {-300, -60}, Edge::Left, Edge::Top, {}},
      {"top-right corner", {1470, -60}, Edge::Right, Edge::Top, {}},
      {"bottom-left corner", {-300, 820}, Edge::Left, Edge::Above, {}},
      {"bottom-right corner", {1470, 820}, Edge::Right, Edge::Above, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT area = IsRectEmpty(&c.shortWork) ? work : c.shortWork;
    platform::setWorkArea(area);
    ui.run([&] { SetWindowPos(frame, nullptr, c.frame.x, c.frame.y, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE); });
    ui.waitIdle();
    RECT item{};
    ASSERT_TRUE(platform::detail::menuBarItemRect(frame, 0, &item));
    ui.key(VK_F10);
    std::vector<HWND> open = dropDowns();
    ASSERT_EQ(open.size(), 1u);
    RECT drop{};
    GetWindowRect(open[0], &drop);
    const int width = drop.right - drop.left, height = drop.bottom - drop.top;
    switch (c.horizontal) {
      case Edge::None: EXPECT_EQ(drop.left, item.left); break;
      case Edge::Left: EXPECT_EQ(drop.left, area.left); break;
      case Edge::Right: EXPECT_EQ(drop.right, area.right); break;
      default: break;
    }
    switch (c.vertical) {
      case Edge::None: EXPECT_EQ(drop.top, item.bottom); break;
      case Edge::Top: EXPECT_EQ(drop.top, area.top); break;
      case Edge::Bottom: EXPECT_EQ(drop.bottom, area.bottom); break;
      case Edge::Above: EXPECT_EQ(drop.bottom, item.top); break;
      default: break;
    }
    EXPECT_GE(drop.left, area.left);
    EXPECT_GE(drop.top, area.top);
    EXPECT_LE(drop.left + width, area.right);
    EXPECT_LE(drop.top + height, area.bottom);
    ui.key(VK_ESCAPE);
    ASSERT_TRUE(dropDowns().empty());
  }

  // A sub-menu that would pass the right edge opens on its parent's left side.
  platform::setWorkArea(work);
  ui.run([&] { SetWindowPos(frame, nullptr, 1450, 200, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE); });
  ui.waitIdle();
  ui.key(VK_F10);
  std::vector<HWND> open = dropDowns();
  ASSERT_EQ(open.size(), 1u);
  const HWND file = open[0];
  ui.key(VK_DOWN);
  ui.key(VK_DOWN);  // "&Recent"
  ui.key(VK_RIGHT);
  open = dropDowns();
  ASSERT_EQ(open.size(), 2u);
  RECT parent{}, sub{};
  GetWindowRect(file, &parent);
  GetWindowRect(open[0] == file ? open[1] : open[0], &sub);
  EXPECT_EQ(parent.right, work.right);
  EXPECT_EQ(sub.right, parent.left + 2);
  EXPECT_GE(sub.left, work.left);
  ui.key(VK_ESCAPE);
  ui.key(VK_ESCAPE);
  platform::setWorkArea(saved);
}

// A pop-up menu shown at a point: aligned to it as its flags say, the chosen command posted to
// the window or, with TPM_RETURNCMD, returned; Escape closes it choosing nothing.
TEST_F(MenuTracking, APopUpMenuOpensAtItsPointAndPostsOrReturnsTheChoice) {
  const POINT at{400, 300};
  struct Case {
    const char* name;
    UINT flags;
    POINT corner;        // which corner of the menu stands at the point: 0 left/top, 1 right/bottom
    const char* choice;  // nullptr: Escape
    BOOL result;
    bool posted;
  };
  const Case cases[] = {
      {"posted", TPM_LEFTALIGN | TPM_TOPALIGN, {0, 0}, "Exit", TRUE, true},
      {"returned", TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, {1, 1}, "Exit", 109, false},
      {"escaped", TPM_RIGHTALIGN | TPM_RETURNCMD, {1, 0}, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearSeen();
    gTrackResult = -1;
    ui.post(frame, kTrackPopup, c.flags, MAKELPARAM(at.x, at.y));
    ui.waitIdle();
    std::vector<HWND> open = dropDowns();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(seen(WM_INITMENUPOPUP), std::vector<WPARAM>{reinterpret_cast<WPARAM>(GetSubMenu(bar, 0))});
    RECT r{};
    GetWindowRect(open[0], &r);
    EXPECT_EQ(c.corner.x ? r.right : r.left, at.x);
    EXPECT_EQ(c.corner.y ? r.bottom : r.top, at.y);
    if (c.choice) {
      EXPECT_TRUE(ui.chooseOpenMenuItem(c.choice));
    } else {
      ui.key(VK_ESCAPE);
    }
    EXPECT_TRUE(dropDowns().empty());
    EXPECT_EQ(gTrackResult.load(), c.result);
    EXPECT_EQ(seen(WM_COMMAND), c.posted ? std::vector<WPARAM>{MAKEWPARAM(109, 0)} : std::vector<WPARAM>{});
  }
}

class WrappingMenuBar : public MenuTracking {
 protected:
  void SetUp() override { openFrame("WrappingProbe", 290); }
};

// A frame too narrow for its menu bar puts the items that do not fit on further rows, as the
// standard menu bar does: the client area begins below the last row, the mouse and the keys
// reach every item, and a wider frame goes back to one row.
TEST_F(WrappingMenuBar, ItemsThatDoNotFitGoOnFurtherRowsWithinReach) {
  RECT window{};
  GetWindowRect(frame, &window);
  std::vector<RECT> items = barItems();
  ASSERT_EQ(items.size(), 7u);
  for (size_t i = 1; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(items[i].right, window.right);
    if (items[i].top == items[i - 1].top) {
      EXPECT_GE(items[i].left, items[i - 1].right);
    } else {  // a new row right below, from the left edge
      EXPECT_EQ(items[i].top, items[i - 1].bottom);
      EXPECT_EQ(items[i].left, items[0].left);
    }
  }
  const int rows = rowsOf(items);
  EXPECT_GE(rows, 2);
  const int rowHeight = GetSystemMetrics(SM_CYMENU);
  EXPECT_EQ(items.back().bottom - items.front().top, rows * rowHeight);
  // The client area starts below the last row; it is smaller than with one row by the rows added.
  EXPECT_EQ(clientOrigin().y, items.back().bottom);
  RECT oneRow{0, 0, 0, 0};
  AdjustWindowRectEx(&oneRow, WS_OVERLAPPEDWINDOW, TRUE, 0);
  RECT client{};
  GetClientRect(frame, &client);
  const int narrowHeight = client.bottom;
  EXPECT_EQ(narrowHeight, (window.bottom - window.top) - (oneRow.bottom - oneRow.top) - (rows - 1) * rowHeight);
  EXPECT_TRUE(ui.writePng(frame, kPictureDirectory / "menu_bar_wrapped.png"));

  // The mouse: the last item opens its drop-down below its own row; an entry is chosen.
  clickAt(barItem(6));
  auto open = dropDowns();
  ASSERT_EQ(open.size(), 1u);
  RECT drop{};
  GetWindowRect(open[0], &drop);
  EXPECT_EQ(drop.left, items[6].left);
  EXPECT_EQ(drop.top, items[6].bottom);
  clickAt(entry(open[0], 1, 0));  // "About"
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(408, 0)});

  // The keys: F10 and Right walk through every item, row after row; Left from the first goes
  // round to the last, and on to the one before it.
  clearSeen();
  ui.key(VK_F10);
  for (int k = 0; k < 6; ++k) ui.key(VK_RIGHT);
  ui.key(VK_RIGHT);
  ui.key(VK_LEFT);
  ui.key(VK_LEFT);
  std::vector<WPARAM> expected;
  for (int k : {0, 1, 2, 3, 4, 5, 6, 0, 6, 5}) expected.push_back(reinterpret_cast<WPARAM>(GetSubMenu(bar, k)));
  EXPECT_EQ(seen(WM_INITMENUPOPUP), expected);
  ui.key(VK_RETURN);  // "MLS"
  EXPECT_EQ(seen(WM_COMMAND), std::vector<WPARAM>{MAKEWPARAM(406, 0)});

  // Wider: one row again, and the window hears of the client area it gained.
  clearSeen();
  ui.run([&] { SetWindowPos(frame, nullptr, 0, 0, 900, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); });
  ui.waitIdle();
  items = barItems();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(rowsOf(items), 1);
  EXPECT_EQ(clientOrigin().y, items.back().bottom);
  GetClientRect(frame, &client);
  EXPECT_EQ(client.bottom, narrowHeight + (rows - 1) * rowHeight);
  ASSERT_FALSE(seenParams(WM_SIZE).empty());
  EXPECT_EQ(seenParams(WM_SIZE).back(), MAKELPARAM(client.right, client.bottom));

  // Narrow again, with an item added: DrawMenuBar lays the bar out anew.
  ui.run([&] {
    SetWindowPos(frame, nullptr, 0, 0, 290, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "Window");
    DrawMenuBar(frame);
  });
  ui.waitIdle();
  items = barItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_GE(rowsOf(items), rows);
  EXPECT_EQ(clientOrigin().y, items.back().bottom);
}

}  // namespace
