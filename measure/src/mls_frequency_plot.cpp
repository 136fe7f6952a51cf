// The frequency view's plot and its four pages.
#include "measure/mls_frequency_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/plot_labels.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "measure/frequency_response.h"
#include "measure/mls.h"
#include "measure/mls_acquire_page.h"
#include "mls_plot_support.h"

// Draws level and phase curves over a logarithmic frequency axis for four dialog pages, and lets
// the mouse read values or copy a curve for comparison. The page procedures share one handler and
// differ by a mode number from 0 to 3. Painting draws the grid, fills gPlotFreqAxis and then adds
// the curves; curve drawing and mouse lookups both need that axis, so a paint has to come first. A
// click on one of the first three pages copies a level and phase pair into the overlap slots,
// which the fourth page shows and clears.
int gMlsPlotWidth = 0;
int gMlsPlotHeight = 0;
// Counts slots, not curves: a copy takes two, one for level and one for phase, so the count stays
// even.
int gOverlapCount = 0;
int gSplReadoutCurve = 0;
int gCalReadoutCurve = 0;
// Holds the index of a pair's real buffer, thus an even number; the imaginary buffer is the next
// one.
int gPostReadoutBuffer = 0;
HWND gOverlapClearButton = nullptr;

namespace {

using namespace mlsplot;

constexpr const char* kTitlePrefix = "MLS Frequency Domain";
constexpr int kLevelKind = 1;
constexpr int kPhaseKind = 2;
// Level and phase alternate from here: 25 and 27 hold levels, 26 and 28 phases.
constexpr int kMlsCalSlot = 25;
constexpr int kTemplateSlot = 51;
// The visible flag of this buffer decides whether the curve in the following buffer is drawn.
constexpr int kPhaseDifferenceSwitchSlot = 12;
constexpr int kPhaseDifferenceSlot = 13;
// Each pair is a real and an imaginary buffer, so the pairs fill buffers 0 to 11 and end just
// before the phase difference slots.
constexpr int kProcessPairs = 6;
constexpr COLORREF kShadeColour = RGB(128, 128, 128);
constexpr COLORREF kBinMarkerColour = RGB(0, 64, 228);
constexpr const char* kPageTitles[kFrequencyPageCount] = {"Measured SPL / Phase", "Mike / Preamp Calibration",
                                                          "Post Processing SPL / Phase", "Compare Plots"};

// Plot geometry of the current W x H.
struct Geometry {
  int w, h;
  double xs, ys;
  double scale, x0;   // pixels per decade, x of 1 Hz
  double top, step;   // T and S of the level axis
  double fmin, fmax;
};

// Recomputed on each use from the globals, so a new size, range or scale text takes effect at
// once. The margins are 60 pixels left, 20 right and 20 above and below; ys is the height of one
// of 18 rows.
Geometry geometry() {
  Geometry g{};
  g.w = gMlsPlotWidth;
  g.h = gMlsPlotHeight;
  g.xs = g.w - 80;
  g.ys = (g.h - 40) / 18.0;
  g.fmin = kPlotRangeStartHz[std::clamp(gPlotRangeStart, 0, kPlotRangeCount - 1)];
  g.fmax = kPlotRangeEndHz[std::clamp(gPlotRangeEnd, 0, kPlotRangeCount - 1)];
  g.scale = g.xs / std::log10(g.fmax / g.fmin);
  g.x0 = 60 - std::log10(g.fmin) * g.scale;
  g.top = std::strtod(gPlotTopDbText, nullptr);
  g.step = std::strtod(gPlotDbStepText, nullptr);
  // Text that is empty, not a number or not positive would make levelY divide by zero or flip the
  // scale.
  if (!(g.step > 0)) g.step = 5;
  return g;
}

// Stored levels lie 90 dB below the labelled ones, and row 7 carries the top value. With top 100
// and step 5, a stored 10 falls on row 7 and a stored 15 one row higher.
double levelY(const Geometry& g, double v) { return 20 + 7 * g.ys - (g.ys / g.step) * (v - (g.top - 90)); }
// Zero degrees is the middle row, 9, and a row is 20 degrees, so -180 to 180 fills the plot.
double phaseY(const Geometry& g, double p) { return 20 + 9 * g.ys - 0.05 * g.ys * p; }
// Same 20 degrees per row, but zero sits on the bottom line, which leaves room for 0 to 360.
double differenceY(const Geometry& g, double p) { return 20 + 18 * g.ys - 0.05 * g.ys * p; }
// The axis has 2000 steps across the plot width, whatever the pixel width; pointAt inverts this.
int axisX(const Geometry& g, int k) { return static_cast<int>(60 + k * g.xs * 0.0005); }

// Treats a block size below 1 as 1 and stays inside the curve values, because the trailer follows
// directly after them.
int lastBin() { return std::min(8 * std::max(gBlockSize, 1), kLinearCurvePoints - 1); }

float processLevel(int pair, int bin) {
  const float re = gProcessBuffers[2 * pair][bin], im = gProcessBuffers[2 * pair + 1][bin];
  // The small addend keeps the logarithm finite: an all-zero bin reads -130 dB. The squares are
  // summed in double so that small values are not lost.
  return static_cast<float>(10.0 * std::log10(static_cast<double>(re) * re + static_cast<double>(im) * im + 1e-13));
}
float processPhase(int pair, int bin) {
  const float re = gProcessBuffers[2 * pair][bin], im = gProcessBuffers[2 * pair + 1][bin];
  // A zero real part becomes a tiny positive one, so an empty bin reads 0 degrees, even when the
  // zero is negative.
  return static_cast<float>(std::atan2(im, re == 0.0f ? 1e-9f : re) * 57.288);
}

// Draws a curve over the linear bins: bin j at the first axis point above its frequency.
template <class Value, class Map>
void drawBins(HDC dc, const Geometry& g, Value value, Map map) {
  // k is never reset between bins, so the bins and the axis are walked once together; this relies
  // on both frequency lists ascending.
  const int last = lastBin();
  int k = 0;
  for (int j = 0; j <= last; ++j) {
    const float f = gLinearFreqGrid[std::min(j, kLinearFreqBins - 1)];
    while (k < kPlotAxisPoints && !(gPlotFreqAxis[k] > f)) ++k;
    // Beyond the right edge no later bin can fit either.
    if (k >= kPlotAxisPoints) break;
    const int x = axisX(g, k);
    const int y = clampY(map(value(j)), g.h);
    // Bins left of the first axis point only move the pen, so the line starts from the last of
    // them at the left edge.
    if (k == 0)
      MoveToEx(dc, x, y, nullptr);
    else
      LineTo(dc, x, y);
  }
}

// The sample line uses whatever pen is selected, so the caller selects the curve's pen first. A
// negative tx stands for the usual text column.
void legend(HDC dc, const Geometry& g, const char* label, int ty, int ly, int tx = -1) {
  text(dc, tx < 0 ? g.w - 75 : tx, ty, label);
  line(dc, g.w - 50, ly, g.w - 25, ly);
}

// The flag sits in the trailer behind the curve values, and only exactly 1 counts as shown; a null
// slot is hidden.
bool visible(const float* slot) { return slot && slot[kLinearCurvePoints + kCurveVisible] == 1.0f; }

// One curve of a slot with its own pen and legend.
template <class Value, class Map>
void drawSlot(HDC dc, const Geometry& g, const float* trailer, Value value, Map map, const char* label, int ty, int ly) {
  HPEN pen = trailerPen(trailer);
  HGDIOBJ previous = SelectObject(dc, pen);
  legend(dc, g, label, ty, ly);
  drawBins(dc, g, value, map);
  // The old pen goes back first, because GDI does not delete an object properly while it is
  // selected.
  SelectObject(dc, previous);
  DeleteObject(pen);
}

// Returns the number of characters written, or 0 with `out` untouched when the frequency gets no
// label. Crowded values near the end of a decade are left out: 40 and 60 are labelled, 50 and 70
// are not, and 2000 becomes "2k".
int frequencyLabelDecimals(double f, char* out, std::size_t size) {
  const bool plain = (f < 7 || f == 8) || (f >= 10 && f < 50) || f == 60 || f == 80 || (f >= 100 && f < 500) || f == 600;
  const bool kilo = (f >= 1000 && f < 5000) || f == 6000 || f == 8000 || (f >= 10000 && f < 50000) || f == 60000 ||
                    f == 80000;
  if (plain) return std::snprintf(out, size, "%.0f", f);
  if (kilo) return std::snprintf(out, size, "%.0fk", f / 1000);
  return 0;
}

// Steps by the size of the current decade, so 9 leads to 10, 10 to 20 and 90 to 100.
double nextGridFrequency(double f) {
  if (f < 10) return f + 1;
  if (f < 100) return f + 10;
  if (f < 1000) return f + 100;
  if (f < 10000) return f + 1000;
  return f + 10000;
}

// ---- Page input -----------------------------------------------------------------------------

struct Candidate {
  const float* levelTrailer;   // trailer pens of the copy
  const float* phaseTrailer;
};

// Level and phase of page `mode`'s candidate `selector` at bin k.
float candidateLevel(int mode, int selector, int k) {
  if (mode == 0) return gMlsCurves[selector][k];
  if (mode == 1) return gMlsCurves[kMlsCalSlot + selector][k];
  return processLevel(selector / 2, k);
}
float candidatePhase(int mode, int selector, int k) {
  if (mode == 0) return gMlsCurves[selector + kSplPhaseRingFirst][k];
  if (mode == 1) return gMlsCurves[kMlsCalSlot + 1 + selector][k];
  return processPhase(selector / 2, k);
}

// Returns a reference, so callers change the page's remembered choice through it. Any mode other
// than 0 and 1 gets the processed page's selector, so callers keep mode 3 out.
int& selectorOf(int mode) {
  if (mode == 0) return gSplReadoutCurve;
  if (mode == 1) return gCalReadoutCurve;
  return gPostReadoutBuffer;
}

// The candidates of a page in order (selector values).
int candidates(int mode, int* out) {
  int n = 0;
  if (mode == 0)
    for (int s = 0; s < 10; ++s) out[n++] = s;
  if (mode == 1) {
    out[n++] = 0;
    out[n++] = 2;
  }
  if (mode == 2)
    for (int p = 0; p < kProcessPairs; ++p) out[n++] = 2 * p;
  return n;
}

// On the processed page this is the real buffer, whose visible flag stands for the whole pair.
const float* candidateSlot(int mode, int selector) {
  if (mode == 0) return gMlsCurves[selector];
  if (mode == 1) return gMlsCurves[kMlsCalSlot + selector];
  return gProcessBuffers[selector];
}

// The point under the cursor: axis index and bin, or false outside the plot.
bool pointAt(const Geometry& g, int x, int y, int& bin) {
  if (g.w <= 80) return false;
  // Inverse of axisX: in a plot 500 pixels wide, x = 310 gives index 1000, the middle of the axis.
  const int idx = static_cast<int>((x - 60) * 2000.0 / (g.w - 80));
  // The separate test of x matters because the cast rounds toward zero, so a point just left of
  // the plot could become index 0.
  if (x < 60 || idx < 0 || idx > 1999 || !(y > 19 && y < g.h - 20)) return false;
  const int last = lastBin();
  // Stays one past the last bin when the cursor's frequency lies above them all. The function
  // still returns true then, so callers check the bin as well.
  bin = last + 1;
  for (int k = 0; k <= last; ++k)
    if (gLinearFreqGrid[k] >= gPlotFreqAxis[idx]) {
      bin = k;
      break;
    }
  return true;
}

void setViewTitle(const char* title) {
  if (gMlsSplWindow) SetWindowTextA(gMlsSplWindow, title);
}

void onMouseMove(int mode, int x, int y) {
  int& selector = selectorOf(mode);
  // Writes through the reference, so a negative stored choice is corrected for later moves too.
  if (selector < 0) selector = 0;
  const Geometry g = geometry();
  int bin = 0;
  if (!pointAt(g, x, y, bin) || bin > lastBin()) {
    resetMlsFrequencyTitle();
    return;
  }
  char title[200];
  std::snprintf(title, sizeof title, "%s, Ampl = %.2f dB, Phase = %.2f deg, Freq = %.1f Hz", kTitlePrefix,
                candidateLevel(mode, selector, bin) + 90.0, static_cast<double>(candidatePhase(mode, selector, bin)),
                static_cast<double>(gLinearFreqGrid[bin]));
  setViewTitle(title);
}

// Copies candidate `selector` of the page into the next two overlap slots.
void copyIntoOverlap(int mode, int selector) {
  float* level = gMlsCurves[kOverlapFirstSlot + gOverlapCount];
  float* phase = gMlsCurves[kOverlapFirstSlot + gOverlapCount + 1];
  if (mode == 2) {
    const float* re = gProcessBuffers[selector];
    const float* im = gProcessBuffers[selector + 1];
    // The process buffers hold real and imaginary parts, so the copy is converted to dB and
    // degrees and can then be drawn like any stored curve.
    for (int k = 0; k < kLinearFreqBins; ++k) {
      level[k] = processLevel(selector / 2, k);
      phase[k] = processPhase(selector / 2, k);
    }
    std::memcpy(level + kLinearCurvePoints + kCurveRed, re + kLinearCurvePoints + kCurveRed, 5 * sizeof(float));
    std::memcpy(phase + kLinearCurvePoints + kCurveRed, im + kLinearCurvePoints + kCurveRed, 5 * sizeof(float));
    level[kLinearCurvePoints + kCurveVisible] = 1.0f;
    phase[kLinearCurvePoints + kCurveVisible] = 1.0f;
  } else {
    const float* fromLevel = mode == 0 ? gMlsCurves[selector] : gMlsCurves[kMlsCalSlot + selector];
    const float* fromPhase = mode == 0 ? gMlsCurves[selector + kSplPhaseRingFirst] : gMlsCurves[kMlsCalSlot + selector + 1];
    // Stopping before the kind field still brings the visible flag along, so a hidden phase curve
    // gives a hidden copy.
    constexpr std::size_t kCopied = kLinearCurvePoints + kCurveKind;   // values and visible .. style
    std::memcpy(level, fromLevel, kCopied * sizeof(float));
    std::memcpy(phase, fromPhase, kCopied * sizeof(float));
  }
  // The overlap page draws a slot only if its kind matches its place in the pair.
  level[kLinearCurvePoints + kCurveKind] = kLevelKind;
  phase[kLinearCurvePoints + kCurveKind] = kPhaseKind;
  gOverlapCount += 2;
}

void onLeftButtonDown(HWND page, int mode, int x, int y) {
  const Geometry g = geometry();
  int bin = 0;
  // A copy needs two slots, so it is refused unless at least two are left.
  if (!pointAt(g, x, y, bin) || gOverlapCount >= kOverlapSlots - 1 || bin > lastBin()) {
    resetMlsFrequencyTitle();
    return;
  }
  int list[10];
  const int n = candidates(mode, list);
  for (int i = 0; i < n; ++i) {
    const int selector = list[i];
    // A curve the page does not show cannot be clicked.
    if (!visible(candidateSlot(mode, selector))) continue;
    const double cy = levelY(g, candidateLevel(mode, selector, bin));
    // A hit is less than 3 pixels above or below the level curve; the first match in list order
    // wins when curves overlap.
    if (!(cy > y - 3 && cy < y + 3)) continue;
    selectorOf(mode) = selector;
    copyIntoOverlap(mode, selector);
    if (HDC dc = GetDC(page)) {
      HGDIOBJ previous = SelectObject(dc, gPenMagenta2);
      // The count has already advanced, so the new level copy is two slots back.
      const float* copy = gMlsCurves[kOverlapFirstSlot + gOverlapCount - 2];
      drawBins(dc, g, [copy](int j) { return copy[j]; }, [&g](double v) { return levelY(g, v); });
      SelectObject(dc, previous);
      ReleaseDC(page, dc);
    }
    char title[160];
    std::snprintf(title, sizeof title, "%s  Copied Curve %d, %d Buffer(s) Left", kTitlePrefix, selector + 1,
                  kOverlapSlots - gOverlapCount);
    setViewTitle(title);
    return;
  }
}

// Shared by all four pages. Modes 0 to 2 react to the mouse; mode 3 has the Clear button instead.
INT_PTR pageProc(int mode, HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      if (mode == 3)
        gOverlapClearButton = CreateWindowExA(0, "BUTTON", "Clear", WS_CHILD | WS_VISIBLE, 60, 1, 40, 16, page,
                                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOverlapClearCommand)),
                                              gInstance, nullptr);
      return 0;
    case WM_PAINT: {
      // Whole, on the dialog's erased background: the title box and the scale labels stand
      // outside the plot's frame and move with the page's size.
      InvalidateRect(page, nullptr, TRUE);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(page, &ps);
      drawMlsFrequencyPlot(dc, mode);
      EndPaint(page, &ps);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The casts to short keep the sign of coordinates, which can be negative.
      if (mode < 3) onMouseMove(mode, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      if (mode < 3) onLeftButtonDown(page, mode, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      // Asks for a repaint of the view, since the magenta highlight was drawn outside WM_PAINT.
      if (mode < 3 && gMlsSplWindow) InvalidateRect(gMlsSplWindow, nullptr, TRUE);
      return 0;
    case WM_COMMAND:
      if (mode == 3 && LOWORD(wParam) == kOverlapClearCommand) {
        // Only the flags are cleared; the old values stay until new copies overwrite them from the
        // first slot on.
        for (int s = kOverlapFirstSlot; s < kOverlapFirstSlot + kOverlapSlots; ++s)
          gMlsCurves[s][kLinearCurvePoints + kCurveVisible] = 0.0f;
        gOverlapCount = 0;
        if (gMlsSplWindow) InvalidateRect(gMlsSplWindow, nullptr, TRUE);
      }
      return 0;
    case WM_DESTROY:
      if (mode == 3) gOverlapClearButton = nullptr;
      return 0;
  }
  return 0;
}

}  // namespace

// Null is treated as an empty path, and a title that is too long is cut off by snprintf.
void showMlsFrequencyTitle(const char* calibrationPath) {
  char title[2200];
  std::snprintf(title, sizeof title, "%s  %s", kTitlePrefix, calibrationPath ? calibrationPath : "");
  setViewTitle(title);
}

void resetMlsFrequencyTitle() { showMlsFrequencyTitle(gPreferences ? gPreferences->mikeCalFileName : ""); }

void drawMlsFrequencyPlot(HDC dc, int mode) {
  const Geometry g = geometry();
  // The caller's pen is kept here and restored before the curves are drawn; selections in between
  // may discard their return values.
  HGDIOBJ pen = SelectObject(dc, gPenBlue2);
  HGDIOBJ brush = SelectObject(dc, gBrushWhite);
  Rectangle(dc, 59, 18, g.w - 19, g.h - 20);
  SelectObject(dc, brush);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 1; i <= 17; ++i) {
    const int y = static_cast<int>(20 + i * g.ys);
    for (int x = 60; x < g.w - 20; x += 2) SetPixel(dc, x, y, kGridColour);
  }
  float t = 60;
  for (int k = 0; k < kPlotAxisPoints; ++k) {
    // The step is added before the frequency is computed, so entry 0 lies one step inside the left
    // edge and entry 1999 on the right edge.
    t += static_cast<float>(g.xs * 0.0005);
    gPlotFreqAxis[k] = static_cast<float>(std::pow(10.0, (t - g.x0) / g.scale));
  }
  // The extra 1 includes the line at the upper limit itself; the label loop below stops short of
  // it, where "Hz" is written.
  for (double f = g.fmin; f < g.fmax + 1; f = nextGridFrequency(f)) {
    const int x = static_cast<int>(std::log10(f) * g.scale + g.x0);
    for (int y = 19; y < g.h - 22; y += 2) SetPixel(dc, x, y, kGridColour);
  }
  HGDIOBJ font = SelectObject(dc, gFontHelv6);
  char label[32];
  // On a narrow view the decades' crowded tops lose some labels rather than run together; the
  // decades themselves keep theirs.
  FrequencyLabelRow labels(dc, g.w - 20);
  for (double f = g.fmin; f < g.fmax; f = nextGridFrequency(f))
    if (frequencyLabelDecimals(f, label, sizeof label) > 0)
      labels.add(f, static_cast<int>(std::log10(f) * g.scale + g.x0) - 1, label);
  labels.draw(g.h - 15);
  text(dc, g.w - 20, g.h - 15, "Hz");
  SelectObject(dc, gPenDarkRed1);
  line(dc, 60, static_cast<int>(20 + 9 * g.ys), g.w - 20, static_cast<int>(20 + 9 * g.ys));

  SelectObject(dc, gPenBlue2);
  brush = SelectObject(dc, gBrushYellow);
  RoundRect(dc, g.w / 2 - 120, 1, g.w / 2 + 135, 21, 15, 15);
  SelectObject(dc, brush);
  SelectObject(dc, gSystemFont);
  text(dc, g.w / 2 - 80, 2, kPageTitles[std::clamp(mode, 0, 3)]);

  SelectObject(dc, gFontHelv6);
  // On a low view every so many grid lines is labelled, counted from the 0-degree line both ways.
  const int stride = labelStride(dc, g.ys);
  // Starting at 9 % stride makes row 9 always labelled: a stride of 4 gives rows 1, 5, 9, 13 and
  // 17.
  for (int i = 9 % stride; i <= 18; i += stride) {
    const int y = static_cast<int>(10 + i * g.ys);
    // With top 100 and step 5, row 0 reads 135, row 7 reads 100 and row 18 reads 45, in line with
    // levelY.
    std::snprintf(label, sizeof label, "%.0f", g.top + 7 * g.step - i * g.step);
    // Cuts the text to four characters, enough for "-180", so the dB column does not run into the
    // degrees.
    label[4] = '\0';
    text(dc, 3, y, label);
    std::snprintf(label, sizeof label, "%.0f", 180.0 - 20.0 * i);
    label[4] = '\0';
    text(dc, 30, y, label);
  }
  text(dc, 3, g.h - 15, "dB");
  text(dc, 30, g.h - 15, "deg");

  // The frequencies the time window is too short to resolve.
  const double width = std::strtod(gTimeWindowWidthText, nullptr);
  if ((mode > 0 || gShowWindowShape == 1) && width > 0) {
    // A window of this many samples resolves nothing below one period per window: 48000 Hz and 480
    // samples give 100 Hz.
    const double fw = mlsSampleRateHz() / width;
    // If no axis frequency exceeds the limit, the shading runs over nearly the whole plot.
    int i = 1999;
    for (int k = 0; k < 1999; ++k)
      if (gPlotFreqAxis[k] > fw) {
        i = k;
        break;
      }
    for (int k = 0; k < i; k += 4)
      for (int y = 19; y < g.h - 22; y += 4) SetPixel(dc, axisX(g, k), y, kShadeColour);
  }
  SetBkMode(dc, OPAQUE);
  std::snprintf(label, sizeof label, "Bass Resolution = %.2f Hz", static_cast<double>(gLinearFreqGrid[1]));
  text(dc, 65, 25, label);
  for (int i = 0; i < 50; ++i) {
    const float f = gLinearFreqGrid[i];
    // Markers appear only in the left fifth of the axis, 400 of its 2000 points.
    if (!(f < gPlotFreqAxis[399])) continue;
    // The addend keeps the logarithm finite for a bin at 0 Hz, which then falls seven decades left
    // of 1 Hz.
    const int x = static_cast<int>(std::log10(f + 1e-7) * g.scale + g.x0);
    for (int y = 20; y < g.h - 20; y += 4) SetPixel(dc, x, y, kBinMarkerColour);
  }
  SelectObject(dc, font);
  SelectObject(dc, pen);
  drawMlsFrequencyCurves(dc, mode);
}

// Relies on gPlotFreqAxis matching the current size and range, as drawMlsFrequencyPlot leaves it.
void drawMlsFrequencyCurves(HDC dc, int mode) {
  const Geometry g = geometry();
  HGDIOBJ font = SelectObject(dc, gFontHelv6);
  SetBkMode(dc, TRANSPARENT);
  auto level = [&g](double v) { return levelY(g, v); };
  auto phase = [&g](double p) { return phaseY(g, p); };
  // The inner function copies the slot pointer, so it stays valid after the outer call returns.
  auto slotValues = [](const float* slot) { return [slot](int j) { return slot[j]; }; };
  const float* const* c = gMlsCurves;
  switch (mode) {
    case 0:
      for (int s = 0; s < 10; ++s)
        if (visible(c[s])) drawSlot(dc, g, c[s] + kLinearCurvePoints, slotValues(c[s]), level, "SPL", 25, 3 * s + 25);
      if (gShowPhase == 1)
        for (int s = 10; s < 20; ++s)
          if (visible(c[s])) drawSlot(dc, g, c[s] + kLinearCurvePoints, slotValues(c[s]), phase, "PH", 45, 3 * s + 15);
      break;
    case 1:
      for (int s = 25; s <= 28; ++s) {
        if (!visible(c[s])) continue;
        if (s % 2)
          drawSlot(dc, g, c[s] + kLinearCurvePoints, slotValues(c[s]), level, "SPL", 25, 25);
        else
          drawSlot(dc, g, c[s] + kLinearCurvePoints, slotValues(c[s]), phase, "PH", 45, 45);
      }
      if (gShowTemplate == 1) {
        const float* t = c[kTemplateSlot];
        if (visible(t))
          drawSlot(dc, g, t + kLinearCurvePoints, slotValues(t),
                   [&g](double v) { return 20 + 7 * g.ys + (g.ys / g.step) * (v + g.top - 90); }, "SPL", 25, 25);
        const float* tp = c[kTemplateSlot + 1];
        if (visible(tp)) drawSlot(dc, g, tp + kLinearCurvePoints, slotValues(tp), phase, "PH", 45, 45);
      }
      break;
    case 2:
      for (int p = 0; p < 2 * kProcessPairs; p += 2)
        if (visible(gProcessBuffers[p]))
          drawSlot(dc, g, gProcessBuffers[p] + kLinearCurvePoints, [p](int j) { return processLevel(p / 2, j); },
                   level, "SPL", 25, 3 * p + 25);
      if (gShowPhase == 1)
        for (int p = 0; p < 2 * kProcessPairs; p += 2)
          if (visible(gProcessBuffers[p]))
            drawSlot(dc, g, gProcessBuffers[p + 1] + kLinearCurvePoints, [p](int j) { return processPhase(p / 2, j); },
                     phase, "PH", 75, 3 * p + 75);
      if (visible(gProcessBuffers[kPhaseDifferenceSwitchSlot])) {
        const float* d = gProcessBuffers[kPhaseDifferenceSlot];
        HPEN pen = trailerPen(d + kLinearCurvePoints);
        HGDIOBJ previous = SelectObject(dc, pen);
        legend(dc, g, "PH-DIF", 111, 111, g.w - 90);
        drawBins(dc, g, slotValues(d), [&g](double v) { return differenceY(g, v); });
        SelectObject(dc, previous);
        DeleteObject(pen);
      }
      break;
    case 3:
      for (int s = kOverlapFirstSlot; s < kOverlapFirstSlot + kOverlapSlots; s += 2) {
        const float* l = c[s];
        if (visible(l) && l[kLinearCurvePoints + kCurveKind] == kLevelKind) {
          // Legend positions follow from the slot number: successive pairs sit 6 pixels apart here
          // and 24 apart in the samples at the left edge. Moving the first overlap slot would
          // shift them all.
          drawSlot(dc, g, l + kLinearCurvePoints, slotValues(l), level, "SPL", 25, 3 * s - 65);
          HPEN pen = trailerPen(l + kLinearCurvePoints);
          HGDIOBJ previous = SelectObject(dc, pen);
          line(dc, 65, 12 * s - 330, 100, 12 * s - 330);
          SelectObject(dc, previous);
          DeleteObject(pen);
        }
        const float* p = c[s + 1];
        // Unlike on the processed page, the phase has its own visible flag and can appear without
        // its level.
        if (gShowPhase == 1 && visible(p) && p[kLinearCurvePoints + kCurveKind] == kPhaseKind) {
          drawSlot(dc, g, p + kLinearCurvePoints, slotValues(p), phase, "PH", 85, 3 * s - 2);
          HPEN pen = trailerPen(p + kLinearCurvePoints);
          HGDIOBJ previous = SelectObject(dc, pen);
          line(dc, 65, 12 * s - 318, 100, 12 * s - 318);
          SelectObject(dc, previous);
          DeleteObject(pen);
        }
      }
      break;
  }
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, font);
}

// This and the next three procedures only bind a page to its mode number, which must match the
// order of kPageTitles.
INT_PTR CALLBACK mlsSplPhasePageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pageProc(0, page, msg, wParam, lParam);
}
INT_PTR CALLBACK mlsCalibrationPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pageProc(1, page, msg, wParam, lParam);
}
INT_PTR CALLBACK mlsPostProcessingPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pageProc(2, page, msg, wParam, lParam);
}
INT_PTR CALLBACK mlsOverlapPageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return pageProc(3, page, msg, wParam, lParam);
}
