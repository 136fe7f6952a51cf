// Connectivity: wires to nets, nets to component nodes.
//
// The nets are derived data, rebuilt from the wire list after every change. Net numbering
// follows the wire order: the first wire founds net 0, a wire touching no existing net founds
// the next one, and a merge keeps the lower index and closes the gap. A point with x = 0 is a
// free slot of a net, so only points with x > 0 are ever put into a net.
#include "network/connectivity.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/channel_network.h"
#include "core/frame_globals.h"

namespace {

constexpr const char* kCaption = "Splitter Window";
constexpr const char* kTooManyJoints = "Unable to proceed, too many joints !";
constexpr const char* kParallelOutputs = "Parallel Connection of Outputs Is NOT Permitted\nPlease Disconnect This Link";

bool samePoint(const GridPoint& a, const GridPoint& b) { return a.x == b.x && a.y == b.y; }
bool joinable(const GridPoint& p) { return p.x > 0; }
bool isFree(const GridPoint& p) { return p.x == 0; }

void warn(const char* text) { MessageBoxA(gFrameWindow, text, kCaption, MB_OK | MB_ICONWARNING); }

// Counts clamped into the arrays, whatever a damaged record holds.
int clampCount(std::int32_t count, int limit) { return std::clamp<int>(count, 0, limit); }

// Components in use: slot 0 up to the first free kind, at most all 32.
int componentListEnd() {
  int end = 0;
  while (end < kMaxComponents && gWorkComponents[end].kind > 0) ++end;
  return end;
}

bool onTerminal(const GridPoint& p) {
  if (!joinable(p)) return false;
  for (const NetworkComponent& c : gWorkComponents)
    if (c.kind > 0 && (samePoint(p, c.terminalA) || samePoint(p, c.terminalB))) return true;
  return false;
}

int firstFreeSlot(const Net& net) {
  for (int slot = 0; slot < kNetPoints; ++slot)
    if (isFree(net.points[slot])) return slot;
  return -1;
}

// Puts `other` into `net` next to a point equal to `p`; false when the net has no such point or
// no room for it.
bool appendBeside(Net& net, const GridPoint& p, const GridPoint& other) {
  for (int slot = 0; slot < kNetPoints; ++slot) {
    if (!samePoint(net.points[slot], p)) continue;
    const int free = firstFreeSlot(net);
    if (free < 0) continue;
    net.points[free] = other;
    return true;
  }
  return false;
}

// Slot 0, then every following slot while its x is positive.
int pointCount(const Net& net) {
  int count = 1;
  while (count < kNetPoints && net.points[count].x > 0) ++count;
  return count;
}

void removeNet(int index) {
  std::memmove(&gWorkNets[index], &gWorkNets[index + 1], sizeof(Net) * (kMaxNets - 1 - index));
  gWorkNets[kMaxNets - 1] = {};
}

// The first net holding `p`, -1 for none.
int netOf(const GridPoint& p) {
  if (!joinable(p)) return -1;
  for (int n = 0; n < kMaxNets; ++n)
    for (const GridPoint& q : gWorkNets[n].points)
      if (samePoint(q, p)) return n;
  return -1;
}

enum class MergeResult { Merged, Done, Overfull };

// Looks for the first pair of nets that share a point and merges them.
MergeResult mergeOnePair() {
  for (int a = 0; a < kMaxNets; ++a) {
    Net& netA = gWorkNets[a];
    if (isFree(netA.points[0])) {
      gNetCount = a;
      return MergeResult::Done;
    }
    const int countA = pointCount(netA);
    for (int p = 0; p < countA; ++p) {
      for (int b = a + 1; b < kMaxNets; ++b) {
        const Net& netB = gWorkNets[b];
        const int countB = pointCount(netB);
        for (int q = 0; q < countB; ++q) {
          if (!samePoint(netB.points[q], netA.points[p])) continue;
          // A full net that shares a point with a later one cannot take it: the connection
          // would silently be missing from the nodes, so it is reported like any overfull merge.
          const int j = firstFreeSlot(netA);
          if (j < 0) return MergeResult::Overfull;
          for (int f = 0; f < countB; ++f) {
            netA.points[j + f] = netB.points[f];
            if (j + f >= kNetPoints - 1) return MergeResult::Overfull;
          }
          removeDuplicateNetPoints();
          removeNet(b);
          return MergeResult::Merged;
        }
      }
    }
  }
  removeDuplicateNetPoints();
  gNetCount = kMaxNets;
  return MergeResult::Done;
}

// Adds the wire's points and merges; false when a merge overfilled a net. A wire with an end at
// x <= 0 cannot be held by a net and is left out.
bool addWirePoints(const GridPoint& s, const GridPoint& e) {
  if (joinable(s) && joinable(e)) {
    for (Net& net : gWorkNets) {
      if (isFree(net.points[0])) {
        net.points[0] = s;
        net.points[1] = e;
        break;
      }
      if (appendBeside(net, s, e) || appendBeside(net, e, s)) break;
    }
  }
  return mergeNets() == 0;
}

int countNetsInUse() {
  int count = 0;
  while (count < kMaxNets && !isFree(gWorkNets[count].points[0])) ++count;
  return count;
}

// The first pair of filters (the first in the component list) whose outputs share a net.
bool parallelFilterOutputs() {
  const int end = componentListEnd();
  for (int c = 0; c < end; ++c) {
    const NetworkComponent& first = gWorkComponents[c];
    if (first.kind != kKindFilter || first.netB == -1) continue;
    for (int d = c + 1; d < kMaxComponents; ++d) {
      const NetworkComponent& second = gWorkComponents[d];
      if (second.kind == kKindFilter && second.netB == first.netB) return true;
    }
  }
  return false;
}

void setBlockSlotDefaults(int slot) {
  ComponentValues& v = gWorkComponentValues[slot];
  v = {};
  v.f1Hz = 100.0f;
  v.f2Hz = 10000.0f;
  v.frequencyHz = 1000.0f;
  v.includeInPlots = 1.0f;
  v.polarity = 1.0f;
  NetworkComponent& c = gWorkComponents[slot];
  c = {};
  c.netA = c.netB = c.netC = -1;
  std::fill(std::begin(gWorkTransferTables[slot].bins), std::end(gWorkTransferTables[slot].bins), ComplexBin{1.0f, 0.0f});
  OutputDriverResponse& r = gWorkDriverResponses[slot];
  std::fill(std::begin(r.re), std::end(r.re), 1.0f);
  std::fill(std::begin(r.im), std::end(r.im), 0.0f);
  r.efficiencyDb = 90.0f;
  std::memset(gWorkDriverTitles[slot], 0, kDriverTextSize);
  std::strcpy(gWorkDriverTitles[slot], "No File Loaded");
  std::memset(gWorkDriverPaths[slot], 0, kDriverTextSize);
}

template <class T>
void shiftDown(T* slots, int from, int count) {
  std::memmove(&slots[from], &slots[from + 1], sizeof(T) * (count - 1 - from));
}

}  // namespace

int wireJoinsTwoTerminals(int startX, int startY, int endX, int endY) {
  return onTerminal({startX, startY}) && onTerminal({endX, endY}) ? 1 : 0;
}

int rebuildNetsFromWires() {
  std::memset(gWorkNets, 0, sizeof(Net) * kMaxNets);
  const int wires = clampCount(gWireCount, kMaxWires);
  bool overfull = false;
  for (int i = 0; i < wires; ++i)
    if (!addWirePoints(gWorkWires[i].start, gWorkWires[i].end)) overfull = true;
  // The nodes always follow the nets as they stand, even when a merge was refused.
  gNetCount = countNetsInUse();
  assignComponentNodes();
  if (overfull) {
    warn(kTooManyJoints);
    return 1;
  }
  if (parallelFilterOutputs()) {
    warn(kParallelOutputs);
    return 1;
  }
  return 0;
}

int addWireToNets(int startX, int startY, int endX, int endY) {
  if (!addWirePoints({startX, startY}, {endX, endY})) {
    warn(kTooManyJoints);
    return 1;
  }
  assignComponentNodes();
  return 0;
}

int mergeNets() {
  for (;;) {
    switch (mergeOnePair()) {
      case MergeResult::Merged: continue;
      case MergeResult::Done: return 0;
      case MergeResult::Overfull: return 1;
    }
  }
}

int removeDuplicateNetPoints() {
  for (Net& net : gWorkNets) {
    if (isFree(net.points[0]) && net.points[0].y == 0) break;
    GridPoint* pts = net.points;
    for (int p = 0; p < kNetPoints && !isFree(pts[p]); ++p) {
      for (int q = p + 1; q < kNetPoints; ++q) {
        if (!samePoint(pts[q], pts[p])) continue;
        std::memmove(&pts[q], &pts[q + 1], sizeof(GridPoint) * (kNetPoints - 1 - q));
        pts[kNetPoints - 1] = {};
      }
    }
  }
  return 0;
}

int assignComponentNodes() {
  for (NetworkComponent& c : gWorkComponents) c.netA = c.netB = -1;
  const int end = componentListEnd();
  for (int slot = 0; slot < end; ++slot) {
    NetworkComponent& c = gWorkComponents[slot];
    c.netA = netOf(c.terminalA);
    c.netB = netOf(c.terminalB);
  }
  return 0;
}

void removeWireAt(int slot) {
  const int count = clampCount(gWireCount, kMaxWires);
  if (slot < 0 || slot >= count) return;
  shiftDown(gWorkWires, slot, kMaxWires);
  gWorkWires[kMaxWires - 1] = {};
  gWireCount = count - 1;
}

void removeComponentAt(int slot) {
  const int count = clampCount(gComponentCount, kMaxComponents);
  if (slot < 0 || slot >= count) return;
  const GridPoint a = gWorkComponents[slot].terminalA;
  const GridPoint b = gWorkComponents[slot].terminalB;
  for (int i = 0; i < clampCount(gWireCount, kMaxWires);) {
    const Wire& w = gWorkWires[i];
    if (samePoint(w.start, a) || samePoint(w.start, b) || samePoint(w.end, a) || samePoint(w.end, b)) {
      removeWireAt(i);
      i = 0;
    } else {
      ++i;
    }
  }
  shiftDown(gWorkComponents, slot, kMaxComponents);
  shiftDown(gWorkComponentValues, slot, kMaxComponents);
  shiftDown(gWorkTransferTables, slot, kMaxComponents);
  shiftDown(gWorkDriverResponses, slot, kMaxComponents);
  std::memmove(gWorkDriverTitles[slot], gWorkDriverTitles[slot + 1], kDriverTextSize * (kMaxComponents - 1 - slot));
  std::memmove(gWorkDriverPaths[slot], gWorkDriverPaths[slot + 1], kDriverTextSize * (kMaxComponents - 1 - slot));
  setBlockSlotDefaults(kMaxComponents - 1);
  gComponentCount = count - 1;
}

void sanitiseNetworkCounts(ChannelNetworkBlock& block) {
  block.componentCount = clampCount(block.componentCount, kMaxComponents);
  block.wireCount = clampCount(block.wireCount, kMaxWires);
  block.netCount = clampCount(block.netCount, kMaxNets);
  for (NetworkComponent& c : block.components) {
    if (c.netA < -1 || c.netA >= block.netCount) c.netA = -1;
    if (c.netB < -1 || c.netB >= block.netCount) c.netB = -1;
  }
}
