// The diffraction calculator's "Plot", "Clear" and "Show Phase" and the plot window.
//
// A run averages the edge-diffraction model over the source points of each driver's piston at
// every bin of the linear grid, bin by bin and in the same point order each time as the model
// requires. Positions on the baffle are grid units; the piston offsets, the edge margin, the
// enclosure size and the driver distance are centimetres, converted with the baffle's raster.
#include "design/diffraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/app_hooks.h"
#include "core/curve_buffer.h"
#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/plot_labels.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "design/edge_diffraction.h"
#include "dialog_support.h"
#include "frequency_axis.h"
#include "plot_scales.h"
#include "text_number.h"

// Each of these three is the place in its ring that the next run writes. SPL, phase and coupling
// have a ring each, one after the other in gDiffractionCurves.
int gDiffractionSplSlot = 0;
int gDiffractionPhaseSlot = 0;
int gDiffractionCouplingSlot = 0;
// Grid units, copied from the baffle's driver slots by each run.
float gDiffractionDriverPos[4][2] = {};
// Width and height in centimetres, read from the driver's texts by each run.
float gEnclosureSize[2] = {};
// The plot's client size as last given by WM_SIZE; the painting scales everything from these two.
int gDiffractionPlotWidth = 0;
int gDiffractionPlotHeight = 0;
int gDiffractionShowPhase = 0;
int gPistonDivisions = 0;

namespace {

constexpr const char* kPlotTitle = "Enclosure Diffraction Modeling";
constexpr const char* kMessageCaption = "OV Message";
constexpr int kComputedBins = 131072;
constexpr double kRadiansPerHz = 6.284;
constexpr double kSpeedOfSound = 344.0;
constexpr double kDegreesPerRadian = 57.288;
constexpr double kTwoDriverWeight = 0.525;
constexpr float kEdgeMargin = 2.5f;          // cm between a driver centre and the enclosure edge
constexpr float kSmallestEnclosure = 5.0f;   // cm
constexpr float kLargestEnclosure = 200.0f;  // cm
constexpr int kTitleEvery = 1024;            // bins between progress titles
constexpr COLORREF kGridGreen = RGB(0, 128, 0);
constexpr COLORREF kOutsideGrey = RGB(128, 128, 128);


// Centimetres per grid unit; a raster that is not above 0 (the model then answers flat) counts 1.
double rasterCm() {
  const double raster = textSlotNumber(gBaffleSetup->rasterText);
  return raster > 0.0 ? raster : 1.0;
}

// The source points of one driver in grid units; only the first `count` entries are valid.
struct Piston {
  int count = 0;
  float x[kMaxPistonPoints];
  float y[kMaxPistonPoints];
};
Piston sPistons[2];

// The centre is already in grid units, so only the centimetre offsets are divided: 5 cm at raster
// 2 lies 2.5 units from the centre.
void buildPiston(Piston& piston, float cx, float cy, float r, double raster) {
  float offsets[kMaxPistonPoints][2];
  piston.count = pistonOffsets(r, gPistonDivisions, offsets);
  for (int p = 0; p < piston.count; ++p) {
    piston.x[p] = static_cast<float>(cx + offsets[p][0] / raster);
    piston.y[p] = static_cast<float>(cy + offsets[p][1] / raster);
  }
}

// gDiffractionSum is shared by both drivers, so it is zeroed before each one's points are added
// and read before the next begins. Dividing by the number of points keeps the level independent of
// how finely the piston is divided.
void pistonAverage(const Piston& piston, int bin, double& re, double& im) {
  gDiffractionSum[0] = gDiffractionSum[1] = 0.0f;
  for (int p = 0; p < piston.count; ++p) addDiffractionContribution(piston.x[p], piston.y[p], bin);
  re = piston.count > 0 ? gDiffractionSum[0] / piston.count : 0.0;
  im = piston.count > 0 ? gDiffractionSum[1] / piston.count : 0.0;
}

bool showError(HWND owner, const char* text) {
  MessageBoxA(owner, text, kMessageCaption, MB_OK | MB_ICONWARNING);
  return false;
}

// Compares in centimetres: in an enclosure 80 cm wide a centre may lie from 2.5 to 77.5 cm.
bool insideEnclosure(int slot, double raster) {
  const double x = gDiffractionDriverPos[slot][0] * raster;
  const double y = gDiffractionDriverPos[slot][1] * raster;
  return x >= kEdgeMargin && y >= kEdgeMargin && x <= gEnclosureSize[0] - kEdgeMargin &&
         y <= gEnclosureSize[1] - kEdgeMargin;
}

// A curve's pen and visibility lie in the same slot, straight after its values.
float* trailerOf(int slot) { return gDiffractionCurves[slot] + kLinearCurvePoints; }

// The pen's look is stored with the curve, and createCurvePen later draws from this trailer rather
// than from the pen table.
void writeTrailer(int slot, int pen) {
  writeCurveTrailer(std::span<float>(gDiffractionCurves[slot], kCurveSlotFloats), kLinearCurvePoints, gPenTable[pen],
                    1.0f);
}

void repaintPlotWindow() {
  if (gDiffractionWindow != nullptr) InvalidateRect(gDiffractionWindow, nullptr, TRUE);
}

// ---- Painting --------------------------------------------------------------------------------

struct Geometry {
  int w, h, pw;
  double dy;
  double level, step;
};

Geometry currentGeometry() {
  Geometry g{};
  g.w = gDiffractionPlotWidth;
  g.h = gDiffractionPlotHeight;
  // The plot leaves 60 pixels on the left and 20 on the right for the scales. Its height is split
  // into 18 divisions, so a client 400 high has 20 pixels for each.
  g.pw = g.w - 80;
  g.dy = (g.h - 40) / 18.0;
  g.level = textSlotNumber(gCurrentDriver->diffractionPlotLevelText);
  g.step = textSlotNumber(gCurrentDriver->diffractionPlotStepText);
  if (!(g.step > 0.0)) g.step = 5.0;  // a step of 0 or less would divide by zero
  return g;
}

// x of frequency f on the axis of the log grid's 3,100 points.
double axisX(const Geometry& g, double f) {
  const double fmin = kPlotRangeStartHz[std::clamp(gPlotRangeStart, 0, kPlotRangeCount - 1)];
  const double fmax = kPlotRangeEndHz[std::clamp(gPlotRangeEnd, 0, kPlotRangeCount - 1)];
  // Log-grid points per decade. Distances are counted from the grid's first point, which falls on
  // x = 60, so grid lines and curves share one axis.
  const double k = kPlotAxisPoints / std::log10(fmax / fmin);
  return 60.0 + g.pw * k * std::log10(f / gLogFreqGrid[0]) / kLogFreqPoints;
}

void text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

// The caller owns the pen and has to delete it. GDI draws dots and dashes only at a width of up to
// 1; a wider pen comes out solid.
HPEN createCurvePen(const float* trailer) {
  int style = PS_SOLID;
  const int kind = static_cast<int>(trailer[kCurveStyle]);
  if (kind == 2) style = PS_DOT;
  if (kind == 3) style = PS_DASH;  // any other style draws solid
  const auto channel = [](float v) { return static_cast<int>(v) & 0xFF; };
  return CreatePen(style, std::max(0, static_cast<int>(trailer[kCurveWidth])),
                   RGB(channel(trailer[kCurveRed]), channel(trailer[kCurveGreen]), channel(trailer[kCurveBlue])));
}

// Per paint: for linear bins 0..8N the first log-grid point above the bin's frequency, or -1.
int sBinLogPoint[kLinearCurvePoints];

// Both grids rise, so k never has to go back and one pass serves all bins. The log grid must have
// been built before this.
int mapBins() {
  // With a block size of 4096 this is bin 32768, unless the array ends sooner; the bins above are
  // stored but not drawn.
  const int last = std::min(8 * gBlockSize, kLinearCurvePoints - 1);
  int k = 0;
  for (int j = 0; j <= last; ++j) {
    while (k < kLogFreqPoints && !(gLogFreqGrid[k] > gLinearFreqGrid[j])) ++k;
    sBinLogPoint[j] = k < kLogFreqPoints ? k : -1;
  }
  return last;
}

}  // namespace

// Writes the points of a square raster that lie on the piston disc, in the unit of r, and returns
// their number. With 0 divisions the step equals r, so each axis gets -r, 0 and r; the four
// corners at 1.41 r drop out and 5 of the 9 points remain.
int pistonOffsets(float r, int divisions, float (*offsets)[2]) {
  const int m = std::clamp(divisions, 0, 12) + 2;
  const double step = 2.0 * r / m;
  int count = 0;
  if (!(r > 0.0f)) return 0;
  // The limit of 1.1 r keeps the point at +r despite rounding. The finest step is r / 7, so the
  // next point, at about 1.14 r, still falls outside.
  for (int a = 0; -r + a * step < 1.1 * r; ++a) {
    const double u = -r + a * step;
    for (int b = 0; -r + b * step < 1.1 * r; ++b) {
      const double v = -r + b * step;
      // The slack of 7.5 percent keeps points on the rim, and the count test keeps the writes
      // inside the caller's array.
      if (std::sqrt(u * u + v * v + 1e-7) <= 1.075 * r && count < kMaxPistonPoints) {
        offsets[count][0] = static_cast<float>(u);
        offsets[count][1] = static_cast<float>(v);
        ++count;
      }
    }
  }
  return count;
}

// Checks the input, one message and result per failure, before any curve is touched. Then the
// pistons are built, SPL and phase are computed bin by bin, and with two drivers the coupling
// curve follows. `checked` may be null; it is called once, between the checks and the long
// calculation.
DiffractionRunResult computeDiffractionCurves(HWND owner, void (*checked)()) {
  DriverRecord& driver = *gCurrentDriver;
  buildLogFreqGrid();
  const double raster = rasterCm();
  const float r = static_cast<float>(0.5 * textSlotNumber(driver.diameterText));
  if (!(r > 0.0f)) {
    showError(owner, "Driver's Dia Data Error");
    return DiffractionRunResult::kDriverDiameterError;
  }
  for (int s = 0; s < 4; ++s) {
    gDiffractionDriverPos[s][0] = gBaffleSetup->drivers[s].x;
    gDiffractionDriverPos[s][1] = gBaffleSetup->drivers[s].y;
  }
  gEnclosureSize[0] = static_cast<float>(textSlotNumber(driver.enclosureTexts[0]));
  gEnclosureSize[1] = static_cast<float>(textSlotNumber(driver.enclosureTexts[1]));
  for (float size : gEnclosureSize) {
    // Written as a negated range so that a value that is not a number is refused too.
    if (!(size >= kSmallestEnclosure && size <= kLargestEnclosure)) {
      showError(owner, "Enclosure Geometry Data Error");
      return DiffractionRunResult::kEnclosureError;
    }
  }
  const int driverCount = driver.diffractionDriverCount;
  if (driverCount < 0 || driverCount > 2) {
    showError(owner, kDriverCountErrorText);
    return DiffractionRunResult::kDriverCountError;
  }
  // A count of 0 runs driver 1 alone; 1 and 2 both bring in driver 2.
  const bool two = driverCount != 0;
  double d = 0.0;
  if (two) {
    const double dx = gDiffractionDriverPos[0][0] - gDiffractionDriverPos[1][0];
    const double dy = gDiffractionDriverPos[0][1] - gDiffractionDriverPos[1][1];
    // Metres, to go with the speed of sound: 20 units at a raster of 1 cm give 0.2. A distance of
    // 0 would make the coupling term below divide by zero.
    d = 0.01 * raster * std::sqrt(dx * dx + dy * dy);
    if (!(d > 0.0)) {
      showError(owner, "Driver's Distance Data Error");
      return DiffractionRunResult::kDriverDistanceError;
    }
  }
  if (!insideEnclosure(0, raster)) {
    showError(owner, "Driver 1 Geometry Data Error");
    return DiffractionRunResult::kDriver1Error;
  }
  if (two && !insideEnclosure(1, raster)) {
    showError(owner, "Driver 2 Geometry Data Error");
    return DiffractionRunResult::kDriver2Error;
  }

  // Past this point nothing returns early, so the wait cursor is always set back at the end.
  if (checked != nullptr) checked();
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  buildPiston(sPistons[0], gDiffractionDriverPos[0][0], gDiffractionDriverPos[0][1], r, raster);
  if (two) buildPiston(sPistons[1], gDiffractionDriverPos[1][0], gDiffractionDriverPos[1][1], r, raster);

  const int splSlot = gDiffractionSplSlot;
  const int phaseSlot = kDiffractionRing + gDiffractionPhaseSlot;
  float* spl = gDiffractionCurves[splSlot];
  float* phase = gDiffractionCurves[phaseSlot];
  // The progress read-out follows the bins up to the plot's last frequency; the bins above it are
  // computed for the stored curves but are not on the axis.
  const float axisTopHz = gLogFreqGrid[kLogFreqPoints - 1];
  int lastShownBin = 0;
  while (lastShownBin + 1 < kComputedBins && gLinearFreqGrid[lastShownBin + 1] <= axisTopHz) ++lastShownBin;
  // Bins are the outer loop and the drivers the inner one, which keeps the order of model calls
  // the same for each bin.
  for (int i = 0; i < kComputedBins; ++i) {
    double re = 0.0, im = 0.0;
    pistonAverage(sPistons[0], i, re, im);
    if (two) {
      double re1 = 0.0, im1 = 0.0;
      pistonAverage(sPistons[1], i, re1, im1);
      // Real and imaginary parts are added before the level is taken, so phase differences between
      // the drivers count. Two equal responses of 1 give 1.05, or about 0.42 dB.
      re = kTwoDriverWeight * re + kTwoDriverWeight * re1;
      im = kTwoDriverWeight * im + kTwoDriverWeight * im1;
    }
    // The small addend limits a full cancellation to -70 dB where the logarithm of 0 would be
    // minus infinity.
    const double level = 10.0 * std::log10(re * re + im * im + 1e-7);
    // Done after the level, so the substitute reaches the phase alone.
    if (re == 0.0) re = 1e-12;
    spl[i] = static_cast<float>(level);
    phase[i] = static_cast<float>(std::atan2(im, re) * kDegreesPerRadian);
    // The title is set once per 1,024 bins and at the last shown one, since setting it sends a
    // message to the window each time.
    if (gDiffractionWindow != nullptr && i <= lastShownBin && (i % kTitleEvery == 0 || i == lastShownBin)) {
      char title[160];
      std::snprintf(title, sizeof title, "%s  Frequency = %.1f Hz, SPL = %.2f", kPlotTitle, gLinearFreqGrid[i],
                    spl[i]);
      SetWindowTextA(gDiffractionWindow, title);
    }
  }
  writeTrailer(splSlot, 1);
  writeTrailer(phaseSlot, 2);
  // Advanced only after the curves are complete. When a ring is full the next run overwrites its
  // oldest curve.
  gDiffractionSplSlot = (gDiffractionSplSlot + 1) % kDiffractionRing;
  gDiffractionPhaseSlot = (gDiffractionPhaseSlot + 1) % kDiffractionRing;

  const int couplingSlot = 2 * kDiffractionRing + gDiffractionCouplingSlot;
  if (two) {
    float* coupling = gDiffractionCurves[couplingSlot];
    for (int i = 0; i < kComputedBins; ++i) {
      const double x = kRadiansPerHz * gLinearFreqGrid[i] * d / kSpeedOfSound;
      // The gain from two sources radiating together: nearly 3 dB at low frequencies, where sin(x)
      // / x approaches 1, and 0 dB at x = pi. For d = 0.2 m that is near 860 Hz.
      coupling[i] = static_cast<float>(10.0 * std::log10(1.0 + std::sin(x) / x));
    }
    writeTrailer(couplingSlot, 3);
    gDiffractionCouplingSlot = (gDiffractionCouplingSlot + 1) % kDiffractionRing;
  } else {
    // One driver has no coupling, so the slot next in turn is hidden and the ring does not
    // advance.
    trailerOf(couplingSlot)[kCurveVisible] = 0.0f;
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  repaintPlotWindow();
  return DiffractionRunResult::kDone;
}

// The values stay in their slots; only the visible flags go, and the next run starts again at the
// head of each ring.
void clearDiffractionCurves() {
  for (int slot = 0; slot < kDiffractionCurveSlots; ++slot) trailerOf(slot)[kCurveVisible] = 0.0f;
  gDiffractionSplSlot = gDiffractionPhaseSlot = gDiffractionCouplingSlot = 0;
  repaintPlotWindow();
}

void paintDiffractionPlot(HDC dc) {
  const Geometry g = currentGeometry();
  const int w = g.w, h = g.h;
  // A window too small for its margins would give a plot of no or negative size.
  if (g.pw <= 0 || h <= 40) return;

  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 59, 18, w - 19, h - 20);

  // The 17 inner lines of 18 divisions; the frame supplies the two outer ones.
  for (int k = 1; k <= 17; ++k) {
    const int y = static_cast<int>(k * g.dy + 20);
    for (int x = 60; x <= w - 21; x += 2) SetPixel(dc, x, y, kGridGreen);
  }
  frequency_axis::forEachGridFrequency([&](double f) {
    const double xf = axisX(g, f);
    if (xf > w - 20) return false;
    if (xf >= 60.0)
      for (int y = 19; y <= h - 23; y += 2) SetPixel(dc, static_cast<int>(xf), y, kGridGreen);
    return true;
  });
  auto greyColumn = [&](int k) {
    const int x = 60 + k * g.pw / kLogFreqPoints;
    for (int y = 19; y < h - 22; y += 4) SetPixel(dc, x, y, kOutsideGrey);
  };
  // Shades both ends of the axis. On a plot 600 wide the left band reaches x = 194 and the right
  // one starts at x = 582.
  for (int k = 0; k <= 696; k += 4) greyColumn(k);
  for (int k = 2699; k < kLogFreqPoints; k += 4) greyColumn(k);

  SelectObject(dc, gPenDarkRed1);
  // Zero phase lies on the middle line, nine divisions down, where drawDiffractionCurves puts a
  // phase of 0.
  const int zeroDegrees = static_cast<int>(9 * g.dy + 20);
  MoveToEx(dc, 60, zeroDegrees, nullptr);
  LineTo(dc, w - 20, zeroDegrees);

  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, gBrushYellow);
  SelectObject(dc, gPenBlue2);
  RoundRect(dc, w / 2 - 120, 1, w / 2 + 135, 21, 15, 15);
  HGDIOBJ oldFont = SelectObject(dc, gSystemFont);
  text(dc, w / 2 - 80, 2, "SPL / Phase vs. Frequency");

  SelectObject(dc, gFontHelv6);
  char label[32];
  // Where the decades' crowded tops would run together on a narrow window, the decades keep
  // their labels and the lines between them lose theirs; none runs into the unit.
  const int unitX = w - 20;
  FrequencyLabelRow row(dc, unitX);
  frequency_axis::forEachGridFrequency([&](double f) {
    const double xf = axisX(g, f);
    if (xf > w - 20) return false;
    if (xf >= 60.0 && frequency_axis::gridFrequencyLabel(f, label, sizeof label))
      row.add(f, static_cast<int>(xf) - 1, label);
    return true;
  });
  row.draw(h - 15);
  text(dc, unitX, h - 15, "Hz");
  // The level text belongs to the seventh line, so the top of the scale is 7 steps above it: level
  // 90 and step 5 give 125.
  plot_scales::drawLevelPhaseScales(dc, g.dy, g.step * 7 + g.level, g.step, h - 15);
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);

  // Comes last so that the curves lie over grid and labels; it selects its own font and pens after
  // the old objects are back.
  drawDiffractionCurves(dc);
}

void drawDiffractionCurves(HDC dc) {
  const Geometry g = currentGeometry();
  const int w = g.w, h = g.h;
  if (g.pw <= 0 || h <= 40) return;
  struct Group {
    int first;
    const char* legend;
    int legendY;
    int lineY;
    bool phase;
  };
  // A legend line's height is 3 * slot + lineY, which puts slots 0, 5 and 10 at 25, 45 and 65,
  // level with their names; later curves of a ring follow 3 pixels apart.
  const Group groups[3] = {{0, "SPL", 25, 25, false}, {5, "Ph", 45, 30, true}, {10, "Cpl", 65, 35, false}};
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  int last = -1;
  for (const Group& group : groups) {
    if (group.phase && gDiffractionShowPhase != 1) continue;
    text(dc, w - 75, group.legendY, group.legend);
    for (int slot = group.first; slot < group.first + kDiffractionRing; ++slot) {
      const float* values = gDiffractionCurves[slot];
      if (values == nullptr || trailerOf(slot)[kCurveVisible] != 1.0f) continue;
      // Mapped once per paint, and only when there is a visible curve to draw.
      if (last < 0) last = mapBins();
      HPEN pen = createCurvePen(trailerOf(slot));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      const int legendLine = 3 * slot + group.lineY;
      MoveToEx(dc, w - 50, legendLine, nullptr);
      LineTo(dc, w - 25, legendLine);
      bool started = false;
      for (int j = 0; j <= last; ++j) {
        const int k = sBinLogPoint[j];
        if (k < 0) continue;
        const int x = k * g.pw / kLogFreqPoints + 60;
        const double v = values[j];
        // Phase takes 20 degrees per division, so 180 reaches the top at y = 20. Levels are drawn
        // 90 dB up: with level 90, step 5 and 20 pixels per division, a value of 0 lies at y = 160
        // and -10 at y = 200.
        double y = group.phase ? 20 + 9 * g.dy - 0.05 * g.dy * v
                               : 20 + 7 * g.dy - (g.dy / g.step) * (v - g.level + 90.0);
        // The negated test also catches a value that is not a number and sends it to the bottom
        // edge; the rest is held inside the frame.
        if (!(y >= 19.0)) y = std::isnan(y) ? h - 21 : 19.0;
        if (y > h - 21) y = h - 21;
        // Bins below the log grid's first frequency share k = 0. Moving instead of drawing there
        // avoids a vertical smear at the left edge, and the line starts from the last of them.
        if (k == 0 || !started) {
          MoveToEx(dc, x, static_cast<int>(y), nullptr);
          started = true;
        } else {
          LineTo(dc, x, static_cast<int>(y));
        }
      }
      // The pen has to be deselected before it can be deleted; otherwise each paint would leave
      // pens behind.
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
  }
  SelectObject(dc, oldFont);
  SetBkMode(dc, OPAQUE);
}

LRESULT CALLBACK diffractionChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      // The size must be stored before the next paint. The message then goes on to
      // DefMDIChildProcA, which needs WM_SIZE and WM_MOVE to manage the child.
      gDiffractionPlotWidth = LOWORD(lParam);
      gDiffractionPlotHeight = HIWORD(lParam);
      dialog_support::recordChildSize(hwnd, 4, kPlotTitle, lParam);
      break;
    case WM_MOVE: dialog_support::recordChildPlace(hwnd, 4, kPlotTitle, lParam); break;
    case WM_PAINT: {
      // Widens the update to the whole client area, so a partly uncovered window is redrawn in
      // full. It has to precede BeginPaint, which clears the update region; after it, the window
      // would repaint without end.
      InvalidateRect(hwnd, nullptr, TRUE);
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      paintDiffractionPlot(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A click opens the pen colour window unless it or the preferences are already open.
      if (gPreferencesWindow == nullptr && gPenColourWindow == nullptr) {
        if (gAppHooks.createPenColourWindow != nullptr) gAppHooks.createPenColourWindow();
        if (gFrameWindow != nullptr) UpdateWindow(gFrameWindow);
      }
      return 0;
    case WM_RBUTTONDOWN: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_DESTROY:
      // With the handle cleared, a run still fills the curves but skips titles and repainting.
      if (gDiffractionWindow == hwnd) gDiffractionWindow = nullptr;
      break;
    default: break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
