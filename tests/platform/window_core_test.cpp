// Window classes, window data, creation and destruction, geometry and relations.
#include <cstring>

#include "platform/metrics.h"
#include "platform/resources.h"
#include "window_fixture.h"

using namespace wintest;

namespace {

// Exercises the window layer through its Win32-style calls, one behaviour per test. Windows come
// from the fixture or from direct CreateWindowExA calls, and a message probe records what their
// procedure receives. The usual path is to build windows, clear the probe so that setup traffic is
// not counted, make the call under test, then compare return values, window state and recorded
// messages. A hook given to the probe can watch a message or answer it in the procedure's place.
// Expected sizes are worked out from fixed frame, caption and screen metrics, so a changed metric
// shows up in several tests.
class WindowCoreTest : public WindowTest {};

// Lookups here spell the class name in differing cases, yet the name read back is the registered
// spelling, CoreProbe, because case is ignored for matching and kept for display.
TEST_F(WindowCoreTest, ClassNamesAreCaseInsensitiveAndRegisteredOnce) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = probeProc;
  wc.lpszClassName = "coreprobe";
  EXPECT_EQ(RegisterClassA(&wc), 0) << "a second registration under another case must fail";

  HWND h = CreateWindowExA(0, "COREPROBE", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  char name[32];
  // The return value counts the characters copied without the terminator: CoreProbe has 9.
  EXPECT_EQ(GetClassNameA(h, name, sizeof name), 9);
  EXPECT_STREQ(name, "CoreProbe");
  WNDCLASSA info{};
  EXPECT_TRUE(GetClassInfoA(nullptr, "coreProbe", &info));
  // The next test relies on this size: its valid byte offsets run from 0 to 31.
  EXPECT_EQ(info.cbWndExtra, 32);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowCoreTest, ExtraBytesStartZeroedAndAreAddressedByByteOffset) {
  HWND h = top();
  // Reads 8 bytes at offsets 0, 8, 16 and 24; the last read ends exactly at byte 32.
  for (int off = 0; off + 8 <= 32; off += 8) EXPECT_EQ(GetWindowLongPtrA(h, off), 0);
  EXPECT_EQ(SetWindowLongPtrA(h, 8, 0x1122334455667788LL), 0);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 0x1122334455667788LL);
  // Little-endian bytes at offset 8: a WORD at 8 and a LONG at 12 read parts of the same value.
  EXPECT_EQ(GetWindowWord(h, 8), 0x7788);
  // The value is stored low byte first, so bytes 8 to 11 hold 88 77 66 55 and bytes 12 to 15 hold
  // 44 33 22 11; a LONG read at 12 therefore gives the upper half, 0x11223344.
  EXPECT_EQ(GetWindowLongA(h, 12), 0x11223344);
  // Offset 30 is the last place where a two-byte WORD fits in 32 bytes. The return value is the
  // old content, still zero.
  EXPECT_EQ(SetWindowWord(h, 30, 0xBEEF), 0);
  EXPECT_EQ(GetWindowWord(h, 30), 0xBEEF);
  // Past the end: nothing is read or written.
  EXPECT_EQ(GetWindowLongPtrA(h, 28), 0);
  // A WORD at 31 would need byte 32, which does not exist. Byte 31 already holds 0xBE from the
  // write at 30, so the zero read back below shows that the whole access is refused, not cut
  // short.
  EXPECT_EQ(SetWindowWord(h, 31, 1), 0);
  EXPECT_EQ(GetWindowWord(h, 31), 0);

  // The user data slot has a negative index of its own, apart from the extra bytes. Each set
  // returns the value it replaces: first 0, then 42.
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 43), 42);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 43);
}

// Kept at namespace scope because a window procedure is a plain function and has no context
// argument to carry the procedure it must chain to.
WNDPROC gOriginalProc;
// Counts the messages passed on to the original procedure; WM_USER + 1 is answered earlier and is
// not counted.
int gSubclassCalls;
// Answers WM_USER + 1 itself with 77 and hands the rest to the saved procedure through
// CallWindowProcA. gOriginalProc must be set before a message takes that second path.
LRESULT CALLBACK subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return 77;
  ++gSubclassCalls;
  return CallWindowProcA(gOriginalProc, h, m, w, l);
}

TEST_F(WindowCoreTest, SubclassingThroughWndProcChainsToTheOriginal) {
  HWND h = top();
  gSubclassCalls = 0;
  // Replacing the procedure returns the one that was installed, which is what the subclass needs
  // for chaining. The save completes before the test sends its first message.
  gOriginalProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  EXPECT_EQ(gOriginalProc, probeProc);
  probe().clear();
  EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 77);
  SendMessageA(h, WM_USER + 2, 5, 6);
  // Two messages were sent but one was forwarded, so the count is 1 and the probe, which sits
  // behind the original procedure, sees WM_USER + 2 alone.
  EXPECT_EQ(gSubclassCalls, 1);
  ASSERT_EQ(probe().of(WM_USER + 2).size(), 1u);
  EXPECT_TRUE(probe().of(WM_USER + 1).empty());
}

// The hook only observes creation; the checks afterwards compare the recorded message order, the
// captured create struct and the finished window with the arguments passed in.
TEST_F(WindowCoreTest, CreationSendsNcCreateCreateSizeMoveWithTheCreateStruct) {
  HWND parent = top();
  CREATESTRUCTA seen{};
  std::string seenName;
  probe().set([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
    if (m == WM_CREATE) {
      // The struct is lent for the duration of the message, so it is copied here. That copy
      // duplicates only the pointer to the name, hence the separate string.
      seen = *reinterpret_cast<CREATESTRUCTA*>(l);
      seenName = seen.lpszName;
    }
    // Returning false leaves the message to its usual handling, so watching does not change the
    // creation.
    return false;
  });
  probe().clear();
  int param = 5;
  // For a WS_CHILD window the menu argument carries the control identifier, which is why 1234
  // comes back from GetDlgCtrlID and GWLP_ID below.
  HWND c = CreateWindowExA(WS_EX_CLIENTEDGE, "CoreProbe", "kid", WS_CHILD | WS_BORDER, 10, 20, 100, 50, parent,
                           reinterpret_cast<HMENU>(1234), GetModuleHandleA(nullptr), &param);
  ASSERT_NE(c, nullptr);
  auto seq = probe().sequence({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE});
  ASSERT_EQ(seq.size(), 4u);
  EXPECT_EQ(seq[0].second, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(seq[1].second, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(seq[2].second, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(seq[3].second, static_cast<UINT>(WM_MOVE));
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.hwndParent, parent);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.cy, 50);
  EXPECT_EQ(seenName, "kid");
  EXPECT_EQ(GetDlgCtrlID(c), 1234);
  EXPECT_EQ(GetWindowLongPtrA(c, GWLP_ID), 1234);
  // border 1 + client edge 2 on each side
  auto size = probe().of(WM_SIZE);
  // Each side loses 3 pixels, so the client area is 94 by 44.
  EXPECT_EQ(LOWORD(size[0].lParam), 100 - 6);
  EXPECT_EQ(HIWORD(size[0].lParam), 50 - 6);
  auto move = probe().of(WM_MOVE);
  // WM_MOVE carries the client origin in the parent's client coordinates, not the window corner:
  // 10 + 3 = 13 and 20 + 3 = 23.
  EXPECT_EQ(LOWORD(move[0].lParam), 13);
  EXPECT_EQ(HIWORD(move[0].lParam), 23);
  char text[16];
  EXPECT_EQ(GetWindowTextA(c, text, sizeof text), 3);
  EXPECT_STREQ(text, "kid");
}

// Runs the same check for both refusals. The creator gets null, yet the half-made window must
// still be taken down with WM_NCDESTROY as its last message.
TEST_F(WindowCoreTest, CreationFailsWhenCreateReturnsMinusOneOrNcCreateFalse) {
  for (UINT refuse : {static_cast<UINT>(WM_CREATE), static_cast<UINT>(WM_NCCREATE)}) {
    probe().set([&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
      if (m != refuse) return false;
      // The two messages refuse differently: WM_CREATE with -1, WM_NCCREATE with FALSE. Zero from
      // WM_CREATE would let creation go on.
      r = m == WM_CREATE ? -1 : FALSE;
      return true;
    });
    probe().clear();
    HWND h = top();
    EXPECT_EQ(h, nullptr);
    auto events = probe().take();
    ASSERT_FALSE(events.empty());
    // CreateWindowExA returned null, so the handle can only be learned from the first recorded
    // message.
    HWND made = events.front().hwnd;
    EXPECT_FALSE(IsWindow(made));
    EXPECT_EQ(events.back().msg, static_cast<UINT>(WM_NCDESTROY)) << "refused at " << refuse;
  }
}

// Builds a chain of owner, parent, kid and grandkid plus a separate owned pop-up, to tell
// ownership from parenthood: the owned window is finished completely before its owner starts,
// while children are destroyed inside their parent's teardown.
TEST_F(WindowCoreTest, DestroyOrderIsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND owner = top("owner");
  HWND parent = child(owner, 1, {0, 0, 100, 100});
  HWND kid = child(parent, 2, {0, 0, 10, 10});
  HWND grandkid = child(kid, 3, {0, 0, 5, 5});
  HWND owned = top("owned", WS_POPUP | WS_CAPTION, {0, 0, 50, 50}, owner);
  bool validDuringDestroy = false;
  probe().set([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    // The grandkid is the last to get WM_DESTROY, after the owner has had its own. Both handles
    // must still be valid then, since handles die only with WM_NCDESTROY.
    if (m == WM_DESTROY && h == grandkid) validDuringDestroy = IsWindow(owner) && IsWindow(grandkid);
    return false;
  });
  probe().clear();
  EXPECT_TRUE(DestroyWindow(owner));
  auto seq = probe().sequence({WM_DESTROY, WM_NCDESTROY});
  // WM_DESTROY walks down from the owner to the grandkid, then WM_NCDESTROY walks back up, so a
  // parent outlives its children.
  std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},  {owned, WM_NCDESTROY},    {owner, WM_DESTROY},     {parent, WM_DESTROY},
      {kid, WM_DESTROY},    {grandkid, WM_DESTROY},   {grandkid, WM_NCDESTROY}, {kid, WM_NCDESTROY},
      {parent, WM_NCDESTROY}, {owner, WM_NCDESTROY}};
  EXPECT_EQ(seq, expected);
  EXPECT_TRUE(validDuringDestroy);
  for (HWND h : {owner, parent, kid, grandkid, owned}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowCoreTest, StaleHandlesAreHarmless) {
  HWND h = top();
  // Posted but not yet fetched, so the message is still queued when its window is destroyed.
  PostMessageA(h, WM_USER, 0, 0);
  DestroyWindow(h);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "posted messages go with the window";
  // Cleared after the destruction messages, so the empty check at the end proves that no call on
  // the dead handle reached the window procedure.
  probe().clear();
  EXPECT_EQ(DefWindowProcA(h, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(DefWindowProcA(h, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  EXPECT_FALSE(SetWindowTextA(h, "x"));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
  EXPECT_EQ(GetWindowLongPtrA(h, 0), 0);
  RECT r;
  EXPECT_FALSE(GetWindowRect(h, &r));
  EXPECT_TRUE(probe().take().empty());
}

TEST_F(WindowCoreTest, WindowProcedureMayDestroyItselfAndCallDefaultAfterwards) {
  // Starts at -1 so that a final 0 shows the default procedure really ran and returned for the
  // destroyed window.
  LRESULT after = -1;
  probe().set([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
    if (m != WM_CLOSE) return false;
    DestroyWindow(h);
    // The handle is already dead here; the default handling of WM_CLOSE must not try to destroy
    // the window a second time or touch its freed state.
    after = DefWindowProcA(h, m, w, l);
    r = 0;
    return true;
  });
  HWND h = top();
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(after, 0);
}

// One style combination with the frame thickness expected on each side. The RECT holds four
// widths, not corner coordinates.
struct FrameCase {
  DWORD style;
  DWORD exStyle;
  bool menu;
  RECT insets;  // left, top, right, bottom
};

// Each window is 300 by 200 at (50, 60). In the first case the insets are 4 and 27 at the left and
// top and 4 at the right and bottom, so the client is 292 by 169 and starts at (54, 87) on screen.
TEST_F(WindowCoreTest, ClientAreaFollowsTheFrameStyles) {
  const FrameCase cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, false, {4, 4 + 23, 4, 4}},
      {WS_OVERLAPPEDWINDOW, 0, true, {4, 4 + 23 + 20, 4, 4}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, false, {3, 3 + 23, 3, 3}},
      {WS_POPUP | WS_BORDER, 0, false, {1, 1, 1, 1}},
      {WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, false, {3, 3, 3 + 17, 3 + 17}},
      {WS_POPUP, 0, false, {0, 0, 0, 0}},
  };
  // The value names no real menu; the case needs only a non-null handle, which adds one menu bar
  // of 20 to the top inset.
  HMENU fakeMenu = reinterpret_cast<HMENU>(0x5000);
  for (const auto& c : cases) {
    HWND h = CreateWindowExA(c.exStyle, "CoreProbe", "", c.style, 50, 60, 300, 200, nullptr, c.menu ? fakeMenu : nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 300 - c.insets.left - c.insets.right) << std::hex << c.style;
    EXPECT_EQ(client.bottom, 200 - c.insets.top - c.insets.bottom) << std::hex << c.style;
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(origin.x, 50 + c.insets.left);
    EXPECT_EQ(origin.y, 60 + c.insets.top);
    // AdjustWindowRectEx gives the window rectangle back from the client (scroll bars aside).
    if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
      RECT r = client;
      // GetClientRect starts at (0, 0), so the rectangle is first moved to its screen position;
      // growing it by the frame then has to land on the window rectangle.
      OffsetRect(&r, origin.x, origin.y);
      AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle);
      RECT wr;
      GetWindowRect(h, &wr);
      EXPECT_TRUE(EqualRect(&r, &wr));
    }
    DestroyWindow(h);
  }
}

TEST_F(WindowCoreTest, MoveWindowReportsClientOriginAndSizeAsWindowsDoes) {
  HWND frame = top("frame", WS_OVERLAPPEDWINDOW, {0, 0, 800, 600});
  // The thick frame takes 4 on each side and the caption 23 at the top, which gives the offsets in
  // the expected values below.
  HWND kid = child(frame, 7, {0, 0, 100, 100}, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
  probe().clear();
  MoveWindow(kid, 30, 40, 200, 150, TRUE);
  auto pos = probe().of(WM_WINDOWPOSCHANGED);
  ASSERT_EQ(pos.size(), 1u);
  auto moves = probe().of(WM_MOVE);
  auto sizes = probe().of(WM_SIZE);
  ASSERT_EQ(moves.size(), 1u);
  ASSERT_EQ(sizes.size(), 1u);
  // Moving the window to (30, 40) puts its client origin at (34, 67), again relative to the
  // parent's client area.
  EXPECT_EQ(LOWORD(moves[0].lParam), 30 + 4);
  EXPECT_EQ(HIWORD(moves[0].lParam), 40 + 4 + 23);
  EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
  // The client shrinks to 192 by 119: both frame sides cost 8 in each direction and the caption 23
  // more in height.
  EXPECT_EQ(LOWORD(sizes[0].lParam), 200 - 8);
  EXPECT_EQ(HIWORD(sizes[0].lParam), 150 - 8 - 23);

  // Same rectangle again: no WM_MOVE or WM_SIZE. Only moved: WM_MOVE only.
  probe().clear();
  MoveWindow(kid, 30, 40, 200, 150, TRUE);
  EXPECT_TRUE(probe().of(WM_MOVE).empty());
  EXPECT_TRUE(probe().of(WM_SIZE).empty());
  // The probe is not cleared between the two calls, so the single WM_MOVE counted next covers
  // both: none from the repeat, one from the shift by a pixel.
  MoveWindow(kid, 31, 40, 200, 150, TRUE);
  EXPECT_EQ(probe().of(WM_MOVE).size(), 1u);
  EXPECT_TRUE(probe().of(WM_SIZE).empty());

  // Negative sizes are taken as zero.
  MoveWindow(kid, 0, 0, -20, -5, FALSE);
  RECT r;
  GetWindowRect(kid, &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);

  // A procedure that does not pass WM_WINDOWPOSCHANGED on gets no WM_SIZE.
  probe().set([](HWND, UINT m, WPARAM, LPARAM, LRESULT& res) {
    // Claims WM_WINDOWPOSCHANGED with a result of 0, which keeps it from the default procedure.
    // WM_SIZE and WM_MOVE are sent from that default handling, so they stop too.
    res = 0;
    return m == WM_WINDOWPOSCHANGED;
  });
  probe().clear();
  MoveWindow(kid, 5, 5, 50, 50, TRUE);
  EXPECT_TRUE(probe().of(WM_SIZE).empty());
}

// Top-level windows enter at the top of the z-order, children at the bottom of their siblings;
// raising a window changes either order.
TEST_F(WindowCoreTest, ChildrenKeepCreationOrderAndTopLevelWindowsStackNewestFirst) {
  HWND a = top("a");
  HWND b = top("b");
  EXPECT_EQ(GetTopWindow(nullptr), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(nullptr), a);

  HWND c1 = child(a, 1, {0, 0, 10, 10});
  HWND c2 = child(a, 2, {0, 0, 10, 10});
  HWND c3 = child(a, 3, {0, 0, 10, 10});
  EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c3);
  EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(c3, GW_HWNDPREV), c2);
  // The position and size arguments are ignored because of the two flags, so the zeros do not move
  // or shrink the child.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c3);

  // An owned window stays above its owner when the owner is raised.
  HWND owned = top("owned", WS_POPUP | WS_CAPTION, {0, 0, 50, 50}, a);
  // Raising b first puts it above a, so the next call has a real change to make and must bring the
  // owned window along.
  BringWindowToTop(b);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(nullptr), owned);
  EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), a);
  EXPECT_EQ(GetParent(owned), a);  // a pop-up's parent is its owner
  EXPECT_EQ(GetParent(a), nullptr);
}

TEST_F(WindowCoreTest, RelationsFindAndEnumerate) {
  HWND a = top("Alpha");
  HWND kid = child(a, 11, {0, 0, 10, 10});
  HWND grandkid = child(kid, 12, {0, 0, 5, 5});
  EXPECT_EQ(FindWindowA("coreprobe", "Alpha"), a);
  EXPECT_EQ(FindWindowA(nullptr, "Beta"), nullptr);
  EXPECT_EQ(FindWindowExA(a, nullptr, "CoreProbe", nullptr), kid);
  // The search resumes after kid. It looks at direct children only, so the grandkid, though of the
  // same class, is not found.
  EXPECT_EQ(FindWindowExA(a, kid, "CoreProbe", nullptr), nullptr);
  EXPECT_TRUE(IsChild(a, grandkid));
  EXPECT_FALSE(IsChild(grandkid, a));
  EXPECT_EQ(GetAncestor(grandkid, GA_ROOT), a);
  // GA_PARENT gives the desktop for a top-level window, whereas GetParent gives null for one
  // without an owner.
  EXPECT_EQ(GetAncestor(a, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetParent(grandkid), kid);

  std::vector<HWND> seen;
  // The callback is a plain function pointer and cannot capture, so the vector travels through the
  // LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(a, [](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  // Child enumeration descends through the levels, with a child listed before its own children;
  // the thread enumeration below lists top-level windows only.
  EXPECT_EQ(seen, (std::vector<HWND>{kid, grandkid}));
  seen.clear();
  EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a}));
  EXPECT_EQ(GetWindowThreadProcessId(kid, nullptr), GetCurrentThreadId());
}

TEST_F(WindowCoreTest, PropertiesAndTexts) {
  HWND h = top("one");
  int a = 1, b = 2;
  EXPECT_TRUE(SetPropA(h, "Key", &a));
  EXPECT_EQ(GetPropA(h, "KEY"), &a);
  // Property names ignore case, so this replaces the value stored as Key instead of adding a
  // second entry; one removal then leaves nothing behind.
  EXPECT_TRUE(SetPropA(h, "key", &b));
  EXPECT_EQ(RemovePropA(h, "Key"), &b);
  EXPECT_EQ(GetPropA(h, "key"), nullptr);

  EXPECT_TRUE(SetWindowTextA(h, "a longer title"));
  EXPECT_EQ(GetWindowTextLengthA(h), 14);
  char buf[6];
  // Six bytes hold five characters and the terminator.
  EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 5);  // truncated to the buffer
  EXPECT_STREQ(buf, "a lon");
}

// The pop-up has no frame, so its client area starts at (100, 100) on screen and the first child's
// corner is at (110, 110). WindowFromPoint takes screen points, ChildWindowFromPoint points in the
// parent's client area.
TEST_F(WindowCoreTest, WindowAndChildFromPoint) {
  HWND a = top("a", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
  HWND kid = child(a, 1, {10, 10, 60, 60});
  HWND hidden = child(a, 2, {100, 100, 150, 150}, WS_CHILD);
  EXPECT_EQ(WindowFromPoint(POINT{120, 120}), kid);
  EXPECT_EQ(WindowFromPoint(POINT{250, 250}), a);
  EXPECT_EQ(WindowFromPoint(POINT{210, 210}), a) << "hidden children are skipped";
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), nullptr);
  EXPECT_EQ(ChildWindowFromPoint(a, POINT{20, 20}), kid);
  // Unlike WindowFromPoint, this call also reports hidden children.
  EXPECT_EQ(ChildWindowFromPoint(a, POINT{110, 110}), hidden);
  // Inside the parent but over no child gives the parent itself; outside the parent gives null.
  EXPECT_EQ(ChildWindowFromPoint(a, POINT{190, 10}), a);
  EXPECT_EQ(ChildWindowFromPoint(a, POINT{500, 10}), nullptr);
  POINT pts[2] = {{0, 0}, {5, 5}};
  // A null target means screen coordinates, so the kid's corner offset of 110 is added: (5, 5)
  // becomes (115, 115).
  MapWindowPoints(kid, nullptr, pts, 2);
  EXPECT_EQ(pts[0].x, 110);
  EXPECT_EQ(pts[1].y, 115);
}

TEST_F(WindowCoreTest, ShowAndEnableSendTheirNotifications) {
  HWND h = top();
  EXPECT_FALSE(IsWindowVisible(h));
  HWND kid = child(h, 1, {0, 0, 10, 10});
  EXPECT_FALSE(IsWindowVisible(kid)) << "a visible child of a hidden parent is not visible";
  probe().clear();
  // ShowWindow returns whether the window was visible before: FALSE, then TRUE. The second call
  // changes nothing, which is why one WM_SHOWWINDOW is expected.
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(kid));
  auto shows = probe().of(WM_SHOWWINDOW);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].wParam, static_cast<WPARAM>(TRUE));
  probe().clear();
  // EnableWindow returns whether the window was disabled before, not whether the call worked:
  // FALSE for the first call, TRUE for the second.
  EXPECT_FALSE(EnableWindow(h, FALSE));
  EXPECT_TRUE(EnableWindow(h, TRUE));
  auto enables = probe().of(WM_ENABLE);
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
}

TEST_F(WindowCoreTest, DefaultSizesAndSystemMetrics) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1040);
  // Both settings are changed before the window is made, because the default size comes from the
  // work area and the client height from the caption.
  platform::setSystemMetric(SM_CYCAPTION, 30);
  platform::setWorkArea(RECT{0, 0, 1000, 700});
  HWND h = CreateWindowExA(0, "CoreProbe", "d", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                           nullptr, nullptr, nullptr);
  RECT r, c;
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  // The default size is three quarters of the work area: 750 of 1000 and 525 of 700. Taking off 8
  // for the frame and 30 for the caption leaves a client height of 487.
  EXPECT_EQ(r.right - r.left, 750);
  EXPECT_EQ(c.bottom, 525 - 8 - 30);
  // The metrics are shared platform state, so the changed caption height must not leak into tests
  // that count on 23.
  platform::resetSystemMetrics();
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
}

TEST_F(WindowCoreTest, CursorsAndIconsHaveStableDistinctHandles) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  SetCursor(arrow);
  // SetCursor returns the cursor it replaces, so the arrow set just before comes back.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MyIcon");
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "MyIcon"), icon);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowCoreTest, AnIconsHandleLeadsToThePicturesRegisteredUnderItsName) {
  // The pixel count matches width times height: two pixels side by side in the first picture, two
  // stacked in the second.
  platform::IconImage small{2, 1, {0xFF102030, 0x00000000}}, large{1, 2, {0x80FFFFFF, 0xFF000000}};
  platform::registerIcon("CoreTestIcon", {small, large});
  platform::registerIcon("CoreTestIcon");  // a later name-only registration keeps the pictures
  platform::registerIcon("CoreTestBare");
  // Looks the icon up in another case than it was registered in; the handle must still lead to the
  // same pictures, in registration order.
  const auto* images = platform::iconImages(LoadIconA(GetModuleHandleA(nullptr), "coretesticon"));
  ASSERT_NE(images, nullptr);
  ASSERT_EQ(images->size(), 2u);
  EXPECT_EQ((*images)[0].argb, small.argb);
  EXPECT_EQ((*images)[1].height, 2);
  // An icon without pictures yields null, not an empty list, so callers must test the pointer
  // before using it.
  EXPECT_EQ(platform::iconImages(LoadIconA(GetModuleHandleA(nullptr), "CoreTestBare")), nullptr);
  EXPECT_EQ(platform::iconImages(LoadIconA(nullptr, IDI_APPLICATION)), nullptr);
  EXPECT_EQ(platform::iconImages(nullptr), nullptr);
}

}  // namespace

namespace {

// The notice climbs the parent chain, nearest parent first, so a window two levels down is
// reported to both windows above it.
TEST_F(WindowCoreTest, ParentsHearOfChildrenBeingCreatedAndDestroyed) {
  HWND top1 = top("t");
  HWND mid = child(top1, 1, {0, 0, 100, 100});
  // Drops the notice that top1 got for mid, which would otherwise be counted with the leaf's.
  probe().clear();
  HWND leaf = child(mid, 7, {0, 0, 10, 10});
  auto notes = probe().of(WM_PARENTNOTIFY);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].hwnd, mid);
  EXPECT_EQ(notes[1].hwnd, top1);
  for (auto& n : notes) {
    // The wParam packs the event in its low word and the child's identifier in its high word; the
    // lParam is the child's handle.
    EXPECT_EQ(LOWORD(n.wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(n.wParam), 7);
    EXPECT_EQ(reinterpret_cast<HWND>(n.lParam), leaf);
  }
  // The notice of destruction comes before the child's own WM_DESTROY.
  probe().clear();
  DestroyWindow(leaf);
  auto seq = probe().sequence({WM_PARENTNOTIFY, WM_DESTROY});
  std::vector<std::pair<HWND, UINT>> expected = {{mid, WM_PARENTNOTIFY}, {top1, WM_PARENTNOTIFY}, {leaf, WM_DESTROY}};
  EXPECT_EQ(seq, expected);
  // WS_EX_NOPARENTNOTIFY keeps the parent out of it.
  probe().clear();
  HWND quiet = CreateWindowExA(WS_EX_NOPARENTNOTIFY, "CoreProbe", "", WS_CHILD, 0, 0, 5, 5, mid, nullptr, nullptr, nullptr);
  DestroyWindow(quiet);
  EXPECT_TRUE(probe().of(WM_PARENTNOTIFY).empty());
}

}  // namespace

namespace {

TEST_F(WindowCoreTest, MaximiseFillsTheWorkAreaAndRestoreComesBack) {
  HWND h = top("m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  probe().clear();
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT c;
  GetClientRect(h, &c);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  // The frame lies outside the work area; the caption stays inside.
  EXPECT_EQ(o.x, 0);
  // The window starts at (-4, -4), so the 4 pixel frame falls off screen and the client begins
  // below the 23 pixel caption. The client is then 1920 by 1017.
  EXPECT_EQ(o.y, 23);
  EXPECT_EQ(c.right, 1920);
  EXPECT_EQ(c.bottom + 23, 1040);
  auto sizes = probe().of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 400);
}

// Minimised while maximised and restored (a task bar's click, SC_RESTORE), a window is maximised
// again; restored from there, and minimised and restored as it then is, it has its place back.
TEST_F(WindowCoreTest, AMaximisedWindowMinimisedAndRestoredIsMaximisedAgain) {
  HWND h = top("m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  ShowWindow(h, SW_SHOWMAXIMIZED);
  RECT maximised;
  GetWindowRect(h, &maximised);
  // Goes through WM_SYSCOMMAND, so the default procedure's handling is tested along with the state
  // change.
  SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_TRUE(EqualRect(&r, &maximised));
  // The first restore undid the minimising, this one undoes the maximising. One step is taken per
  // command.
  SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(h));
  // Minimised from the normal state this time, so the earlier maximised state must have been
  // forgotten, or the restore would maximise the window again.
  SendMessageA(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(h));
  const RECT normal{100, 100, 500, 400};
  GetWindowRect(h, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
}

}  // namespace

namespace {

// Minimising a window hides every window it owns, through other owned windows too, each told
// why (SW_PARENTCLOSING); restoring shows again only those it hid (SW_PARENTOPENING), in their
// z-order, and hands the activation to the modal window a disabled owner waits for. A window the
// program hid itself stays hidden.
TEST_F(WindowCoreTest, MinimisingAnOwnerHidesItsOwnedWindowsAndRestoringShowsThemAgain) {
  HWND frame = top("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND tool = top("tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, {150, 150, 300, 300}, frame);
  HWND hidden = top("hidden", WS_POPUP | WS_CAPTION, {160, 160, 300, 300}, frame);
  // Owned by the tool window, not the frame, so it is reached only by following ownership through
  // a second level.
  HWND box = top("box", WS_POPUP | WS_CAPTION | WS_VISIBLE, {200, 200, 350, 300}, tool);
  HWND stranger = top("stranger", WS_POPUP | WS_CAPTION | WS_VISIBLE, {400, 400, 500, 500});
  // An active box over a disabled frame imitates a modal dialog, the case in which activation must
  // return to the box after the restore.
  SetActiveWindow(box);
  EnableWindow(frame, FALSE);
  probe().clear();

  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_FALSE(IsWindowVisible(tool));
  EXPECT_FALSE(IsWindowVisible(box));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_TRUE(IsWindowVisible(stranger));
  std::vector<std::pair<WPARAM, LPARAM>> shows;
  for (const Event& e : probe().of(WM_SHOWWINDOW))
    if (e.hwnd == tool || e.hwnd == box) shows.emplace_back(e.wParam, e.lParam);
  // Both entries are equal, so this checks that the two windows were told once each and why, but
  // not which was told first.
  EXPECT_EQ(shows, (std::vector<std::pair<WPARAM, LPARAM>>{{FALSE, SW_PARENTCLOSING}, {FALSE, SW_PARENTCLOSING}}));

  probe().clear();
  ShowWindow(frame, SW_RESTORE);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(IsWindowVisible(tool));
  EXPECT_TRUE(IsWindowVisible(box));
  EXPECT_FALSE(IsWindowVisible(hidden));
  shows.clear();
  for (const Event& e : probe().of(WM_SHOWWINDOW))
    if (e.hwnd == tool || e.hwnd == box) shows.emplace_back(e.wParam, e.lParam);
  EXPECT_EQ(shows, (std::vector<std::pair<WPARAM, LPARAM>>{{TRUE, SW_PARENTOPENING}, {TRUE, SW_PARENTOPENING}}));
  EXPECT_EQ(GetActiveWindow(), box);
  // Stacked as before: the box over the tool window, the tool window over the frame.
  std::vector<HWND> order;
  // Walks the top-level windows from the top down and keeps the three of interest, so the position
  // of the unrelated windows does not matter.
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == frame || h == tool || h == box) order.push_back(h);
  EXPECT_EQ(order, (std::vector<HWND>{box, tool, frame}));

  // Hidden by the program while its owner is minimised, it stays hidden when the owner comes back.
  ShowWindow(frame, SW_MINIMIZE);
  // The tool window is already invisible here, so the call changes nothing on screen, yet it must
  // cancel the pending reappearance. The box returns even though its direct owner, the tool
  // window, stays hidden.
  ShowWindow(tool, SW_HIDE);
  ShowWindow(frame, SW_RESTORE);
  EXPECT_FALSE(IsWindowVisible(tool));
  EXPECT_TRUE(IsWindowVisible(box));
}

TEST_F(WindowCoreTest, ClassDataIsSharedByTheClassesWindows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = probeProc;
  wc.cbClsExtra = 16;
  // A system colour can stand in for a brush as its index plus one, which keeps index 0 apart from
  // a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "CoreClassData";
  ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  HWND a = CreateWindowExA(0, "CoreClassData", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, MAKEINTRESOURCEA(atom), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr) << "classes can be named by their atom";
  EXPECT_EQ(GetClassLongPtrA(a, 8), 0u);
  // Offset 8 is the second and last 8-byte slot of the 16 class bytes. Written through window a
  // and read through b, it shows the storage belongs to the class.
  SetClassLongPtrA(a, 8, 1234);
  EXPECT_EQ(GetClassLongPtrA(b, 8), 1234u);
  EXPECT_EQ(GetClassLongPtrA(b, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  EXPECT_FALSE(UnregisterClassA("CoreClassData", nullptr)) << "still in use";
  // Both windows must be gone before the class can be unregistered.
  DestroyWindow(a);
  DestroyWindow(b);
  EXPECT_TRUE(UnregisterClassA("CoreClassData", nullptr));
}

}  // namespace
