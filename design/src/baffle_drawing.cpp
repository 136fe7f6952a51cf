// Drawings of the diffraction calculator: the baffle view (grid, outline, drivers, microphone,
// edge elements) and the sketch of the edge profile. Grid point (x, y) lies at view pixel
// (4x + 4, 468 - 4y).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frame_gdi.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "design/driver_icon.h"
#include "design/edge_diffraction.h"
#include "text_number.h"

namespace {

// Each dot is one grid unit: columns 4 to 408 are x = 0 to 101, and rows 468 up to 4 are y = 0 to
// 116.
constexpr int kGridRight = 408;   // the last column of dots, pixels
constexpr int kGridBottom = 468;
constexpr float kIconDistance = 620.0f;

// Cuts to a whole pixel; node (80, 80) lands at (324, 148), with y turned over because view pixels
// count downwards.
int pixelX(double x) { return static_cast<int>(4.0 * x + 4.0); }
int pixelY(double y) { return static_cast<int>(468.0 - 4.0 * y); }

// Centimetres per grid unit for drawing; a raster the editor would refuse draws as its 0.01.
double drawingRaster() {
  // drawDriver divides by the result, so 0 or less must not get through.
  const double raster = textSlotNumber(gBaffleSetup->rasterText);
  return raster > 0.0 ? raster : 0.01;
}

// FillRect leaves out the right and bottom edges, so this covers 5 by 5 pixels; callers pass a
// corner 2 pixels left of and above the point to centre it.
void fillSquare(HDC dc, int left, int top, HBRUSH brush) {
  const RECT r{left, top, left + 5, top + 5};
  FillRect(dc, &r, brush);
}

// Clears the view to its own look first, so what is drawn next lies on top of it.
void updateView(HWND view) {
  // UpdateWindow has the pending paint handled before it returns; left pending, it would come
  // later and wipe out what the caller draws through GetDC.
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
}

// The slot's position is in grid units, diameter and raster are in centimetres. The piston points
// come from the same function, radius and divisions as in a run, so the squares show a run's
// source points.
void drawDriver(HDC dc, const DriverSlot& slot, const char* number, double diameter, double raster) {
  const int cx = pixelX(slot.x);
  const int cy = pixelY(slot.y);
  gDriverIconScale[0] = static_cast<float>(1.2 * diameter / (0.5 * raster));
  buildDriverIconMesh(dc, 1, 0);
  renderDriverIcon(dc, 0.0f, 0.0f, 0.0f, static_cast<float>(cx), static_cast<float>(cy), kIconDistance, 1, 0);
  TextOutA(dc, cx + 4, cy, number, 1);

  float offsets[kMaxPistonPoints][2];
  const int count = pistonOffsets(static_cast<float>(diameter / 2.0), gPistonDivisions, offsets);
  for (int p = 0; p < count; ++p) {
    // At 3.8 pixels per grid unit instead of 4 the points sit slightly inside their true place: 5
    // cm at raster 1 is drawn 19 pixels out, not 20.
    const int du = static_cast<int>(3.8 * offsets[p][0] / raster);
    const int dv = static_cast<int>(3.8 * offsets[p][1] / raster);
    const RECT r{cx + du - 2, cy - dv - 2, cx + du + 3, cy - dv + 3};
    FillRect(dc, &r, gBlueRampBrushes[3]);
  }
}

}  // namespace

void drawBaffleGrid(HWND view) {
  if (view == nullptr) return;
  // This wipes the view, so the grid has to come before drawBaffleLayout and drawEdgeElements,
  // which draw over what is there.
  updateView(view);
  HDC dc = GetDC(view);
  RECT client{};
  GetClientRect(view, &client);
  const PenStyle& background = gPenTable[0];
  HBRUSH brush = CreateSolidBrush(RGB(background.red & 0xFF, background.green & 0xFF, background.blue & 0xFF));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  for (int y = 4; y <= kGridBottom; y += 4)
    for (int x = 4; x <= kGridRight; x += 4) SetPixel(dc, x, y, RGB(0, 0, 0));
  // The brush has to leave the context before DeleteObject, which fails on a selected one.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  ReleaseDC(view, dc);
}

void drawBaffleLayout(HWND view) {
  if (view == nullptr) return;
  const BaffleSetup& b = *gBaffleSetup;
  HDC dc = GetDC(view);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlack1);
  const int count = std::clamp(b.nodeCount, 0, kBaffleMaxNodeCount);
  for (int k = 0; k < count; ++k) {
    if (k == 0)
      MoveToEx(dc, pixelX(b.nodes[k].x), pixelY(b.nodes[k].y), nullptr);
    else
      LineTo(dc, pixelX(b.nodes[k].x), pixelY(b.nodes[k].y));
  }
  // The node list does not repeat its first node, so a closed outline needs this extra line; for
  // the square example it is the side from node 3 to node 0.
  if (count > 0 && b.outlineState >= 2 && b.outlineState <= 4) LineTo(dc, pixelX(b.nodes[0].x), pixelY(b.nodes[0].y));

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  char number[16];
  for (int k = 0; k < count; ++k) {
    const int x = b.nodes[k].x, y = b.nodes[k].y;
    fillSquare(dc, 4 * x + 2, 466 - 4 * y, gLevelBrushes[10]);
    std::snprintf(number, sizeof number, "%d", k);
    TextOutA(dc, 4 * x + 7, 460 - 4 * y, number, static_cast<int>(std::strlen(number)));
  }
  const double diameter = textSlotNumber(gCurrentDriver->diameterText);
  const double raster = drawingRaster();
  if (b.drivers[0].enabled == 1) drawDriver(dc, b.drivers[0], "1", diameter, raster);
  if (b.drivers[1].enabled == 1) drawDriver(dc, b.drivers[1], "2", diameter, raster);

  SelectObject(dc, gPenDarkRed1);
  // The 4 pixels that pixelX adds are in the ellipse's bounds instead: at (40, 40) it spans 156 to
  // 172, centred on 164 like a node there. The vertical stroke closes its right side.
  const int mx = static_cast<int>(4.0f * b.micX), my = static_cast<int>(469.0f - 4.0f * b.micY);
  Ellipse(dc, mx - 4, my - 8, mx + 12, my + 8);
  MoveToEx(dc, mx + 11, my - 8, nullptr);
  LineTo(dc, mx + 11, my + 8);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldPen);
  ReleaseDC(view, dc);
}

void drawEdgeElements(HWND view) {
  if (view == nullptr) return;
  HDC dc = GetDC(view);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  const int count = std::clamp(gEdgeElementCount, 0, kEdgeCapacity);
  for (int e = 0; e < count; ++e) {
    const EdgeElement& element = gEdgeElements[e];
    MoveToEx(dc, pixelX(element.first.x), pixelY(element.first.y), nullptr);
    LineTo(dc, pixelX(element.second.x), pixelY(element.second.y));
  }
  // A second pass, so that no later element's line crosses a finished square.
  for (int e = 0; e < count; ++e) {
    const EdgeElement& element = gEdgeElements[e];
    fillSquare(dc, static_cast<int>(4.0f * element.first.x + 2.0f), static_cast<int>(466.0f - 4.0f * element.first.y),
               gLevelBrushes[10]);
    fillSquare(dc, static_cast<int>(4.0f * element.midX + 2.0f), static_cast<int>(466.0f - 4.0f * element.midY),
               gLevelBrushes[17]);
  }
  SelectObject(dc, oldPen);
  ReleaseDC(view, dc);
}

void drawEdgeProfile(HWND view) {
  if (view == nullptr) return;
  updateView(view);
  HDC dc = GetDC(view);
  RECT client{};
  GetClientRect(view, &client);
  client.top += 1;
  FillRect(dc, &client, gBrushYellow);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, gFontHelv6);
  TextOutA(dc, 40, 2, "Baffle Edge", 11);
  HGDIOBJ oldPen = SelectObject(dc, gPenBlue2);
  const auto line = [dc](int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  };
  // The profiles share this starting point, from which their first LineTo continues; an unknown
  // profile leaves the sketch with its caption alone.
  MoveToEx(dc, 40, 30, nullptr);
  switch (gEdgeProfile) {
    case kEdgeSquare:
      LineTo(dc, 100, 30);
      LineTo(dc, 100, 80);
      break;
    case kEdgeBevel:
      LineTo(dc, 70, 30);
      LineTo(dc, 100, 60);
      LineTo(dc, 100, 80);
      TextOutA(dc, 85, 17, "b", 1);
      line(74, 30, 98, 30);
      TextOutA(dc, 103, 38, "a", 1);
      line(100, 33, 100, 57);
      break;
    case kEdgeRound:
      LineTo(dc, 70, 30);
      line(100, 60, 100, 80);
      // GDI arcs run counterclockwise by default, so this is the upper right quarter of the
      // circle, from (100, 60) to (70, 30), where the two straight parts end.
      Arc(dc, 40, 30, 100, 90, 100, 60, 70, 30);
      TextOutA(dc, 85, 45, "r", 1);
      line(73, 55, 90, 40);
      break;
    default: break;
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  ReleaseDC(view, dc);
}
