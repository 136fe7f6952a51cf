// A small desktop program on the platform, operated through the testkit as a person would:
// a frame with a menu and an MDI child, a modeless dialog, a modal dialog opened from the menu,
// message boxes and a file dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/png.h"
#include "platform/resources.h"
#include "testkit/testkit.h"

namespace {

// Runs sampleMain on the testkit's UI thread while the test bodies drive its windows from outside
// through ui. Menu choices reach frameProc, which opens the settings dialog, message box or file
// dialog and stores the outcome in gState, where the tests read it. Those three block inside their
// own modal loops, so a test announces each one with an expect call before it chooses the menu
// item. The last test starts a UI thread without the sample program and checks a window painted
// from gSheet instead. Windows are created and destroyed on the UI thread, since they belong to
// the thread that made them.
constexpr UINT kOpenSettings = 301;
constexpr UINT kAsk = 302;
constexpr UINT kOpenFile = 303;
constexpr UINT kGrayed = 304;
constexpr int kNameEdit = 101;
constexpr int kRateList = 102;
constexpr int kLoudCheck = 103;

platform::ResourceRegistrar resources{[] {
  using namespace platform;
  // The File popup has to stay first: frameProc hands submenu 0 to the MDI client as its window
  // menu, and the list of open children is added there.
  registerMenuTemplate({"SampleMenu",
                        {popupMenu("&File", {menuItem("&Settings...", kOpenSettings), menuItem("&Ask", kAsk),
                                             menuItem("&Open...", kOpenFile), menuSeparator(),
                                             menuItem("Grayed", kGrayed, MF_GRAYED)}),
                         popupMenu("&Help", {menuItem("&About", 399)})}});
  registerDialogTemplate({"SampleSettings",
                          "Settings",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          0,
                          40,
                          40,
                          200,
                          120,
                          "MS Shell Dlg",
                          8,
                          {ltext("Name:", -1, 7, 9, 30, 8), editText(kNameEdit, 40, 7, 100, 12),
                           listBox(kRateList, 40, 25, 100, 40, WS_VSCROLL), autoCheckBox("Loud", kLoudCheck, 40, 70, 60, 10),
                           defPushButton("OK", IDOK, 40, 98, 50, 14), pushButton("Cancel", IDCANCEL, 100, 98, 50, 14)}});
  // The group box comes before the controls lying inside it, an overlap that
  // LooksLikeADesktopProgram checks. WS_GROUP on "Stereo" starts the radio group that "Quadro"
  // belongs to.
  registerDialogTemplate({"SamplePanel",
                          "Player",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                          0,
                          0,
                          0,
                          150,
                          110,
                          "Times New Roman",
                          10,
                          {groupBox("Levels", -1, 5, 5, 140, 50), autoCheckBox("Mute", 201, 12, 18, 60, 10),
                           autoRadioButton("Stereo", 202, 12, 32, 60, 10, WS_GROUP), autoRadioButton("Quadro", 203, 75, 32, 60, 10),
                           editText(204, 12, 62, 60, 12), listBox(205, 80, 62, 60, 30),
                           pushButton("Play", 206, 12, 90, 50, 14), pushButton("Stop", 207, 80, 90, 50, 14)}});
  // Control 301 has the same number as kOpenSettings without a clash, because its notifications go
  // to this dialog and not to the frame.
  registerDialogTemplate({"SampleChoice", "Choice", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 300, 40, 120, 60,
                          "MS Shell Dlg", 8, {comboBox(301, 10, 10, 100, 60, CBS_DROPDOWNLIST | WS_VSCROLL)}});
}};

// What the sample program remembers, read by the tests once the UI thread is idle.
struct SampleState {
  HWND frame = nullptr;
  HWND client = nullptr;
  HWND child = nullptr;
  HWND panel = nullptr;
  std::string name = "Left";
  // A row index in the rate list, not a frequency: 1 stands for "48000".
  int rate = 1;
  bool loud = false;
  // Neither IDOK nor IDCANCEL, so a dialog that has not ended can be told from one that has.
  INT_PTR settingsResult = -1;
  int askAnswer = 0;
  std::string openedFile;
} gState;

// Works on the controls alone until OK: WM_INITDIALOG copies gState into them, IDOK copies them
// back, and IDCANCEL ends the dialog with gState untouched. Returning FALSE leaves a message to
// the dialog manager.
INT_PTR CALLBACK settingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, kNameEdit, gState.name.c_str());
      // The rows have to be in the list before one can be selected, and their order gives
      // gState.rate its meaning.
      for (const char* rate : {"44100", "48000", "96000"}) SendDlgItemMessageA(dialog, kRateList, LB_ADDSTRING, 0, (LPARAM)rate);
      SendDlgItemMessageA(dialog, kRateList, LB_SETCURSEL, gState.rate, 0);
      CheckDlgButton(dialog, kLoudCheck, gState.loud ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // Holds 15 characters and the terminator; a longer name is cut.
          char name[16];
          GetDlgItemTextA(dialog, kNameEdit, name, sizeof name);
          gState.name = name;
          gState.rate = (int)SendDlgItemMessageA(dialog, kRateList, LB_GETCURSEL, 0, 0);
          gState.loud = IsDlgButtonChecked(dialog, kLoudCheck) == BST_CHECKED;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// TRUE for WM_INITDIALOG lets the dialog manager set the first focus; everything else gets its
// default handling.
INT_PTR CALLBACK panelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

LRESULT CALLBACK childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 192));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 10, r.bottom - 20, nullptr);
    // Draws a triangle wave with a period of 60 pixels, rising up to 30 above the middle. At x =
    // 26 the offset is -26, at 30 it is -30, at 34 it is back to -26, and at 58 and 62 it is -2.
    for (int x = 10; x < r.right - 10; x += 4) LineTo(dc, x, r.bottom / 2 + (x % 60 < 30 ? -(x % 30) : (x % 30) - 30));
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
    TextOutA(dc, 10, 8, "SPL / dB", 8);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The children in the window menu get command ids from 40 up, which must stay clear of the
      // program's own ids, 301 to 304 and 399.
      CLIENTCREATESTRUCT ccs{GetSubMenu(GetMenu(hwnd), 0), 40};
      // Created with no size, because DefFrameProcA fits the client window to the frame when the
      // frame is sized.
      gState.client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE,
                                      0, 0, 0, 0, hwnd, nullptr, GetModuleHandleA(nullptr), &ccs);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kOpenSettings:
          gState.settingsResult = DialogBoxParamA(GetModuleHandleA(nullptr), "SampleSettings", hwnd, settingsProc, 0);
          return 0;
        case kAsk:
          gState.askAnswer = MessageBoxA(hwnd, "Last chance to save data !\n\nDO YOU WISH TO EXIT ?", "OV Message",
                                         MB_YESNO | MB_ICONQUESTION);
          return 0;
        case kOpenFile: {
          // The text the dialog starts with; a test finds it again as the logged initialFile.
          char path[2048] = "**";
          char title[2048] = "";
          OPENFILENAMEA ofn{};
          ofn.lStructSize = sizeof ofn;
          ofn.hwndOwner = hwnd;
          // Pairs of description and pattern, each ended by a null, with one more null to end the
          // list.
          ofn.lpstrFilter = "Woofer (*.WFR)\0*.WFR\0\0";
          ofn.nFilterIndex = 1;
          ofn.lpstrFile = path;
          ofn.nMaxFile = sizeof path;
          ofn.lpstrFileTitle = title;
          ofn.nMaxFileTitle = sizeof title;
          // Added to a name typed without an extension, so "bass" comes back as "bass.WFR".
          ofn.lpstrDefExt = "WFR";
          ofn.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT;
          // A cancelled dialog returns FALSE and leaves openedFile as it was.
          if (GetOpenFileNameA(&ofn)) gState.openedFile = path;
          return 0;
        }
      }
      break;
    case WM_DESTROY:
      // The 7 travels in WM_QUIT to sampleMain's return value, where a test looks for it.
      PostQuitMessage(7);
      return 0;
  }
  // Commands not handled above must get here too, since DefFrameProcA acts on the window menu's
  // child entries.
  return DefFrameProcA(hwnd, gState.client, msg, wParam, lParam);
}

int sampleMain() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = frameProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour given as a class brush is its index plus one.
  wc.hbrBackground = (HBRUSH)(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = "SampleFrame";
  RegisterClassA(&wc);
  // The same structure registers the second class; only the procedure, brush and name change.
  wc.lpfnWndProc = childProc;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "SampleChild";
  RegisterClassA(&wc);

  // Each test starts the program anew in one process, so the last run's values have to go. This
  // comes before the frame is created, because WM_CREATE already stores gState.client.
  gState = SampleState{};
  gState.frame = CreateWindowExA(0, "SampleFrame", "Sample - DIGITAL", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600, nullptr,
                                 LoadMenuA(instance, "SampleMenu"), instance, nullptr);
  ShowWindow(gState.frame, SW_SHOWDEFAULT);
  MDICREATESTRUCTA mcs{"SampleChild", "Frequency Response", instance, 20, 20, 420, 300, 0, 0};
  gState.child = (HWND)SendMessageA(gState.client, WM_MDICREATE, 0, (LPARAM)&mcs);
  gState.panel = CreateDialogParamA(instance, "SamplePanel", gState.frame, panelProc, 0);
  // Pixels, replacing the size and place that the template gives in dialog units; the picture test
  // samples the panel relative to this rectangle.
  MoveWindow(gState.panel, 560, 120, 280, 240, TRUE);
  ShowWindow(gState.panel, SW_SHOW);
  SendDlgItemMessageA(gState.panel, 205, LB_ADDSTRING, 0, (LPARAM) "Front Left");
  SendDlgItemMessageA(gState.panel, 205, LB_ADDSTRING, 0, (LPARAM) "Centre");
  SetDlgItemTextA(gState.panel, 204, "-12.5 dB");
  CheckRadioButton(gState.panel, 202, 203, 202);
  UpdateWindow(gState.frame);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Gives the modeless panel its keyboard handling, such as Tab between controls. A message it
    // takes has already been dispatched, so dispatching it again would deliver it twice.
    if (gState.panel && IsDialogMessageA(gState.panel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return (int)msg.wParam;
}

class SampleProgram : public ::testing::Test {
 protected:
  void SetUp() override { ui.start(sampleMain); }
  void TearDown() override {
    // Asked before stop(), while the UI thread is still there.
    ui.expectScriptsUsed();
    ui.stop();
  }
  testkit::UiThread ui;
};

TEST_F(SampleProgram, LooksLikeADesktopProgram) {
  const std::string picture = (testkit::pictureFolder() / "sample_frame.png").string();
  ASSERT_TRUE(ui.writeScreenPng(picture));
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::readPng(picture.c_str(), width, height, px));
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));

  // The dialog's face is the button face colour and lies over the frame.
  RECT panel;
  GetWindowRect(gState.panel, &panel);
  // One pixel 8 to the right of the panel's left edge and 60 below its top, in a row-by-row
  // picture of the whole screen: with the panel at (560, 120), that is (568, 180).
  EXPECT_EQ(px[(panel.top + 60) * width + panel.left + 8], 0xF0F0F0u);
  // Controls inside a group box made before them are seen through it: the check box's box and
  // text show as dark pixels on the screen.
  int boxWidth = 0, boxHeight = 0;
  auto box = ui.pixels(ui.control(gState.panel, 201), boxWidth, boxHeight);
  // Counts the pixels whose low byte, the blue part, is dark. A box covered by the group box would
  // leave too few.
  EXPECT_GT(std::count_if(box.begin(), box.end(), [](uint32_t p) { return (p & 0xFF) < 0x60; }), 20);
  // The MDI child's client is white where nothing is drawn.
  EXPECT_EQ(ui.pixel(gState.child, 400, 40), 0xFFFFFFu);
  // The MDI child is listed in the window menu.
  EXPECT_NE(ui.menuText(GetSubMenu(GetMenu(gState.frame), 0), 40).find("Frequency Response"), std::string::npos);
}

TEST_F(SampleProgram, ModalDialogIsOperatedThroughTheTestkit) {
  // Has to come before the menu choice, which opens the dialog at once.
  ui.expectDialog("SampleSettings");
  ASSERT_TRUE(ui.chooseMenu(gState.frame, kOpenSettings));
  HWND dialog = ui.modalDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ui.text(dialog, kNameEdit), "Left");
  EXPECT_EQ(ui.listItems(ui.control(dialog, kRateList)), (std::vector<std::string>{"44100", "48000", "96000"}));

  ui.typeText(ui.control(dialog, kNameEdit), "Woofer");
  // Row 2 is "96000"; the program started with row 1, so the later check shows a real change.
  ui.chooseListItem(ui.control(dialog, kRateList), 2);
  ui.clickControl(dialog, kLoudCheck);
  EXPECT_TRUE(ui.checked(dialog, kLoudCheck));
  ui.clickControl(dialog, IDOK);

  EXPECT_EQ(ui.modalDialog(), nullptr);
  // Stored only after DialogBoxParamA returns, so it also shows that the modal loop has ended.
  EXPECT_EQ(gState.settingsResult, IDOK);
  EXPECT_EQ(gState.name, "Woofer");
  EXPECT_EQ(gState.rate, 2);
  EXPECT_TRUE(gState.loud);
}

// A drop-down list longer than its popup: the testkit scrolls it to the row it picks.
TEST_F(SampleProgram, ComboItemsAreChosenFromTheDroppedList) {
  HWND dialog = nullptr;
  // The dialog has to be created on the UI thread, whose message loop then serves it; a window
  // made on the test's thread would have no loop.
  ui.run([&] {
    dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "SampleChoice", gState.frame,
                                [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; }, 0);
    // Thirty rows reading "0" to "290", each ten times its index, so row 27 must show "270".
    for (int i = 0; i < 30; ++i)
      SendDlgItemMessageA(dialog, 301, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i * 10).c_str()));
  });
  ASSERT_NE(dialog, nullptr);
  HWND combo = ui.control(dialog, 301);
  // A row near the top, then one far down that needs scrolling, then the first row, which needs
  // scrolling back.
  for (int index : {2, 27, 0}) {
    ui.chooseComboItem(combo, index);
    EXPECT_EQ(ui.send(combo, CB_GETCURSEL), index);
    EXPECT_EQ(ui.text(combo), std::to_string(index * 10));
    EXPECT_FALSE(ui.send(combo, CB_GETDROPPEDSTATE));
  }
  ui.run([&] { DestroyWindow(dialog); });
}

TEST_F(SampleProgram, EscapeCancelsTheModalDialog) {
  ui.expectDialog("SampleSettings");
  ui.chooseMenu(gState.frame, kOpenSettings);
  // The typed name reaches only the edit control. Escape becomes IDCANCEL, which skips the copy
  // into gState, so "Left" survives.
  ui.typeText(ui.control(ui.modalDialog(), kNameEdit), "Tweeter");
  ui.key(VK_ESCAPE);
  EXPECT_EQ(gState.settingsResult, IDCANCEL);
  EXPECT_EQ(gState.name, "Left");
}

TEST_F(SampleProgram, MessageBoxesAndFileDialogsAreScriptedAndLogged) {
  // The text is only a part of the message, and IDYES is the answer the program gets back.
  ui.expectMessageBox(IDYES, "DO YOU WISH TO EXIT");
  ui.chooseMenu(gState.frame, kAsk);
  EXPECT_EQ(gState.askAnswer, IDYES);
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].caption, "OV Message");
  EXPECT_EQ(ui.messageBoxes()[0].owner, gState.frame);
  EXPECT_EQ(ui.messageBoxes()[0].flags, UINT(MB_YESNO | MB_ICONQUESTION));

  ui.expectFileDialog("/tmp/drivers/bass");
  ui.chooseMenu(gState.frame, kOpenFile);
  EXPECT_EQ(gState.openedFile, "/tmp/drivers/bass.WFR");
  ASSERT_EQ(ui.fileDialogs().size(), 1u);
  EXPECT_EQ(ui.fileDialogs()[0].initialFile, "**");

  // No path stands for a person who cancels the dialog.
  ui.expectFileDialog(std::nullopt);
  // Removes the path from the first choice, so the last check can only see what the cancelled
  // dialog left.
  gState.openedFile.clear();
  ui.chooseMenu(gState.frame, kOpenFile);
  EXPECT_EQ(gState.openedFile, "");
}

TEST_F(SampleProgram, GrayedMenuItemsCannotBeChosen) { EXPECT_FALSE(ui.chooseMenu(gState.frame, kGrayed)); }

TEST_F(SampleProgram, ClosingTheFrameEndsTheLoopWithItsExitCode) {
  // WM_CLOSE makes the default handling destroy the frame; WM_DESTROY then posts the quit message
  // that ends the loop. Posting does not wait for any of this, so the test polls, for 1000 short
  // sleeps at most.
  ui.post(gState.frame, WM_CLOSE);
  for (int i = 0; i < 1000 && ui.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(ui.running());
  EXPECT_EQ(ui.exitCode(), 7);
}

// A sheet the program draws itself: one frame (an outline, or a plain fill with no pen), a text
// and a button, each where the case puts it.
struct FramedSheet {
  // When false, the same shape is filled with NULL_PEN and gets no border.
  bool outline = true;
  POINT text{};
  // In the sheet's client coordinates, as left, top, right and bottom.
  RECT button{};
} gSheet;

LRESULT CALLBACK framedSheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Stock pens are shared, so the old pen is put back but this one is not deleted.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(gSheet.outline ? BLACK_PEN : NULL_PEN));
  RoundRect(dc, 20, 20, 220, 120, 10, 10);
  SelectObject(dc, oldPen);
  // Keeps the text's background from painting over the outline beneath it.
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, gSheet.text.x, gSheet.text.y, "Sampling", 8);
  EndPaint(hwnd, &ps);
  return 0;
}

// The check sees the frames a program draws: a text or control across the outline is reported,
// one inside is not, and a fill drawn without a pen is no frame.
TEST(TextFitFrames, TextsAndControlsStayInsideDrawnFrames) {
  struct Case {
    const char* what;
    FramedSheet sheet;
    std::vector<std::string> expectedParts;  // one per problem, each a part of its line
  };
  // The frame runs from (20,20) to (220,120). Text starting at x = 190 has 30 pixels before the
  // right edge, too few for "Sampling"; text at y = 14 straddles the top edge; a button from y =
  // 100 to 130 crosses the bottom. The last case puts both text and button across edges and still
  // expects no problem, because nothing outlines the fill.
  const Case cases[] = {
      {"inside", {true, {40, 50}, {40, 80, 120, 100}}, {}},
      {"text across the right edge", {true, {190, 50}, {40, 80, 120, 100}}, {"\"Sampling\""}},
      {"text on the top edge", {true, {40, 14}, {40, 80, 120, 100}}, {"\"Sampling\""}},
      {"control across the bottom edge", {true, {40, 50}, {40, 100, 120, 130}}, {"Button"}},
      {"fill without a pen", {false, {190, 14}, {40, 100, 120, 130}}, {}},
  };
  testkit::UiThread ui;
  ui.start();
  HWND sheet = nullptr, button = nullptr;
  ui.run([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = framedSheetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "FramedSheet";
    RegisterClassA(&wc);
    sheet = CreateWindowExA(0, "FramedSheet", "Sheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, wc.hInstance, nullptr);
    // The size here is provisional; each case moves the button to its own rectangle.
    button = CreateWindowExA(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10, sheet, nullptr,
                             wc.hInstance, nullptr);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.run([&] {
      // Set on the UI thread, where framedSheetProc reads it, so no paint can meet a half-copied
      // sheet.
      gSheet = c.sheet;
      const RECT& b = c.sheet.button;
      MoveWindow(button, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
    });
    const std::vector<std::string> problems = ui.textFitProblems(sheet);
    // Stops here on a different count, since the loop below uses the same index for both lists.
    ASSERT_EQ(problems.size(), c.expectedParts.size()) << testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.expectedParts[i]), std::string::npos) << problems[i];
      EXPECT_NE(problems[i].find("crosses the frame (20,20)-(220,120)"), std::string::npos) << problems[i];
    }
  }
  // DestroyWindow works only on the thread that created the window, so this has to run before that
  // thread is stopped. The button goes with its parent.
  ui.run([&] { DestroyWindow(sheet); });
  ui.stop();
}

}  // namespace
