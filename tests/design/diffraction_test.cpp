// The diffraction calculation over the linear grid against closed forms (a baffle without edges)
// and against the edge-diffraction model called directly, the piston grids, two-driver coupling,
// the ring of five runs, the data checks, and the plot window read back by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "../core/program_fixture.h"
#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/text_slot.h"
#include "design/diffraction.h"
#include "design/edge_diffraction.h"
#include "testkit/testkit.h"

namespace {

using cd = std::complex<double>;

struct Point {
  float x, y;
};

// Edge lists as the outline preparation leaves them: a closed polygon cut every `step` units.
void setSquareOutline(float x0, float y0, float side, float step) {
  std::vector<Point> points;
  const Point corners[4] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  const int cuts = static_cast<int>(side / step);
  for (int c = 0; c < 4; ++c) {
    const Point a = corners[c], b = corners[(c + 1) % 4];
    for (int k = 0; k < cuts; ++k) {
      const float t = static_cast<float>(k) / cuts;
      points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  const int count = static_cast<int>(points.size());
  for (int e = 0; e < count; ++e) {
    const Point a = points[e], b = points[(e + 1) % count];
    EdgeElement& element = gEdgeElements[e];
    element = {};
    element.i = e;
    element.j = (e + 1) % count;
    element.first = {a.x, a.y, {0, 0}};
    element.second = {b.x, b.y, {0, 0}};
    element.midX = 0.5f * (a.x + b.x);
    element.midY = 0.5f * (a.y + b.y);
    gEdgePoints[e] = element.first;
  }
  gEdgePointCount = gEdgeElementCount = count;
}

// The piston grid written out independently: offsets (cm) for list index `divisions`.
std::vector<Point> pistonGrid(double r, int divisions) {
  std::vector<Point> points;
  const int m = divisions + 2;
  for (int a = 0; a <= m + 1; ++a)
    for (int b = 0; b <= m + 1; ++b) {
      const double u = -r + a * 2 * r / m, v = -r + b * 2 * r / m;
      if (u < 1.1 * r && v < 1.1 * r && std::sqrt(u * u + v * v + 1e-7) <= 1.075 * r)
        points.push_back({static_cast<float>(u), static_cast<float>(v)});
    }
  return points;
}

class Diffraction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    buildStartupGrids();
  }
  static void TearDownTestSuite() { releaseSharedRecords(); }

  void SetUp() override {
    ui.start();
    reset();
  }
  void reset() {
    setText(gBaffleSetup->rasterText, "1.0");
    gBaffleSetup->micX = 30.0f;
    gBaffleSetup->micY = 40.0f;
    gCurrentDriver->micDistanceCm = 100.0f;
    setText(gCurrentDriver->diameterText, "10");
    setText(gCurrentDriver->enclosureTexts[0], "60");
    setText(gCurrentDriver->enclosureTexts[1], "80");
    gCurrentDriver->diffractionDriverCount = 0;
    for (DriverSlot& slot : gBaffleSetup->drivers) slot = {0, 0, 0, 0};
    gBaffleSetup->drivers[0] = {30.0f, 50.0f, 0, 1};
    gBaffleSetup->drivers[1] = {30.0f, 30.0f, 0, 1};
    gEdgeProfile = kEdgeSquare;
    gDiffractionDirectivity = 0;
    gDiffractionDipole = 0;
    gPistonDivisions = 0;
    gEdgePointCount = gEdgeElementCount = 0;
    ui.run([] { clearDiffractionCurves(); });
  }
  void TearDown() override {
    ui.expectScriptsUsed();
    ui.stop();
  }

  DiffractionRunResult plot() {
    DiffractionRunResult result{};
    ui.run([&] { result = computeDiffractionCurves(nullptr); });
    return result;
  }

  // The piston average of the driver at (cx, cy) at each of `bins`, by the model called directly
  // in the order it asks for (bin 0 first, every point of a bin before the next bin).
  static std::vector<cd> modelAverage(const std::vector<std::pair<Point, std::vector<Point>>>& drivers,
                                      const std::vector<int>& bins) {
    std::vector<cd> result;
    for (int bin : bins) {
      cd total = 0;
      for (const auto& [centre, offsets] : drivers) {
        gDiffractionSum[0] = gDiffractionSum[1] = 0;
        for (const Point& o : offsets) addDiffractionContribution(centre.x + o.x, centre.y + o.y, bin);
        const cd average = cd(gDiffractionSum[0], gDiffractionSum[1]) / static_cast<double>(offsets.size());
        total += drivers.size() == 1 ? average : 0.525 * average;
      }
      result.push_back(total);
    }
    return result;
  }

  static double spl(cd p) { return 10 * std::log10(std::norm(p) + 1e-7); }
  static double phase(cd p) { return std::atan2(p.imag(), p.real() == 0 ? 1e-12 : p.real()) * 57.288; }
  static float* slot(int s) { return gDiffractionCurves[s]; }
  static float visible(int s) { return gDiffractionCurves[s][kLinearCurvePoints + kCurveVisible]; }

  testkit::UiThread ui;
};

TEST_F(Diffraction, PistonGridsHaveTheListedPointCounts) {
  const int expected[13] = {5, 12, 13, 24, 37, 44, 61, 76, 89, 112, 137, 156, 177};
  float offsets[kMaxPistonPoints][2];
  for (float r : {5.0f, 12.5f, 3.3f}) {
    for (int d = 0; d < 13; ++d) {
      SCOPED_TRACE(d);
      const int count = pistonOffsets(r, d, offsets);
      EXPECT_EQ(count, expected[d]);
      const std::vector<Point> independent = pistonGrid(r, d);
      ASSERT_EQ(independent.size(), static_cast<size_t>(count));
      for (int p = 0; p < count; ++p) {
        EXPECT_NEAR(offsets[p][0], independent[p].x, 1e-5);
        EXPECT_NEAR(offsets[p][1], independent[p].y, 1e-5);
      }
    }
  }
  EXPECT_EQ(pistonOffsets(0.0f, 3, offsets), 0);
}

// Without edges every source point is heard only directly: with Directivity off the average is
// the real mean of 2 / fd at every bin; with it on each point turns by -w fd / 344.
TEST_F(Diffraction, BaffleWithoutEdgesGivesTheDirectSoundAverage) {
  const std::vector<Point> offsets = pistonGrid(5.0, 0);
  auto fd = [&](const Point& o) {
    const double dx = 0.01 * (30.0 + o.x - 30.0), dy = 0.01 * (50.0 + o.y - 40.0);
    return std::sqrt(1.0 + dx * dx + dy * dy);
  };
  double mean = 0;
  for (const Point& o : offsets) mean += 2.0 / fd(o) / offsets.size();
  ASSERT_EQ(plot(), DiffractionRunResult::kDone);
  for (int bin : {0, 1, 4096, 65536, 131071}) {
    EXPECT_NEAR(slot(0)[bin], 10 * std::log10(mean * mean + 1e-7), 1e-4) << bin;
    EXPECT_NEAR(slot(5)[bin], 0.0, 1e-4) << bin;
  }
  EXPECT_EQ(visible(0), 1.0f);
  EXPECT_EQ(visible(5), 1.0f);
  EXPECT_EQ(visible(10), 0.0f);
  EXPECT_EQ(slot(0)[kLinearCurvePoints + kCurveRed], static_cast<float>(gPenTable[1].red));
  EXPECT_EQ(slot(5)[kLinearCurvePoints + kCurveWidth], static_cast<float>(gPenTable[2].thickness));

  gDiffractionDirectivity = 1;
  ASSERT_EQ(plot(), DiffractionRunResult::kDone);
  for (int bin : {0, 100, 1000, 3000}) {
    const double w = 6.284 * gLinearFreqGrid[bin];
    cd p = 0;
    for (const Point& o : offsets) p += 2.0 / fd(o) * std::exp(cd(0, -w * fd(o) / 344.0)) / double(offsets.size());
    EXPECT_NEAR(slot(1)[bin], spl(p), 2e-3) << bin;
    EXPECT_NEAR(slot(6)[bin], phase(p), 0.05) << bin;
  }
  // High up the piston's own directivity makes the on-axis average fall.
  EXPECT_LT(slot(1)[20000], slot(1)[0] - 3.0f);
}

// At a raster of 2 cm per grid unit the piston (cm), the drivers' distance and their margins are
// taken in centimetres: the same baffle drawn at half the grid gives the same curves.
TEST_F(Diffraction, RasterConvertsPistonAndDistanceToCentimetres) {
  setText(gBaffleSetup->rasterText, "2.0");
  gBaffleSetup->micX = 15.0f;
  gBaffleSetup->micY = 20.0f;
  gBaffleSetup->drivers[0] = {15.0f, 25.0f, 0, 1};
  gBaffleSetup->drivers[1] = {15.0f, 15.0f, 0, 1};
  gCurrentDriver->diffractionDriverCount = 2;
  ASSERT_EQ(plot(), DiffractionRunResult::kDone);
  double mean = 0;
  const std::vector<Point> offsets = pistonGrid(5.0, 0);
  for (double cy : {50.0, 30.0})
    for (const Point& o : offsets) {
      const double dx = 0.01 * o.x, dy = 0.01 * (cy + o.y - 40.0);
      mean += 0.525 * 2.0 / std::sqrt(1.0 + dx * dx + dy * dy) / offsets.size();
    }
  EXPECT_NEAR(slot(0)[500], 10 * std::log10(mean * mean + 1e-7), 1e-4);
  const double x = 6.284 * gLinearFreqGrid[700] * 0.20 / 344.0;
  EXPECT_NEAR(slot(10)[700], 10 * std::log10(1 + std::sin(x) / x), 1e-4);
}

// A square baffle with a bevelled edge and two drivers: every bin as the model gives it when called
// directly for the same source points, averaged and weighted 0.525; the coupling of the drivers.
TEST_F(Diffraction, TwoDriversOnAnEdgedBaffleFollowTheModelAndCouple) {
  setSquareOutline(0, 0, 60, 10);
  gEdgeProfile = kEdgeBevel;
  gCurrentDriver->diffractionDriverCount = 1;
  ASSERT_EQ(plot(), DiffractionRunResult::kDone);

  const std::vector<Point> offsets = pistonGrid(5.0, 0);
  const std::vector<int> bins = {0, 3, 250, 4000, 70000, 131071};
  std::vector<cd> expected;
  ui.run([&] { expected = modelAverage({{{30, 50}, offsets}, {{30, 30}, offsets}}, bins); });
  for (size_t b = 0; b < bins.size(); ++b) {
    SCOPED_TRACE(bins[b]);
    EXPECT_NEAR(slot(0)[bins[b]], spl(expected[b]), 1e-3);
    EXPECT_NEAR(slot(5)[bins[b]], phase(expected[b]), 1e-2);
  }
  // The edges matter: the result is not the free-field average.
  EXPECT_GT(std::abs(slot(0)[250] - slot(0)[131071]), 0.1f);

  const double d = 0.20;  // 20 grid units of 1 cm
  EXPECT_NEAR(slot(10)[0], 10 * std::log10(2.0), 1e-4);
  for (int bin : {1, 100, 500, 2000, 100000}) {
    const double x = 6.284 * gLinearFreqGrid[bin] * d / 344.0;
    EXPECT_NEAR(slot(10)[bin], 10 * std::log10(1 + std::sin(x) / x), 1e-4) << bin;
  }
  EXPECT_EQ(visible(10), 1.0f);
  EXPECT_EQ(slot(10)[kLinearCurvePoints + kCurveGreen], static_cast<float>(gPenTable[3].green));
  EXPECT_EQ(gDiffractionCouplingSlot, 1);
}

// Six runs fill the five slots of each kind in a ring; the sixth replaces the first. "Clear"
// hides all fifteen and starts the ring again.
TEST_F(Diffraction, RunsFormARingOfFiveAndClearEmptiesIt) {
  std::vector<float> first(6);
  for (int run = 0; run < 6; ++run) {
    gCurrentDriver->micDistanceCm = 50.0f + 10.0f * run;  // each run its own level
    ASSERT_EQ(plot(), DiffractionRunResult::kDone);
    first[run] = slot(run % 5)[0];
  }
  EXPECT_EQ(gDiffractionSplSlot, 1);
  EXPECT_EQ(gDiffractionPhaseSlot, 1);
  EXPECT_EQ(gDiffractionCouplingSlot, 0);
  EXPECT_EQ(slot(0)[0], first[5]);
  EXPECT_NE(first[5], first[0]);
  EXPECT_EQ(slot(1)[0], first[1]);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(visible(s), 1.0f);

  ui.run([] { clearDiffractionCurves(); });
  for (int s = 0; s < kDiffractionCurveSlots; ++s) EXPECT_NE(visible(s), 1.0f);
  EXPECT_EQ(gDiffractionSplSlot + gDiffractionPhaseSlot + gDiffractionCouplingSlot, 0);
}

// Each data check shows its box and leaves the curves and the ring as they were.
TEST_F(Diffraction, DataChecksStopTheRun) {
  struct Case {
    const char* name;
    void (*set)();
    DiffractionRunResult result;
    const char* message;
  };
  const Case cases[] = {
      {"no diameter", [] { setText(gCurrentDriver->diameterText, "0"); }, DiffractionRunResult::kDriverDiameterError,
       "Driver's Dia Data Error"},
      {"narrow", [] { setText(gCurrentDriver->enclosureTexts[0], "4.9"); }, DiffractionRunResult::kEnclosureError,
       "Enclosure Geometry Data Error"},
      {"tall", [] { setText(gCurrentDriver->enclosureTexts[1], "200.1"); }, DiffractionRunResult::kEnclosureError,
       "Enclosure Geometry Data Error"},
      {"same place",
       [] {
         gCurrentDriver->diffractionDriverCount = 2;
         gBaffleSetup->drivers[1] = gBaffleSetup->drivers[0];
       },
       DiffractionRunResult::kDriverDistanceError, "Driver's Distance Data Error"},
      {"driver 1 at the edge", [] { gBaffleSetup->drivers[0].x = 2.4f; }, DiffractionRunResult::kDriver1Error,
       "Driver 1 Geometry Data Error"},
      {"driver 2 outside",
       [] {
         gCurrentDriver->diffractionDriverCount = 1;
         gBaffleSetup->drivers[1].y = 78.0f;
       },
       DiffractionRunResult::kDriver2Error, "Driver 2 Geometry Data Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.set();
    ui.expectMessageBox(IDOK, c.message);
    EXPECT_EQ(plot(), c.result);
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.messageBoxes().back().caption, "OV Message");
    EXPECT_TRUE(ui.messageBoxes().back().flags & MB_ICONWARNING);
    EXPECT_NE(visible(0), 1.0f);
    EXPECT_EQ(gDiffractionSplSlot, 0);
  }
  reset();
  // At the limits the drivers are accepted.
  setText(gCurrentDriver->enclosureTexts[0], "5");
  setText(gCurrentDriver->enclosureTexts[1], "200");
  gBaffleSetup->drivers[0] = {2.5f, 2.5f, 0, 1};
  EXPECT_EQ(plot(), DiffractionRunResult::kDone);
}

// The axis drawn into a bitmap: with the plot range 20 Hz to 20 kHz the 20 Hz and 20 kHz grid
// lines fall on log-grid points 699 and 2699, the grey columns mark the grid outside the range,
// the red 0-degree line sits on the ninth division and the values between are left white.
TEST_F(Diffraction, AxisPlacesThePlotRangeOnLogPoints699And2699) {
  const int savedStart = gPlotRangeStart, savedEnd = gPlotRangeEnd;
  gPlotRangeStart = 4;  // 20 Hz
  gPlotRangeEnd = 5;    // 20 kHz
  buildLogFreqGrid();
  gDiffractionPlotWidth = 800;
  gDiffractionPlotHeight = 400;
  const int pw = 720;
  std::vector<COLORREF> pixels;
  ui.run([&] {
    createSharedGdiObjects();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 400);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 800, 400};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    paintDiffractionPlot(dc);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 800; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    deleteSharedGdiObjects();
  });
  auto at = [&](int x, int y) { return pixels[y * 800 + x]; };
  const COLORREF green = RGB(0, 128, 0), grey = RGB(128, 128, 128);
  for (int point : {699, 2699}) {
    const int x = 60 + point * pw / kLogFreqPoints;
    SCOPED_TRACE(point);
    EXPECT_TRUE(at(x, 101) == green || at(x - 1, 101) == green || at(x + 1, 101) == green);
  }
  const int dy = (400 - 40) / 18;
  EXPECT_EQ(at(300, 9 * dy + 20), RGB(164, 0, 0));                 // 0 degrees
  EXPECT_EQ(at(61, 23), grey);                                     // log point 4, below 20 Hz
  EXPECT_EQ(at(60 + 3000 * pw / kLogFreqPoints, 23), grey);        // above 20 kHz
  EXPECT_NE(at(60 + 1500 * pw / kLogFreqPoints + 3, 23), grey);    // inside the range
  EXPECT_EQ(at(62, 2 * dy + 20), green);                           // a horizontal grid line
  EXPECT_EQ(at(290, 10), RGB(255, 255, 0));                        // the title box
  gPlotRangeStart = savedStart;
  gPlotRangeEnd = savedEnd;
  buildLogFreqGrid();
}

// A driver count only a driver file can hold is refused with a message that names the count, and
// changes no curve.
TEST_F(Diffraction, UnknownDriverCountIsRefused) {
  for (int count : {3, -1}) {
    gCurrentDriver->diffractionDriverCount = count;
    ui.expectMessageBox(IDOK, "Number Of Drivers Data Error");
    EXPECT_EQ(plot(), DiffractionRunResult::kDriverCountError);
  }
  for (int s = 0; s < kDiffractionCurveSlots; ++s) EXPECT_NE(visible(s), 1.0f);
  EXPECT_EQ(gDiffractionSplSlot, 0);
}

// ---- The plot window as a person sees it ------------------------------------------------------

class DiffractionWindow : public programtest::ProgramTest {};

TEST_F(DiffractionWindow, DrawsTheRunsCurvesOnTheLogAxis) {
  const auto png = testkit::pictureFolder() / "diffraction_plot.png";
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  ASSERT_NE(gDiffractionWindow, nullptr);
  HWND window = gDiffractionWindow;
  program.run([] {
    setText(gBaffleSetup->rasterText, "1.0");
    gBaffleSetup->micX = 30.0f;
    gBaffleSetup->micY = 40.0f;
    gCurrentDriver->micDistanceCm = 100.0f;
    setText(gCurrentDriver->diameterText, "10");
    setText(gCurrentDriver->enclosureTexts[0], "60");
    setText(gCurrentDriver->enclosureTexts[1], "80");
    gBaffleSetup->drivers[0] = {30.0f, 50.0f, 0, 1};
    gBaffleSetup->drivers[1] = {30.0f, 30.0f, 0, 1};
    gCurrentDriver->diffractionDriverCount = 1;
    // The outline the Plot cuts into edge elements: the 60 x 60 square.
    const int square[4][2] = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    for (int k = 0; k < 4; ++k) {
      gBaffleSetup->nodes[k].x = square[k][0];
      gBaffleSetup->nodes[k].y = square[k][1];
    }
    gBaffleSetup->nodeCount = 4;
    gBaffleSetup->outlineState = 2;
    gEdgeProfile = kEdgeSquare;
    gPistonDivisions = 0;
    gDiffractionShowPhase = 0;
    SetWindowPos(gDiffractionWindow, nullptr, 0, 0, 800, 500, SWP_NOZORDER | SWP_NOMOVE);
  });
  program.send(gDiffractionDialog, WM_COMMAND, kDiffractionPlotId, 0);
  program.waitIdle();
  // The progress read-out ends at the last bin on the axis, not at the top of the computed grid.
  const std::string title = program.text(window);
  ASSERT_EQ(title.rfind("Enclosure Diffraction Modeling  Frequency = ", 0), 0u) << title;
  const double shownHz = std::stod(title.substr(std::strlen("Enclosure Diffraction Modeling  Frequency = ")));
  EXPECT_LE(shownHz, gLogFreqGrid[kLogFreqPoints - 1]) << title;
  EXPECT_GT(shownHz, 0.99 * gLogFreqGrid[kLogFreqPoints - 1]) << title;
  const int w = gDiffractionPlotWidth, h = gDiffractionPlotHeight;
  ASSERT_GT(w, 200);
  const double dy = (h - 40) / 18.0;

  // The SPL curve: at every plotted bin the curve's pen passes through the column at the height
  // the dB scale gives its value.
  const float* splCurve = gDiffractionCurves[0];
  const PenStyle& pen = gPenTable[1];
  const uint32_t splColour = (pen.red << 16) | (pen.green << 8) | pen.blue;
  auto near = [&](int x, int y, uint32_t colour) {
    for (int yy = y - 3; yy <= y + 3; ++yy)
      if (program.pixel(window, x, yy) == colour) return true;
    return false;
  };
  int checked = 0;
  for (int j : {40, 200, 1000, 4000, 8000}) {
    int k = 0;
    while (k < kLogFreqPoints && !(gLogFreqGrid[k] > gLinearFreqGrid[j])) ++k;
    ASSERT_LT(k, kLogFreqPoints);
    const int x = k * (w - 80) / kLogFreqPoints + 60;
    const int y = static_cast<int>(20 + 7 * dy - (dy / 5.0) * (splCurve[j] - 90.0 + 90.0));
    if (y < 19 || y > h - 21) continue;
    EXPECT_TRUE(near(x, y, splColour)) << j << " at " << x << "," << y;
    ++checked;
  }
  EXPECT_GE(checked, 3);
  // The coupling curve of the two drivers near +3 dB at the low end: where 93 dB sits.
  const PenStyle& cpl = gPenTable[3];
  const uint32_t cplColour = (cpl.red << 16) | (cpl.green << 8) | cpl.blue;
  EXPECT_TRUE(near(62, static_cast<int>(20 + 7 * dy - (dy / 5.0) * 3.0103), cplColour));
  // Frame, title box and no phase curve while Show Phase is off.
  EXPECT_EQ(program.pixel(window, 59, h / 2), 0x0000C0u);
  EXPECT_EQ(program.pixel(window, w / 2 - 100, 10), 0xFFFF00u);
  const PenStyle& ph = gPenTable[2];
  const uint32_t phColour = (ph.red << 16) | (ph.green << 8) | ph.blue;
  int width = 0, height = 0;
  auto countColour = [&](uint32_t colour) {
    const std::vector<uint32_t> pixels = program.pixels(window, width, height);
    int n = 0;
    for (int y = 19; y < h - 21; ++y)
      for (int x = 61; x < w - 21; ++x) n += pixels[y * width + x] == colour;
    return n;
  };
  EXPECT_EQ(countColour(phColour), 0);
  program.clickControl(gDiffractionDialog, kDiffractionShowPhaseId);
  EXPECT_EQ(gDiffractionShowPhase, 1);
  EXPECT_TRUE(program.checked(gDiffractionDialog, kDiffractionShowPhaseId));
  program.waitIdle();
  EXPECT_GT(countColour(phColour), 50);

  EXPECT_TRUE(program.writePng(window, png)) << png;

  // The remembered outer size follows the client size; a left click opens the pen colours.
  const WindowRect rect = gWindowRects[4];
  EXPECT_EQ(rect.width, w + 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(rect.height, h + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME));
  ASSERT_EQ(gPenColourWindow, nullptr);
  program.click(window, 200, 200);
  EXPECT_NE(gPenColourWindow, nullptr);
  program.send(window, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(gDiffractionWindow, nullptr);
}

// A resize by SetWindowPos alone redraws the plot at the new size: its frame lies on the new
// right and bottom edges, and the picture is what a whole fresh drawing at that size gives, so
// nothing of the drawing at the old size is left; after the last, smaller size nothing of it is
// left on the frame either.
TEST_F(DiffractionWindow, AResizeRedrawsThePlotAtTheNewSize) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  HWND window = gDiffractionWindow;
  ASSERT_NE(window, nullptr);
  // Draws `target` anew, erased first, and returns whether its picture was already that.
  const auto unchangedByAFreshDrawing = [&](HWND target, bool wholeWindow) {
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = program.pixels(target, width, height, wholeWindow);
    program.run([&] {
      RedrawWindow(target, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    program.waitIdle();
    return program.pixels(target, width, height, wholeWindow) == shown;
  };
  for (const SIZE size : {SIZE{420, 300}, SIZE{800, 300}, SIZE{900, 560}, SIZE{520, 330}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    program.run([&] { SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE); });
    program.waitIdle();
    const int w = gDiffractionPlotWidth, h = gDiffractionPlotHeight;
    RECT client{};
    program.run([&] { GetClientRect(window, &client); });
    ASSERT_EQ(w, client.right);
    ASSERT_EQ(h, client.bottom);
    // The plot's frame, the blue pen of its rectangle from (59, 18) to (w - 19, h - 20); the
    // calculator dialog lies over the bottom left.
    EXPECT_EQ(program.pixel(window, w - 20, h / 2), 0x0000C0u);
    EXPECT_EQ(program.pixel(window, w - 60, h - 21), 0x0000C0u);
    EXPECT_TRUE(unchangedByAFreshDrawing(window, false));
  }
  EXPECT_TRUE(unchangedByAFreshDrawing(program.frame(), true));
  EXPECT_TRUE(program.writePng(window, testkit::pictureFolder() / "diffraction_resized.png"));
}

// The frequency labels on a narrow window: where the decades crowd, labels are left out rather
// than run together ("40k50k60k"). Read from the pixels of the label row: the ink between gaps of
// three blank columns or more is one label, never wider than the widest label.
// Minimised, the window is a title bar; maximised, it fills the frame's client area. Moving the bar,
// or closing the window while it is either, leaves the normal window's place and size remembered,
// and the window reopens there as it was.
TEST_F(DiffractionWindow, MinimisedOrMaximisedWindowIsNotRemembered) {
  startFresh();
  for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
    SCOPED_TRACE(show == SW_MINIMIZE ? "minimised" : "maximised");
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
    HWND window = gDiffractionWindow;
    ASSERT_NE(window, nullptr);
    program.run([&] { MoveWindow(window, 40, 30, 700, 450, TRUE); });
    program.waitIdle();
    program.run([&] {
      ShowWindow(window, show);
      if (show == SW_MINIMIZE) SetWindowPos(window, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    program.waitIdle();
    ASSERT_TRUE(show == SW_MINIMIZE ? IsIconic(window) : IsZoomed(window));
    EXPECT_EQ(gWindowRects[4].x, 40);
    EXPECT_EQ(gWindowRects[4].y, 30);
    EXPECT_EQ(gWindowRects[4].width, 700);
    EXPECT_EQ(gWindowRects[4].height, 450);

    program.send(window, WM_CLOSE);
    program.waitIdle();
    ASSERT_EQ(gDiffractionWindow, nullptr);
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
    window = gDiffractionWindow;
    ASSERT_NE(window, nullptr);
    RECT outer{};
    program.run([&] {
      GetWindowRect(window, &outer);
      MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&outer), 2);
    });
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(outer.bottom - outer.top, 450);
    program.send(window, WM_CLOSE);
    program.waitIdle();
  }
}

TEST_F(DiffractionWindow, AxisLabelsStandApartOnANarrowWindow) {
  startFresh();
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  HWND window = gDiffractionWindow;
  ASSERT_NE(window, nullptr);
  for (int width : {420, 800}) {
    program.run([&] {
      SetWindowPos(window, nullptr, 0, 0, width, 300, SWP_NOZORDER | SWP_NOMOVE);
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    });
    program.waitIdle();
    const int w = gDiffractionPlotWidth, h = gDiffractionPlotHeight;
    SIZE widest{};
    program.run([&] {
      HDC dc = GetDC(window);
      HGDIOBJ old = SelectObject(dc, gFontHelv6);
      GetTextExtentPoint32A(dc, "200k", 4, &widest);
      SelectObject(dc, old);
      ReleaseDC(window, dc);
    });
    EXPECT_TRUE(program.writePng(window, testkit::pictureFolder() / ("diffraction_axis_" + std::to_string(width) + ".png")));
    int pw = 0, ph = 0;
    const std::vector<uint32_t> pixels = program.pixels(window, pw, ph);
    auto inked = [&](int x) {
      for (int y = h - 15; y < std::min(h, h - 15 + static_cast<int>(widest.cy)); ++y)
        if (const uint32_t c = pixels[y * pw + x]; (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60)
          return true;
      return false;
    };
    std::vector<int> groups;
    int start = -1, blank = 0;
    for (int x = 58; x < w - 21; ++x) {
      if (inked(x)) {
        if (start < 0 || blank >= 3) {
          if (start >= 0) groups.push_back(x - blank - start);
          start = x;
        }
        blank = 0;
      } else {
        ++blank;
      }
    }
    if (start >= 0) groups.push_back(w - 21 - blank - start);
    SCOPED_TRACE(testing::Message() << "width " << width);
    EXPECT_GE(groups.size(), 5u) << "pixels " << pw << " x " << ph << ", plot " << w << " x " << h;
    for (int g : groups) EXPECT_LE(g, widest.cx) << "labels run together";
  }
}

}  // namespace

