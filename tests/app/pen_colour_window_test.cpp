// The Pen Colours window, operated as a person does inside the running program: the pens it
// changes are read back from the swatches it draws, from gPenTable and from the preferences file
// written at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/pen_colour_window.h"
#include "platform/gdi_debug.h"
#include "platform/input.h"
#include "platform/shell_automation.h"
#include "../core/program_fixture.h"
#include "app/frame.h"
#include "app/window_management.h"

namespace {

using programtest::ProgramTest;

constexpr int kFirstPen = 1, kLastPen = 18;

int rowY(int pen) { return 130 + 20 * pen; }  // top of pen's check box; pens 1..18 at 150..490

uint32_t rgbPixel(int red, int green, int blue) { return uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue); }

bool samePens(const PenStyle& a, const PenStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PenColourWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    platform::resetClipboard();
    startFresh();
  }

  void TearDown() override {
    ProgramTest::TearDown();
    platform::resetClipboard();
  }

  // Makes `pen` the only flagged pen (-1: none), then opens the window from the menu, tall enough
  // to show every row.
  void openWithSelected(int pen) {
    program.run([pen] {
      for (int k = 0; k < kPenCount; ++k) gEditedPenFlags[k] = k == pen ? 1 : 0;
    });
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdPenColours));
    window = gPenColourWindow;
    ASSERT_NE(window, nullptr);
    program.run([this] { MoveWindow(window, 0, 0, 480, 560, TRUE); });
    program.waitIdle();
  }

  HWND box(int pen) const { return program.control(window, penCheckBoxId(pen)); }
  std::vector<int> checkedPens() const {
    std::vector<int> pens;
    for (int pen = kFirstPen; pen <= kLastPen; ++pen)
      if (program.checked(box(pen))) pens.push_back(pen);
    return pens;
  }
  int barPosition(HWND bar) { return onUi([bar] { return GetScrollPos(bar, SB_CTL); }); }
  uint32_t swatch(int pen) const { return program.pixel(window, 270, rowY(pen) + 9); }
  PenStyle pen(int k) { return onUi([k] { return gPenTable[k]; }); }

  // Whether the text was drawn at (x, y) in the window since the texts were last cleared.
  bool drawn(const std::string& text, int x, int y) const {
    for (const platform::TextRecord& r : platform::recordedTexts(window))
      if (r.text == text && r.x == x && r.y == y) return true;
    return false;
  }

  void scroll(HWND bar, int code, int thumb = 0) {
    program.send(window, WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(bar));
    program.waitIdle();
  }

  HWND window = nullptr;
};

TEST_F(PenColourWindow, OpensShowingTheSelectedPen) {
  program.run([] { gPenTable[5] = PenStyle{12, 34, 56, 3, 2}; });
  platform::clearRecordedTexts();
  openWithSelected(5);

  EXPECT_EQ(program.text(window), "Pen Colours");
  EXPECT_EQ(checkedPens(), std::vector<int>{5});
  EXPECT_EQ(program.text(box(5)), "Filter Phase Curve");
  EXPECT_EQ(program.text(box(18)), "MLS Ref");
  EXPECT_EQ(barPosition(gRedScrollBar), 12);
  EXPECT_EQ(barPosition(gGreenScrollBar), 34);
  EXPECT_EQ(barPosition(gBlueScrollBar), 56);
  EXPECT_EQ(program.listSelection(gThicknessList), 2);
  EXPECT_EQ(program.listSelection(gPenTypeList), 1);
  EXPECT_EQ(program.listItems(gPenTypeList), (std::vector<std::string>{"1 = Solid", "2 = Dotted", "3 = Dashed"}));
  EXPECT_TRUE(drawn("12     ", 325, 35));
  EXPECT_TRUE(drawn("34     ", 325, 60));
  EXPECT_TRUE(drawn("56     ", 325, 85));
  EXPECT_TRUE(drawn("3   ", 330, rowY(5)));
  EXPECT_TRUE(drawn("2   ", 370, rowY(5)));

  // Every swatch shows its pen's colour, framed in black; the background is the button face.
  for (int k = kFirstPen; k <= kLastPen; ++k) {
    const PenStyle style = pen(k);
    EXPECT_EQ(swatch(k), rgbPixel(style.red, style.green, style.blue)) << "pen " << k;
  }
  EXPECT_EQ(program.pixel(window, 220, rowY(1) + 9), 0x000000u);
  EXPECT_EQ(program.pixel(window, 450, 300), 0xF0F0F0u);
}

TEST_F(PenColourWindow, ClickingABoxSelectsOnlyThatPen) {
  openWithSelected(0);  // pen 0, chosen last in the System-Wide Preferences window
  EXPECT_TRUE(checkedPens().empty());
  program.clickControl(box(1));
  const PenStyle pen1 = pen(1);
  program.clickControl(box(18));

  EXPECT_EQ(checkedPens(), std::vector<int>{18});
  const PenStyle pen18 = pen(18);
  EXPECT_EQ(barPosition(gRedScrollBar), pen18.red);
  EXPECT_EQ(barPosition(gGreenScrollBar), pen18.green);
  EXPECT_EQ(barPosition(gBlueScrollBar), pen18.blue);
  EXPECT_EQ(program.listSelection(gThicknessList), pen18.thickness - 1);
  EXPECT_EQ(program.listSelection(gPenTypeList), pen18.type - 1);
  EXPECT_TRUE(samePens(pen(1), pen1));
  for (int k = 0; k < kPenCount; ++k) EXPECT_EQ(onUi([k] { return gEditedPenFlags[k]; }), k == 18 ? 1 : 0) << k;

  program.clickControl(box(18));  // the selected pen stays selected
  EXPECT_EQ(checkedPens(), std::vector<int>{18});
}

TEST_F(PenColourWindow, ScrollEventsSetTheSelectedPensColourWithinRange) {
  struct Case {
    const char* name;
    int code;
    int thumb;
    int start;
    int expected;
  };
  constexpr Case cases[] = {
      {"line left", SB_LINELEFT, 0, 100, 99},     {"line right", SB_LINERIGHT, 0, 100, 101},
      {"line left at 0", SB_LINELEFT, 0, 0, 0},   {"page left at 4", SB_PAGELEFT, 0, 4, 0},
      {"page right at 250", SB_PAGERIGHT, 0, 250, 255}, {"page right", SB_PAGERIGHT, 0, 17, 27},
      {"thumb position", SB_THUMBPOSITION, 77, 3, 77},  {"thumb track beyond range", SB_THUMBTRACK, 300, 3, 255},
      {"left end", SB_LEFT, 0, 140, 0},           {"right end", SB_RIGHT, 0, 140, 255},
      {"end of scrolling", SB_ENDSCROLL, 0, 140, 140},
  };
  openWithSelected(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.run([&c] { gPenTable[2].red = c.start; });
    scroll(gRedScrollBar, c.code, c.thumb);
    const PenStyle style = pen(2);
    EXPECT_EQ(style.red, c.expected);
    EXPECT_EQ(barPosition(gRedScrollBar), c.expected);
    EXPECT_EQ(swatch(2), rgbPixel(c.expected, style.green, style.blue));
  }
  // A scroll message from any other window changes no pen.
  program.run([] { gPenTable[2].red = 60; });
  scroll(gThicknessList, SB_LINERIGHT);
  EXPECT_EQ(pen(2).red, 60);
}

TEST_F(PenColourWindow, BarsFollowThePersonsMouse) {
  openWithSelected(4);
  program.run([] { gPenTable[4].blue = 100; gPenTable[4].green = 128; });
  program.clickControl(box(4));  // reloads the bars from the pen

  // A click in the blue bar's track right of the thumb pages by 10.
  program.click(gBlueScrollBar, 230, 7);
  EXPECT_EQ(pen(4).blue, 110);

  // Dragging the green thumb changes the pen while the button is still held.
  POINT at{60 + 127, 60 + 7};
  ClientToScreen(window, &at);
  platform::injectMouse(WM_MOUSEMOVE, at, 0);
  platform::injectMouse(WM_LBUTTONDOWN, at, MK_LBUTTON);
  program.waitIdle();
  at.x += 40;
  platform::injectMouse(WM_MOUSEMOVE, at, MK_LBUTTON);
  program.waitIdle();
  const PenStyle held = pen(4);
  EXPECT_GT(held.green, 128);
  EXPECT_EQ(swatch(4), rgbPixel(held.red, held.green, held.blue));
  platform::injectMouse(WM_LBUTTONUP, at, 0);
  program.waitIdle();
  EXPECT_EQ(pen(4).green, barPosition(gGreenScrollBar));
}

TEST_F(PenColourWindow, ListsSetThicknessAndTypeOfTheSelectedPen) {
  openWithSelected(1);
  program.clickControl(box(3));
  const PenStyle before1 = pen(1);
  platform::clearRecordedTexts();
  // Both items lie below the lists' visible rows: the list scrolls, and the item clicked is the
  // one chosen even though the list had no focus.
  program.chooseListItem(gPenTypeList, 2);
  program.chooseListItem(gThicknessList, 3);
  EXPECT_EQ(pen(3).type, 3);
  EXPECT_EQ(pen(3).thickness, 4);
  EXPECT_TRUE(drawn("3   ", 370, rowY(3)));
  EXPECT_TRUE(drawn("4   ", 330, rowY(3)));
  EXPECT_TRUE(samePens(pen(1), before1));
}

TEST_F(PenColourWindow, WithoutASelectedPenOnlyTheWorkingValuesChange) {
  // No flag set (a saved selection of pens 15..18 is not kept), or pen 0's flag set: this
  // window edits no pen until a box is clicked.
  for (int selected : {-1, 0}) {
    SCOPED_TRACE(selected);
    openWithSelected(selected);
    std::vector<PenStyle> before(kPenCount);
    program.run([&before] { std::copy(std::begin(gPenTable), std::end(gPenTable), before.begin()); });
    const int red = barPosition(gRedScrollBar);
    platform::clearRecordedTexts();
    scroll(gRedScrollBar, SB_PAGERIGHT);
    program.chooseListItem(gThicknessList, 2);
    program.chooseListItem(gPenTypeList, 1);

    EXPECT_TRUE(checkedPens().empty());
    EXPECT_EQ(barPosition(gRedScrollBar), std::min(red + 10, 255));
    EXPECT_EQ(onUi([] { return gEditedPen.thickness; }), 3);
    EXPECT_EQ(onUi([] { return gEditedPen.type; }), 2);
    EXPECT_TRUE(drawn(std::to_string(std::min(red + 10, 255)) + "     ", 325, 35));
    for (int k = 0; k < kPenCount; ++k) EXPECT_TRUE(samePens(pen(k), before[k])) << "pen " << k;
    program.run([this] { SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); });
    EXPECT_EQ(gPenColourWindow, nullptr);
  }
}

TEST_F(PenColourWindow, ChangedPensReachThePreferencesFile) {
  openWithSelected(1);
  program.clickControl(box(7));
  scroll(gRedScrollBar, SB_THUMBPOSITION, 11);
  scroll(gGreenScrollBar, SB_THUMBPOSITION, 22);
  scroll(gBlueScrollBar, SB_THUMBPOSITION, 33);
  program.chooseListItem(gPenTypeList, 2);
  EXPECT_EQ(swatch(7), rgbPixel(11, 22, 33));
  // Closing the window keeps what was set.
  program.run([this] { SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0); });
  closeFrame(IDYES);

  const std::vector<char> bytes = programtest::fileBytes(directory.path() / kPreferencesFileName);
  ASSERT_EQ(bytes.size(), sizeof(PreferencesRecord));
  auto record = std::make_unique<PreferencesRecord>();
  std::memcpy(record.get(), bytes.data(), bytes.size());
  const PenStyle& saved = record->pens[7];
  EXPECT_EQ(saved.red, 11);
  EXPECT_EQ(saved.green, 22);
  EXPECT_EQ(saved.blue, 33);
  EXPECT_EQ(saved.type, 3);
  for (int k = 0; k < kPersistedPenFlags; ++k) EXPECT_EQ(record->editedPenFlags[k], k == 7 ? 1 : 0) << k;
}

TEST_F(PenColourWindow, PlaceAndSizeAreRememberedOnTheUsableScreen) {
  openWithSelected(1);
  program.run([this] { MoveWindow(window, 40, 30, 500, 400, TRUE); });
  WindowRect rect = onUi([] { return gWindowRects[2]; });
  EXPECT_EQ(rect.x, 40);
  EXPECT_EQ(rect.y, 30);
  EXPECT_EQ(rect.width, 500);
  EXPECT_EQ(rect.height, 400);

  const int beyond = onUi([] { return gUsableScreenWidth; }) + 20;
  program.run([this, beyond] { MoveWindow(window, beyond, 30, 500, 400, TRUE); });
  rect = onUi([] { return gWindowRects[2]; });
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 30);
  EXPECT_EQ(program.text(window), "Pen Colours");

  // Minimised to a title bar and the bar moved: the normal window's place and size stay.
  program.run([this] {
    ShowWindow(window, SW_MINIMIZE);
    SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  });
  rect = onUi([] { return gWindowRects[2]; });
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 30);
  EXPECT_EQ(rect.width, 500);
  EXPECT_EQ(rect.height, 400);
}

TEST_F(PenColourWindow, RightClickCopiesTheFrameToTheClipboard) {
  openWithSelected(1);
  program.expectMessageBox(IDOK, "Screen Copied");
  program.rightClick(window, 450, 20);
  HBITMAP copy = platform::clipboardBitmap();
  ASSERT_NE(copy, nullptr);
  BITMAP description{};
  ASSERT_NE(GetObjectA(copy, sizeof description, &description), 0);
  EXPECT_EQ(description.bmWidth, onUi([] { return gUsableScreenWidth; }));
  EXPECT_EQ(GetClipboardOwner(), program.frame());
}

}  // namespace
