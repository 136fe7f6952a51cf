// The front-baffle drawing of the edge-diffraction model and the outline lists built from it.
// Baffle coordinates are grid units (102 x 117 grid, y = 0 at the bottom); one unit is
// `BaffleSetup.rasterText` centimetres.
#pragma once

#include "core/record_types.h"

inline constexpr int kBaffleNodes = 64;
inline constexpr int kBaffleDriverSlots = 4;
inline constexpr int kEdgeCapacity = 300;  // edge points and edge elements
inline constexpr int kBaffleGridColumns = 102;
inline constexpr int kBaffleGridRows = 117;

struct BaffleNode {
  std::int32_t x;  // grid column
  std::int32_t y;  // grid row
  std::int32_t reserved0;
  float fx;  // float copies written when the edges are prepared
  float fy;
  std::int32_t reserved1;
};
static_assert(sizeof(BaffleNode) == 24);

struct DriverSlot {
  float x;  // centre of the driver, grid units
  float y;
  float reserved;
  std::int32_t enabled;  // 1 = present
};
static_assert(sizeof(DriverSlot) == 16);

enum BaffleEditMode : std::int32_t { kBaffleAdd = 1, kBaffleInsert = 2, kBaffleDelete = 3, kBaffleMove = 8 };

struct BaffleSetup {
  BaffleNode nodes[kBaffleNodes];          // outline in drawing order; a closed outline repeats node 0 after the last
  std::int32_t nodeCount;                  // 0..63
  DriverSlot drivers[kBaffleDriverSlots];  // slots 0 and 1 drawn and computed, 2 and 3 only moved
  float micX;                              // microphone projected on the baffle
  float micY;
  std::int32_t micReserved[2];
  char reserved1620[140];
  char rasterText[11];  // cm per grid unit, decimal text
  char reserved1771;
  std::int32_t outlineState;  // 2 closed, 0 open (3 and 4 drawn like 2)
  std::int32_t reserved1776;
  std::int32_t insertAfter;  // node after which Insert puts a new node
  std::int32_t editMode;     // `BaffleEditMode`
  char editModeText[52];
};
static_assert(kIsFileImage<BaffleSetup>);
static_assert(sizeof(BaffleSetup) == 1840);
static_assert(offsetof(BaffleSetup, nodeCount) == 1536);
static_assert(offsetof(BaffleSetup, drivers) == 1540);
static_assert(offsetof(BaffleSetup, micX) == 1604);
static_assert(offsetof(BaffleSetup, rasterText) == 1760);
static_assert(offsetof(BaffleSetup, outlineState) == 1772);
static_assert(offsetof(BaffleSetup, insertAfter) == 1780);
static_assert(offsetof(BaffleSetup, editMode) == 1784);
static_assert(offsetof(BaffleSetup, editModeText) == 1788);

// A point of the outline lists; the two spare floats are not read by the model and kept 0.
struct EdgePoint {
  float x;
  float y;
  float spare[2];
};
static_assert(sizeof(EdgePoint) == 16);

// One short edge element, a secondary source of the diffraction model.
struct EdgeElement {
  std::int32_t i;  // indices of its two points in gEdgePoints
  std::int32_t j;
  EdgePoint first;
  EdgePoint second;
  float midX;
  float midY;
  float spare[2];
};
static_assert(sizeof(EdgeElement) == 56);

extern EdgePoint gBaffleNodePoints[kBaffleNodes];  // the outline nodes as floats
extern EdgeElement gBaffleSides[kBaffleNodes];     // node k to node k + 1, the last back to node 0
extern EdgePoint gEdgePoints[kEdgeCapacity];       // the subdivided outline
extern EdgeElement gEdgeElements[kEdgeCapacity];
extern int gEdgePointCount;
extern int gEdgeElementCount;
