// The room equaliser's plots and location lamps; see room_eq_plots.h.
#include "measure/room_eq_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/plot_labels.h"
#include "core/shared.h"
#include "mls_plot_support.h"
#include "measure/mls.h"

// Draws the room equaliser's three plots and the location lamps into a device context. Each plot
// has a painter for frame, grid and labels that ends by calling a second one for the curves and
// legend, which can also run alone. Curves come from gRoomEqCurves, where a trailer behind the
// values holds the pen and the visible word. The two frequency plots place bins through
// gRoomPlotFrequencies, so buildRoomPlotFrequencies has to run before the curves are drawn and
// again when the range changes.
int gRoomImpulsePlotWidth = 800;
int gRoomImpulsePlotHeight = 200;
int gRoomSplPlotWidth = 800;
int gRoomSplPlotHeight = 360;
int gRoomDelayPlotWidth = 800;
int gRoomDelayPlotHeight = 200;

int gRoomEqLocation = 0;
// Index 0 switches the Room EQ phase (slot 25), 1 its level (slot 24) and 2 the equalised room
// (slot 26); a curve shows only when its flag is exactly 1.
int gRoomEqShowFlags[3] = {1, 1, 1};
int gRoomLocationLostPeriods[kRoomLocations] = {};
// One value per linear bin in the scale of the level slots, so 0 lies on the 90 dB line and 5 on
// the 95 dB line.
int gRoomThresholdLine[131072] = {};
float gRoomPlotFrequencies[kRoomPlotSteps] = {};
// Indices into the range tables, clamped wherever they are read. The grid follows a change at
// once, but the curves only after buildRoomPlotFrequencies.
int gRoomPlotRangeStart = 3;
int gRoomPlotRangeEnd = 6;

namespace {

constexpr double kLastGridHz = 280.0;   // the frequency grid and labels stop here
using mlsplot::kGridColour;
constexpr int kImpulseSlots = 3100;     // values of an impulse slot before its trailer
constexpr int kWindowSlot = 34;
constexpr int kLampTops[kRoomLocations] = {8, 32, 54, 77, 98, 122};
constexpr int kDisturbedLamp = 10;   // yellow, between the measured red and the empty green

double rangeStartHz() { return kPlotRangeStartHz[std::clamp(gRoomPlotRangeStart, 0, kPlotRangeCount - 1)]; }
double rangeEndHz() { return kPlotRangeEndHz[std::clamp(gRoomPlotRangeEnd, 0, kPlotRangeCount - 1)]; }

// One plot's geometry: W x H pixels, 18 divisions of YS.
struct Plot {
  int w, h;
  double ys;
  // The divisions fill the height less 20 pixels at top and bottom: a height of 200 gives (200 -
  // 40) / 18, about 8.9 pixels each.
  Plot(int width, int height) : w(width), h(height), ys((height - 40) / 18.0) {}
  // Values off the scale run along the frame's edge. The clamp comes before the cast, so a very
  // large value cannot overflow the int.
  int clampY(double y) const { return static_cast<int>(std::clamp(y, 19.0, static_cast<double>(h - 21))); }
  double levelY(double v) const { return 20 + 7 * ys - (ys / 5) * v; }
  double phaseY(double p) const { return 20 + 9 * ys - 0.05 * ys * p; }
  double delayY(double g) const { return 20 + 17 * ys - 0.05 * ys * g; }
};

// The full range is wider than the window: at a width of 800 it is 1,840 pixels long from x = 60,
// and only the first 720 lie inside the frame. The delay plot takes this SPL width too, so both
// frequency plots share one scale.
double axisLength() { return 2.4 * gRoomSplPlotWidth - 80; }
double axisScale() { return axisLength() / std::log10(rangeEndHz() / rangeStartHz()); }
// Two thousand steps span the axis. At a width of 800 step 100 lies at 60 + 100 * 0.92 = 152.
double stepX(int j) { return 60 + j * axisLength() * 0.0005; }

bool visible(const float* slot, int valueCount) { return slot[valueCount + kCurveVisible] == 1.0f; }

// Selects an object and puts the previous one back when it goes.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  // A pen cannot be deleted properly while it is selected, so code that deletes its own pen lets
  // this object go out of scope first.
  ~Selected() { SelectObject(dc_, previous_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

void text(HDC dc, int x, int y, const char* s, std::size_t maxChars = 64) {
  TextOutA(dc, x, y, s, static_cast<int>(std::min(std::strlen(s), maxChars)));
}

// 1. frame, 2./3. dotted grids, 5. zero line, 6. title box; the labels are the plot's own.
void drawFrame(HDC dc, const Plot& p, int right, const char* title, int titleX, HPEN zeroPen) {
  {
    Selected pen(dc, gPenBlue2), brush(dc, gBrushWhite);
    Rectangle(dc, 59, 18, right, p.h - 20);
  }
  for (int i = 1; i <= 17; ++i) {
    const int y = static_cast<int>(20 + i * p.ys);
    for (int x = 60; x < p.w - 20; x += 2) SetPixel(dc, x, y, kGridColour);
  }
  if (zeroPen != nullptr) {
    Selected pen(dc, zeroPen);
    const int y = static_cast<int>(20 + 9 * p.ys);
    MoveToEx(dc, 60, y, nullptr);
    LineTo(dc, p.w - 20, y);
  }
  // Not put back, so the labels and legends drawn later in the same context also leave their
  // background alone.
  SetBkMode(dc, TRANSPARENT);
  {
    Selected pen(dc, gPenBlack1), brush(dc, gBrushYellow);
    RoundRect(dc, p.w / 2 - 120, 1, p.w / 2 + 135, 21, 15, 15);
  }
  Selected font(dc, gSystemFont);
  text(dc, titleX, 2, title);
}

void verticalGridLine(HDC dc, const Plot& p, int x) {
  for (int y = 19; y < p.h - 22; y += 2) SetPixel(dc, x, y, kGridColour);
}

// The frequencies of the logarithmic grid: 1, 2 .. 9, 10, 20 .. below 280 Hz.
template <class Visit>
void forEachGridFrequency(Visit visit) {
  for (double f = rangeStartHz(); f < kLastGridHz;) {
    visit(f);
    // The step depends on the decade f is in, so 9 is followed by 10 and 10 by 20. The lines fall
    // on round numbers as long as the range starts on one.
    f += f < 10 ? 1 : f < 100 ? 10 : f < 1000 ? 100 : f < 10000 ? 1000 : 10000;
  }
}

// Leaves out 7, 9, 50, 70 and 90, where the logarithmic lines stand close together and labels
// would crowd.
bool labelled(double f) {
  return f < 7 || f == 8 || (f >= 10 && f < 50) || f == 60 || f == 80 || (f >= 100 && f < 500) || f == 600;
}
bool labelledKilo(double f) {
  return (f >= 1000 && f < 5000) || f == 6000 || f == 8000 || (f >= 10000 && f < 50000) || f == 60000 || f == 80000;
}

void drawFrequencyAxis(HDC dc, const Plot& p) {
  forEachGridFrequency([&](double f) { verticalGridLine(dc, p, roomPlotX(f)); });
  Selected font(dc, gFontArial12);
  forEachGridFrequency([&](double f) {
    char label[16] = "";
    if (labelled(f)) std::snprintf(label, sizeof label, "%.0f", f);
    else if (labelledKilo(f)) std::snprintf(label, sizeof label, "%.0fk", f / 1000);
    if (label[0] != '\0') text(dc, roomPlotX(f) - 1, p.h - 20, label);
  });
  text(dc, p.w - 30, p.h - 20, "Hz");
}

// Draws one linear-grid curve over bins 0..4N at the plot steps; y from `yOf`.
template <class YOf>
void drawLinearCurve(HDC dc, const Plot& p, HPEN pen, YOf yOf) {
  Selected selected(dc, pen);
  // The cap keeps k inside the linear grid when four blocks reach beyond it.
  const int bins = std::min(4 * gBlockSize, kLinearFreqBins - 1);
  bool first = true;
  // Bins and step frequencies both ascend, so j carries on from the bin before and one sweep
  // serves the whole curve. A bin lands on the first step above its own frequency; several bins
  // may share a step, which draws a vertical stroke there.
  int j = 0;
  for (int k = 0; k <= bins; ++k) {
    const float f = gLinearFreqGrid[k];
    while (j <= kRoomPlotLastStep && !(gRoomPlotFrequencies[j] > f)) ++j;
    // Also the way out while gRoomPlotFrequencies is still all zero: no step lies above any bin,
    // and nothing is drawn.
    if (j > kRoomPlotLastStep) break;  // the bins ascend: none after this one has a step either
    const int x = static_cast<int>(stepX(j));
    const int y = p.clampY(yOf(k));
    if (first) MoveToEx(dc, x, y, nullptr), first = false;
    LineTo(dc, x, y);
  }
}

// A trailer-pen curve of `slot` when `shown`.
template <class YOf>
void drawSlotCurve(HDC dc, const Plot& p, int slot, bool shown, YOf yOf) {
  const float* values = gRoomEqCurves[slot];
  if (!shown || !visible(values, kLinearCurvePoints)) return;
  HPEN pen = mlsplot::trailerPen(values + kLinearCurvePoints);
  drawLinearCurve(dc, p, pen, [&](int k) { return yOf(values[k]); });
  // The pen was made for this call and is deleted here; drawLinearCurve has already put the
  // previous one back.
  DeleteObject(pen);
}

// A legend entry: text at (W - 130, ty) and a stroke at ly, both in the curve's pen colour.
void legendEntry(HDC dc, const Plot& p, const float* trailer, const char* label, int ty, int ly) {
  HPEN pen = mlsplot::trailerPen(trailer);
  SetTextColor(dc, mlsplot::trailerColour(trailer));
  text(dc, p.w - 130, ty, label);
  {
    Selected selected(dc, pen);
    MoveToEx(dc, p.w - 50, ly, nullptr);
    LineTo(dc, p.w - 25, ly);
  }
  DeleteObject(pen);
  // Black again, or labels drawn after this entry would take the curve's colour.
  SetTextColor(dc, RGB(0, 0, 0));
}

void legendBox(HDC dc, const Plot& p, int bottom) {
  Selected pen(dc, gPenBlack1), brush(dc, gBrushWhite);
  RoundRect(dc, p.w - 133, 20, p.w - 22, bottom, 5, 5);
}

// The text a scale label shows: the value's whole number, at most four characters.
std::string labelText(double value) {
  char s[32];
  std::snprintf(s, sizeof s, "%.0f", value);
  return std::string(s, std::min<std::size_t>(std::strlen(s), 4));
}

void label4(HDC dc, int x, int y, double value) { text(dc, x, y, labelText(value).c_str()); }

}  // namespace

// Inverts the logarithmic axis: entry i is the frequency (i + 1) / 2000 of the way along it. For a
// range of 10 to 1,000 Hz entry 999 is halfway, 100 Hz. The width cancels out, so only a change of
// range makes the table stale.
void buildRoomPlotFrequencies() {
  const double w = gRoomSplPlotWidth - 80.0;
  const double k = w / std::log10(rangeEndHz() / rangeStartHz());
  const double x0 = 60 - k * std::log10(rangeStartHz());
  for (int i = 0; i < kRoomPlotSteps; ++i)
    gRoomPlotFrequencies[i] = static_cast<float>(std::pow(10.0, (60 + (i + 1) * 0.0005 * w - x0) / k));
}

// The start of the range maps to x = 60. f must be above 0, and the result is not limited to the
// frame.
int roomPlotX(double f) {
  const double scale = axisScale();
  return static_cast<int>(std::log10(f) * scale + 60 - std::log10(rangeStartHz()) * scale);
}

// ---- Impulse plot ------------------------------------------------------------------------------

int paintRoomImpulsePlot(HDC dc) {
  const Plot p(gRoomImpulsePlotWidth, gRoomImpulsePlotHeight);
  const double xs = p.w - 80;
  drawFrame(dc, p, p.w - 18, "Impulse Response", p.w / 2 - 60, gPenDarkRed1);
  // The 2,000 samples fill the frame's width, so a line every 0.025 of it marks 50 samples.
  for (int i = 1; i <= 39; ++i) verticalGridLine(dc, p, static_cast<int>(60 + i * xs * 0.025));
  {
    Selected font(dc, gFontArial12);
    // The labelled lines count from the zero line (the ninth) both ways.
    const int stride = labelStride(dc, p.ys);
    for (int i = 9 % stride; i <= 18; i += stride) label4(dc, 30, static_cast<int>(10 + i * p.ys), 180 - 20 * i);
    text(dc, 3, (p.h - 15) / 2, "DAC");
    const double rate = mlsSampleRateHz();
    const int unitX = p.w - 30;
    LabelRow row(dc, unitX);
    // The label at o stands for sample o - 50: at 48 kHz, o = 1250 reads 25 ms. At a width of 800,
    // o = 50 lands at x = 59 and reads 0; the smaller offsets fall at 41 or less and are skipped.
    for (int o = -150; o <= 2000; o += 50) {
      const int x = static_cast<int>(23 + (o + 50) * xs * 0.0005);
      if (x > 50) row.draw(x, p.h - 20, labelText((o - 50) * 1000.0 / rate).c_str());
    }
    text(dc, unitX, p.h - 20, "ms");
  }
  return paintRoomImpulseCurves(dc);
}

int paintRoomImpulseCurves(HDC dc) {
  const Plot p(gRoomImpulsePlotWidth, gRoomImpulsePlotHeight);
  const double xs = p.w - 80;
  const int location = std::clamp(gRoomEqLocation, 0, kRoomLocations - 1);
  // Each zoom step doubles the height, so index 3 is eightfold. Only the measured impulse is
  // enlarged; the reference and the window keep their size.
  const double zoom = std::ldexp(1.0, std::clamp(gImpulseZoomIndex, 0, 30));
  const auto drawImpulse = [&](const float* values, auto yOf) {
    HPEN pen = mlsplot::trailerPen(values + kImpulseSlots);
    {
      Selected selected(dc, pen);
      for (int i = 0; i < kImpulseCurvePoints; ++i) {
        const int x = static_cast<int>(60 + i * xs * 0.0005);
        const int y = p.clampY(yOf(values[i]));
        if (i == 0) MoveToEx(dc, x, y, nullptr);
        else LineTo(dc, x, y);
      }
    }
    DeleteObject(pen);
  };
  const float* reference = gRoomEqCurves[location];
  const float* measured = gRoomEqCurves[6 + location];
  const bool showReference = visible(reference, kImpulseSlots);
  const bool showMeasured = visible(measured, kImpulseSlots);
  if (showReference) drawImpulse(reference, [&](float v) { return 20 + 4 * p.ys - 0.05 * p.ys * v; });
  if (showMeasured) drawImpulse(measured, [&](float v) { return 20 + 9 * p.ys - zoom * 0.05 * p.ys * v; });
  const float* window = gRoomEqCurves[kWindowSlot];
  if (visible(window, kImpulseCurvePoints)) {
    Selected selected(dc, gPenGreen1);
    for (int i = 0; i < kImpulseCurvePoints; ++i) {
      const int x = static_cast<int>(60 + i * xs * 0.0005);
      // The stored 145 for a window value of 1 reaches 7.25 divisions above the zero line.
      const int y = p.clampY(p.phaseY(window[i]));
      if (i == 0) MoveToEx(dc, x, y, nullptr);
      else LineTo(dc, x, y);
    }
  }
  legendBox(dc, p, 70);
  Selected font(dc, gFontHelv6);
  // The stroke moves down 3 pixels per location, so its height tells which one is shown: 30 for
  // the first, 45 for the sixth.
  if (showReference) legendEntry(dc, p, reference + kImpulseSlots, "Reference IR", 30, 3 * location + 30);
  if (showMeasured) legendEntry(dc, p, measured + kImpulseSlots, "Measured IR", 50, 3 * location + 50);
  return 0;
}

// ---- Level and phase plot ----------------------------------------------------------------------

int paintRoomSplPlot(HDC dc) {
  const Plot p(gRoomSplPlotWidth, gRoomSplPlotHeight);
  drawFrame(dc, p, p.w - 19, "Measured SPL / Phase", p.w / 2 - 80, gPenBlue1);
  drawFrequencyAxis(dc, p);
  {
    Selected font(dc, gFontArial12);
    for (int i = 0; i <= 18; ++i) {
      // These two label formulas mirror levelY and phaseY; a change to one side alone would make
      // the scale lie.
      label4(dc, 3, static_cast<int>(10 + i * p.ys), 125 - 5 * i);
      label4(dc, 30, static_cast<int>(10 + i * p.ys), 180 - 20 * i);
    }
    text(dc, 3, p.h - 15, "dB");
    text(dc, 30, p.h - 15, "deg");
  }
  return paintRoomSplCurves(dc);
}

int paintRoomSplCurves(HDC dc) {
  const Plot p(gRoomSplPlotWidth, gRoomSplPlotHeight);
  const auto level = [&](float v) { return p.levelY(v); };
  const auto phase = [&](float v) { return p.phaseY(v); };
  // Later curves cover earlier ones: first the average, then the equaliser, the threshold line and
  // the equalised room on top.
  drawSlotCurve(dc, p, 32, true, level);
  drawSlotCurve(dc, p, 33, gShowPhase == 1, phase);
  drawSlotCurve(dc, p, 24, gRoomEqShowFlags[1] == 1, level);
  drawSlotCurve(dc, p, 25, gRoomEqShowFlags[0] == 1, phase);
  drawLinearCurve(dc, p, gPenBlack1, [&](int k) { return p.levelY(gRoomThresholdLine[k]); });
  drawSlotCurve(dc, p, 26, gRoomEqShowFlags[2] == 1, level);

  legendBox(dc, p, 116);
  Selected font(dc, gFontHelv6);
  // Tests the same conditions as drawSlotCurve, so the legend names only curves that are drawn.
  // Rows are fixed, and a hidden curve leaves a gap.
  const auto entry = [&](int slot, bool shown, const char* label, int ty) {
    const float* trailer = gRoomEqCurves[slot] + kLinearCurvePoints;
    if (shown && trailer[kCurveVisible] == 1.0f) legendEntry(dc, p, trailer, label, ty, ty + 5);
  };
  entry(32, true, "Measured SPL", 20);
  entry(33, gShowPhase == 1, "Measured PH", 40);
  entry(24, gRoomEqShowFlags[1] == 1, "Room EQ SPL", 80);
  entry(25, gRoomEqShowFlags[0] == 1, "Room EQ PH", 60);
  entry(26, gRoomEqShowFlags[2] == 1, "Equalized Room", 100);
  return 0;
}

// ---- Excess group delay plot -------------------------------------------------------------------

int paintExcessGroupDelayPlot(HDC dc) {
  const Plot p(gRoomDelayPlotWidth, gRoomDelayPlotHeight);
  drawFrame(dc, p, p.w - 19, "Excess Group Delay", p.w / 2 - 60, nullptr);
  drawFrequencyAxis(dc, p);
  {
    Selected font(dc, gFontArial12);
    // The labelled lines count from 0 ms (the second from the bottom) both ways.
    const int stride = labelStride(dc, p.ys);
    for (int i = 1 % stride; i <= 18; i += stride)
      label4(dc, 20, static_cast<int>(p.h - 20 - (10 + i * p.ys)), 20 * i - 20);
    text(dc, 20, p.h - 15, "ms");
  }
  return paintExcessGroupDelayCurve(dc);
}

int paintExcessGroupDelayCurve(HDC dc) {
  const Plot p(gRoomDelayPlotWidth, gRoomDelayPlotHeight);
  drawSlotCurve(dc, p, 31, true, [&](float v) { return p.delayY(v); });
  legendBox(dc, p, 35);
  Selected font(dc, gFontHelv6);
  const float* trailer = gRoomEqCurves[31] + kLinearCurvePoints;
  if (trailer[kCurveVisible] == 1.0f) legendEntry(dc, p, trailer, "Excess Gr Del", 20, 25);
  return 0;
}

// ---- Lamps --------------------------------------------------------------------------------------

int paintLocationLamps(HDC dc) {
  for (int location = 0; location < kRoomLocations; ++location) {
    // The same word and test that averageRoomLocations uses, so a location shown as measured,
    // yellow ones included, takes part in the average.
    const bool measured = gRoomEqCurves[12 + location][kRoomMeasuredMarkWord] == 1.0f;
    // A location whose run lost periods lights yellow: its curves are there, but suspect.
    const int colour = !measured ? 17 : gRoomLocationLostPeriods[location] > 0 ? kDisturbedLamp : 2;
    Selected brush(dc, gLevelBrushes[colour]);
    Rectangle(dc, 0, kLampTops[location], 10, kLampTops[location] + 10);
  }
  return 0;
}
