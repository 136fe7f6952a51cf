// The two-column reference/measurement level meter and the impulse-file dialog record.
#include "measure/level_meter.h"

#include "core/frame_gdi.h"
#include "measure/impulse_files.h"

namespace {

constexpr int kSegmentPitch = 10;     // pixels between segment tops: neighbours share an edge
constexpr int kSegmentHeight = 11;
constexpr int kLeftColumnX = 5;       // segment x range from the client's left edge
constexpr int kRightColumnX = 22;
constexpr int kColumnWidth = 13;
constexpr int kRuleY = 11;

constexpr char kImpulseFilter[] =
    "MLS Impulse (*.RES)\0*.res\0Text Files (*.txt)\0*.txt\0WAV Files (*.wav)\0*.wav\0All Files (*.*)\0*.*\0";

void drawSegment(HDC dc, const RECT& client, int x, int k) {
  const int top = client.bottom - kSegmentPitch * k - 13;
  Rectangle(dc, client.left + x, top, client.left + x + kColumnWidth, top + kSegmentHeight);
}

void drawEmptyColumn(HDC dc, const RECT& client, int x) {
  for (int k = 0; k < kLevelMeterSegments; ++k) drawSegment(dc, client, x, k);
}

// Segment k is filled with ramp brush 17 - k: green at the bottom, dark red at the top.
void fillColumn(HDC dc, const RECT& client, int x, float level) {
  for (int k = 0; k < kLevelMeterSegments; ++k) {
    if (!(level >= kLevelMeterStep * static_cast<float>(k))) continue;
    HGDIOBJ previous = SelectObject(dc, gLevelBrushes[kLevelMeterSegments - 1 - k]);
    drawSegment(dc, client, x, k);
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
  drawEmptyColumn(dc, client, kLeftColumnX);
  MoveToEx(dc, client.left, kRuleY, nullptr);
  LineTo(dc, client.right + 5, kRuleY);
  fillColumn(dc, client, kLeftColumnX, inLevel);
  drawEmptyColumn(dc, client, kRightColumnX);
  fillColumn(dc, client, kRightColumnX, refLevel);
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
