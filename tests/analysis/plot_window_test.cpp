// The frequency plot as a person sees it: the program started, the plot window sized to a
// client of 1080 x 490 pixels (axis point a at x = 60 + a / 2, grid division dy = 25 pixels),
// curves written into their slots or solved from the two-way preset, pixels and drawn texts
// read back, the mouse read-out in the title.
#include "../core/program_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/curve_slots.h"
#include "analysis/plot_window.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/channel_network.h"
#include "core/curve_buffer.h"
#include "core/frequency_grids.h"
#include "platform/gdi_debug.h"
#include "testkit/testkit.h"

namespace {

using programtest::ProgramTest;

constexpr int kW = 1080;
constexpr int kH = 490;
constexpr int kCentreY = 245;  // 20 + 9 dy
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0x0000C0;
constexpr uint32_t kBackground = 0x9EC2D8;  // RGB(158, 194, 216)
constexpr const char* kPlainTitle = "Orvanta Frequency Domain";
// Where the test was started (the program runs in a temporary start directory): the picture of
// the solved plot is written here for a person to look at.
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

// Trailer words of a curve's pen.
struct Pen {
  float red, green, blue, width, style;
};
constexpr Pen kMagenta{200, 0, 200, 1, 0};

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// x of a frequency on the axis of the range fmin..fmax, before truncation.
double axisXOf(double f, double fmin, double fmax) { return 60 + (kW - 80) * std::log10(f / fmin) / std::log10(fmax / fmin); }

class PlotWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Window classes outlive a program run in this process, and the class of an earlier run
    // would keep that run's background brush, deleted at its exit.
    UnregisterClassA("SPL_Plotting", nullptr);
    startFresh();
    plot = onUi([] { return gSplPlottingWindow; });
    ASSERT_NE(plot, nullptr);
    program.run([] {
      // Clear of the System Design dialog, above the Stereo layout.
      if (gSystemDesignDialog != nullptr) SetWindowPos(gSystemDesignDialog, nullptr, 1400, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      gCurrentPane = 0;
      hideAllCurves();
    });
    resizeClient(kW, kH);
    ASSERT_EQ(onUi([] { return gPlotWidth; }), kW);
    ASSERT_EQ(onUi([] { return gPlotHeight; }), kH);
  }

  void resizeClient(int width, int height) {
    const int frame = 2 * GetSystemMetrics(SM_CXFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    program.run([&] { SetWindowPos(plot, HWND_TOP, 0, 0, width + frame, height + caption, 0); });
    program.waitIdle();
  }

  // Runs fn on the UI thread, then repaints the plot with a fresh text log.
  void repaint(const std::function<void()>& fn = {}) {
    program.run([&] {
      if (fn) fn();
      platform::clearRecordedTexts();
      InvalidateRect(plot, nullptr, TRUE);
    });
    program.waitIdle();
  }

  static void hideAllCurves() {
    for (float* slot : gPlotCurves) slot[kLinearCurvePoints + kCurveVisible] = 0.0f;
  }

  // Fills a slot's value at every bin of the linear grid, and its trailer. UI thread.
  static void writeCurve(int slot, const std::function<float(int bin)>& value, Pen pen, float visible = 1.0f) {
    float* c = gPlotCurves[slot];
    for (int k = 0; k < kLinearFreqBins; ++k) c[k] = value(k);
    float* t = c + kLinearCurvePoints;
    t[kCurveVisible] = visible;
    t[kCurveRed] = pen.red;
    t[kCurveGreen] = pen.green;
    t[kCurveBlue] = pen.blue;
    t[kCurveWidth] = pen.width;
    t[kCurveStyle] = pen.style;
  }

  static void setRange(int start, int end) {
    gPlotRangeStart = start;
    gPlotRangeEnd = end;
    buildPlotFreqAxis();
  }

  std::vector<platform::TextRecord> texts() const { return platform::recordedTexts(plot); }

  // Texts drawn at x, in drawing order.
  std::vector<std::string> textsAt(int x) const {
    std::vector<std::string> out;
    for (const auto& t : texts())
      if (t.x == x) out.push_back(t.text);
    return out;
  }

  // The first drawing of a text, if it was drawn.
  std::optional<platform::TextRecord> findText(const std::string& text) const {
    for (const auto& t : texts())
      if (t.text == text) return t;
    return std::nullopt;
  }

  uint32_t pixel(int x, int y) const { return program.pixel(plot, x, y); }
  std::string title() const { return program.text(plot); }

  HWND plot = nullptr;
};

// ---- Frame, grid, scales -------------------------------------------------------------------------

TEST_F(PlotWindow, PlotWithoutCurvesShowsFrameGridScalesTitleAndChannelName) {
  repaint();
  EXPECT_EQ(title(), "Orvanta Frequency Domain, 16 Outputs");

  // Seventeen dotted rows, the centre one covered by the blue centre line.
  for (int g = 1; g <= 17; ++g) {
    SCOPED_TRACE(g);
    const int y = 20 + 25 * g;
    if (g == 9) {
      EXPECT_EQ(pixel(101, y), kBlue);
      continue;
    }
    EXPECT_EQ(pixel(100, y), kGreen);
    EXPECT_EQ(pixel(101, y), kWhite);
  }
  // A dotted column at every stepped frequency of 10 Hz .. 50 kHz, the end included.
  std::vector<double> columns;
  for (double f = 10; f <= 50000; f += f < 100 ? 10 : f < 1000 ? 100 : f < 10000 ? 1000 : 10000) columns.push_back(f);
  for (double f : columns) {
    SCOPED_TRACE(f);
    const int x = static_cast<int>(axisXOf(f, 10, 50000));
    EXPECT_EQ(pixel(x, 21), kGreen);
    if (f > 10 && f < 50000) {  // the first and last columns lie on the frame
      EXPECT_EQ(pixel(x, 22), kWhite);
      EXPECT_EQ(pixel(x + 1, 21), kWhite);
    }
  }
  EXPECT_EQ(pixel(kW - 5, kH / 2), kBackground);
  EXPECT_EQ(pixel(kW / 2 - 110, 11), 0xFFFF00u);  // heading box

  EXPECT_EQ(textsAt(kW / 2 - 80), std::vector<std::string>{"SPL / Phase vs. Frequency"});
  EXPECT_EQ(textsAt(3), (std::vector<std::string>{"20", "15", "10", "5", "0", "-5", "-10", "-15", "-20", "-25", "-30",
                                                  "-35", "-40", "-45", "-50", "-55", "-60", "-65", "-70", "dB"}));
  EXPECT_EQ(textsAt(30), (std::vector<std::string>{"180", "160", "140", "120", "100", "80", "60", "40", "20", "0",
                                                   "-20", "-40", "-60", "-80", "-100", "-120", "-140", "-160",
                                                   "-180", "deg"}));
  // Label j 10 pixels above grid line j, the unit under the scale.
  for (int x : {3, 30}) {
    std::vector<int> rows;
    for (const auto& t : texts())
      if (t.x == x) rows.push_back(t.y);
    ASSERT_EQ(rows.size(), 20u);
    for (int j = 0; j <= 18; ++j) EXPECT_EQ(rows[j], 10 + 25 * j) << x << ": " << j;
    EXPECT_EQ(rows[19], kH - 15);
  }
  const auto channel = findText("No Channel Selected");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->x, 67);
  EXPECT_EQ(channel->y, kH - 45);
  EXPECT_EQ(channel->face, "Arial");
  EXPECT_EQ(channel->textColor, RGB(228, 0, 0));
  EXPECT_EQ(channel->bkMode, TRANSPARENT);
  EXPECT_TRUE(textsAt(kW - 110).empty());  // no legend
}

struct RangeCase {
  int start, end;
  double fmin, fmax;
  std::vector<std::string> labels;
};

TEST_F(PlotWindow, FrequencyLabelsFollowThePlotRange) {
  const std::vector<RangeCase> cases = {
      {3, 6, 10, 50000, {"10", "20", "30", "40", "60", "80", "100", "200", "300", "400", "600", "1k", "2k", "3k", "4k",
                         "6k", "8k", "10k", "20k", "30k", "40k"}},
      {2, 4, 5, 10000, {"5", "6", "8", "10", "20", "30", "40", "60", "80", "100", "200", "300", "400", "600", "1k",
                        "2k", "3k", "4k", "6k", "8k"}},
      {0, 0, 1, 500, {"1", "2", "3", "4", "5", "6", "8", "10", "20", "30", "40", "60", "80", "100", "200", "300", "400"}},
      {6, 7, 100, 100000, {"100", "200", "300", "400", "600", "1k", "2k", "3k", "4k", "6k", "8k", "10k", "20k", "30k",
                           "40k", "60k", "80k"}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.fmin);
    repaint([&] { setRange(c.start, c.end); });
    std::vector<std::string> labels;
    for (const auto& t : texts())
      if (t.y == kH - 15 && t.x > 30 && t.text != "Hz") labels.push_back(t.text);
    EXPECT_EQ(labels, c.labels);
    // Each label one pixel left of its grid column.
    const auto label = findText(c.labels.front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->x, static_cast<int>(axisXOf(c.fmin, c.fmin, c.fmax) - 1));
    const auto hz = findText("Hz");
    ASSERT_TRUE(hz);
    EXPECT_EQ(hz->x, kW - 20);
    // The end of the range has its grid column on the right edge of the plot.
    EXPECT_EQ(pixel(kW - 20, 21), kGreen);
  }
}

// ---- Curves --------------------------------------------------------------------------------------

struct LevelCase {
  const char* name;
  int slot;
  float value;
  int row;
};

TEST_F(PlotWindow, CurvesSitOnTheirScalesWithinTheClampRows) {
  const LevelCase cases[] = {
      {"40 dB clamps to the top row", 0, 40.0f, 19},
      {"20 dB on the top line", 16, 20.0f, 20},
      {"-30 dB", 32, -30.0f, 20 + 25 * 10},
      {"-100 dB clamps to the bottom row", 48, -100.0f, kH - 21},
      {"a value with no level lies on the bottom row", 49, std::nanf(""), kH - 21},
      {"+180 degrees on the top line", 64, 180.0f, 20},
      {"0 degrees on the centre line", 80, 0.0f, kCentreY},
      {"-180 degrees clamps to the bottom row", 112, -180.0f, kH - 21},
      {"System SPL", kSystemSplSlot, -50.0f, 20 + 25 * 14},
      {"System Phase", kSystemPhaseSlot, 90.0f, 20 + 25 * 9 / 2},
      {"HBT + Filter SPL", 140, 5.0f, 20 + 25 * 3},
      {"HBT + Filter Phase", 160, -40.0f, 20 + 25 * 11},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint([&] {
      hideAllCurves();
      writeCurve(c.slot, [&](int) { return c.value; }, kMagenta);
    });
    for (int x : {61, 300, 560, 1000}) {
      EXPECT_EQ(pixel(x, c.row), rgb(200, 0, 200)) << x;
      EXPECT_NE(pixel(x, c.row - 2), rgb(200, 0, 200)) << x;
      EXPECT_NE(pixel(x, c.row + 2), rgb(200, 0, 200)) << x;
    }
  }
}

TEST_F(PlotWindow, BinsBelowTheRangeStandApartOnTheLeftEdge) {
  // From 20 Hz with N = 1024 at 48 kHz the bins 0.01, 5.9, 11.7 and 17.6 Hz lie below the range.
  const float levels[] = {0.0f, -20.0f, 0.0f, -40.0f};  // rows 120, 220, 120, 320
  repaint([&] {
    setRange(4, 6);
    writeCurve(0, [&](int k) { return k < 4 ? levels[k] : -60.0f; }, kMagenta);
  });
  const uint32_t magenta = rgb(200, 0, 200);
  // No stroke joins them to each other...
  for (int y : {170, 200, 270, 300}) EXPECT_NE(pixel(60, y), magenta) << y;
  // ...but the first bin inside the range joins the last of them: a line from (60, 320) down to
  // row 420.
  EXPECT_EQ(pixel(60, 320), magenta);
  EXPECT_EQ(pixel(200, 420), magenta);
  int column = 0;
  for (int x = 61; x < 120 && column == 0; ++x)
    if (pixel(x, 370) == magenta) column = x;
  EXPECT_GT(column, 60);
}

TEST_F(PlotWindow, BinsAtOrAboveTheLastAxisPointAreLeftOut) {
  const uint32_t magenta = rgb(200, 0, 200);
  // Range to 20 kHz: the bins from the last axis point (just under 20 kHz) up to 48 kHz would make
  // a stroke down to -60 dB on the right edge if they were drawn.
  repaint([&] {
    setRange(3, 5);
    // 0 dB, -60 dB from 19 kHz to the last axis point, 0 dB again from there on.
    writeCurve(
        0, [](int k) { return gLinearFreqGrid[k] < 19000.0f || !(gLinearFreqGrid[k] < gPlotFreqAxis[1999]) ? 0.0f : -60.0f; },
        kMagenta);
  });
  const int lastX = 60 + 1999 / 2;
  EXPECT_EQ(pixel(lastX - 1, 420), magenta);
  for (int x : {lastX, lastX + 1})
    for (int y : {150, 250, 350}) EXPECT_NE(pixel(x, y), magenta) << x << "," << y;

  // Range to 100 kHz: the curve ends at the highest bin, 48 kHz; the right part stays empty.
  repaint([&] {
    setRange(3, 7);
    writeCurve(0, [](int) { return 0.0f; }, kMagenta);
  });
  const int x48k = static_cast<int>(axisXOf(48000, 10, 100000));
  EXPECT_EQ(pixel(x48k - 2, 120), magenta);
  for (int x = x48k + 2; x < kW - 21; ++x) ASSERT_NE(pixel(x, 120), magenta) << x;
}

struct PenCase {
  const char* name;
  Pen pen;
  uint32_t colour;
  int halfWidth;   // rows each side of the curve's row that carry the colour
  bool gaps;       // the line is broken along its length
};

TEST_F(PlotWindow, CurvePenComesFromTheTrailer) {
  const PenCase cases[] = {
      {"style 0 solid", {10, 20, 30, 1, 0}, rgb(10, 20, 30), 0, false},
      {"style 1 solid, words truncated", {10.9f, 20.9f, 30.9f, 1.9f, 1.9f}, rgb(10, 20, 30), 0, false},
      {"colour words keep their low 8 bits", {456.9f, 0, 300, 1, 0}, rgb(200, 0, 44), 0, false},
      {"three pixels wide", {0, 0, 255, 3, 0}, rgb(0, 0, 255), 1, false},
      {"style 2 dotted", {255, 0, 0, 1, 2}, rgb(255, 0, 0), 0, true},
      {"style 3 dashed", {255, 0, 0, 1, 3}, rgb(255, 0, 0), 0, true},
  };
  const int row = 20 + 25 * 6;  // -10 dB
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint([&] { writeCurve(0, [](int) { return -10.0f; }, c.pen); });
    int x = 300;
    while (pixel(x, row) != c.colour && x < 320) ++x;  // a broken line's next lit pixel
    for (int d = -c.halfWidth; d <= c.halfWidth; ++d) EXPECT_EQ(pixel(x, row + d), c.colour) << d;
    EXPECT_NE(pixel(x, row - c.halfWidth - 1), c.colour);
    EXPECT_NE(pixel(x, row + c.halfWidth + 1), c.colour);
    int lit = 0;
    for (int x = 200; x < 400; ++x) lit += pixel(x, row) == c.colour;
    if (c.gaps) {
      EXPECT_LT(lit, 180);
      EXPECT_GT(lit, 40);
    } else {
      EXPECT_EQ(lit, 200);
    }
  }
}

struct LegendCase {
  int slot;
  std::string text;  // empty: the slot draws nothing
  int x;
  float visible = 1.0f;
};

// A lone visible curve's legend stands in the first row of its column.
TEST_F(PlotWindow, LegendEntryStandsInItsColumn) {
  const std::vector<LegendCase> cases = {
      {0, "Filter 1 SPL", kW - 110},
      {50, "Final 3 SPL", kW - 110},
      {31, "Driver 16 SPL", kW - 110},
      {kSystemSplSlot, "System SPL", kW - 110},
      {64, "Filter 1 Phase", kW - 210},
      {100, "HBT 5 Phase", kW - 210},
      {kSystemPhaseSlot, "System Phase", kW - 210},
      {133, "HBT + Filter 1 SPL", 65},
      {148, "HBT + Filter 16 SPL", 65},
      {164, "HBT + Filter 16 Phase", 180},
      {1, "", 0, 0.5f},
      {2, "", 0, 2.0f},
      {128, "", 0},
      {131, "", 0},
      {132, "", 0},
      {165, "", 0},
      {169, "", 0},
  };
  for (const LegendCase& c : cases) {
    SCOPED_TRACE(c.slot);
    repaint([&] {
      hideAllCurves();
      writeCurve(c.slot, [](int) { return -100.0f; }, kMagenta, c.visible);
    });
    std::vector<platform::TextRecord> legends;
    for (const auto& t : texts())
      if (t.face == "Arial" && t.height == 12) legends.push_back(t);
    if (c.text.empty()) {
      EXPECT_TRUE(legends.empty());
      EXPECT_NE(pixel(560, kH - 21), rgb(200, 0, 200));
      continue;
    }
    ASSERT_EQ(legends.size(), 1u);
    EXPECT_EQ(legends[0].text, c.text);
    EXPECT_EQ(legends[0].x, c.x);
    EXPECT_EQ(legends[0].y, 25);
    EXPECT_EQ(legends[0].bkMode, TRANSPARENT);
  }
  // The short line beside the text is drawn with the curve's pen, through the middle of the row.
  repaint([&] {
    hideAllCurves();
    writeCurve(50, [](int) { return -100.0f; }, kMagenta);
  });
  EXPECT_EQ(pixel(kW - 40, 31), rgb(200, 0, 200));
  EXPECT_NE(pixel(kW - 60, 31), rgb(200, 0, 200));
}

// Rows follow one another a text line apart in drawing order, whatever curves are hidden
// between them, and stop above the channel name: every legend shown lies inside the plot and
// clear of the others.
TEST_F(PlotWindow, LegendRowsCloseUpAndStayInsideThePlot) {
  repaint([&] {
    hideAllCurves();
    for (int slot : {0, 5, 50, kSystemSplSlot, 70}) writeCurve(slot, [](int) { return -100.0f; }, kMagenta);
  });
  std::vector<std::pair<std::string, int>> rows;
  for (const auto& t : texts())
    if (t.face == "Arial" && t.height == 12) rows.emplace_back(t.text, t.y);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{
                      {"Filter 1 SPL", 25}, {"Filter 6 SPL", 37}, {"Final 3 SPL", 49}, {"Filter 7 Phase", 25},
                      {"System SPL", 61}}));

  // Every SPL slot visible: the column fills the plot down to the channel name and no further.
  repaint([&] {
    hideAllCurves();
    for (int slot = 0; slot < 64; ++slot) writeCurve(slot, [](int) { return -100.0f; }, kMagenta);
  });
  int shown = 0, lowest = 0;
  for (const auto& t : texts())
    if (t.face == "Arial" && t.height == 12) {
      ++shown;
      lowest = std::max(lowest, t.box.bottom);
    }
  EXPECT_EQ(shown, (kH - 45 - 25) / 12);
  EXPECT_LE(lowest, kH - 45);
  EXPECT_EQ(program.textFitProblems(plot), std::vector<std::string>{});
}

// ---- The two-way preset, solved --------------------------------------------------------------------

// The shape of each curve of the solved channel: the pixel of its point at a few bins has the
// curve's pen colour (one row either way: a later curve may cross the very pixel).
TEST_F(PlotWindow, SolvedTwoWayChannelShowsItsCurvesAndLegends) {
  const int liveBefore = onUi([] { return platform::liveGdiObjects(); });
  repaint([] {
    for (int family : {kFamilyFilterSpl, kFamilyFilterPhase, kFamilySystemSpl, kFamilySystemPhase})
      gCurveFamilyVisible[family] = 1;
    loadChannelNetwork1();
    gCurrentPane = 1;
    ASSERT_EQ(validateNetworkAndRouting(), 0);
    ASSERT_EQ(solveChannelNetwork(), 0);
  });
  EXPECT_EQ(onUi([] { return platform::liveGdiObjects(); }), liveBefore);
  ASSERT_TRUE(program.writePng(plot, kPictureDirectory / "frequency_plot_two_way.png"));
  EXPECT_EQ(program.textFitProblems(plot), std::vector<std::string>{});

  EXPECT_TRUE(findText("Front-Left"));
  std::vector<std::string> legends;
  for (const auto& t : texts())
    if (t.face == "Arial" && t.height == 12) legends.push_back(t.text);
  EXPECT_EQ(legends, (std::vector<std::string>{"Filter 1 SPL", "Filter 2 SPL", "Filter 1 Phase", "Filter 2 Phase",
                                               "System SPL", "System Phase"}));

  struct Point {
    int slot;
    int bin;
  };
  // N = 1024 at 48 kHz: bins 5.86 Hz apart; 17 is 100 Hz, 171 is 1 kHz, 853 is 5 kHz.
  // Points off the flat 0 dB of the system sum: the high pass (output 1) at 100 Hz, the low pass
  // (output 2) at 5 kHz.
  // Both SPL curves over the whole axis as well: the low pass (output 2) from 11.7 Hz up, the high
  // pass (output 1) up to 40 kHz, where each lies on the flat sum.
  const Point points[] = {{0, 17},   {1, 853},   {64, 171},  {65, 171},  {kSystemSplSlot, 171}, {kSystemPhaseSlot, 853},
                          {1, 2},    {1, 9},     {1, 17},    {1, 26},    {0, 1195},            {0, 1707},
                          {0, 3413}, {0, 6827}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.slot);
    struct Expected {
      int x, y;
      uint32_t colour;
    };
    const Expected e = onUi([&] {
      const float* c = gPlotCurves[p.slot];
      const float* t = c + kLinearCurvePoints;
      int a = 0;
      while (!(gPlotFreqAxis[a] > gLinearFreqGrid[p.bin])) ++a;
      const bool phase = (p.slot >= 64 && p.slot < 128) || p.slot == kSystemPhaseSlot;
      const double y = phase ? 20 + 25 * (9 - c[p.bin] / 20.0) : 20 + 25 * (4 - c[p.bin] / 5.0);
      return Expected{60 + a / 2, static_cast<int>(std::clamp(y, 19.0, kH - 21.0)),
                      rgb(int(t[kCurveRed]), int(t[kCurveGreen]), int(t[kCurveBlue]))};
    });
    bool found = false;
    for (int d = -1; d <= 1; ++d) found = found || pixel(e.x, e.y + d) == e.colour;
    EXPECT_TRUE(found) << e.x << "," << e.y;
  }
}

TEST_F(PlotWindow, PaintDeletesEveryObjectItCreates) {
  program.run([] {
    for (int slot = 0; slot < kPlotCurveSlots; ++slot)
      writeCurve(slot, [slot](int k) { return float(k % 50 - slot % 40); }, {1, 2, 3, float(slot % 3 + 1), float(slot % 4)});
  });
  const int before = onUi([] { return platform::liveGdiObjects(); });
  const int pensBefore = onUi([] { return platform::liveGdiObjects(OBJ_PEN); });
  repaint();
  EXPECT_EQ(onUi([] { return platform::liveGdiObjects(); }), before);
  EXPECT_EQ(onUi([] { return platform::liveGdiObjects(OBJ_PEN); }), pensBefore);
}

// ---- Mouse read-out --------------------------------------------------------------------------------

// Filter SPL of output n at bin k is k + n / 10, its Filter Phase -(k + n / 10).
void writeReadoutCurves() {
  for (int n = 1; n <= 16; ++n) {
    float* spl = gPlotCurves[curveSlot(kFamilyFilterSpl, n)];
    float* phase = gPlotCurves[curveSlot(kFamilyFilterPhase, n)];
    for (int k = 0; k < kLinearCurvePoints; ++k) {
      spl[k] = float(k) + float(n) / 10.0f;
      phase[k] = -spl[k];
    }
  }
}

struct PointerCase {
  int x, y;
  bool readout;
};

TEST_F(PlotWindow, MouseReadoutNamesTheBinAboveThePointer) {
  repaint(writeReadoutCurves);
  const PointerCase cases[] = {
      {560, kCentreY, true}, {60, 20, true},        {1000, kH - 21, true},    {59, kCentreY, false},
      {kW - 20, kCentreY, false}, {560, 19, false}, {560, kH - 20, false},
  };
  for (int mode : {kOutputs8, kOutputs16, kOutputs8PlusSpdif}) {
    program.run([mode] { gOutputMode = mode; });
    const int outputs = mode == kOutputs8 ? 8 : mode == kOutputs16 ? 16 : 10;
    for (const PointerCase& c : cases) {
      SCOPED_TRACE(testing::Message() << mode << ": " << c.x << "," << c.y);
      program.mouseMove(plot, c.x, c.y);
      if (!c.readout) {
        EXPECT_EQ(title(), kPlainTitle);
        continue;
      }
      const std::string expected = onUi([&] {
        const int a = (c.x - 60) * 2;
        int bin = 0;
        while (!(gLinearFreqGrid[bin] > gPlotFreqAxis[a])) ++bin;
        EXPECT_LE(bin, 8 * gBlockSize);
        char text[2048];
        int used = std::snprintf(text, sizeof text, "Freq[%d] = %.1fHz", bin, double(gLinearFreqGrid[bin]));
        for (int n = 1; n <= outputs; ++n)
          used += std::snprintf(text + used, sizeof text - used, ", %d: %.1f/%.1f", n, double(bin + n / 10.0f),
                                -double(bin + n / 10.0f));
        std::snprintf(text + used, sizeof text - used, " ");
        return std::string(text);
      });
      EXPECT_EQ(title(), expected);
    }
  }
  // The axis point under x = 560 is 707.1 Hz; the first bin above it is 121 (709.0 Hz).
  program.run([] { gOutputMode = kOutputs8; });
  program.mouseMove(plot, 560, kCentreY);
  EXPECT_EQ(title(), "Freq[121] = 709.0Hz, 1: 121.1/-121.1, 2: 121.2/-121.2, 3: 121.3/-121.3, 4: 121.4/-121.4, "
                     "5: 121.5/-121.5, 6: 121.6/-121.6, 7: 121.7/-121.7, 8: 121.8/-121.8 ");
}

TEST_F(PlotWindow, MouseReadoutIsOffWhileAudioRunsAndOnANarrowPlot) {
  repaint(writeReadoutCurves);
  const std::string painted = title();
  program.run([] { gAudioRunning = 1; });
  program.mouseMove(plot, 560, kCentreY);
  EXPECT_EQ(title(), painted);
  program.mouseMove(plot, 5, 5);
  EXPECT_EQ(title(), painted);
  program.run([] { gAudioRunning = 0; });

  // A client 80 pixels wide has no axis: the pointer changes nothing.
  program.run([this] { SendMessageA(plot, WM_SIZE, SIZE_RESTORED, MAKELPARAM(80, kH)); });
  program.run([this] { SetWindowTextA(plot, "unchanged"); });
  program.mouseMove(plot, 60, kCentreY);
  EXPECT_EQ(title(), "unchanged");
}

TEST_F(PlotWindow, MouseReadoutBeyondTheHighestBinShowsThePlainTitle) {
  // The curves end at bin 8N, 48 kHz at 48 kHz sampling; the range runs on to 50 kHz.
  repaint(writeReadoutCurves);
  program.mouseMove(plot, kW - 30, kCentreY);  // 46.0 kHz
  EXPECT_EQ(title().rfind("Freq[", 0), 0u);
  program.mouseMove(plot, kW - 21, kCentreY);  // 49.8 kHz
  EXPECT_EQ(title(), kPlainTitle);
  // At 44.1 kHz the curves end at 44.1 kHz.
  program.run([] {
    pr_file->settings.OV_Sampling = kRate44100;
    buildLinearFreqGrid();
  });
  program.mouseMove(plot, kW - 30, kCentreY);
  EXPECT_EQ(title(), kPlainTitle);
}

// ---- Place and size --------------------------------------------------------------------------------

TEST_F(PlotWindow, PlaceAndSizeAreRememberedAsTheOuterRectangle) {
  program.run([this] { SetWindowPos(plot, nullptr, 100, 50, 700, 400, SWP_NOZORDER); });
  program.waitIdle();
  const WindowRect r = onUi([] { return gWindowRects[7]; });
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.width, 700);
  EXPECT_EQ(r.height, 400);
  EXPECT_EQ(onUi([] { return gPlotWidth; }), 692);
  EXPECT_EQ(onUi([] { return gPlotHeight; }), 369);
}

// Minimised, the plot is a title bar; maximised, it fills the frame's client area. Moving the bar,
// or closing the plot while it is either, leaves the remembered place and size those of the normal
// window, and the plot reopens as it was.
TEST_F(PlotWindow, MinimisedOrMaximisedPlotIsNotRemembered) {
  for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
    SCOPED_TRACE(show == SW_MINIMIZE ? "minimised" : "maximised");
    program.run([this] { SetWindowPos(plot, nullptr, 100, 50, 700, 400, SWP_NOZORDER); });
    program.waitIdle();
    program.run([this, show] {
      ShowWindow(plot, show);
      if (show == SW_MINIMIZE) SetWindowPos(plot, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    program.waitIdle();
    ASSERT_TRUE(onUi([this, show] { return (show == SW_MINIMIZE ? IsIconic(plot) : IsZoomed(plot)) != FALSE; }));
    const WindowRect r = onUi([] { return gWindowRects[7]; });
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 700);
    EXPECT_EQ(r.height, 400);

    program.run([this] {
      SendMessageA(gMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(plot), 0);
      createSplPlottingWindow();
    });
    program.waitIdle();
    plot = onUi([] { return gSplPlottingWindow; });
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(onUi([this] { return IsZoomed(plot) != FALSE || IsIconic(plot) != FALSE; }));
    const RECT outer = onUi([this] {
      RECT w{};
      GetWindowRect(plot, &w);
      MapWindowPoints(nullptr, GetParent(plot), reinterpret_cast<POINT*>(&w), 2);
      return w;
    });
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(outer.bottom - outer.top, 400);
    EXPECT_EQ(onUi([] { return gPlotWidth; }), 692);
    EXPECT_EQ(onUi([] { return gPlotHeight; }), 369);
  }
}

struct GeometryCase {
  const char* name;
  WindowRect before;
  UINT message;
  int low, high;  // the two words of lParam
  WindowRect after;
};

TEST_F(PlotWindow, RememberedRectangleStaysOnTheUsableScreen) {
  const int w = onUi([] { return gUsableScreenWidth; });
  const int h = onUi([] { return gUsableScreenHeight; });
  const GeometryCase cases[] = {
      {"move: client origin to frame origin", {0, 0, 300, 200}, WM_MOVE, 104, 77, {100, 50, 300, 200}},
      {"move: x beyond the screen", {0, 0, 300, 200}, WM_MOVE, w + 5, 77, {0, 50, 300, 200}},
      {"move: y beyond the screen", {0, 0, 300, 200}, WM_MOVE, 104, h + 28, {100, 0, 300, 200}},
      {"move: the words are unsigned", {0, 0, 300, 200}, WM_MOVE, 0xFFF0, 0xFFF0, {0, 0, 300, 200}},
      {"size: client plus frame and caption", {10, 20, 0, 0}, WM_SIZE, 500, 300, {10, 20, 508, 331}},
      {"size: cut to the screen", {10, 20, 0, 0}, WM_SIZE, w, h, {10, 20, w, h}},
      {"size: a place off the screen goes to 0", {-5, h + 1, 0, 0}, WM_SIZE, 500, 300, {0, 0, 508, 331}},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowRect r = onUi([&] {
      gWindowRects[7] = c.before;
      SendMessageA(plot, c.message, SIZE_RESTORED, MAKELPARAM(c.low, c.high));
      return gWindowRects[7];
    });
    EXPECT_EQ(r.x, c.after.x);
    EXPECT_EQ(r.y, c.after.y);
    EXPECT_EQ(r.width, c.after.width);
    EXPECT_EQ(r.height, c.after.height);
    EXPECT_EQ(title(), kPlainTitle);
  }
}

}  // namespace
