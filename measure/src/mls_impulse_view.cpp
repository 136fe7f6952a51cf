// The impulse view's display curves, marker, distance read-out and plot.
#include "measure/mls_impulse_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/plot_labels.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "measure/frequency_response.h"
#include "measure/mls.h"
#include "mls_plot_support.h"

// Shows a span of two impulse responses from gImpulseScrollPos on, with a marker at
// gTimeWindowStart that a click or an arrow key moves. Both input handlers change
// gTimeWindowStart, draw the marker and then go through markerMoved, which refreshes the caption,
// the display curves and the distance box. Painting does not read the impulses for its curves: it
// draws the slots of gMlsCurves that updateImpulseDisplayCurves filled, so that must run after a
// change of scroll position or window start. Drawing and hit testing share gImpulseViewWidth and
// gImpulseViewHeight, which have to match the window.
int gImpulseScrollPos = 0;
int gImpulseMarkerX = 0;
int gImpulseViewWidth = 0;
int gImpulseViewHeight = 0;

namespace {

using namespace mlsplot;

constexpr const char* kTitlePrefix = "MLS Impulse Response";
// Sample 50 counts as 0 ms. The time labels and acousticDistanceCm both subtract it, so the axis
// and the distance agree only while they share this value.
constexpr int kTimeZeroSample = 50;

int windowWidthSamples() { return static_cast<int>(std::strtol(gTimeWindowWidthText, nullptr, 10)); }

// A null buffer or an index outside it reads as silence, so callers may scroll past the end or run
// before a measurement without checks of their own.
float impulseAt(const float* impulse, int index) {
  return impulse && index >= 0 && index < kImpulseFloats ? impulse[index] : 0.0f;
}

// Marker x of a sample on screen.
int markerX(int sample, int width) {
  // The plot starts at x = 60, is 80 pixels narrower than the view and spans 2000 samples, hence
  // 0.0005. With width 880 and scroll 100, sample 600 lands at 500 * 800 * 0.0005 + 60 = 260.
  return static_cast<int>((sample - gImpulseScrollPos) * (width - 80) * 0.0005 + 60);
}

// Draws straight onto the window, outside a paint, so the new position shows at once. The line at
// the old position is not erased here; that is left to the next repaint.
void drawMarkerLine(HWND view, int x) {
  HDC dc = GetDC(view);
  if (!dc) return;
  HGDIOBJ previous = SelectObject(dc, gPenBlack1);
  line(dc, x, 19, x, gImpulseViewHeight - 20);
  SelectObject(dc, previous);
  gImpulseMarkerX = x;
  ReleaseDC(view, dc);
}

// After the marker moved: title, curves, distance box.
void markerMoved(HWND view) {
  setImpulseViewTitle();
  updateImpulseDisplayCurves();
  if (HDC dc = GetDC(view)) {
    drawAcousticDistance(dc);
    ReleaseDC(view, dc);
  }
}

// `zero` is the curve's zero line in grid steps from the top, `scale` the grid steps per unit of
// value. With height 400 a step is 20 pixels, so zero 9, scale 0.05 and value 40 give y = 20 + 180
// - 40 = 160. With `gated` false only the pen position moves and no line appears.
void drawCurve(HDC dc, const float* values, double zero, double scale, int height, bool gated = true) {
  const double ys = (height - 40) / 18.0;
  const double xs = gImpulseViewWidth - 80;
  for (int j = 0; j < kImpulseViewSamples; ++j) {
    const int x = static_cast<int>(60 + j * xs * 0.0005);
    const int y = clampY(20 + zero * ys - scale * ys * values[j], height);
    if (j == 0) MoveToEx(dc, x, y, nullptr);
    if (gated) LineTo(dc, x, y);
  }
}

}  // namespace

void setImpulseViewTitle(bool viewFormat) {
  if (!gMlsImpulseWindow) return;
  char title[160];
  std::snprintf(title, sizeof title,
                viewFormat ? "%s  Ref=%.2f, In=%.2f, Bin=%d, Scroll [%d - %d]" : "%s  Ref=%.2f, In=%.2f, Bin=%d, Scroll[%d - %d]",
                kTitlePrefix,
                impulseAt(gRefImpulse, gTimeWindowStart), impulseAt(gInImpulse, gTimeWindowStart), gTimeWindowStart,
                gImpulseScrollPos, gImpulseScrollPos + kImpulseViewSamples);
  SetWindowTextA(gMlsImpulseWindow, title);
}

// Copies the visible span into the three display slots and asks for a repaint. If one of the slots
// is missing nothing is written and no repaint is requested.
void updateImpulseDisplayCurves() {
  float* ref = gMlsCurves[kImpulseRefSlot];
  float* in = gMlsCurves[kImpulseInSlot];
  float* shape = gMlsCurves[kImpulseWindowSlot];
  if (!ref || !in || !shape) return;
  // Window types above 4 begin their shape the window width ahead of the start sample. With scroll
  // 0, start 300 and width 100, j = 200 reads entry 0 of gWindowWorkB; entries outside the table
  // show as 0.
  const int lead = gMlsWindowType > 4 ? windowWidthSamples() : 0;
  for (int j = 0; j < kImpulseViewSamples; ++j) {
    const int s = gImpulseScrollPos + j;
    ref[j] = impulseAt(gRefImpulse, s) * kImpulseDisplayScale;
    in[j] = impulseAt(gInImpulse, s) * kImpulseDisplayScale;
    const long w = static_cast<long>(j) + gImpulseScrollPos + lead - gTimeWindowStart;
    shape[j] = j < gTimeWindowStart - gImpulseScrollPos - lead || w < 0 || w >= kTimeWindowEntries
                   ? 0.0f
                   : gWindowWorkB[w] * kWindowShapeScale;
  }
  if (gMlsImpulseWindow) InvalidateRect(gMlsImpulseWindow, nullptr, TRUE);
}

void onImpulseViewClick(HWND view, LPARAM position) {
  // LOWORD and HIWORD are unsigned; the cast to short keeps negative client coordinates negative,
  // so the range test below rejects them.
  const int x = static_cast<short>(LOWORD(position));
  const int y = static_cast<short>(HIWORD(position));
  const int w = gImpulseViewWidth, h = gImpulseViewHeight;
  // Clicks outside the plot frame are ignored. The test on w also keeps the division by w - 80
  // from meeting zero.
  if (x < 60 || x >= w - 18 || y < 20 || y >= h - 20 || w <= 80) return;
  // The inverse of markerX without the scroll offset: with w = 880, x = 260 gives 200 * 2000 / 800
  // = 500, and a scroll position of 100 makes the start sample 600.
  const double p = (x - 60) * 2000.0 / (w - 80);
  drawMarkerLine(view, static_cast<int>(p * (w - 80) * 0.0005 + 60));
  gTimeWindowStart = static_cast<int>(p + gImpulseScrollPos);
  markerMoved(view);
}

// Moves the start by one sample per key, held within the visible span, so the view never scrolls
// to follow it. While the start lies off screen the keys do nothing.
void onImpulseViewArrowKey(HWND view, WPARAM key) {
  if (gTimeWindowStart < gImpulseScrollPos || gTimeWindowStart > gImpulseScrollPos + kImpulseViewSamples) return;
  if (key == VK_LEFT)
    gTimeWindowStart = std::max(gTimeWindowStart - 1, gImpulseScrollPos);
  else if (key == VK_RIGHT)
    gTimeWindowStart = std::min(gTimeWindowStart + 1, gImpulseScrollPos + kImpulseViewSamples);
  else
    return;
  drawMarkerLine(view, markerX(gTimeWindowStart, gImpulseViewWidth));
  markerMoved(view);
}

// Time of flight times speed of sound, with the pulse delay in ms and the result in cm. Start 194
// at 48000 Hz with no delay and 344 m/s gives 144 / 48000 = 0.003 s, or 103.2 cm. A start before
// the time zero makes the first term negative.
double acousticDistanceCm() {
  const double c = std::strtod(gSpeedOfSoundText, nullptr);
  const double rate = mlsSampleRateHz();
  const double delay = std::strtod(gPulseDelayText, nullptr);
  return ((gTimeWindowStart - kTimeZeroSample) / rate + delay * 0.001) * c * 100.0;
}

// The filled rectangle covers the previous reading, so markerMoved can call this directly without
// waiting for a repaint.
void drawAcousticDistance(HDC dc) {
  char text[64];
  std::snprintf(text, sizeof text, "Acoustical Distance: %.3f cm", acousticDistanceCm());
  const int h = gImpulseViewHeight;
  SetROP2(dc, R2_COPYPEN);
  HGDIOBJ brush = SelectObject(dc, gBrushYellow);
  Rectangle(dc, 65, h - 47, 293, h - 27);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ font = SelectObject(dc, gSystemFont);
  mlsplot::text(dc, 70, h - 45, text);
  SelectObject(dc, font);
  SelectObject(dc, brush);
  SetBkMode(dc, OPAQUE);
}

void drawImpulseCurves(HDC dc) {
  const int w = gImpulseViewWidth, h = gImpulseViewHeight;
  if (gTimeWindowStart >= gImpulseScrollPos && gTimeWindowStart <= gImpulseScrollPos + kImpulseViewSamples) {
    const int xm = markerX(gTimeWindowStart, w);
    HGDIOBJ previous = SelectObject(dc, gPenBlack1);
    // R2_NOT inverts what lies beneath, which keeps the marker visible over grid and background.
    // The mode must return to R2_COPYPEN before the curves, or they would be inverted too.
    SetROP2(dc, R2_NOT);
    line(dc, xm, 19, xm, h - 20);
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, previous);
    gImpulseMarkerX = xm;
  }
  HGDIOBJ font = SelectObject(dc, gFontHelv6);
  const struct {
    int slot;
    const char* label;
    int y;
    double zero, scale;
  } curves[2] = {{kImpulseRefSlot, "Ref", 30, 4, 0.05},
                 {kImpulseInSlot, "In", 50, 9, std::ldexp(0.05, std::clamp(gImpulseZoomIndex, 0, 6))}};
  for (const auto& c : curves) {
    const float* slot = gMlsCurves[c.slot];
    if (!slot || slot[kImpulseViewSamples + kCurveVisible] != 1.0f) continue;
    HPEN pen = trailerPen(slot + kImpulseViewSamples);
    HGDIOBJ previous = SelectObject(dc, pen);
    text(dc, w - 75, c.y, c.label);
    line(dc, w - 50, c.y, w - 25, c.y);
    drawCurve(dc, slot, c.zero, c.scale, h);
    // The pen has to leave the DC before DeleteObject, which fails on a selected pen.
    SelectObject(dc, previous);
    DeleteObject(pen);
  }
  const float* shape = gMlsCurves[kImpulseWindowSlot];
  if (shape && gShowWindowShape == 1) {
    HGDIOBJ previous = SelectObject(dc, gPenGreen1);
    drawCurve(dc, shape, 9, 0.05, h, shape[kImpulseViewSamples + kCurveGreen] == 1.0f);
    SelectObject(dc, previous);
  }
  SelectObject(dc, font);
}

// Paints from back to front: frame and grid first, then labels, curves and the distance box, so
// later items cover earlier ones. Height is divided into 18 steps and width into 40, which gives
// the 17 and 39 inner grid lines.
void drawImpulsePlot(HDC dc) {
  const int w = gImpulseViewWidth, h = gImpulseViewHeight;
  const double xs = w - 80;
  const double ys = (h - 40) / 18.0;
  const double rate = mlsSampleRateHz();

  HGDIOBJ pen = SelectObject(dc, gPenBlue2);
  Rectangle(dc, 59, 18, w - 18, h - 20);
  for (int i = 1; i <= 17; ++i) {
    const int y = static_cast<int>(20 + i * ys);
    for (int x = 60; x < w - 20; x += 2) SetPixel(dc, x, y, kGridColour);
  }
  for (int i = 1; i <= 39; ++i) {
    const int x = static_cast<int>(60 + i * xs * 0.025);
    for (int y = 19; y < h - 22; y += 2) SetPixel(dc, x, y, kGridColour);
  }
  SelectObject(dc, gPenDarkRed1);
  line(dc, 60, static_cast<int>(20 + 9 * ys), w - 20, static_cast<int>(20 + 9 * ys));

  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, gPenBlue2);
  HGDIOBJ brush = SelectObject(dc, gBrushYellow);
  RoundRect(dc, w / 2 - 120, 1, w / 2 + 135, 21, 15, 15);
  SelectObject(dc, brush);
  text(dc, w / 2 - 80, 2, "Impulse Response vs. Time");

  SelectObject(dc, gFontHelv6);
  char label[32];
  // Where the grid lines lie closer than a text line, every so many is labelled, counted from the
  // zero line (the ninth) both ways.
  const int stride = labelStride(dc, ys);
  for (int i = 9 % stride; i <= 18; i += stride) {
    std::snprintf(label, sizeof label, "%.0f", 180.0 - 20.0 * i);
    label[4] = '\0';
    text(dc, 30, static_cast<int>(10 + i * ys), label);
  }
  text(dc, 3, (h - 15) / 2, "DAC");
  // A time label every 50 samples where it clears the one before it; on a narrow view some are
  // left out rather than run together. "ms" stands above the row, at its right end.
  LabelRow times(dc, w);
  for (int j = 0; j < kImpulseViewSamples; j += 50) {
    // With scroll 0 and 48000 Hz, j = 100 is 50 samples after time zero and reads "1.0"; samples
    // before time zero get negative times.
    std::snprintf(label, sizeof label, "%.1f", (gImpulseScrollPos + j - kTimeZeroSample) * 1000.0 / rate);
    times.draw(static_cast<int>(50 + (j + 1) * xs * 0.0005), h - 15, label);
  }
  text(dc, w - 16, h - 28, "ms");
  SelectObject(dc, pen);
  setImpulseViewTitle();
  drawImpulseCurves(dc);
  drawAcousticDistance(dc);
}
