// MDI: children created and destroyed through the client, the window menu that lists them,
// and the default procedures of the frame and the children.

#include "dialog_fixture.h"

using namespace dlgtest;

namespace {

// Children are numbered upwards from here in list order, and the same number serves as the child's
// control id and as its command in the window menu.
constexpr UINT kFirstChild = 40;

// DefFrameProcA needs the client's handle, which a window procedure is not given. It is null while
// the frame is being created, since the client is made after it.
HWND gClient = nullptr;

// Records each message before the default handling, so messages sent during that handling are
// listed after the one that caused them.
LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  calls().push_back({hwnd, msg, wParam, lParam});
  return DefFrameProcA(hwnd, gClient, msg, wParam, lParam);
}

LRESULT CALLBACK childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  calls().push_back({hwnd, msg, wParam, lParam});
  if (msg == WM_CREATE) {
    // lpCreateParams of an MDI child points to its MDICREATESTRUCT.
    auto cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // 77 is the lParam that every successful creation in these tests passes, so finding it here
    // shows that the caller's value reached the child.
    auto mcs = static_cast<MDICREATESTRUCTA*>(cs->lpCreateParams);
    EXPECT_EQ(mcs->lParam, 77);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD);
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

// Builds a frame with a menu bar and an MDI client for each test. The client keeps its list of
// children in windowMenu_, which starts with one item of its own.
class MdiTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Window classes stay registered beyond a single test, and registering a name twice fails, so
    // this is done once per process.
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
      wc.lpszClassName = "MdiTestFrame";
      RegisterClassA(&wc);
      wc.lpfnWndProc = childProc;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      wc.lpszClassName = "MdiTestChild";
      RegisterClassA(&wc);
    }
    menuBar_ = CreateMenu();
    windowMenu_ = CreatePopupMenu();
    AppendMenuA(windowMenu_, MF_STRING, 100, "&Open");
    AppendMenuA(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu_), "&File");
    frame_ = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             menuBar_, nullptr, nullptr);
    // Tells the client which menu receives the list and which id the first child gets.
    CLIENTCREATESTRUCT ccs{windowMenu_, kFirstChild};
    gClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE, 0,
                              0, 0, 0, frame_, nullptr, nullptr, &ccs);
    ASSERT_TRUE(gClient);
    // Drops the messages from building the frame and the client, so a test sees only what it
    // causes itself.
    calls().clear();
  }
  void TearDown() override {
    DialogTest::TearDown();
    // Cleared last, so that a message reaching the frame during the base TearDown is still handled
    // with its client.
    gClient = nullptr;
  }

  // Sends the request synchronously, so the structure may live on the stack. Returns the new
  // child's handle, or null when creation fails.
  HWND create(const char* title, int x = 10, int y = 20, int cx = 300, int cy = 200) {
    MDICREATESTRUCTA mcs{"MdiTestChild", title, nullptr, x, y, cx, cy, 0, 77};
    return reinterpret_cast<HWND>(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }
  // The window menu after its own item: (id, text) of each entry.
  std::vector<std::pair<UINT, std::string>> listed() {
    std::vector<std::pair<UINT, std::string>> out;
    // Starts at 1 to skip the menu's own item. A separator is reported as {0, "-"}, and `buf` is
    // not used for it.
    for (int i = 1; i < GetMenuItemCount(windowMenu_); ++i) {
      char buf[128];
      GetMenuStringA(windowMenu_, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
      bool separator = GetMenuState(windowMenu_, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR;
      out.emplace_back(separator ? 0u : GetMenuItemID(windowMenu_, i), separator ? "-" : buf);
    }
    return out;
  }
  HWND active() { return reinterpret_cast<HWND>(SendMessageA(gClient, WM_MDIGETACTIVE, 0, 0)); }

  HMENU menuBar_ = nullptr;
  HMENU windowMenu_ = nullptr;
  HWND frame_ = nullptr;
};

using Listed = std::vector<std::pair<UINT, std::string>>;

TEST_F(MdiTest, CreatedChildGetsCreateThenSizeAndMoveAndIsListedAndActive) {
  HWND a = create("Alpha", 10, 20, 300, 200);
  ASSERT_TRUE(a);
  std::vector<UINT> order;
  // Filtered to one window and three messages, so unrelated traffic cannot disturb the order.
  for (const Call& c : calls())
    if (c.hwnd == a && (c.msg == WM_CREATE || c.msg == WM_SIZE || c.msg == WM_MOVE)) order.push_back(c.msg);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(GetParent(a), gClient);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(GetDlgCtrlID(a), static_cast<int>(kFirstChild));
  RECT r;
  GetWindowRect(a, &r);
  // Converts screen to client coordinates. The count of 2 treats the RECT as its two corner
  // points.
  MapWindowPoints(nullptr, gClient, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 300);

  HWND b = create("Beta");
  // A newly created child becomes the active one, and the check mark in the menu follows it.
  EXPECT_EQ(active(), b);
  EXPECT_EQ(listed(), (Listed{{0, "-"}, {40, "&1 Alpha"}, {41, "&2 Beta"}}));
  EXPECT_EQ(GetMenuState(windowMenu_, 41, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(windowMenu_, 40, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(MdiTest, MdiDestroyRunsWmDestroyDuringTheCallAndRenumbersTheList) {
  HWND a = create("Alpha"), b = create("Beta"), c = create("Gamma");
  calls().clear();
  SendMessageA(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
  // Looked up right after SendMessageA returns, so the child's WM_DESTROY must have arrived within
  // the call.
  EXPECT_EQ(callsOf(WM_DESTROY).size(), 1u);
  EXPECT_EQ(callsOf(WM_DESTROY)[0].hwnd, b);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(listed(), (Listed{{0, "-"}, {40, "&1 Alpha"}, {41, "&2 Gamma"}}));
  // The numbers stay without gaps: Gamma moves from 42 to 41 in the menu and in its own control
  // id.
  EXPECT_EQ(GetDlgCtrlID(c), 41);

  // The active child going makes another one active; the last one takes the separator along.
  SendMessageA(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
  EXPECT_EQ(active(), a);
  SendMessageA(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(active(), nullptr);
  EXPECT_EQ(listed(), Listed{});
  // Only the menu's own "&Open" is left.
  EXPECT_EQ(GetMenuItemCount(windowMenu_), 1);

  // A handle already destroyed is harmless everywhere.
  EXPECT_EQ(SendMessageA(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(a), 0), 0);
  EXPECT_EQ(DefMDIChildProcA(a, WM_CLOSE, 0, 0), 0);
}

TEST_F(MdiTest, WindowMenuCommandActivatesTheChildThroughDefFrameProc) {
  HWND a = create("Alpha");
  create("Beta");
  calls().clear();
  // Beta, created last, is active, so choosing id 40 has to switch to Alpha.
  SendMessageA(frame_, WM_COMMAND, MAKEWPARAM(40, 0), 0);
  EXPECT_EQ(active(), a);
  bool activated = false;
  // In WM_MDIACTIVATE, lParam names the child being activated; a child that finds its own handle
  // there is gaining activation.
  for (const Call& c : callsOf(WM_MDIACTIVATE))
    if (c.hwnd == a && reinterpret_cast<HWND>(c.lParam) == a) activated = true;
  EXPECT_TRUE(activated);
  // Other commands do nothing.
  EXPECT_EQ(SendMessageA(frame_, WM_COMMAND, MAKEWPARAM(100, 0), 0), 0);
  EXPECT_EQ(active(), a);
}

TEST_F(MdiTest, FrameSizeResizesTheClientToTheFrameClientArea) {
  MoveWindow(frame_, 0, 0, 640, 480, TRUE);
  RECT frameClient, clientRect;
  GetClientRect(frame_, &frameClient);
  GetClientRect(gClient, &clientRect);
  // Keeps the comparison below from passing on two empty rectangles.
  EXPECT_GT(frameClient.right, 0);
  EXPECT_TRUE(EqualRect(&frameClient, &clientRect));
}

TEST_F(MdiTest, MaximisedChildFillsTheClientAreaAndFollowsItsSize) {
  HWND a = create("Alpha");
  SendMessageA(gClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
  BOOL maximised = FALSE;
  // The optional lParam points to a BOOL that receives whether the active child is maximised.
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(gClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised))), a);
  EXPECT_TRUE(maximised);
  // Resizes the frame while the child is maximised: the frame resizes the client, and the client
  // has to resize the child.
  MoveWindow(frame_, 0, 0, 500, 400, TRUE);
  RECT clientArea, childClient;
  GetClientRect(gClient, &clientArea);
  GetClientRect(a, &childClient);
  MapWindowPoints(a, gClient, reinterpret_cast<POINT*>(&childClient), 2);
  EXPECT_TRUE(EqualRect(&clientArea, &childClient));
  SendMessageA(gClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_FALSE(IsZoomed(a));
}

// Minimised children line up along the bottom of the client, left to right, clear of the title
// bars of the windows at their own places; a slot freed by a restore is taken by the next one, and
// a restored child is back at its place and size.
TEST_F(MdiTest, MinimisedChildrenLineUpAlongTheBottomOfTheClient) {
  MoveWindow(frame_, 0, 0, 640, 480, TRUE);
  HWND a = create("Alpha", 10, 20);
  HWND b = create("Beta", 10, 20);
  HWND c = create("Gamma", 10, 20);
  RECT area{};
  GetClientRect(gClient, &area);
  // Gives a window's outer rectangle in client coordinates, the system in which children are
  // placed.
  const auto placeOf = [](HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, gClient, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(b, SW_MINIMIZE);
  const RECT first = placeOf(a), second = placeOf(b);
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.bottom, area.bottom);
  // The second slot starts where the first one ends, on the same row.
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(second.top, first.top);

  ShowWindow(a, SW_RESTORE);
  const RECT restored = placeOf(a);
  EXPECT_EQ(restored.left, 10);
  EXPECT_EQ(restored.top, 20);
  EXPECT_EQ(restored.right - restored.left, 300);
  EXPECT_EQ(restored.bottom - restored.top, 200);
  // Beta still holds the second slot, so Gamma must take the one Alpha left at the far left and
  // not a third.
  ShowWindow(c, SW_MINIMIZE);
  const RECT third = placeOf(c);
  EXPECT_EQ(third.left, first.left);
  EXPECT_EQ(third.top, first.top);
}

TEST_F(MdiTest, CloseAndRetitleThroughDefMdiChildProc) {
  HWND a = create("Alpha");
  HWND b = create("Beta");
  SetWindowTextA(a, "Renamed");
  // A new title changes the text of the entry but not its number or position.
  EXPECT_EQ(listed(), (Listed{{0, "-"}, {40, "&1 Renamed"}, {41, "&2 Beta"}}));
  // The default child procedure turns the close into a destroy, after which Beta moves up to 40.
  SendMessageA(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(listed(), (Listed{{0, "-"}, {40, "&1 Beta"}}));
  // A child destroyed directly also leaves the list.
  DestroyWindow(b);
  EXPECT_EQ(listed(), Listed{});
}

TEST_F(MdiTest, NextChildAndMovingTheListToAnotherMenu) {
  HWND a = create("Alpha"), b = create("Beta");
  // Starts from the child in wParam: the one after Beta, the last, is Alpha again.
  SendMessageA(gClient, WM_MDINEXT, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_EQ(active(), a);
  SendMessageA(gClient, WM_MDINEXT, 0, 0);  // from the active child, wrapping
  EXPECT_EQ(active(), b);

  HMENU other = CreatePopupMenu();
  AppendMenuA(other, MF_STRING, 500, "&Tile");
  SendMessageA(gClient, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(GetMenuItemCount(windowMenu_), 1);  // only its own item is left
  // "&Tile", the separator and two children make four entries, so index 3 is Beta with id 41.
  EXPECT_EQ(GetMenuItemCount(other), 4);
  EXPECT_EQ(GetMenuItemID(other, 3), 41u);
  DestroyMenu(other);
}

TEST_F(MdiTest, DefaultPositionAndSizeAndCreateMdiWindow) {
  // Passes 77 as its last argument because childProc expects that value in WM_CREATE.
  HWND a = CreateMDIWindowA("MdiTestChild", "Default", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            gClient, nullptr, 77);
  ASSERT_TRUE(a);
  RECT r;
  GetWindowRect(a, &r);
  // The client chooses the default size, so the test asks only that it is not empty.
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_GT(r.bottom - r.top, 0);
  // An unregistered class makes creation fail. The result must be 0, and no entry may be left in
  // the list.
  MDICREATESTRUCTA bad{"NoSuchClass", "x", nullptr, 0, 0, 10, 10, 0, 0};
  EXPECT_EQ(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&bad)), 0);
  EXPECT_EQ(listed(), (Listed{{0, "-"}, {40, "&1 Default"}}));
}

}  // namespace
