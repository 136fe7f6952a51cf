// The outline of the baffle: its checks, its edge elements and the two examples.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/text_slot.h"
#include "design/baffle_editor.h"
#include "resources/diffraction_calculator.h"
#include "text_number.h"

namespace {

constexpr const char* kCaption = "OV Message";
constexpr float kShortestCutSide = 4.0f;   // grid units; a side this long or shorter stays whole
constexpr int kMostInteriorPoints = 59;    // per side; the rest of a longer side stays one element

// Returns 1, the refusal code of prepareBaffleEdges, so a check can show its message and leave in
// one statement.
int warn(const char* text) {
  MessageBoxA(gFrameWindow, text, kCaption, MB_OK | MB_ICONWARNING);
  return 1;
}

EdgePoint nodePoint(int k) {
  return {static_cast<float>(gBaffleSetup->nodes[k].x), static_cast<float>(gBaffleSetup->nodes[k].y), {0.0f, 0.0f}};
}

// Reads gBaffleNodePoints, which must be filled for the first `count` nodes. Two nodes clash when
// both coordinates differ by less than 0.1 grid unit.
bool duplicateNodes(int count) {
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (std::fabs(gBaffleNodePoints[i].x - gBaffleNodePoints[j].x) < 0.1f &&
          std::fabs(gBaffleNodePoints[i].y - gBaffleNodePoints[j].y) < 0.1f)
        return true;
  return false;
}

// The first point of a side and its interior points about 2 units apart, strictly inside the side
// (tested with the small margins the cut has always used). Calls add(point) for each and returns
// their number.
template <typename Add>
int cutSide(const EdgePoint& a, const EdgePoint& b, Add add) {
  // The end point b is left out because it is the next side's first point; adding it here would
  // put each corner in the list twice.
  add(a);
  int count = 1;
  const float length = pointDistance(a, b);
  if (!(length > kShortestCutSide)) return count;
  // A side of 80 units gives 40 parts of 2 units, so 39 interior points and 40 in all; a side of 5
  // gives 2 parts of 2.5.
  const int parts = static_cast<int>(length * 0.5f);
  const float x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  // A side of 140 units has 70 parts, but the last point added lies 118 units along it, and the
  // remaining 22 form one element.
  for (int k = 1; k <= kMostInteriorPoints; ++k) {
    EdgePoint p{x1, y1, {0.0f, 0.0f}};
    bool inside = false;
    // A side is stepped along x unless it is nearly vertical, where the slope's divisor would
    // approach 0. From (0, 0) to (30, 40) the 25 parts advance x by 1.2 and y by 1.6, which is 2
    // units along the side.
    if (std::fabs(x1 - x2) > 0.5f) {
      p.x = x1 + k * (x2 - x1) / parts;
      p.y = y1 + (p.x - x1) * (y2 - y1) / (x2 - x1);
      inside = x1 < x2 ? x1 * 1.0001f < p.x && p.x < x2 * 0.9999f : x2 * 1.0001f < p.x && p.x < x1 * 0.9999f;
    } else {
      const float step = std::fabs(y1 - y2) / parts;
      if (y1 <= y2) {
        p.y = y1 + k * step;
        inside = y1 * 1.0001f < p.y && p.y < y2 - 0.025f * step;
      } else {
        p.y = y1 - k * step;
        inside = y2 + 0.025f * step < p.y && p.y < y1 * 0.9999f;
      }
    }
    // Steps at or past the end fail the test as well, so short sides just run out the loop without
    // adding points.
    if (!inside) continue;
    add(p);
    ++count;
  }
  return count;
}

// Converts grid units to centimetres with the raster text as it stands, so the raster has to be
// set before this is called. The format must take exactly two doubles.
void setBaffleText(HWND dialog, int id, const char* format, float x, float y) {
  if (dialog == nullptr) return;
  char text[80];
  const double raster = textSlotNumber(gBaffleSetup->rasterText);
  std::snprintf(text, sizeof text, format, raster * x, raster * y);
  SetDlgItemTextA(dialog, id, text);
}

void showMicAndDriver1(HWND dialog) {
  const BaffleSetup& b = *gBaffleSetup;
  setBaffleText(dialog, kDiffractionMicText, "MK X=%.1f,  Y=%.1f [cm]", b.micX, b.micY);
  setBaffleText(dialog, kDiffractionDriver1Text, "Driver 1 X=%.1f, Y=%.1f [cm]", b.drivers[0].x, b.drivers[0].y);
}

void clearNodes(BaffleSetup& b) {
  for (BaffleNode& node : b.nodes) node = BaffleNode{};
}

void resetSlots(BaffleSetup& b) {
  for (DriverSlot& slot : b.drivers) slot = DriverSlot{};
  b.drivers[0] = {40.0f, 40.0f, 0.0f, 1};
}

}  // namespace

float pointDistance(const EdgePoint& p, const EdgePoint& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// The angle at p1 between the directions to p2 and p3, in radians, by the law of cosines. With p1
// (0, 0), p2 (3, 0) and p3 (0, 4) the cosine is (16 + 9 - 25) / 24 = 0, a right angle. p1 must
// differ from both others, or the divisor is 0.
float vertexAngle(const EdgePoint& p1, const EdgePoint& p2, const EdgePoint& p3) {
  const float t = pointDistance(p2, p3);
  const float u = pointDistance(p1, p3);
  const float v = pointDistance(p1, p2);
  // Rounding can push the cosine of a straight angle just beyond 1.
  return std::acos(std::clamp((u * u + v * v - t * t) / (2.0f * u * v), -1.0f, 1.0f));
}

// Returns 0 with gEdgePoints and gEdgeElements filled, or 1 when the outline is refused. The nodes
// are copied to points first, then joined to sides, checked and cut; each step reads what the one
// before it wrote.
int prepareBaffleEdges() {
  BaffleSetup& b = *gBaffleSetup;
  if (b.outlineState != 2) return warn("Unable To Find Closed SPLG (Baffle)");
  const int count = std::clamp(b.nodeCount, 0, kBaffleMaxNodeCount);
  if (count < 3) return 1;
  for (int k = 0; k < count; ++k) {
    b.nodes[k].fx = static_cast<float>(b.nodes[k].x);
    b.nodes[k].fy = static_cast<float>(b.nodes[k].y);
    gBaffleNodePoints[k] = nodePoint(k);
  }
  for (int k = 0; k < count; ++k) {
    // The last side runs back to node 0, which closes the outline.
    const int next = k + 1 < count ? k + 1 : 0;
    EdgeElement& side = gBaffleSides[k];
    side = EdgeElement{};
    side.i = k;
    side.j = next;
    side.first = gBaffleNodePoints[k];
    side.second = gBaffleNodePoints[next];
  }
  gEdgeElementCount = count;
  if (duplicateNodes(count))
    return warn("Duplicate Points Found\nPlease Use 'Clear' Button\nAnd Then Re-draw The SLPG");
  if (gBaffleNodePoints[1].x < gBaffleNodePoints[0].x)
    return warn("Boundry Is Oriented CLOCKWISE\nPlease Use 'Clear' Button\nAnd Then Re-draw The SLPG");

  // The points are counted before any is written, so an outline that needs more than the lists
  // hold is refused whole instead of being computed from a part of its edge.
  gEdgePointCount = 0;
  // The square example needs 4 sides of 40 points, 160 in all. The second pass cuts the same sides
  // the same way, so this total is what bounds its unchecked writes.
  int needed = 0;
  for (int k = 0; k < count; ++k)
    needed += cutSide(gBaffleSides[k].first, gBaffleSides[k].second, [](const EdgePoint&) {});
  if (needed > kEdgeCapacity)
    return warn("The Baffle Needs More Than 300 Edge Points\nPlease Use 'Clear' Button\nAnd Then Re-draw "
                "A Simpler SLPG");
  for (int k = 0; k < count; ++k)
    cutSide(gBaffleSides[k].first, gBaffleSides[k].second, [](const EdgePoint& p) { gEdgePoints[gEdgePointCount++] = p; });

  // Each element joins a point to its successor and the last one returns to point 0, so there are
  // as many elements as points.
  for (int e = 0; e < gEdgePointCount; ++e) {
    const int next = e + 1 < gEdgePointCount ? e + 1 : 0;
    EdgeElement& element = gEdgeElements[e];
    element = EdgeElement{};
    element.i = e;
    element.j = next;
    element.first = gEdgePoints[e];
    element.second = gEdgePoints[next];
    element.midX = 0.5f * (element.first.x + element.second.x);
    element.midY = 0.5f * (element.first.y + element.second.y);
  }
  gEdgeElementCount = gEdgePointCount;
  return 0;
}

void loadSquareBaffle(HWND dialog) {
  BaffleSetup& b = *gBaffleSetup;
  clearNodes(b);
  constexpr int kSquare[5][2] = {{0, 0}, {80, 0}, {80, 80}, {0, 80}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    b.nodes[k].x = kSquare[k][0];
    b.nodes[k].y = kSquare[k][1];
  }
  // The fifth entry repeats the corner (0, 0) and stays outside the count; counted, it would be
  // refused as a duplicate of node 0.
  b.nodeCount = 4;
  setText(b.rasterText, "1.0");
  b.outlineState = 2;
  b.insertAfter = 1;
  resetSlots(b);
  gCurrentDriver->diffractionDriverCount = 0;
  // With no elements drawEdgeElements draws nothing until prepareBaffleEdges has cut the new
  // outline.
  gEdgeElementCount = 0;
  gEdgePointCount = 4;
  b.micX = 40.0f;
  b.micY = 40.0f;
  b.editMode = kBaffleAdd;
  if (dialog != nullptr) {
    CheckDlgButton(dialog, kDiffractionAddCheck, BST_CHECKED);
    // CheckDlgButton changes one box at a time, so the other modes must be cleared one by one.
    for (int id : {kDiffractionInsertCheck, kDiffractionDeleteCheck, kDiffractionMoveCheck})
      CheckDlgButton(dialog, id, BST_UNCHECKED);
    SetWindowTextA(dialog, "ADDING NODE");
  }
  showMicAndDriver1(dialog);
}

void clearBaffleOutline(HWND dialog) {
  BaffleSetup& b = *gBaffleSetup;
  clearNodes(b);
  b.nodeCount = 0;
  setText(b.rasterText, "1.0");
  b.editMode = kBaffleAdd;
  b.outlineState = 0;
  b.insertAfter = 1;
  gEdgeElementCount = 0;
  gEdgePointCount = 0;
  gCurrentDriver->diffractionDriverCount = 0;
  b.micX = 40.0f;
  b.micY = 40.0f;
  resetSlots(b);
  // These must follow resetSlots, which would put the three slots back to their defaults. They get
  // a position but stay disabled.
  b.drivers[1] = {45.0f, 50.0f, 0.0f, 0};
  b.drivers[2] = {40.0f, 45.0f, 0.0f, 0};
  b.drivers[3] = {35.0f, 40.0f, 0.0f, 0};
  showMicAndDriver1(dialog);
}
