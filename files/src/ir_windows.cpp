// The Impulse Response Window and the Impulse Response SPL Window: their window procedures and
// painters. Every paint recomputes from the synthesis (ir_synthesis) and the dialog's globals.
#include "files/ir_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/curve_buffer.h"
#include "core/frame_gdi.h"
#include "core/plot_labels.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "files/ir_file_writer.h"
#include "files/ir_synthesis.h"

int gOptions[kIrOptionWords] = {};
int gIrTimeScale = 1000;
int gIrMagnitudeGain = 6;
int gIrHidePhaseIndex = 0;
int gIrShownOptIndex = 0;
int gIrReadoutBin = 0;
int gIrWindowClientWidth = 0;
int gIrWindowClientHeight = 0;
int gIrSplClientWidth = 0;
int gIrSplClientHeight = 0;

namespace {

constexpr const char* kIrTitle = "Impulse Response Window";
constexpr const char* kIrSplTitle = "Impulse Response SPL Window";
constexpr int kIrWindowRect = 59;
constexpr int kIrSplWindowRect = 58;
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kLightGrey = RGB(196, 196, 196);
constexpr COLORREF kGridGreen = RGB(0, 128, 0);
constexpr int kDriverSplSlot = 136;
constexpr int kDriverPhaseSlot = 137;
constexpr int kReferenceSlot = 99;
constexpr int kReferencePhaseSlot = 135;
constexpr int kOptPasses = 49;
constexpr double kDriverPhaseThresholdDb = -60.0;  // the convolved driver's phase: drawn above -60 dB

const int* sMeasuredWindowStart = nullptr;

double sampleRateHz()
{
  const int index = std::clamp(pr_file->settings.OV_Sampling, 0, kSampleRateCount - 1);
  return std::strtod(kSampleRateTexts[index], nullptr);
}

void text(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

void dottedRow(HDC dc, int y, int fromX, int toX, COLORREF colour)
{
  for (int x = fromX; x <= toX; x += 2) SetPixel(dc, x, y, colour);
}

void dottedColumn(HDC dc, int x, int fromY, int toY, COLORREF colour)
{
  for (int y = fromY; y <= toY; y += 2) SetPixel(dc, x, y, colour);
}

// ---- The IR window's geometry and scales ------------------------------------------------------

struct IrPlot {
  int w, h;
  double dy;  // one of 18 grid rows
  int n;      // N

  // x of complex sample k; only points left of w - 20 are drawn.
  double x(double k) const { return 60.0 + k * (w - 80) / std::max(gIrTimeScale, 1); }
  bool inside(double xk) const { return xk < w - 20; }
  int clampY(double y, int bottom) const
  {
    if (!(y >= 19.0)) y = std::isnan(y) ? bottom : 19.0;
    return static_cast<int>(std::min(y, static_cast<double>(bottom)));
  }
  int linearY(double v) const { return clampY(20 + 9 * dy - 20.0 * gIrMagnitudeGain * v, h - 23); }
  int logY(double v) const { return clampY(20 + dy - 2 * dy * std::log10(std::fabs(v) + 1e-17), h - 23); }
  int sampleY(double v) const { return gOptions[kIrOptionLogScale] == 1 ? logY(v) : linearY(v); }
  int windowY(double w01) const { return clampY(20 + 9 * dy - 8 * dy * w01, h - 21); }
};

IrPlot irPlot()
{
  IrPlot p{gIrWindowClientWidth, gIrWindowClientHeight, (gIrWindowClientHeight - 40) / 18.0, gBlockSize};
  return p;
}

bool drawable(const IrPlot& p) { return p.w > 80 && p.h > 40 && p.n > 0; }

// Draws value(k) for k = first .. count - 1 at x(k + shift) as one path, up to the plot's right end.
template <class YOf>
void drawPath(HDC dc, const IrPlot& p, int count, int shift, YOf yOf)
{
  for (int k = 0; k < count; ++k) {
    const double xk = p.x(k + shift);
    if (!p.inside(xk)) break;
    if (k == 0) MoveToEx(dc, static_cast<int>(xk), yOf(k), nullptr);
    else LineTo(dc, static_cast<int>(xk), yOf(k));
  }
}

// Masking curves of "Show Temporal Mask": (A, B) of each curve and K by buffer size and rate.
struct MaskCurve {
  double a, b;
};
struct MaskConstants {
  double k;
  MaskCurve curve[3][3];  // [curve][rate index]
};
constexpr MaskConstants kMasks[kBufferSizeCount] = {
    {2.69, {{{98, 4.3}, {80, 4.0}, {20, 2.0}}, {{276, 5.3}, {222, 5.0}, {39.5, 2.5}}, {{7, 1.5}, {7, 1.8}, {7, 3.6}}}},
    {2.69, {{{1450, 8.2}, {1250, 8.0}, {80, 4.0}}, {{2000, 8.2}, {1700, 8.0}, {110, 4.0}}, {{7, 1.3}, {7, 1.5}, {7, 3.0}}}},
    {2.48, {{{6800, 15}, {4200, 14}, {146, 7}}, {{9400, 15}, {5800, 14}, {205, 7}}, {{7, 0.9}, {7, 1.0}, {7, 2.0}}}},
    {2.23, {{{1250, 24}, {800, 22}, {80, 12}}, {{1750, 24}, {1100, 22}, {112, 12}}, {{7, 0.65}, {7, 0.7}, {7, 1.4}}}},
};

void drawTemporalMask(HDC dc, const IrPlot& p)
{
  const MaskConstants& c = kMasks[std::clamp(OV_Buffer_Size, 0, kBufferSizeCount - 1)];
  const int rate = std::clamp(pr_file->settings.OV_Sampling, 0, kSampleRateCount - 1);
  const double n = p.n;
  const MaskCurve one = c.curve[0][rate], two = c.curve[1][rate], three = c.curve[2][rate];
  HGDIOBJ old = SelectObject(dc, gPenGreen2);
  drawPath(dc, p, 2 * p.n, 0, [&](int i) {
    const int m = i + 1;
    return p.clampY(21 + 6 * p.dy - one.a * p.dy * std::exp(-(c.k * n - m) * one.b / n), p.h - 23);
  });
  SelectObject(dc, gPenMagenta2);
  // Curve 2 lies at the same x as curve 1: sample 2(m - 1), every second sample.
  for (int i = 0; i < 2 * p.n; ++i) {
    const double xk = p.x(2.0 * i);
    if (!p.inside(xk)) break;
    const int y = p.clampY(21 + 8 * p.dy - two.a * p.dy * std::exp(-(c.k * n - (i + 1)) * two.b / n), p.h - 23);
    if (i == 0) MoveToEx(dc, static_cast<int>(xk), y, nullptr);
    else LineTo(dc, static_cast<int>(xk), y);
  }
  drawPath(dc, p, 12 * p.n, 4 * p.n, [&](int i) {
    return p.clampY(21 + 8 * p.dy - three.a * p.dy * std::exp(-(i + 1) / (n * three.b)), p.h - 23);
  });
  SelectObject(dc, old);
}

void drawIrBackground(HDC dc, const IrPlot& p, int blocks, bool bothLabels)
{
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  Rectangle(dc, 59, 18, p.w - 19, p.h - 20);
  SelectObject(dc, oldPen);
  if (bothLabels && gOptions[kIrOptionTemporalMask] == 1) drawTemporalMask(dc, p);
  for (int k = 1; k <= 17; ++k) dottedRow(dc, static_cast<int>(20 + k * p.dy), 60, p.w - 21, kGrey);

  // The labels and what the painters draw after them are in the small font, on the plot's white.
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, gFontHelv6);
  char label[32];
  // On a low window every so many rows is labelled, counted from the middle row both ways.
  const int stride = labelStride(dc, p.dy);
  for (int k = 9 % stride; k <= 18; k += stride) {
    const int y = static_cast<int>(10 + k * p.dy);
    std::snprintf(label, sizeof label, "%.0f", 90.0 - 10 * k);
    text(dc, bothLabels ? 30 : 20, y, label);
    if (!bothLabels) continue;
    std::snprintf(label, sizeof label, "%.0f", 10.0 - 10 * k);
    text(dc, 5, y, label);
  }
  if (bothLabels) text(dc, 5, p.h - 18, "dB");

  // The block markers' labels stand inside the plot frame: a label that would reach past its
  // right edge, or run into the one before it, is left out; the first time label keeps clear of
  // the frame's left edge.
  const double fs = sampleRateHz();
  const int frameRight = p.w - 19;
  SelectObject(dc, gFontHelv6);
  LabelRow blockLabels(dc, frameRight);
  SelectObject(dc, gFontArial12);
  LabelRow timeLabels(dc, frameRight);
  for (int b = 0; b <= blocks; ++b) {
    const double xk = p.x(static_cast<double>(b) * p.n);
    if (!(xk < frameRight)) break;
    if (p.inside(xk)) dottedColumn(dc, static_cast<int>(xk), 19, p.h - 21, kGrey);
    SelectObject(dc, gFontHelv6);
    std::snprintf(label, sizeof label, "P%d", b);
    blockLabels.draw(static_cast<int>(xk) + 2, 20, label);
    SelectObject(dc, gFontArial12);
    std::snprintf(label, sizeof label, "%.1fms", static_cast<double>(b) * p.n * 1000.0 / fs);
    timeLabels.draw(std::max(static_cast<int>(xk) - 2, 62), p.h - 40, label);
  }
  if (bothLabels && gOptions[kIrOptionFineTimeScale] == 1) {
    const int step = std::max(p.n / 10, 1);
    for (int b = 0; b < 32 * p.n; b += p.n)
      for (int j = 0; j < p.n; j += step) {
        const double xk = p.x(b + j);
        if (p.inside(xk)) dottedColumn(dc, static_cast<int>(xk), 19, p.h - 21, kLightGrey);
      }
  }

  HGDIOBJ oldBrush = SelectObject(dc, gBrushYellow);
  oldPen = SelectObject(dc, gPenBlue2);
  RoundRect(dc, p.w / 2 - 80, 1, p.w / 2 + 110, 21, 15, 15);
  SelectObject(dc, gSystemFont);
  text(dc, p.w / 2 - 45, 2, "Impulse Response");
  SelectObject(dc, gFontHelv6);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// gWindowWorkA (blue) and the output's own window (green), 16N samples, in the window scale.
void drawIrWindows(HDC dc, const IrPlot& p, int output)
{
  HGDIOBJ old = SelectObject(dc, gPenBlue2);
  drawPath(dc, p, 16 * p.n, 0, [&](int k) { return p.windowY(gWindowWorkA[2 * k]); });
  SelectObject(dc, gPenGreen1);
  const float* window = gOutputWindows[output];
  drawPath(dc, p, 16 * p.n, 0, [&](int k) { return p.windowY(window[2 * k]); });
  SelectObject(dc, old);
}

// The measured impulse of the MLS page: sample i is measured[start + i - 4N] (linear phase) or
// measured[start + i] (SPL only), 0 where that index lies outside the measured impulse, windowed by
// complex point i of gWindowWorkA.
void drawMeasuredImpulse(HDC dc, const IrPlot& p)
{
  const int start = sMeasuredWindowStart != nullptr ? *sMeasuredWindowStart : 0;
  const long offset = static_cast<long>(start) - (pr_file->settings.splOnlyEq != 0 ? 0 : 4L * p.n);
  const int count = pr_file->settings.OV_Sampling == kRate96000 ? 8 * p.n - 1 : 16 * p.n;
  const double gain = gIrMagnitudeGain;
  HGDIOBJ old = SelectObject(dc, gPenRed2);
  drawPath(dc, p, count, 0, [&](int i) {
    const long index = offset + i;
    const double measured = index >= 0 && index < kImpulseFloats ? gInImpulse[index] : 0.0;
    const double v = measured * gWindowWorkA[2 * i];
    if (gOptions[kIrOptionLogScale] == 1)
      return p.clampY(20 + p.dy - 2 * p.dy * std::log10(std::fabs(7.2e-6 * gain * v) + 1e-17), p.h - 23);
    return p.clampY(20 + 9 * p.dy - 0.002 * gain * v, p.h - 23);
  });
  SelectObject(dc, old);
}

// ---- The SPL window's geometry ------------------------------------------------------------------

struct SplPlot {
  int w, h;
  double dy;
  int x(int point) const { return 60 + point * (w - 80) / kLogCurvePoints; }
  int clampY(double y) const
  {
    if (!(y >= 19.0)) y = std::isnan(y) ? h - 21 : 19.0;
    return static_cast<int>(std::min(y, h - 21.0));
  }
  int splY(double db) const { return clampY(20 + 2 * dy - (dy / 10) * db); }
  int phaseY(double degrees) const { return clampY(20 + 9 * dy - 0.05 * dy * degrees); }
};

SplPlot splPlot() { return {gIrSplClientWidth, gIrSplClientHeight, (gIrSplClientHeight - 40) / 18.0}; }

bool drawable(const SplPlot& p) { return p.w > 80 && p.h > 40; }

// Where the legend row of optimisation pass s stands: the text at (x, y), its stroke from x + 55
// to x + 85 at y + 5. The 49 rows start at y = 25, 11 pixels apart while they all fit above the
// plot's bottom, closer where they do not but never closer than a line of the selected font; rows
// that still do not fit continue in further columns, each 110 pixels left of the one before.
struct PassLegendRow {
  int x, y;
};
PassLegendRow passLegendRow(HDC dc, const SplPlot& p, int s)
{
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int line = std::max(1, static_cast<int>(tm.tmHeight));
  const int room = std::max(0, p.h - 22 - 25 - line);  // from the first row's top to the last row's
  const int pitch = std::clamp(room / (kOptPasses - 1), line, 11);
  const int perColumn = room / pitch + 1;
  return {p.w - 110 - 110 * (s / perColumn), 25 + pitch * (s % perColumn)};
}

// x of frequency f on the axis where the log grid's points lie.
double axisX(const SplPlot& p, double f)
{
  const double fmin = kPlotRangeStartHz[std::clamp(gPlotRangeStart, 0, kPlotRangeCount - 1)];
  const double fmax = kPlotRangeEndHz[std::clamp(gPlotRangeEnd, 0, kPlotRangeCount - 1)];
  const double k = kPlotAxisPoints / std::log10(fmax / fmin);
  return 60.0 + (p.w - 80) * k * std::log10(f / gLogFreqGrid[0]) / kLogFreqPoints;
}

// The grid frequencies 0.5 ... 0.9, 1 ... 9, 10 ... 90,000, 100,000, 200,000, held as single
// precision values as the axis steps them.
template <class Fn>
void forEachGridFrequency(Fn fn)
{
  float unit = 0.1f;
  for (int decade = 0; decade < 6; ++decade, unit *= 10.0f)
    for (int m = decade == 0 ? 5 : 1; m <= 9; ++m) fn(static_cast<float>(m * unit));
  fn(100000.0f);
  fn(200000.0f);
}

// The label of a grid frequency, or false when it has none.
bool frequencyLabel(double f, char* label, std::size_t size)
{
  const auto is = [f](double v) { return std::fabs(f - v) < 1e-4 * v; };
  if (f < 7.0 || is(8.0)) return std::snprintf(label, size, "%.1f", f) > 0;
  if ((f >= 10.0 - 1e-3 && f < 50.0) || is(60.0) || is(80.0) || (f >= 100.0 - 1e-2 && f < 500.0) || is(600.0))
    return std::snprintf(label, size, "%.0f", f) > 0;
  if ((f >= 1000.0 - 0.1 && f < 5000.0) || is(6000.0) || is(8000.0) || (f >= 10000.0 - 1 && f <= 50001.0) ||
      is(60000.0) || is(80000.0) || is(100000.0) || is(200000.0))
    return std::snprintf(label, size, "%.0fk", f / 1000.0) > 0;
  return false;
}

HPEN curvePen(const float* trailer)
{
  int style = PS_SOLID;
  const int kind = static_cast<int>(trailer[kCurveStyle]);
  if (kind == 2) style = PS_DOT;
  if (kind == 3) style = PS_DASH;
  const auto channel = [](float v) { return static_cast<int>(v) & 0xFF; };
  return CreatePen(style, std::max(0, static_cast<int>(trailer[kCurveWidth])),
                   RGB(channel(trailer[kCurveRed]), channel(trailer[kCurveGreen]), channel(trailer[kCurveBlue])));
}

// The phase of `phase` at points 0..3,098, each segment only where the level of `spl` at its end
// point lies above the threshold.
void drawPhase(HDC dc, const SplPlot& p, const float* phase, const float* spl, double thresholdDb, double nyquistHz)
{
  for (int i = 0; i + 1 < kLogCurvePoints - 1; ++i) {
    if (gLogFreqGrid[i + 1] >= nyquistHz) break;
    if (!(thresholdDb < spl[i + 1])) continue;
    MoveToEx(dc, p.x(i), p.phaseY(phase[i]), nullptr);
    LineTo(dc, p.x(i + 1), p.phaseY(phase[i + 1]));
  }
}

// The driver-convolved SPL and phase (slots 136, 137) over a fresh grid in the SPL window.
void drawDriverCurves()
{
  if (gIrSplWindow == nullptr) return;
  const SplPlot p = splPlot();
  if (!drawable(p)) return;
  HDC dc = GetDC(gIrSplWindow);
  paintIrSplGrid(dc);
  const double nyquist = sampleRateHz() / 2;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  HGDIOBJ oldPen = SelectObject(dc, gPenRed2);
  text(dc, 70, 25, "SPL: EQ Filter (*) Driver");
  MoveToEx(dc, 250, 32, nullptr);
  LineTo(dc, 300, 32);
  const float* spl = gIrPlotCurves[kDriverSplSlot];
  bool started = false;
  for (int i = 0; i < kLogCurvePoints && gLogFreqGrid[i] < nyquist; ++i) {
    if (!started) MoveToEx(dc, p.x(i), p.splY(spl[i]), nullptr);
    else LineTo(dc, p.x(i), p.splY(spl[i]));
    started = true;
  }
  SelectObject(dc, gPenBlue2);
  text(dc, 70, 45, "Phase: EQ Filter (*) Driver");
  MoveToEx(dc, 250, 52, nullptr);
  LineTo(dc, 300, 52);
  const double threshold = gIrHidePhaseIndex == 0 ? kDriverPhaseThresholdDb : irHidePhaseThresholdDb(gIrHidePhaseIndex);
  drawPhase(dc, p, gIrPlotCurves[kDriverPhaseSlot], spl, threshold, nyquist);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  SetBkMode(dc, OPAQUE);
  ReleaseDC(gIrSplWindow, dc);
}

// The window's outer place (WM_MOVE) or size (WM_SIZE) in gWindowRects[entry], from the client
// origin or size, kept on the usable screen; the title is set again. A minimised window's title
// bar is neither place nor size to reopen at, nor a maximised one's whole client area: neither is
// recorded.
void recordMove(HWND hwnd, int entry, const char* title, LPARAM lParam)
{
  SetWindowTextA(hwnd, title);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& rect = gWindowRects[entry];
  rect.x = static_cast<short>(LOWORD(lParam)) - GetSystemMetrics(SM_CXFRAME);
  rect.y = static_cast<short>(HIWORD(lParam)) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y > gUsableScreenHeight) rect.y = 0;
}

void recordSize(HWND hwnd, int entry, const char* title, LPARAM lParam)
{
  SetWindowTextA(hwnd, title);
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& rect = gWindowRects[entry];
  rect.width = std::min(LOWORD(lParam) + 2 * GetSystemMetrics(SM_CXFRAME), gUsableScreenWidth);
  rect.height = std::min(HIWORD(lParam) + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME), gUsableScreenHeight);
  if (rect.x < 0 || rect.x > gUsableScreenWidth) rect.x = 0;
  if (rect.y < 0 || rect.y > gUsableScreenHeight) rect.y = 0;
}

void paintInto(HWND hwnd, void (*painter)(HWND, HDC))
{
  InvalidateRect(hwnd, nullptr, TRUE);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  painter(hwnd, dc);
  EndPaint(hwnd, &ps);
}

void setIrTitle(HWND hwnd, const char* format, double window, int bin, double last)
{
  char title[160];
  std::snprintf(title, sizeof title, format, kIrTitle, window, bin, last);
  SetWindowTextA(hwnd, title);
}

// Mouse read-out: the float index under the mouse and the global window's value there. A plot
// 80 pixels wide or less has no time axis to read.
void onIrMouseMove(HWND hwnd, LPARAM lParam)
{
  const int plotWidth = gIrWindowClientWidth - 80;
  if (plotWidth <= 0 || gBlockSize <= 0) return;
  const int x = static_cast<short>(LOWORD(lParam)) - 60;
  const long long bin = static_cast<long long>(x) * 2 * gIrTimeScale / plotWidth;
  gIrReadoutBin = static_cast<int>(std::clamp<long long>(bin, -1, 1 << 30));
  if (bin < 0 || bin >= 16LL * gBlockSize + 30) return;
  char title[160];
  std::snprintf(title, sizeof title, "%s, Window = %f, Bin = %d, X = %d", kIrTitle,
                static_cast<double>(gWindowWorkA[bin]), static_cast<int>(bin), x);
  SetWindowTextA(hwnd, title);
}

// "DR" of the arrow-key read-out: the level of the selected output's export impulse response (the
// curve the view draws) at the read-out's sample, in dB as the logarithmic scale shows it (0 dB on
// its first row). A bin counts floats, so its sample is bin / 2.
double readoutLevelDb(int bin)
{
  const float v = gIrBuffers[std::clamp(gIrSelectedOutput, 0, kOutputPorts - 1)][bin - bin % 2];
  return 20.0 * std::log10(std::fabs(v) + 1e-17);
}

void onIrKey(HWND hwnd, WPARAM key)
{
  if ((key != VK_LEFT && key != VK_RIGHT) || gBlockSize <= 0) return;
  const int last = 16 * gBlockSize + 30;
  gIrReadoutBin = std::clamp(gIrReadoutBin + (key == VK_LEFT ? -1 : 1), 0, last);
  setIrTitle(hwnd, "%s, Window = %f, Bin = %d, DR = %f", gWindowWorkA[gIrReadoutBin], gIrReadoutBin,
             readoutLevelDb(gIrReadoutBin));
}

}  // namespace

void setIrMeasuredWindowStart(const int* windowStart) { sMeasuredWindowStart = windowStart; }

double irHidePhaseThresholdDb(int index)
{
  constexpr double kThresholds[] = {-HUGE_VAL, -70, -80, -90, -100, -110, -120, -140, -160};
  return index >= 0 && index < static_cast<int>(std::size(kThresholds)) ? kThresholds[index] : -HUGE_VAL;
}

int irOptBase() { return gIrOptimizationMethod == 1 ? gBlockSize / 2 : 256; }
int irOptStep() { return gIrOptimizationMethod == 1 ? gBlockSize / 32 : 16; }

void paintImpulseResponse(HDC dc, bool backgroundOnly)
{
  const IrPlot p = irPlot();
  if (!drawable(p)) return;
  drawIrBackground(dc, p, 16, true);
  if (backgroundOnly) return;
  const int output = std::clamp(gIrSelectedOutput, 0, kOutputPorts - 1);
  buildIrWindows(output, gIrOptLength, gIrWindowType);
  drawIrWindows(dc, p, output);
  if (gOptions[kIrOptionFromMls] == 1) {
    drawMeasuredImpulse(dc, p);
    return;
  }
  synthesizeOutputIr(output, IrSynthesis::kExport);
  HGDIOBJ old = SelectObject(dc, gPenGreen2);
  drawPath(dc, p, 8 * p.n, 0, [&](int k) { return p.sampleY(gFirWorkA[2 * k]); });
  if (gOptions[kIrOptionConvolveDriver] == 1 && convolveIrWithDriver(output)) {
    SelectObject(dc, gPenRed2);
    drawPath(dc, p, 8 * p.n, 0, [&](int k) { return p.sampleY(gFirWorkB[2 * k]); });
    drawDriverCurves();
  }
  SelectObject(dc, old);
  if (gOptions[kIrOptionMinimumPhase] == 1) paintMinimumPhaseIr(dc);
}

void paintOutputIrWindow(HDC dc)
{
  const IrPlot p = irPlot();
  const int output = std::clamp(gIrSummaryOutput, 0, kOutputPorts - 1);
  if (!drawable(p)) {
    synthesizeOutputIr(output, IrSynthesis::kSummary);
    return;
  }
  drawIrBackground(dc, p, 8, false);
  const IrWindowSetting& setting = pr_file->settings.irWindows[output];
  buildIrWindows(output, setting.windowLength, setting.windowType);
  drawIrWindows(dc, p, output);
  synthesizeOutputIr(output, IrSynthesis::kSummary);
  HGDIOBJ old = SelectObject(dc, gPenRed2);
  drawPath(dc, p, 8 * p.n, 0, [&](int k) { return p.linearY(gFirWorkA[2 * k]); });
  SelectObject(dc, old);
}

void paintMinimumPhaseIr(HDC dc)
{
  const IrPlot p = irPlot();
  if (!drawable(p)) return;
  synthesizeOutputIr(std::clamp(gIrSelectedOutput, 0, kOutputPorts - 1), IrSynthesis::kMinimumPhase);
  const bool logScale = gOptions[kIrOptionLogScale] == 1;
  HGDIOBJ old = SelectObject(dc, gPenBlue2);
  MoveToEx(dc, 60, logScale ? p.h - 23 : p.linearY(gFirWorkA[0]), nullptr);
  for (int k = 0; k < 8 * p.n; ++k) {
    const double xk = p.x(k + 4.0 * p.n);
    if (!p.inside(xk)) break;
    const int y = logScale ? (k == 0 ? p.h - 23 : p.logY(gFirWorkA[2 * k])) : p.linearY(gFirWorkA[2 * k]);
    LineTo(dc, static_cast<int>(xk), y);
  }
  SelectObject(dc, old);
}

void paintIrSplGrid(HDC dc)
{
  const SplPlot p = splPlot();
  if (!drawable(p)) return;
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 59, 18, p.w - 19, p.h - 20);
  for (int k = 1; k <= 17; ++k) dottedRow(dc, static_cast<int>(20 + k * p.dy), 60, p.w - 21, kGridGreen);
  forEachGridFrequency([&](float f) {
    const double x = axisX(p, f);
    if (x >= 60.0 && x <= p.w - 20) dottedColumn(dc, static_cast<int>(x), 19, p.h - 23, kGridGreen);
  });
  const auto greyColumn = [&](int i) {
    for (int y = 19; y < p.h - 22; y += 4) SetPixel(dc, p.x(i), y, kGrey);
  };
  for (int i = 0; i <= 696; i += 4) greyColumn(i);
  for (int i = 2699; i < kLogCurvePoints; i += 4) greyColumn(i);
  SelectObject(dc, gPenDarkRed1);
  const int zeroDegrees = static_cast<int>(20 + 9 * p.dy);
  MoveToEx(dc, 60, zeroDegrees, nullptr);
  LineTo(dc, p.w - 20, zeroDegrees);

  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, gBrushYellow);
  SelectObject(dc, gPenBlue2);
  RoundRect(dc, p.w / 2 - 120, 1, p.w / 2 + 135, 21, 15, 15);
  HGDIOBJ oldFont = SelectObject(dc, gSystemFont);
  text(dc, p.w / 2 - 80, 2, "SPL / Phase vs. Frequency");
  SelectObject(dc, gFontHelv6);
  char label[32];
  // Where the decades crowd (the lowest, below 1 Hz, on any width) the decades keep their labels
  // and a label that would run into a kept one or into "Hz" is left out.
  FrequencyLabelRow labels(dc, p.w - 20);
  forEachGridFrequency([&](float f) {
    const double x = axisX(p, f);
    if (x >= 60.0 && x <= p.w - 20 && frequencyLabel(f, label, sizeof label)) labels.add(f, static_cast<int>(x) - 1, label);
  });
  labels.draw(p.h - 15);
  text(dc, p.w - 20, p.h - 15, "Hz");
  const int stride = labelStride(dc, p.dy);
  for (int k = 9 % stride; k <= 18; k += stride) {
    const int y = static_cast<int>(10 + k * p.dy);
    std::snprintf(label, 5, "%.0f", 20.0 - 10 * k);
    text(dc, 3, y, label);
    std::snprintf(label, 5, "%.0f", 180.0 - 20 * k);
    text(dc, 30, y, label);
  }
  text(dc, 3, p.h - 15, "dB");
  text(dc, 30, p.h - 15, "deg");
  SetBkMode(dc, OPAQUE);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

void paintIrSplCurve(HDC dc, int slot)
{
  const SplPlot p = splPlot();
  if (!drawable(p) || slot < 0 || slot >= kIrPlotCurveSlots) return;
  const float* values = gIrPlotCurves[slot];
  const float* trailer = values + kLogCurvePoints;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  if (trailer[kCurveVisible] == 1.0f) {
    HPEN pen = curvePen(trailer);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    char label[160];
    if (slot < kOptPasses) {
      std::snprintf(label, sizeof label, "Opt = %d ", irOptBase() + slot * irOptStep());
      const PassLegendRow row = passLegendRow(dc, p, slot);
      text(dc, row.x, row.y, label);
      MoveToEx(dc, row.x + 55, row.y + 5, nullptr);
      LineTo(dc, row.x + 85, row.y + 5);
    } else if (slot == kReferenceSlot) {
      const int output = std::clamp(gIrSummaryOutput, 0, kOutputPorts - 1);
      const IrWindowSetting& setting = pr_file->settings.irWindows[output];
      if (pr_file->settings.splOnlyEq != 0) {
        const int type = setting.windowType;
        std::snprintf(label, sizeof label, "Out%d, Window %d, %s", output + 1, setting.windowLength,
                      type >= 0 && type < kIrWindowTypeCount ? kIrWindowTypeTexts[type] : "");
      } else {
        std::snprintf(label, sizeof label, "Out%d, %s", output + 1,
                      gWideWindow == 1 ? "Wide Window, L-P Mode" : "Blackman-Harris Window, L-P Mode");
      }
      text(dc, p.w / 2 - 100, 25, label);
      MoveToEx(dc, p.w / 2 - 40, 40, nullptr);
      LineTo(dc, p.w / 2 + 40, 40);
    }
    for (int i = 0; i < kLogCurvePoints; ++i) {
      if (i == 0) MoveToEx(dc, p.x(i), p.splY(values[i]), nullptr);
      else LineTo(dc, p.x(i), p.splY(values[i]));
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SelectObject(dc, oldFont);
  SetBkMode(dc, OPAQUE);
  if (gIrHidePhaseIndex == 0) return;
  const int phaseSlot = slot < kOptPasses ? slot + 50 : slot == kReferenceSlot ? kReferencePhaseSlot : -1;
  if (phaseSlot < 0) return;
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue1);
  drawPhase(dc, p, gIrPlotCurves[phaseSlot], values, irHidePhaseThresholdDb(gIrHidePhaseIndex), HUGE_VAL);
  SelectObject(dc, oldPen);
}

void repaintIrWindow()
{
  if (gIrWindow == nullptr) return;
  InvalidateRect(gIrWindow, nullptr, TRUE);
  UpdateWindow(gIrWindow);
}

void drawIrSplCurves(int firstSlot, int secondSlot)
{
  if (gIrSplWindow == nullptr) return;
  HDC dc = GetDC(gIrSplWindow);
  paintIrSplGrid(dc);
  if (firstSlot >= 0) paintIrSplCurve(dc, firstSlot);
  if (secondSlot >= 0) paintIrSplCurve(dc, secondSlot);
  ReleaseDC(gIrSplWindow, dc);
}

// "szChild_IR": the time view. Keeps gIrWindow and its client size; records its place in
// gWindowRects entry 59; the mouse and the arrow keys read the global window out in the title.
LRESULT CALLBACK irChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
    case WM_DESTROY:
      if (gIrWindow == hwnd) gIrWindow = nullptr;
      return 0;
    case WM_MOVE: recordMove(hwnd, kIrWindowRect, kIrTitle, lParam); break;
    case WM_SIZE:
      gIrWindowClientWidth = LOWORD(lParam);
      gIrWindowClientHeight = HIWORD(lParam);
      recordSize(hwnd, kIrWindowRect, kIrTitle, lParam);
      break;
    case WM_PAINT: paintInto(hwnd, [](HWND, HDC dc) { paintImpulseResponse(dc, false); }); return 0;
    case WM_MOUSEMOVE: onIrMouseMove(hwnd, lParam); return 0;
    case WM_KEYDOWN: onIrKey(hwnd, wParam); return 0;
    default: break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

// "szChild_IR_SPL": the SPL and phase view. Keeps gIrSplWindow and its client size; records its
// place in gWindowRects entry 58; paints the grid and the Opt slot last chosen.
LRESULT CALLBACK irSplChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
    case WM_DESTROY:
      if (gIrSplWindow == hwnd) gIrSplWindow = nullptr;
      return 0;
    case WM_MOVE: recordMove(hwnd, kIrSplWindowRect, kIrSplTitle, lParam); break;
    case WM_SIZE:
      gIrSplClientWidth = LOWORD(lParam);
      gIrSplClientHeight = HIWORD(lParam);
      recordSize(hwnd, kIrSplWindowRect, kIrSplTitle, lParam);
      break;
    case WM_PAINT:
      paintInto(hwnd, [](HWND, HDC dc) {
        paintIrSplGrid(dc);
        paintIrSplCurve(dc, gIrShownOptIndex);
      });
      return 0;
    default: break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}
