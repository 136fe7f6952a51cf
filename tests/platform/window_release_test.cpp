// Windows that are made and destroyed again give back what they held: their records, their
// surfaces and their handles, which stay invalid however many windows come after them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gdi_debug.h"
#include "platform/resources.h"
#include "platform/window_counts.h"
#include "testkit/testkit.h"

namespace {

constexpr UINT kOpenSettings = 401;
constexpr UINT kAsk = 402;
constexpr UINT kNewChild = 403;
constexpr int kNameEdit = 101;
constexpr int kRateList = 102;
constexpr int kLoudCheck = 103;
constexpr int kModeCombo = 104;

// A static object, so both templates are registered before any test runs. LoadMenuA and
// DialogBoxParamA then find them by name.
platform::ResourceRegistrar resources{[] {
  using namespace platform;
  registerMenuTemplate({"ReleaseMenu",
                        {popupMenu("&File", {menuItem("&Settings...", kOpenSettings), menuItem("&Ask", kAsk),
                                             menuItem("&New curve", kNewChild)})}});
  registerDialogTemplate({"ReleaseSettings",
                          "Settings",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          0,
                          40,
                          40,
                          200,
                          140,
                          "MS Shell Dlg",
                          8,
                          {ltext("Name:", -1, 7, 9, 30, 8), editText(kNameEdit, 40, 7, 100, 12),
                           listBox(kRateList, 40, 25, 100, 40, WS_VSCROLL),
                           autoCheckBox("Loud", kLoudCheck, 40, 70, 60, 10),
                           comboBox(kModeCombo, 40, 84, 100, 60, CBS_DROPDOWNLIST | WS_VSCROLL),
                           defPushButton("OK", IDOK, 40, 118, 50, 14), pushButton("Cancel", IDCANCEL, 100, 118, 50, 14)}});
}};

// Written on the user-interface thread by releaseMain and frameProc and read by the test body,
// which looks at it only after a call on ui has returned. child keeps the last handle even after
// that window is closed.
struct ReleaseState {
  HWND frame = nullptr;
  HWND client = nullptr;
  HWND child = nullptr;
} gState;

INT_PTR CALLBACK settingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, kNameEdit, "Woofer");
      // These entries must be there before the dialog shows, as the test chooses item 2 of this
      // list.
      for (const char* rate : {"44100", "48000", "96000"})
        SendDlgItemMessageA(dialog, kRateList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
      for (const char* mode : {"Stereo", "Mono"})
        SendDlgItemMessageA(dialog, kModeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
      // Selecting by index needs the entries, so it comes after they are added.
      SendDlgItemMessageA(dialog, kModeCombo, CB_SETCURSEL, 0, 0);
      // TRUE lets the dialog manager set the focus itself.
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // Ends the modal loop inside DialogBoxParamA, which then returns to frameProc with this id
        // as its result.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

LRESULT CALLBACK childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    TextOutA(dc, 10, 8, "SPL / dB", 8);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Closing is left to the default procedure: it turns SC_CLOSE into WM_CLOSE and has the MDI
  // client destroy the child.
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The MDI client lists its children in the File popup, numbering them from 40, which keeps
      // them clear of the commands from 401 up.
      CLIENTCREATESTRUCT ccs{GetSubMenu(GetMenu(hwnd), 0), 40};
      // Created with no size: DefFrameProcA fits the MDI client to the frame on WM_SIZE.
      // gState.client is still null for messages that arrive before this call returns.
      gState.client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE,
                                      0, 0, 0, 0, hwnd, nullptr, GetModuleHandleA(nullptr), &ccs);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kOpenSettings:
          // Modal: the call runs its own message loop and returns only when the dialog has ended,
          // so this WM_COMMAND is still being handled while the test works in the dialog.
          DialogBoxParamA(GetModuleHandleA(nullptr), "ReleaseSettings", hwnd, settingsProc, 0);
          return 0;
        case kAsk:
          MessageBoxA(hwnd, "Save the changes?", "OV Message", MB_YESNO | MB_ICONQUESTION);
          return 0;
        case kNewChild: {
          MDICREATESTRUCTA mcs{"ReleaseChild", "Frequency Response", GetModuleHandleA(nullptr), 20, 20, 420, 300, 0, 0};
          gState.child = reinterpret_cast<HWND>(SendMessageA(gState.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
          return 0;
        }
      }
      // Commands not handled here must go on to DefFrameProcA, which answers those for the MDI
      // children.
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcA(hwnd, gState.client, msg, wParam, lParam);
}

int releaseMain() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = frameProc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = "ReleaseFrame";
  RegisterClassA(&wc);
  // The same structure serves the second class, so the style and instance set above carry over and
  // only the procedure, brush and name change.
  wc.lpfnWndProc = childProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "ReleaseChild";
  RegisterClassA(&wc);

  // Must come before the frame is created: WM_CREATE stores the client in gState during
  // CreateWindowExA, and a later reset would lose it.
  gState = ReleaseState{};
  gState.frame = CreateWindowExA(0, "ReleaseFrame", "Release", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600, nullptr,
                                 LoadMenuA(instance, "ReleaseMenu"), instance, nullptr);
  ShowWindow(gState.frame, SW_SHOWDEFAULT);
  MSG msg;
  // Greater than 0 stops the loop on WM_QUIT, which gives 0, and also on an error, which gives -1.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // The MDI client gets the first look at keys such as Ctrl+F4; what it takes must not be
    // dispatched again.
    if (gState.client && TranslateMDISysAccel(gState.client, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

class WindowRelease : public ::testing::Test {
 protected:
  void SetUp() override { ui.start(releaseMain); }
  void TearDown() override {
    ui.expectScriptsUsed();
    ui.stop();
  }
  testkit::UiThread ui;
};

// One person's action that opens a window with children and closes it again; `whileOpen` runs
// while it shows.
struct Round {
  const char* name;
  // A failed ASSERT in here only returns from this function, not from the test, so the caller has
  // to check HasFatalFailure itself.
  std::function<void(testkit::UiThread&, const std::function<void()>& whileOpen)> run;
};

// Each kind of window goes through one round to warm up, one that is measured while the window is
// open, and a hundred more. The counts taken after the first round must be met exactly at the end:
// one record lost in each round would leave 101 too many.
TEST_F(WindowRelease, WindowsOpenedAndClosedAHundredTimesLeaveNothingBehind) {
  const Round rounds[] = {
      {"dialog with controls",
       [](testkit::UiThread& ui, const std::function<void()>& whileOpen) {
         // Announced before the command that opens the dialog, since the dialog shows as soon as
         // the command is handled.
         ui.expectDialog("ReleaseSettings");
         ASSERT_TRUE(ui.chooseMenu(gState.frame, kOpenSettings));
         HWND dialog = ui.modalDialog();
         ASSERT_NE(dialog, nullptr);
         ui.typeText(ui.control(dialog, kNameEdit), "Tweeter");
         ui.chooseListItem(ui.control(dialog, kRateList), 2);
         whileOpen();
         ui.clickControl(dialog, IDCANCEL);
         ASSERT_EQ(ui.modalDialog(), nullptr);
       }},
      {"message box",
       [](testkit::UiThread& ui, const std::function<void()>& whileOpen) {
         ui.expectMessageBoxWindow("Save the changes?");
         ASSERT_TRUE(ui.chooseMenu(gState.frame, kAsk));
         HWND box = ui.modalDialog();
         ASSERT_NE(box, nullptr);
         whileOpen();
         ui.clickControl(box, IDNO);
         ASSERT_EQ(ui.modalDialog(), nullptr);
       }},
      {"MDI child",
       [](testkit::UiThread& ui, const std::function<void()>& whileOpen) {
         ASSERT_TRUE(ui.chooseMenu(gState.frame, kNewChild));
         // Kept in a local, because the checks after the close are about this very window.
         HWND child = gState.child;
         ASSERT_TRUE(IsWindow(child));
         whileOpen();
         ui.post(child, WM_SYSCOMMAND, SC_CLOSE);  // its close box
         // The close is only posted, so the thread must have worked it off before the handle is
         // checked.
         ui.waitIdle();
         ASSERT_FALSE(IsWindow(child));
       }},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.name);
    round.run(ui, [] {});  // first use: what is made once (classes, fonts) is made now
    const platform::WindowCounts before = platform::windowCounts();
    const int gdiBefore = platform::liveGdiObjects();
    platform::WindowCounts open;
    // The callback runs while the window is open, which gives the one reading that must be higher
    // than before. Without it, counters that never moved would pass the equal checks below.
    round.run(ui, [&] { open = platform::windowCounts(); });
    // The read-out sees the windows of one round while they show.
    EXPECT_GE(open.records, before.records + 1);
    EXPECT_GT(open.surfaceBytes, before.surfaceBytes);
    // Stops at the first round that fails; the ones after it would start from a window left open.
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i) round.run(ui, [] {});
    const platform::WindowCounts after = platform::windowCounts();
    EXPECT_EQ(after.records, before.records);
    EXPECT_EQ(after.surfaceBytes, before.surfaceBytes);
    EXPECT_EQ(platform::liveGdiObjects(), gdiBefore);  // fonts, brushes and DCs made for them
  }
}

int gRecordsInside = -1;  // window records counted inside the procedure, after its window's DestroyWindow

// Answers WM_USER with a running count that is never 0, so a result of 0 shows that the message
// did not reach this procedure.
LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static int calls = 0;
  if (msg == WM_USER) return ++calls;
  if (msg == WM_USER + 1) {
    // Destroyed inside its own procedure, which goes on using its handle afterwards.
    DestroyWindow(hwnd);
    // Read while the procedure is still running; the test compares it with the count after the
    // procedure has returned.
    gRecordsInside = platform::windowCounts().records;
    // Each call is made on the dead handle and must give its failure value. The WM_USER would come
    // back as 1 or more if it still got here.
    const bool gone = !IsWindow(hwnd) && GetWindowLongPtrA(hwnd, GWLP_USERDATA) == 0 &&
                      SendMessageA(hwnd, WM_USER, 0, 0) == 0 && !SetWindowTextA(hwnd, "after");
    // Neither answer is 0, so that a WM_USER + 1 which was never delivered can be told from a
    // check that failed.
    return gone ? 1 : 2;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Windows are made and destroyed through ui.run, because DestroyWindow works only on the thread
// that created the window. The counts are read between those calls, when the work handed over is
// done.
TEST(WindowReleaseHandles, AFreedWindowsHandleStaysInvalidAfterNewWindowsAreMade) {
  testkit::UiThread ui;
  ui.start();
  ui.run([] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "ReleasePlain";
    RegisterClassA(&wc);
  });
  const platform::WindowCounts before = platform::windowCounts();

  HWND old = nullptr;
  ui.run([&] {
    old = CreateWindowExA(0, "ReleasePlain", "old", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    // A value other than 0, so that the 0 read from the dead handle further down cannot be this
    // window's own data.
    SetWindowLongPtrA(old, GWLP_USERDATA, 42);
  });
  ASSERT_NE(old, nullptr);
  // Shows that the procedure answers while the window lives, which gives the 0 expected later its
  // meaning.
  EXPECT_GT(ui.send(old, WM_USER), 0);
  ui.run([&] { DestroyWindow(old); });
  EXPECT_EQ(platform::windowCounts().records, before.records);

  std::vector<HWND> fresh;
  ui.run([&] {
    // Enough new windows to take up freed places, so that a handle given out a second time would
    // show up as equal to old.
    for (int i = 0; i < 200; ++i)
      fresh.push_back(CreateWindowExA(0, "ReleasePlain", "new", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr));
  });
  for (HWND h : fresh) ASSERT_NE(h, old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(ui.send(old, WM_USER), 0);  // never reaches a procedure
  EXPECT_FALSE(PostMessageA(old, WM_USER, 0, 0));
  EXPECT_EQ(GetWindowLongPtrA(old, GWLP_USERDATA), 0);
  RECT r{};
  EXPECT_FALSE(GetWindowRect(old, &r));
  EXPECT_EQ(GetDC(old), nullptr);
  ui.run([&] {
    for (HWND h : fresh) DestroyWindow(h);
  });
  EXPECT_EQ(platform::windowCounts().records, before.records);
  EXPECT_EQ(platform::windowCounts().surfaceBytes, before.surfaceBytes);

  // A window destroyed inside its own procedure: the procedure's later calls on the handle fail,
  // its record stays while the procedure is inside, and goes once the procedure has returned.
  HWND self = nullptr;
  ui.run([&] { self = CreateWindowExA(0, "ReleasePlain", "self", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr); });
  EXPECT_EQ(ui.send(self, WM_USER + 1), 1);
  // DestroyWindow had returned by then, yet the record was still counted: one more than before. It
  // is gone in the count two lines down, after the procedure has returned.
  EXPECT_EQ(gRecordsInside, before.records + 1);
  EXPECT_FALSE(IsWindow(self));
  EXPECT_EQ(platform::windowCounts().records, before.records);
  EXPECT_EQ(platform::windowCounts().surfaceBytes, before.surfaceBytes);

  // A window DC the program never released stays its own past the window (it may still be in
  // use), but the window's pixels go with the window, and the DC goes when its thread ends.
  HWND leaky = nullptr;
  // Counts DCs alone, so that other GDI objects cannot hide the one that stays.
  const int dcsBefore = platform::liveGdiObjects(OBJ_DC);
  ui.run([&] {
    leaky = CreateWindowExA(0, "ReleasePlain", "dc", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    GetDC(leaky);
    DestroyWindow(leaky);
  });
  // The DC from GetDC was not released and outlives its window, while the surface bytes are
  // already back to what they were.
  EXPECT_EQ(platform::liveGdiObjects(OBJ_DC), dcsBefore + 1);
  EXPECT_EQ(platform::windowCounts().surfaceBytes, before.surfaceBytes);
  // Stopped here and not left to the destructor, since the last count holds only once the thread
  // has ended.
  ui.stop();
  EXPECT_EQ(platform::liveGdiObjects(OBJ_DC), dcsBefore);
}

}  // namespace
