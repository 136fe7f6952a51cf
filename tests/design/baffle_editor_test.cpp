// The baffle editor through the whole program, operated with the mouse as a person would: an
// outline drawn with Add, edited with Insert, Delete and Move, two drivers and the microphone
// moved (with the clearance and tie rules), the checks with their messages, the edge elements
// drawn; the diffraction of the drawn baffle against the model called directly on an edge list
// built here; the baffle saved in the driver file and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../core/program_fixture.h"
#include "core/curve_buffer.h"
#include "core/frequency_grids.h"
#include "core/shared.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "design/edge_diffraction.h"
#include "resources/diffraction_calculator.h"
#include "testkit/testkit.h"

namespace {

using Cd = std::complex<double>;

struct Point {
  float x, y;
};

std::filesystem::path pngPath(const char* name) {
  return testkit::pictureFolder() / name;
}

// The piston's source points (offsets in cm) for the coarsest grid, written out independently.
std::vector<Point> pistonGrid(double r) {
  std::vector<Point> points;
  const int m = 2;
  for (int a = 0; a <= m + 1; ++a)
    for (int b = 0; b <= m + 1; ++b) {
      const double u = -r + a * 2 * r / m, v = -r + b * 2 * r / m;
      if (u < 1.1 * r && v < 1.1 * r && std::sqrt(u * u + v * v + 1e-7) <= 1.075 * r)
        points.push_back({static_cast<float>(u), static_cast<float>(v)});
    }
  return points;
}

// The edge points of an axis-parallel rectangle with even sides, counter-clockwise from its
// lower left corner: every corner and a point every 2 grid units between.
std::vector<Point> rectangleEdgePoints(int x0, int y0, int x1, int y1) {
  std::vector<Point> points;
  const Point corners[4] = {{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}};
  for (int c = 0; c < 4; ++c) {
    const Point a = corners[c], b = corners[(c + 1) % 4];
    const int steps = static_cast<int>(std::abs(b.x - a.x) + std::abs(b.y - a.y)) / 2;
    for (int k = 0; k < steps; ++k)
      points.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
  }
  return points;
}

class BaffleEditor : public programtest::ProgramTest {
 protected:
  void open() {
    startFresh();
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
    dialog = gDiffractionDialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(gDiffractionWindow, nullptr);
  }
  // Mouse actions on grid points of the view: the dialog pixel (4x + 6, 470 - 4y) is the middle
  // of the cell that maps to (x, y). A person pauses between clicks, so a second click on the same
  // spot is not taken for a double click.
  static POINT pixelOf(int x, int y) { return {4 * x + 6, 470 - 4 * y}; }
  void clickAt(int x, int y) {
    const POINT p = pixelOf(x, y);
    program.advance(1000);
    program.click(dialog, p.x, p.y);
  }
  void dragFrom(int x0, int y0, int x1, int y1, int steps = 4) {
    program.advance(1000);
    program.drag(dialog, pixelOf(x0, y0), pixelOf(x1, y1), steps);
  }
  void mode(int checkId) { program.clickControl(dialog, checkId); }
  void drawOutline(std::initializer_list<Point> nodes) {
    for (const Point& p : nodes) clickAt(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  std::vector<Point> nodes() const {
    std::vector<Point> result;
    for (int k = 0; k < gBaffleSetup->nodeCount; ++k)
      result.push_back({float(gBaffleSetup->nodes[k].x), float(gBaffleSetup->nodes[k].y)});
    return result;
  }
  static void expectNodes(const std::vector<Point>& got, std::initializer_list<Point> want) {
    ASSERT_EQ(got.size(), want.size());
    size_t k = 0;
    for (const Point& p : want) {
      EXPECT_EQ(got[k].x, p.x) << "node " << k;
      EXPECT_EQ(got[k].y, p.y) << "node " << k;
      ++k;
    }
  }
  void plotExpecting(const char* message) {
    program.expectMessageBox(IDOK, message);
    program.clickControl(dialog, kDiffractionPlotId);
    ASSERT_FALSE(program.messageBoxes().empty());
    EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
  }

  HWND dialog = nullptr;
};

TEST_F(BaffleEditor, DrawEditPlotStoreAndReadBack) {
  open();
  HWND view = program.control(dialog, kDiffractionBaffleView);
  RECT viewRect{};
  GetWindowRect(view, &viewRect);
  POINT origin{viewRect.left, viewRect.top};
  ScreenToClient(dialog, &origin);
  EXPECT_EQ(origin.x, 2);
  EXPECT_EQ(origin.y, 2);
  EXPECT_EQ(viewRect.right - viewRect.left, 414);
  EXPECT_EQ(viewRect.bottom - viewRect.top, 474);
  // The settings shown are the ones held (the edits' first focus changes do not read them empty).
  EXPECT_EQ(program.text(dialog, kDiffractionBevelAEdit), "10.00");
  EXPECT_EQ(gEdgeDimensions[0], 10.0f);
  EXPECT_EQ(program.text(dialog, kDiffractionRasterEdit), "1.0");
  EXPECT_EQ(program.text(dialog, kDiffractionMicDistanceText), "1.00m");

  // No curves yet, an empty outline, then a rectangle drawn node by node; the click back on node 0
  // closes it.
  program.clickControl(dialog, kDiffractionClearId);
  program.clickControl(dialog, kDiffractionExample2Button);
  EXPECT_EQ(gBaffleSetup->nodeCount, 0);
  EXPECT_EQ(gBaffleSetup->outlineState, 0);
  mode(kDiffractionAddCheck);
  EXPECT_EQ(program.text(dialog), "ADDING NODE");
  EXPECT_TRUE(program.checked(dialog, kDiffractionAddCheck));
  program.mouseMove(dialog, pixelOf(30, 31).x, pixelOf(30, 31).y);
  EXPECT_EQ(program.text(dialog), "PLACING NODE AT X=30.00, Y=31.00, Ns=0");
  drawOutline({{10, 10}, {70, 10}, {70, 90}, {10, 90}});
  program.click(dialog, 412, 200);  // right of the grid: not a node
  program.expectMessageBox(IDOK, "SLPG Closed");
  clickAt(10, 10);
  expectNodes(nodes(), {{10, 10}, {70, 10}, {70, 90}, {10, 90}});
  EXPECT_EQ(gBaffleSetup->outlineState, 2);

  // Insert after node 0, then indices outside -1 .. 3 are refused and change nothing.
  program.typeText(program.control(dialog, kDiffractionInsertIndexEdit), "0");
  mode(kDiffractionInsertCheck);
  clickAt(40, 4);
  expectNodes(nodes(), {{10, 10}, {40, 4}, {70, 10}, {70, 90}, {10, 90}});
  for (const char* index : {"5", "-2"}) {
    program.typeText(program.control(dialog, kDiffractionInsertIndexEdit), index);
    program.expectMessageBox(IDOK, "Unable To Execute\nRequested Insertion Point\nIs Beyond The End-Point");
    clickAt(50, 50);
    EXPECT_EQ(gBaffleSetup->nodeCount, 5) << index;
  }
  // Delete it again: the outline stays closed.
  mode(kDiffractionDeleteCheck);
  clickAt(40, 4);
  expectNodes(nodes(), {{10, 10}, {70, 10}, {70, 90}, {10, 90}});
  EXPECT_EQ(gBaffleSetup->outlineState, 2);

  // Two drivers; Move the two upper nodes up, the drivers and the microphone.
  program.clickControl(dialog, kDiffractionTwoDriversCheck);
  EXPECT_EQ(gCurrentDriver->diffractionDriverCount, 1);
  EXPECT_EQ(program.text(dialog), "PLACING DRIVER 1 and 2");
  EXPECT_TRUE(program.checked(dialog, kDiffractionMoveCheck));
  dragFrom(70, 90, 70, 94);
  dragFrom(10, 90, 10, 94);
  expectNodes(nodes(), {{10, 10}, {70, 10}, {70, 94}, {10, 94}});
  dragFrom(50, 55, 30, 60);
  EXPECT_EQ(program.text(dialog, kDiffractionDriver1Text), "Driver 1 X=30.0, Y=60.0 [cm]");
  // The piston (25 cm, clearance 13.75 units) keeps 2 units from the grid's edge: in one step to
  // x = 5 the driver keeps its x and takes the new y.
  dragFrom(30, 60, 5, 62, 1);
  EXPECT_EQ(gBaffleSetup->drivers[0].x, 30.0f);
  EXPECT_EQ(gBaffleSetup->drivers[0].y, 62.0f);
  dragFrom(45, 50, 50, 28);
  EXPECT_EQ(program.text(dialog, kDiffractionDriver2Text), "Driver 2 X=50.0, Y=28.0 [cm]");
  dragFrom(40, 40, 50, 28);  // the microphone onto driver 2
  EXPECT_EQ(gBaffleSetup->micX, 50.0f);
  // Ties: driver over microphone, node over both.
  clickAt(50, 28);
  EXPECT_EQ(program.text(dialog), "MOVING DRIVER NODE AT X=50.00, Y=28.00");
  dragFrom(10, 10, 50, 28);
  clickAt(50, 28);
  EXPECT_EQ(program.text(dialog), "MOVING ENCLOSURE NODE AT X=50.00, Y=28.00");
  dragFrom(50, 28, 10, 10);
  dragFrom(50, 28, 50, 26);  // driver 2 aside, then the microphone is nearest
  dragFrom(50, 28, 40, 52);
  EXPECT_EQ(program.text(dialog, kDiffractionMicText), "MK X=40.0,  Y=52.0 [cm]");
  EXPECT_EQ(program.text(dialog), "MOVING MICROPHONE NODE AT X=40.00, Y=52.00");
  expectNodes(nodes(), {{10, 10}, {70, 10}, {70, 94}, {10, 94}});
  EXPECT_EQ(gDraggedNode + gDraggedDriver + gDraggedMic, -3);

  // Plot: the edge list is the rectangle's, point for point, and the curves are the model's.
  const size_t boxes = program.messageBoxes().size();
  program.clickControl(dialog, kDiffractionPlotId);
  EXPECT_EQ(program.messageBoxes().size(), boxes);
  const std::vector<Point> edge = rectangleEdgePoints(10, 10, 70, 94);
  ASSERT_EQ(gEdgePointCount, static_cast<int>(edge.size()));
  ASSERT_EQ(gEdgeElementCount, 144);
  for (size_t e = 0; e < edge.size(); ++e) {
    ASSERT_NEAR(gEdgePoints[e].x, edge[e].x, 1e-4) << e;
    ASSERT_NEAR(gEdgePoints[e].y, edge[e].y, 1e-4) << e;
  }
  ASSERT_EQ(gDiffractionCurves[0][kLinearCurvePoints + kCurveVisible], 1.0f);
  // The edge elements on the view: a green square on each midpoint along the lower side.
  for (int x = 11; x <= 19; x += 2) EXPECT_EQ(program.pixel(view, 4 * x + 4, 466 - 40), 0x00E400u) << x;
  EXPECT_TRUE(program.writePng(dialog, pngPath("baffle_editor.png")));

  const std::vector<int> bins = {0, 3, 250, 4000, 70000, 131071};
  std::vector<Cd> expected;
  program.run([&] {
    const int count = static_cast<int>(edge.size());
    for (int e = 0; e < count; ++e) {
      const Point a = edge[e], b = edge[(e + 1) % count];
      EdgeElement& element = gEdgeElements[e];
      element = {};
      element.first = {a.x, a.y, {0, 0}};
      element.second = {b.x, b.y, {0, 0}};
      element.midX = 0.5f * (a.x + b.x);
      element.midY = 0.5f * (a.y + b.y);
    }
    const std::vector<Point> piston = pistonGrid(12.5);
    const Point centres[2] = {{30, 62}, {50, 26}};
    for (int bin : bins) {
      Cd total = 0;
      for (const Point& c : centres) {
        gDiffractionSum[0] = gDiffractionSum[1] = 0;
        for (const Point& o : piston) addDiffractionContribution(c.x + o.x, c.y + o.y, bin);
        total += 0.525 * Cd(gDiffractionSum[0], gDiffractionSum[1]) / double(piston.size());
      }
      expected.push_back(total);
    }
  });
  for (size_t b = 0; b < bins.size(); ++b) {
    const Cd p = expected[b];
    EXPECT_NEAR(gDiffractionCurves[0][bins[b]], 10 * std::log10(std::norm(p) + 1e-7), 1e-3) << bins[b];
    EXPECT_NEAR(std::remainder(gDiffractionCurves[5][bins[b]] - std::atan2(p.imag(), p.real()) * 57.288, 360.0), 0.0,
                1e-2)
        << bins[b];
  }

  // Saved with the driver: the header holds the outline, the counts and the positions.
  const std::string path = (directory.path() / "woofer.wfr").string();
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveDriver));
  auto stored = std::make_unique<DriverRecord>();
  const std::vector<char> bytes = programtest::fileBytes(path);
  ASSERT_EQ(bytes.size(), sizeof(DriverRecord));
  std::memcpy(stored.get(), bytes.data(), bytes.size());
  const DriverBaffleHeader& header = stored->baffleHeader;
  EXPECT_EQ(header.nodeCount, 4);
  EXPECT_EQ(header.edgePointCount, 144);
  EXPECT_EQ(header.outlineState, 2.0f);
  const float storedNodes[10] = {10, 10, 70, 10, 70, 94, 10, 94, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(header.nodeCoordinates[i], storedNodes[i]) << i;
  EXPECT_EQ(header.positions[0], 30);
  EXPECT_EQ(header.positions[3], 26);
  EXPECT_EQ(header.positions[8], 40);
  EXPECT_EQ(header.positions[9], 52);

  // Cleared, then read back: the same baffle, and a Plot of it gives the same curves.
  program.clickControl(dialog, kDiffractionExample2Button);
  EXPECT_EQ(gBaffleSetup->nodeCount, 0);
  program.expectMessageBox(IDYES, "DO YOU WISH TO LOAD NEW DRIVER ?");
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdOpenDriver));
  expectNodes(nodes(), {{10, 10}, {70, 10}, {70, 94}, {10, 94}});
  EXPECT_EQ(gBaffleSetup->outlineState, 2);
  EXPECT_EQ(gBaffleSetup->micY, 52.0f);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  dialog = gDiffractionDialog;
  EXPECT_TRUE(program.checked(dialog, kDiffractionTwoDriversCheck));
  EXPECT_EQ(program.text(dialog, kDiffractionDriver2Text), "Driver 2 X=50.0, Y=26.0");
  program.clickControl(dialog, kDiffractionPlotId);
  for (int k = 0; k < kLinearCurvePoints; k += 97) ASSERT_EQ(gDiffractionCurves[1][k], gDiffractionCurves[0][k]) << k;
  for (int k = 0; k < kLinearCurvePoints; k += 97) ASSERT_EQ(gDiffractionCurves[11][k], gDiffractionCurves[10][k]) << k;
}

// Each check of the outline with its message; a driver count only a file can hold; the raster.
TEST_F(BaffleEditor, ChecksRefuseWithTheirMessages) {
  open();
  program.clickControl(dialog, kDiffractionExample2Button);
  mode(kDiffractionAddCheck);
  drawOutline({{10, 10}, {70, 10}, {70, 90}});
  plotExpecting("Unable To Find Closed SPLG (Baffle)");
  program.expectMessageBox(IDOK, "SLPG Closed Incorrectly");
  clickAt(70, 10);
  EXPECT_EQ(gBaffleSetup->nodeCount, 3);
  drawOutline({{10, 90}});
  program.expectMessageBox(IDOK, "SLPG Closed");
  clickAt(10, 10);

  mode(kDiffractionMoveCheck);
  dragFrom(10, 90, 70, 90);
  plotExpecting("Duplicate Points Found\nPlease Use 'Clear' Button\nAnd Then Re-draw The SLPG");
  EXPECT_EQ(gEdgeElementCount, 4);  // the sides were counted
  EXPECT_NE(gDiffractionCurves[0][kLinearCurvePoints + kCurveVisible], 1.0f);

  program.clickControl(dialog, kDiffractionExample2Button);
  mode(kDiffractionAddCheck);
  drawOutline({{70, 10}, {10, 10}, {10, 90}, {70, 90}});
  program.expectMessageBox(IDOK, "SLPG Closed");
  clickAt(70, 10);
  plotExpecting("Boundry Is Oriented CLOCKWISE\nPlease Use 'Clear' Button\nAnd Then Re-draw The SLPG");

  // Example 1's square with a driver count of 3: all four slots shown, the Plot refused.
  program.clickControl(dialog, kDiffractionExample1Button);
  EXPECT_EQ(program.text(dialog), "ADDING NODE");
  program.run([] { gCurrentDriver->diffractionDriverCount = 3; });
  program.clickControl(dialog, kDiffractionDoneButton);
  EXPECT_EQ(gDiffractionDialog, nullptr);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdDiffractionModel));
  dialog = gDiffractionDialog;
  for (const DriverSlot& slot : gBaffleSetup->drivers) EXPECT_EQ(slot.enabled, 1);
  plotExpecting("Number Of Drivers Data Error");
  EXPECT_NE(gDiffractionCurves[0][kLinearCurvePoints + kCurveVisible], 1.0f);

  // A raster of 0 is kept as 0.01; 2 cm per unit doubles the lengths shown.
  program.typeText(program.control(dialog, kDiffractionRasterEdit), "0");
  EXPECT_STREQ(gBaffleSetup->rasterText, "0.01");
  program.typeText(program.control(dialog, kDiffractionRasterEdit), "2");
  EXPECT_EQ(program.text(dialog, kDiffractionMicText), "MK X=80.0,  Y=80.0 [cm]");
}

// An outline of 63 nodes is the most the record keeps: a 64th Add and any Insert are refused
// with "SLPG Size Exceeded". Its long sides need far more than the 300 edge points the lists
// hold, so the Plot refuses it whole instead of computing from part of its edge.
TEST_F(BaffleEditor, LargestOutlineIsRefusedNotTruncated) {
  open();
  program.clickControl(dialog, kDiffractionExample2Button);
  mode(kDiffractionAddCheck);
  for (int k = 0; k < 63; ++k) clickAt(5 + k, k % 2 == 0 ? 5 : 105);
  EXPECT_EQ(gBaffleSetup->nodeCount, 63);
  program.expectMessageBox(IDOK, "SLPG Size Exceeded");
  clickAt(90, 50);
  EXPECT_EQ(gBaffleSetup->nodeCount, 63);
  program.expectMessageBox(IDOK, "SLPG Closed");
  clickAt(5, 5);
  const std::vector<Point> before = nodes();
  const int ringSlot = gDiffractionSplSlot;

  program.typeText(program.control(dialog, kDiffractionInsertIndexEdit), "5");
  mode(kDiffractionInsertCheck);
  program.expectMessageBox(IDOK, "SLPG Size Exceeded");
  clickAt(80, 50);
  ASSERT_EQ(nodes().size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(nodes()[k].x, before[k].x) << k;

  plotExpecting("The Baffle Needs More Than 300 Edge Points");
  EXPECT_EQ(gEdgePointCount, 0);
  EXPECT_NE(gDiffractionCurves[ringSlot][kLinearCurvePoints + kCurveVisible], 1.0f);
  EXPECT_EQ(gDiffractionSplSlot, ringSlot);
}

}  // namespace
