// splPlottingWndProc() - the frequency plot, MDI child class "SPL_Plotting".
//
// Reads gPlotCurves (values and trailers), gPlotFreqAxis, gLinearFreqGrid, gBlockSize, the plot
// range, gPlotDbStepText, gCurrentPane, gOutputMode and gAudioRunning; writes gPlotWidth,
// gPlotHeight, gWindowRects[7], its own title, and gSplPlottingWindow when it is destroyed.
//
// Geometry, with W x H the client size: the plot area spans x = 60 .. W - 20 and
// y = 20 .. H - 20 in 18 divisions of dy = (H - 40) / 18. SPL reads 4 s dB on the top line and
// s dB per division (s from gPlotDbStepText, 5); phase reads +180 degrees on the top line, 0 on
// the centre line, 20 degrees per division. Frequencies lie on a logarithmic axis from the start
// to the end of the plot range; the curves use the 2,000 points of gPlotFreqAxis, point a at
// x = 60 + a (W - 80) / 2000. Every coordinate is truncated toward zero to a pixel.
#include "analysis/plot_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/curve_slots.h"
#include "core/channel_network.h"
#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/frequency_grids.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"

int gPlotWidth = 0;
int gPlotHeight = 0;

namespace {

constexpr int kPlotRectEntry = 7;  // gWindowRects entry of this window
constexpr const char* kPlainTitle = "Orvanta Frequency Domain";
constexpr COLORREF kGridColour = RGB(0, 128, 0);
constexpr COLORREF kChannelNameColour = RGB(228, 0, 0);
constexpr int kGridDivisions = 18;
constexpr int kDefaultDbPerDivision = 5;

// ---- Geometry ------------------------------------------------------------------------------------

// The plot range in Hz; an index outside the table (no writer produces one) reads as the default.
double rangeStartHz() {
  const int i = (gPlotRangeStart >= 0 && gPlotRangeStart < kPlotRangeCount) ? gPlotRangeStart : kPlotRangeStartDefault;
  return kPlotRangeStartHz[i];
}
double rangeEndHz() {
  const int i = (gPlotRangeEnd >= 0 && gPlotRangeEnd < kPlotRangeCount) ? gPlotRangeEnd : kPlotRangeEndDefault;
  return kPlotRangeEndHz[i];
}

// dB per grid division. The text is always "5"; a 0 would put every level at infinity, so it
// reads as the default.
int dbPerDivision() {
  const int s = std::atoi(gPlotDbStepText);
  return s != 0 ? s : kDefaultDbPerDivision;
}

struct PlotGeometry {
  int width;        // W
  int height;       // H
  double fminHz;    // start of the plot range
  double fmaxHz;    // end of the plot range
  int dbPerDivision;

  double division() const { return (height - 40) / double(kGridDivisions); }

  // 20 + g dy, as a pixel row. g (H - 40) is a whole number, so a line that lies exactly on a
  // pixel is never pushed to the one above by rounding.
  int gridY(int base, int g) const { return static_cast<int>(base + double(g) * (height - 40) / kGridDivisions); }

  // x of a frequency: 60 + log10(f / fmin) (W - 80) / log10(fmax / fmin). The ratio form keeps
  // fmin exactly on x = 60 and fmax exactly on x = W - 20.
  double x(double freqHz) const {
    return 60.0 + (width - 80) * (std::log10(freqHz / fminHz) / std::log10(fmaxHz / fminHz));
  }

  // x of curve axis point a (0..1999); whole numbers, so this is exactly the truncated value.
  int axisX(int a) const { return 60 + a * (width - 80) / kPlotAxisPoints; }

  double splY(double db) const { return 20.0 + division() * (4.0 - db / dbPerDivision); }
  double phaseY(double degrees) const { return 20.0 + division() * (9.0 - degrees / 20.0); }
};

PlotGeometry currentGeometry() {
  return {gPlotWidth, gPlotHeight, rangeStartHz(), rangeEndHz(), dbPerDivision()};
}

// The frequencies the grid and the labels step through: by 1 Hz below 10 Hz, by 10 Hz below
// 100 Hz, and so on up to steps of 10 kHz from 10 kHz on. All values are whole numbers.
double nextStepFrequency(double f) {
  if (f < 10) return f + 1;
  if (f < 100) return f + 10;
  if (f < 1000) return f + 100;
  if (f < 10000) return f + 1000;
  return f + 10000;
}

constexpr std::array<double, 30> kLabelledFrequencies = {
    1,    2,    3,    4,    5,     6,     8,     10,    20,    30,    40,    60,    80,    100,   200,
    300,  400,  600,  1000, 2000,  3000,  4000,  6000,  8000,  10000, 20000, 30000, 40000, 60000, 80000};

bool isLabelled(double f) {
  return std::find(kLabelledFrequencies.begin(), kLabelledFrequencies.end(), f) != kLabelledFrequencies.end();
}

void textOut(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))); }

// ---- Frame ---------------------------------------------------------------------------------------

void drawPlotArea(HDC dc, const PlotGeometry& g) {
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 59, 18, g.width - 19, g.height - 20);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// Dotted grid of single pixels: 17 rows between the top and bottom lines, and one column per
// stepped frequency up to and including the end of the range.
void drawGrid(HDC dc, const PlotGeometry& g) {
  for (int line = 1; line < kGridDivisions; ++line) {
    const int y = g.gridY(20, line);
    for (int x = 60; x < g.width - 20; x += 2) SetPixel(dc, x, y, kGridColour);
  }
  for (double f = g.fminHz; f < g.fmaxHz + 1; f = nextStepFrequency(f)) {
    const int x = static_cast<int>(g.x(f));
    for (int y = 19; y < g.height - 22; y += 2) SetPixel(dc, x, y, kGridColour);
  }
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue1);
  const int centreY = g.gridY(20, 9);
  MoveToEx(dc, 60, centreY, nullptr);
  LineTo(dc, g.width - 20, centreY);
  SelectObject(dc, oldPen);
}

void drawHeading(HDC dc, const PlotGeometry& g) {
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldBrush = SelectObject(dc, gBrushYellow);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  const int half = g.width / 2;
  RoundRect(dc, half - 120, 1, half + 135, 21, 15, 15);
  textOut(dc, half - 80, 2, "SPL / Phase vs. Frequency");
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

// Frequency labels under the plot, then the dB and phase scales on the left, each scale label
// 10 pixels above the grid line it names.
void drawScales(HDC dc, const PlotGeometry& g) {
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  char text[32];
  for (double f = g.fminHz; f < g.fmaxHz; f = nextStepFrequency(f)) {
    if (!isLabelled(f)) continue;
    if (f < 1000) std::snprintf(text, sizeof text, "%.0f", f);
    else std::snprintf(text, sizeof text, "%.0fk", f * 0.001);
    textOut(dc, static_cast<int>(g.x(f) - 1), g.height - 15, text);
  }
  textOut(dc, g.width - 20, g.height - 15, "Hz");
  const int s = g.dbPerDivision;
  for (int j = 0; j <= kGridDivisions; ++j) {
    std::snprintf(text, sizeof text, "%.0f", double(7 * s - 15 - j * s));
    text[4] = '\0';
    textOut(dc, 3, g.gridY(10, j), text);
  }
  textOut(dc, 3, g.height - 15, "dB");
  for (int j = 0; j <= kGridDivisions; ++j) {
    std::snprintf(text, sizeof text, "%.0f", double(180 - 20 * j));
    text[4] = '\0';
    textOut(dc, 30, g.gridY(10, j), text);
  }
  textOut(dc, 30, g.height - 15, "deg");
  SelectObject(dc, oldFont);
}

const char* outputModeSuffix() {
  switch (gOutputMode) {
    case kOutputs8: return ", 8 Outputs";
    case kOutputs16: return ", 16 Outputs";
    case kOutputs8PlusSpdif: return ", 8 Outputs + SPDIF";
  }
  return "";
}

void setPlotTitle() {
  char title[64];
  std::snprintf(title, sizeof title, "%s%s", kPlainTitle, outputModeSuffix());
  SetWindowTextA(gSplPlottingWindow, title);
}

void drawChannelName(HDC dc, const PlotGeometry& g) {
  constexpr const char* kChannelNames[kChannelCount + 1] = {
      "No Channel Selected", "Front-Left", "Center",   "Front-Right", "Rear-Left",
      "Subwoofer",           "Rear-Right", "Subwoofer 2", "Side-Left", "Side-Right"};
  const int pane = (gCurrentPane >= 0 && gCurrentPane <= kChannelCount) ? gCurrentPane : 0;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontArial24Bold);
  SetTextColor(dc, kChannelNameColour);
  textOut(dc, 67, g.height - 45, kChannelNames[pane]);
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, RGB(0, 0, 0));
  SelectObject(dc, oldFont);
}

// ---- Curves --------------------------------------------------------------------------------------

enum class Scale { Spl, Phase };
enum class LegendColumn { Spl, Phase, HbtFilterSpl, HbtFilterPhase };

// One family of the slot map: its slots, legend, scale and legend column. Each column lists
// its visible curves in drawing order, one text line apart from the top of the plot down.
struct FamilyLayout {
  int firstSlot;
  int slotCount;
  const char* legend;  // printf format; %d is the output port
  Scale scale;
  LegendColumn column;
};

constexpr int kLegendColumns = 4;

// In drawing order: the order of the slot map.
constexpr FamilyLayout kFamilies[] = {
    {curveSlot(kFamilyFilterSpl, 1), 16, "Filter %d SPL", Scale::Spl, LegendColumn::Spl},
    {curveSlot(kFamilyDriverSpl, 1), 16, "Driver %d SPL", Scale::Spl, LegendColumn::Spl},
    {curveSlot(kFamilyHbtSpl, 1), 16, "HBT %d SPL", Scale::Spl, LegendColumn::Spl},
    {curveSlot(kFamilyFinalSpl, 1), 16, "Final %d SPL", Scale::Spl, LegendColumn::Spl},
    {curveSlot(kFamilyFilterPhase, 1), 16, "Filter %d Phase", Scale::Phase, LegendColumn::Phase},
    {curveSlot(kFamilyDriverPhase, 1), 16, "Driver %d Phase", Scale::Phase, LegendColumn::Phase},
    {curveSlot(kFamilyHbtPhase, 1), 16, "HBT %d Phase", Scale::Phase, LegendColumn::Phase},
    {curveSlot(kFamilyFinalPhase, 1), 16, "Final %d Phase", Scale::Phase, LegendColumn::Phase},
    {kSystemSplSlot, 1, "System SPL", Scale::Spl, LegendColumn::Spl},
    {kSystemPhaseSlot, 1, "System Phase", Scale::Phase, LegendColumn::Phase},
    {curveSlot(kFamilyHbtFilterSpl, 1), 16, "HBT + Filter %d SPL", Scale::Spl, LegendColumn::HbtFilterSpl},
    {curveSlot(kFamilyHbtFilterPhase, 1), 16, "HBT + Filter %d Phase", Scale::Phase, LegendColumn::HbtFilterPhase},
};

// Legend text x and short-line ends of a column for client width W.
struct LegendPlace {
  int textX;
  int lineFromX;
  int lineToX;
};

LegendPlace legendPlace(LegendColumn column, int width) {
  switch (column) {
    case LegendColumn::Spl: return {width - 110, width - 50, width - 25};
    case LegendColumn::Phase: return {width - 210, width - 145, width - 120};
    case LegendColumn::HbtFilterSpl: return {65, 145, 170};
    case LegendColumn::HbtFilterPhase: return {180, 270, 295};
  }
  return {};
}

// A trailer word as an integer, truncated toward zero; a value no int holds reads as 0.
int trailerInt(float value) {
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
  return static_cast<int>(value);
}

HPEN createCurvePen(const float* trailer) {
  int style = PS_SOLID;
  switch (trailerInt(trailer[kCurveStyle])) {
    case 2: style = PS_DOT; break;
    case 3: style = PS_DASH; break;
    default: break;  // 0 and 1 are solid; no writer produces another value
  }
  const COLORREF colour = RGB(trailerInt(trailer[kCurveRed]) & 0xFF, trailerInt(trailer[kCurveGreen]) & 0xFF,
                              trailerInt(trailer[kCurveBlue]) & 0xFF);
  return CreatePen(style, std::max(0, trailerInt(trailer[kCurveWidth])), colour);
}

// Per paint: for every drawn bin k the first axis point strictly above its frequency, or -1 when
// the bin lies at or above the last axis point. Both grids ascend, so one pass with two indices
// builds it; every curve of the paint shares it.
std::vector<int> sBinAxisPoints;
// Points of the stroke being collected, reused from curve to curve.
std::vector<POINT> gStroke;

int drawnBinCount() {
  if (gBlockSize <= 0) return 0;
  return std::min(8 * gBlockSize + 1, kLinearCurvePoints);
}

void mapBinsToAxis(int binCount) {
  sBinAxisPoints.resize(static_cast<size_t>(binCount));
  int a = 0;
  for (int k = 0; k < binCount; ++k) {
    while (a < kPlotAxisPoints && !(gPlotFreqAxis[a] > gLinearFreqGrid[k])) ++a;
    sBinAxisPoints[static_cast<size_t>(k)] = a < kPlotAxisPoints ? a : -1;
  }
}

// Pixel row of a value, held within 19 .. H - 21; a value with no row (NaN) goes to the bottom.
int curveRow(double y, int height) {
  const int bottom = height - 21;
  if (!(y <= bottom)) return bottom;
  if (y < 19) return 19;
  return static_cast<int>(y);
}

void flushStroke(HDC dc) {
  if (gStroke.size() >= 2) Polyline(dc, gStroke.data(), static_cast<int>(gStroke.size()));
  gStroke.clear();
}

// The curve as strokes through its bins in order: a bin on axis point 0 starts a new stroke at
// its own point (so bins below the plot range stand apart on x = 60), every other bin extends the
// current stroke; bins with no axis point are left out.
void drawCurve(HDC dc, const PlotGeometry& g, const float* values, Scale scale, int binCount) {
  gStroke.clear();
  for (int k = 0; k < binCount; ++k) {
    const int a = sBinAxisPoints[static_cast<size_t>(k)];
    if (a < 0) continue;
    const double y = scale == Scale::Spl ? g.splY(values[k]) : g.phaseY(values[k]);
    const POINT p{g.axisX(a), curveRow(y, g.height)};
    if (a == 0) {
      // Move there and draw a line to the same point: a stroke that starts as one point twice,
      // which a wide pen shows as a dot.
      flushStroke(dc);
      gStroke.push_back(p);
    } else if (gStroke.size() >= 2 && gStroke.back().x == p.x && gStroke.back().y == p.y) {
      continue;  // a repeated point adds nothing to the stroke
    }
    gStroke.push_back(p);
  }
  flushStroke(dc);
}

// The legend line of a curve in row `row` of its column, one text line per row from y = 25; a
// row that would reach the channel name's band at the bottom is left out (the curve is drawn).
void drawLegend(HDC dc, const FamilyLayout& family, int slot, const PlotGeometry& g, int row) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int pitch = std::max<int>(tm.tmHeight, 1);
  const int top = 25 + pitch * row;
  if (top + pitch > g.height - 45) return;
  const LegendPlace place = legendPlace(family.column, g.width);
  char text[40];
  std::snprintf(text, sizeof text, family.legend, slot - family.firstSlot + 1);
  textOut(dc, place.textX, top, text);
  MoveToEx(dc, place.lineFromX, top + pitch / 2, nullptr);
  LineTo(dc, place.lineToX, top + pitch / 2);
}

// ---- Mouse read-out ------------------------------------------------------------------------------

int outputCount() {
  switch (gOutputMode) {
    case kOutputs16: return 16;
    case kOutputs8PlusSpdif: return 10;
    default: return 8;
  }
}

float curveValue(int slot, int bin) {
  const float* values = gPlotCurves[slot];
  return values != nullptr ? values[bin] : 0.0f;
}

// The read-out for axis point a: the first linear bin above the axis frequency, its frequency
// and the Filter SPL and Phase of every output at that bin, whatever the visible flags. False
// when no drawn bin lies above it (a range that reaches beyond the highest bin).
bool formatReadout(int a, char* text, size_t size) {
  const int binCount = drawnBinCount();
  const float* begin = gLinearFreqGrid;
  const float* end = begin + binCount;
  const float* above = std::upper_bound(begin, end, gPlotFreqAxis[a]);
  if (above == end) return false;
  const int bin = static_cast<int>(above - begin);
  int used = std::snprintf(text, size, "Freq[%d] = %.1fHz", bin, double(gLinearFreqGrid[bin]));
  for (int n = 1; n <= outputCount() && used >= 0 && size_t(used) < size; ++n) {
    const double spl = curveValue(curveSlot(kFamilyFilterSpl, n), bin);
    const double phase = curveValue(curveSlot(kFamilyFilterPhase, n), bin);
    used += std::snprintf(text + used, size - size_t(used), ", %d: %.1f/%.1f", n, spl, phase);
  }
  if (used >= 0 && size_t(used) < size) std::snprintf(text + used, size - size_t(used), " ");
  return true;
}

// ---- Message handlers ----------------------------------------------------------------------------

// onSize() - WM_SIZE: the client size, the remembered outer size (client plus frame and caption)
// and place within the usable screen. A minimised plot's title bar is not remembered, nor a
// maximised plot's whole client area, so the plot reopens at its last normal size.
void onSize(HWND hwnd, LPARAM lParam) {
  gPlotWidth = LOWORD(lParam);
  gPlotHeight = HIWORD(lParam);
  SetWindowTextA(hwnd, kPlainTitle);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& r = gWindowRects[kPlotRectEntry];
  r.width = gPlotWidth + 2 * GetSystemMetrics(SM_CXFRAME);
  r.height = gPlotHeight + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  if (r.x < 0 || r.x > gUsableScreenWidth) r.x = 0;
  if (r.y < 0 || r.y > gUsableScreenHeight) r.y = 0;
  if (r.width > gUsableScreenWidth) r.width = gUsableScreenWidth;
  if (r.height > gUsableScreenHeight) r.height = gUsableScreenHeight;
}

// onMove() - WM_MOVE: the remembered outer place from the client origin (two unsigned words);
// not where a minimised plot's title bar is moved, nor a maximised plot's corner.
void onMove(HWND hwnd, LPARAM lParam) {
  SetWindowTextA(hwnd, kPlainTitle);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& r = gWindowRects[kPlotRectEntry];
  r.x = LOWORD(lParam) - GetSystemMetrics(SM_CXFRAME);
  r.y = HIWORD(lParam) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (r.x > gUsableScreenWidth) r.x = 0;
  if (r.y > gUsableScreenHeight) r.y = 0;
}

// onPaint() - WM_PAINT: the whole client area, every time, on the class background.
void onPaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  drawFrequencyPlot(dc);
  EndPaint(hwnd, &ps);
}

// onMouseMove() - WM_MOUSEMOVE: the read-out for the axis point under the pointer, the plain
// title outside the plot area. Nothing changes while audio runs, nor while the client is too
// narrow to hold an axis (W <= 80 would divide by zero or less).
void onMouseMove(HWND hwnd, LPARAM lParam) {
  if (gAudioRunning.load(std::memory_order_relaxed) == 1) return;
  const int w = gPlotWidth, h = gPlotHeight;
  if (w <= 80) return;
  const int x = LOWORD(lParam), y = HIWORD(lParam);
  const int a = (x - 60) * kPlotAxisPoints / (w - 80);
  char text[2048];
  if (a < 0 || a >= kPlotAxisPoints || y < 20 || y >= h - 20 || !formatReadout(a, text, sizeof text)) {
    SetWindowTextA(hwnd, kPlainTitle);
    return;
  }
  SetWindowTextA(hwnd, text);
}

}  // namespace

int drawFrequencyPlot(HDC dc) {
  const PlotGeometry g = currentGeometry();
  drawPlotArea(dc, g);
  drawGrid(dc, g);
  drawHeading(dc, g);
  drawScales(dc, g);
  setPlotTitle();
  drawChannelName(dc, g);
  drawFrequencyCurves(dc);
  return 0;
}

int drawFrequencyCurves(HDC dc) {
  const PlotGeometry g = currentGeometry();
  const int binCount = drawnBinCount();
  bool mapped = false;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontArial12);
  // The system sums go down first: where an output's curve coincides with the sum (a crossover
  // filter in its pass band lies on the flat 0 dB of the sum) the output's curve stays in sight.
  // The legends keep the order of the slot map.
  auto isSystemSum = [](const FamilyLayout& family) {
    return family.firstSlot == kSystemSplSlot || family.firstSlot == kSystemPhaseSlot;
  };
  int rows[kLegendColumns] = {};
  for (const bool sums : {true, false}) {
    for (const FamilyLayout& family : kFamilies) {
      for (int slot = family.firstSlot; slot < family.firstSlot + family.slotCount; ++slot) {
        const float* values = gPlotCurves[slot];
        if (values == nullptr) continue;
        const float* trailer = values + kLinearCurvePoints;
        if (trailer[kCurveVisible] != 1.0f) continue;
        if (!mapped) {
          mapBinsToAxis(binCount);
          mapped = true;
        }
        HPEN pen = createCurvePen(trailer);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        if (!sums) drawLegend(dc, family, slot, g, rows[static_cast<int>(family.column)]++);
        if (sums == isSystemSum(family)) drawCurve(dc, g, values, family.scale, binCount);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
      }
    }
  }
  SelectObject(dc, oldFont);
  SetBkMode(dc, OPAQUE);
  return 0;
}

// Window procedure. Each case calls its handler; WM_COMMAND and everything not listed goes to the
// default MDI child processing, as do size, move, paint and destroy after their handlers.
LRESULT CALLBACK splPlottingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: onSize(hwnd, lParam); break;
    case WM_MOVE: onMove(hwnd, lParam); break;
    case WM_PAINT: onPaint(hwnd); break;
    case WM_MOUSEMOVE: onMouseMove(hwnd, lParam); return 0;
    case WM_DESTROY:
      if (gSplPlottingWindow == hwnd) gSplPlottingWindow = nullptr;
      break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

void createSplPlottingWindow() {
  gSplPlottingWindow = createMdiChild("SPL_Plotting", "Setting Internal Fields....", 7);
}
