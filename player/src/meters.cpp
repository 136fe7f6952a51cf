// The input and output level meters. Called once per audio block from the block-clock thread
// (time-critical priority) and by the player dialogs on the user-interface thread; see meters.h.
#include "player/meters.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "core/frame_gdi.h"
#include "engine/engine.h"

int gRearPorts[4] = {3, 4, 5, 6};
int gMeterMarkPorts[2] = {1, 1};

namespace {

// Indices into gMeterPens, in the order the frame makes them.
enum MeterPen : int { kGreen = 0, kRed = 1, kBlue = 2, kOrange = 3, kMagenta = 4, kPurple = 5 };

constexpr int kReferenceLineY = 23;  // client y of the black reference line across the meter
constexpr int kBarX0 = 4;            // client x of bar 1, from the left edge
constexpr int kBarSpacing = 8;
constexpr int kBarTopGap = 7;        // a bar's top lies this far above the bottom, plus its height

// Geometry and scale of one meter. Distances are pixels above the bottom of the client area.
struct MeterScale {
  int bars;
  int footAboveBottom;  // where the bar line starts
  int stepPixels;       // rise per threshold reached
  std::span<const std::int32_t> thresholds;
  std::int32_t clipLevel;
  int clipFrom, clipTo;  // the clip mark's line
};

constexpr MeterScale kInputScale{kInputMeterBars, 2, 5, kInputMeterThresholds, kInputMeterClipLevel, 172, 177};
constexpr MeterScale kOutputScale{kOutputMeterBars, 0, 4, kOutputMeterThresholds, kOutputMeterClipLevel, 177, 184};

constexpr MeterPen kInputBarPens[kInputMeterBars] = {kGreen, kOrange, kGreen, kBlue, kMagenta, kBlue, kGreen, kGreen};

// Each meter's call counter. The two threads that call a meter may overlap; the counter wraps in
// one atomic step, so one of them sees each 10th call and no erase is lost or doubled.
std::atomic<int> gInputMeterCalls{0};
std::atomic<int> gOutputMeterCalls{0};

bool countCallAndDueForErase(std::atomic<int>& calls) {
  int seen = calls.load(std::memory_order_relaxed);
  int next;
  do {
    next = seen + 1 >= kMeterErasePeriod ? 0 : seen + 1;
  } while (!calls.compare_exchange_weak(seen, next, std::memory_order_relaxed));
  return next == 0;
}

// The control repaints its own background now; from another thread this waits for the
// user-interface thread to do it.
void eraseMeterControl(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

bool listHolds(std::span<const int> ports, int port) { return std::find(ports.begin(), ports.end(), port) != ports.end(); }

// Later rules win: orange for ports 3 and 4, then subwoofer, then mark, then rear.
MeterPen outputBarPen(int port) {
  MeterPen pen = (port == 3 || port == 4) ? kOrange : kGreen;
  if (listHolds(gSubPorts, port)) pen = kMagenta;
  if (listHolds(gMeterMarkPorts, port)) pen = kPurple;
  if (listHolds(gRearPorts, port)) pen = kBlue;
  return pen;
}

int barHeight(const MeterScale& scale, float value) {
  // Compared in double so that value >= threshold holds exactly for the integer thresholds.
  const double v = value;
  int reached = 0;
  for (std::int32_t t : scale.thresholds) reached += v >= double(t) ? 1 : 0;
  return reached * scale.stepPixels;
}

void drawLine(HDC dc, MeterPen pen, int x, int fromY, int toY) {
  HGDIOBJ previous = SelectObject(dc, gMeterPens[pen]);
  MoveToEx(dc, x, fromY, nullptr);
  LineTo(dc, x, toY);
  SelectObject(dc, previous);
}

template <typename PenOf>
int drawMeter(HWND window, const float* values, const MeterScale& scale, std::atomic<int>& calls, PenOf penOf) {
  // A null window would make the erase invalidate every window, and GetDC give the screen.
  if (!window || !values) return 0;
  if (countCallAndDueForErase(calls)) eraseMeterControl(window);
  const bool eraseRequested = values[scale.bars - 1] == kMeterEraseRequest;
  if (eraseRequested) eraseMeterControl(window);

  HDC dc = GetDC(window);
  if (!dc) return 0;
  RECT client{};
  GetClientRect(window, &client);
  MoveToEx(dc, client.left, kReferenceLineY, nullptr);  // the DC's own default pen: 1 px black
  LineTo(dc, client.right, kReferenceLineY);

  for (int bar = 0; bar < scale.bars; ++bar) {
    const float value = (eraseRequested && bar == scale.bars - 1) ? 0.0f : values[bar];
    const int x = client.left + kBarX0 + kBarSpacing * bar;
    const int top = client.bottom - kBarTopGap - barHeight(scale, value);
    drawLine(dc, penOf(bar + 1), x, client.bottom - scale.footAboveBottom, top);
    if (double(value) >= double(scale.clipLevel))
      drawLine(dc, kRed, x, client.bottom - scale.clipFrom, client.bottom - scale.clipTo);
  }
  ReleaseDC(window, dc);
  return 0;
}

}  // namespace

int drawInputMeter(HWND window, const float* values) {
  return drawMeter(window, values, kInputScale, gInputMeterCalls, [](int port) { return kInputBarPens[port - 1]; });
}

int drawOutputMeter(HWND window, const float* values) {
  return drawMeter(window, values, kOutputScale, gOutputMeterCalls, outputBarPen);
}

void clearLevelMeters() {
  static constexpr float kInputErase[kInputMeterBars] = {0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest};
  static constexpr float kOutputErase[kOutputMeterBars] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, kMeterEraseRequest};
  drawInputMeter(gInputMeterWindow, kInputErase);
  drawOutputMeter(gOutputMeterWindow, kOutputErase);
}
