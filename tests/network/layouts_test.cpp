// The six configuration layouts: their panes, the splitter bars a person drags, and what they
// remember in gWindowRects.
#include "../core/program_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "network/layouts.h"

namespace {

using programtest::ProgramTest;

struct LayoutCase {
  const char* className;
  void (*create)();
  int slot;   // gConfigurationWindows
  int entry;  // gWindowRects entry of the window; the bars are in the next one
  std::vector<int> panes;
};

const std::vector<LayoutCase>& layoutCases() {
  static const std::vector<LayoutCase> cases = {
      {"Splitter", createHomeTheatreSplitter, kHomeTheatreLayout, 8, {1, 2, 3, 4, 5, 6}},
      {"Splitter1", createStereoSplitter, kStereoLayout, 10, {1, 3}},
      {"Splitter2", createQuadroSplitter, kQuadroLayout, 12, {1, 3, 4, 6}},
      {"Splitter3", createQlm52Splitter, kQlm52Layout, 15, {1, 2, 3, 4, 5, 6, 7}},
      {"Splitter4", createQlm72Splitter, kQlm72Layout, 19, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"Splitter5", createQlm22Splitter, kQlm22Layout, 23, {1, 3, 5, 7}},
  };
  return cases;
}

// The layouts alone in the frame: the start-up windows are closed so that nothing covers them.
class Layouts : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startFresh();
    program.run([] { closeDesignAndPlayerWindows(); });
  }

  // Opens a layout at (0, 0) with the outer size and the remembered bars given.
  HWND open(const LayoutCase& c, int width, int height, WindowRect bars) {
    program.run([&] {
      gWindowRects[c.entry] = {0, 0, width, height};
      gWindowRects[c.entry + 1] = bars;
      c.create();
    });
    program.waitIdle();
    return gConfigurationWindows[c.slot];
  }
  void close(HWND layout) {
    program.send(layout, WM_CLOSE);
    program.waitIdle();
  }

  HWND pane(HWND layout, int channel) {
    return program.findChild(layout, "Pane " + std::to_string(channel), "Child " + std::to_string(channel));
  }
  // A pane's rectangle in the layout's client pixels: x, y, width, height.
  RECT placeOf(HWND layout, int channel) {
    RECT r{};
    GetWindowRect(pane(layout, channel), &r);
    POINT topLeft{r.left, r.top};
    ScreenToClient(layout, &topLeft);
    return {topLeft.x, topLeft.y, r.right - r.left, r.bottom - r.top};
  }
  static SIZE clientSize(HWND layout) {
    RECT r{};
    GetClientRect(layout, &r);
    return {r.right, r.bottom};
  }
};

void expectPlace(const RECT& got, int x, int y, int width, int height, int channel) {
  EXPECT_EQ(got.left, x) << "pane " << channel;
  EXPECT_EQ(got.top, y) << "pane " << channel;
  EXPECT_EQ(got.right, width) << "pane " << channel;
  EXPECT_EQ(got.bottom, height) << "pane " << channel;
}

TEST_F(Layouts, EachLayoutHoldsItsPanesAndForgetsItselfWhenClosed) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.className);
    HWND layout = open(c, 700, 500, {300, 200, 450, 300});
    ASSERT_NE(layout, nullptr);
    char className[32] = {};
    GetClassNameA(layout, className, sizeof(className));
    EXPECT_STREQ(className, c.className);
    for (int channel = 1; channel <= 9; ++channel) {
      const bool listed = std::find(c.panes.begin(), c.panes.end(), channel) != c.panes.end();
      HWND p = pane(layout, channel);
      EXPECT_EQ(p != nullptr, listed) << "pane " << channel;
      if (listed) {
        EXPECT_TRUE(IsWindowVisible(p)) << "pane " << channel;
      }
    }
    HWND first = pane(layout, c.panes.front());
    close(layout);
    EXPECT_EQ(gConfigurationWindows[c.slot], nullptr);
    EXPECT_FALSE(IsWindow(layout));
    EXPECT_FALSE(IsWindow(first));
  }
}

TEST_F(Layouts, SevenTwoPanesFillTheCellsBetweenTheBars) {
  const LayoutCase& c = layoutCases()[kQlm72Layout];
  HWND layout = open(c, 800, 600, {200, 150, 401, 300});
  const SIZE s = clientSize(layout);
  const int w = s.cx, h = s.cy;
  // The subwoofers share the middle column below the first horizontal bar, split at its middle
  // (m = 100); the second horizontal bar divides only the outer columns.
  expectPlace(placeOf(layout, 1), 1, 1, 198, 148, 1);
  expectPlace(placeOf(layout, 2), 201, 1, 201, 148, 2);
  expectPlace(placeOf(layout, 3), 404, 1, w - 405, 148, 3);
  expectPlace(placeOf(layout, 8), 1, 152, 198, 147, 8);
  expectPlace(placeOf(layout, 9), 404, 152, w - 405, 147, 9);
  expectPlace(placeOf(layout, 5), 201, 152, 100, h - 153, 5);
  expectPlace(placeOf(layout, 7), 303, 152, 98, h - 153, 7);
  expectPlace(placeOf(layout, 4), 1, 302, 198, h - 303, 4);
  expectPlace(placeOf(layout, 6), 404, 302, w - 405, h - 303, 6);
}

TEST_F(Layouts, StereoAndTwoTwoPanesFollowTheirBars) {
  HWND stereo = open(layoutCases()[kStereoLayout], 600, 400, {250, 0, 0, 0});
  const SIZE s = clientSize(stereo);
  expectPlace(placeOf(stereo, 1), 1, 1, 248, s.cy - 3, 1);
  expectPlace(placeOf(stereo, 3), 251, 1, s.cx - 253, s.cy - 3, 3);
  close(stereo);

  HWND qlm22 = open(layoutCases()[kQlm22Layout], 600, 400, {250, 120, 0, 0});
  const SIZE q = clientSize(qlm22);
  expectPlace(placeOf(qlm22, 1), 1, 1, 248, 118, 1);
  expectPlace(placeOf(qlm22, 3), 251, 1, q.cx - 253, 118, 3);
  expectPlace(placeOf(qlm22, 5), 1, 122, 248, q.cy - 123, 5);
  expectPlace(placeOf(qlm22, 7), 251, 122, q.cx - 253, q.cy - 123, 7);
}

// Bars are kept 50 pixels inside the client area, but the remembered place is the one left.
TEST_F(Layouts, BarsOutsideTheClientAreaAreShownFiftyPixelsInside) {
  const LayoutCase& c = layoutCases()[kQuadroLayout];
  HWND layout = open(c, 600, 400, {0, 9000, 0, 0});
  const SIZE s = clientSize(layout);
  expectPlace(placeOf(layout, 1), 1, 1, 48, s.cy - 52, 1);
  EXPECT_EQ(gWindowRects[c.entry + 1].x, 0);
  EXPECT_EQ(gWindowRects[c.entry + 1].y, 9000);
}

TEST_F(Layouts, ADraggedBarIsRememberedAndRestoredOnTheNextOpening) {
  const LayoutCase& c = layoutCases()[kStereoLayout];
  HWND layout = open(c, 700, 500, {300, 450, 600, 20});
  program.drag(layout, {300, 100}, {420, 140});
  EXPECT_EQ(gWindowRects[c.entry + 1].x, 420);
  EXPECT_EQ(gWindowRects[c.entry + 1].y, 450) << "bars the layout lacks are not touched";
  EXPECT_EQ(gWindowRects[c.entry + 1].width, 600);
  EXPECT_EQ(placeOf(layout, 3).left, 421) << "the panes move at the release";
  EXPECT_EQ(GetCapture(), nullptr);
  close(layout);

  program.run([&] { c.create(); });
  program.waitIdle();
  layout = gConfigurationWindows[c.slot];
  EXPECT_EQ(placeOf(layout, 1).right, 418);

  // Dragged too far left: shown at 50, remembered where it was dropped.
  program.drag(layout, {420, 100}, {20, 100});
  EXPECT_EQ(gWindowRects[c.entry + 1].x, 20);
  EXPECT_EQ(placeOf(layout, 3).left, 51);

  // A press on the layout's own area away from any bar grabs nothing.
  program.drag(layout, {100, 0}, {300, 0});
  EXPECT_EQ(gWindowRects[c.entry + 1].x, 20);
  EXPECT_EQ(placeOf(layout, 3).left, 51);
}

TEST_F(Layouts, APressAtACrossingDragsBothBarsEvenWhileAudioRuns) {
  const LayoutCase& c = layoutCases()[kHomeTheatreLayout];
  HWND layout = open(c, 800, 600, {250, 200, 500, 0});
  gAudioRunning = 1;  // unlike the panes, the layouts keep working while audio runs
  program.drag(layout, {251, 199}, {300, 260});
  gAudioRunning = 0;
  const WindowRect& bars = gWindowRects[c.entry + 1];
  EXPECT_EQ(bars.x, 300);
  EXPECT_EQ(bars.y, 260);
  EXPECT_EQ(bars.width, 500);
  expectPlace(placeOf(layout, 2), 301, 1, 200, 258, 2);
}

TEST_F(Layouts, ThePointerShowsTheSizingCursorOverABar) {
  HWND layout = open(layoutCases()[kQuadroLayout], 700, 500, {300, 200, 0, 0});
  struct Case {
    POINT at;
    LPCSTR cursor;
  };
  for (const Case& c : {Case{{299, 100}, IDC_SIZEWE}, Case{{100, 200}, IDC_SIZENS}, Case{{300, 200}, IDC_SIZEWE},
                        Case{{100, 0}, IDC_ARROW}}) {
    program.mouseMove(layout, c.at.x, c.at.y);
    EXPECT_EQ(onUi([] { return GetCursor(); }), LoadCursorA(nullptr, c.cursor)) << c.at.x << "," << c.at.y;
  }
}

TEST_F(Layouts, PlaceAndSizeAreRememberedWithinTheUsableScreen) {
  const LayoutCase& c = layoutCases()[kQuadroLayout];
  HWND layout = open(c, 600, 400, {300, 200, 0, 0});
  program.run([&] { MoveWindow(layout, 30, 40, 500, 350, TRUE); });
  program.waitIdle();
  const WindowRect& r = gWindowRects[c.entry];
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.y, 40);
  EXPECT_EQ(r.width, 500);
  EXPECT_EQ(r.height, 350);

  program.run([&] { MoveWindow(layout, 10, 10, 5000, 5000, TRUE); });
  program.waitIdle();
  EXPECT_EQ(r.width, gUsableScreenWidth);
  EXPECT_EQ(r.height, gUsableScreenHeight);

  // Its client area left of the MDI client: the place is remembered at x = 0.
  program.run([&] { MoveWindow(layout, -100, 20, 500, 350, TRUE); });
  program.waitIdle();
  EXPECT_EQ(r.x, 0);
}

// Minimised or maximised, a layout keeps the place and size it had, so it never reopens as a
// sliver of a title bar.
TEST_F(Layouts, MinimisedAndMaximisedGeometryIsNotRemembered) {
  const LayoutCase& c = layoutCases()[kStereoLayout];
  HWND layout = open(c, 600, 400, {300, 0, 0, 0});
  program.run([&] { MoveWindow(layout, 30, 40, 500, 350, TRUE); });
  program.waitIdle();
  const WindowRect before = gWindowRects[c.entry];
  for (int show : {SW_MINIMIZE, SW_RESTORE, SW_SHOWMAXIMIZED, SW_RESTORE}) {
    program.run([&] { ShowWindow(layout, show); });
    program.waitIdle();
    const WindowRect& now = gWindowRects[c.entry];
    EXPECT_EQ(now.x, before.x) << show;
    EXPECT_EQ(now.y, before.y) << show;
    EXPECT_EQ(now.width, before.width) << show;
    EXPECT_EQ(now.height, before.height) << show;
  }
  close(layout);
  program.run([&] { c.create(); });
  program.waitIdle();
  RECT outer{};
  GetWindowRect(gConfigurationWindows[c.slot], &outer);
  EXPECT_EQ(outer.right - outer.left, 500);
  EXPECT_EQ(outer.bottom - outer.top, 350);
}

}  // namespace
