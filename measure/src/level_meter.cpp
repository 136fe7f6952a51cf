// The two-column reference/measurement level meter and the impulse-file dialog record.
#include "measure/level_meter.h"

#include <algorithm>

#include "core/frame_gdi.h"
#include "measure/impulse_files.h"

namespace {

constexpr int kMaxSegmentPitch = 10;   // pixels between segment tops in a tall control
constexpr int kMinSegmentPitch = 2;
constexpr int kBottomMargin = 2;       // pixels below the bottom segment
constexpr int kRuleGap = 2;            // pixels from the rule down to the top segment
constexpr int kLeftColumnX = 5;        // segment x range from the client's left edge
constexpr int kRightColumnX = 22;
constexpr int kColumnWidth = 13;

// Where the segments go in a client rectangle: the pitch is the largest (up to 10 pixels) that
// fits all segments, the rule above them and the margin below into the control's height.
// Neighbouring segments share an edge line, so a segment is pitch + 1 pixels tall.
struct MeterLayout {
  int pitch;
  int bottom;   // one below the bottom segment's last row
  int ruleY;
};

MeterLayout layoutOf(const RECT& client) {
  const int height = client.bottom - client.top;
  const int fit = (height - kBottomMargin - 1 - kRuleGap - 1) / kLevelMeterSegments;
  const int pitch = std::clamp(fit, kMinSegmentPitch, kMaxSegmentPitch);
  const int bottom = client.bottom - kBottomMargin;
  return {pitch, bottom, bottom - kLevelMeterSegments * pitch - 1 - kRuleGap};
}

constexpr char kImpulseFilter[] =
    "MLS Impulse (*.RES)\0*.res\0Text Files (*.txt)\0*.txt\0WAV Files (*.wav)\0*.wav\0All Files (*.*)\0*.*\0";

void drawSegment(HDC dc, const RECT& client, const MeterLayout& layout, int x, int k) {
  const int top = layout.bottom - layout.pitch * (k + 1) - 1;
  Rectangle(dc, client.left + x, top, client.left + x + kColumnWidth, top + layout.pitch + 1);
}

void drawEmptyColumn(HDC dc, const RECT& client, const MeterLayout& layout, int x) {
  for (int k = 0; k < kLevelMeterSegments; ++k) drawSegment(dc, client, layout, x, k);
}

// Segment k is filled with ramp brush 17 - k: green at the bottom, dark red at the top.
void fillColumn(HDC dc, const RECT& client, const MeterLayout& layout, int x, float level) {
  for (int k = 0; k < kLevelMeterSegments; ++k) {
    if (!(level >= kLevelMeterStep * static_cast<float>(k))) continue;
    HGDIOBJ previous = SelectObject(dc, gLevelBrushes[kLevelMeterSegments - 1 - k]);
    drawSegment(dc, client, layout, x, k);
    SelectObject(dc, previous);
  }
}

}  // namespace

void drawRefInLevelMeter(HWND meter, float inLevel, float refLevel) {
  if (meter == nullptr) return;
  InvalidateRect(meter, nullptr, TRUE);
  UpdateWindow(meter);
  paintRefInLevelMeter(meter, inLevel, refLevel);
}

void paintRefInLevelMeter(HWND meter, float inLevel, float refLevel) {
  if (meter == nullptr) return;
  HDC dc = GetDC(meter);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(meter, &client);
  const MeterLayout layout = layoutOf(client);
  drawEmptyColumn(dc, client, layout, kLeftColumnX);
  MoveToEx(dc, client.left, layout.ruleY, nullptr);
  LineTo(dc, client.right + 5, layout.ruleY);
  fillColumn(dc, client, layout, kLeftColumnX, inLevel);
  drawEmptyColumn(dc, client, layout, kRightColumnX);
  fillColumn(dc, client, layout, kRightColumnX, refLevel);
  ReleaseDC(meter, dc);
}

void setupImpulseFileDialog(HWND owner) {
  gImpulseFileDialog = OPENFILENAMEA{};
  gImpulseFileDialog.lStructSize = sizeof gImpulseFileDialog;
  gImpulseFileDialog.hwndOwner = owner;
  gImpulseFileDialog.lpstrFilter = kImpulseFilter;
  gImpulseFileDialog.nMaxFile = sizeof gImpulseFilePath;
  gImpulseFileDialog.nMaxFileTitle = sizeof gImpulseFileTitle;
  gImpulseFileDialog.lpstrDefExt = "res";
}
