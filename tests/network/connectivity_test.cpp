// Connectivity: wires to nets, nets to component nodes, on the working network.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/channel_network.h"
#include "network/connectivity.h"
#include "network/presets.h"
#include "testkit/testkit.h"

namespace {

constexpr const char* kParallel = "Parallel Connection of Outputs Is NOT Permitted\nPlease Disconnect This Link";
constexpr const char* kTooManyJoints = "Unable to proceed, too many joints !";

// The connectivity routines run on a user-interface thread, where their warnings are answered.
class Connectivity : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    ui.run([] { resetWorkingNetwork(); });
  }
  void TearDown() override {
    ui.expectScriptsUsed();
    ui.stop();
  }

  template <class Fn>
  auto onUi(Fn fn) {
    decltype(fn()) result{};
    ui.run([&] { result = fn(); });
    return result;
  }

  // Appends a component of `kind` with terminal A at (x, y) and terminal B where its kind puts it.
  static int place(ComponentKind kind, int x, int y) {
    const int slot = gComponentCount++;
    NetworkComponent& c = gWorkComponents[slot];
    c.kind = kind;
    c.terminalA = {x, y};
    c.terminalB = c.terminalA;
    if (kind == kKindFilter || kind == kKindRoomEqualiser) c.terminalB.x += 40;
    if (kind == kKindOutputPort) c.terminalB.y += 40;
    return slot;
  }
  static void wire(int x1, int y1, int x2, int y2) { gWorkWires[gWireCount++] = {{x1, y1}, {x2, y2}, 0, 0}; }

  static int pointsIn(int net) {
    int n = 0;
    while (n < kNetPoints && gWorkNets[net].points[n].x != 0) ++n;
    return n;
  }
  static std::vector<std::pair<int, int>> nodes() {
    std::vector<std::pair<int, int>> out;
    for (int slot = 0; slot < kMaxComponents; ++slot) out.emplace_back(gWorkComponents[slot].netA, gWorkComponents[slot].netB);
    return out;
  }

  testkit::UiThread ui;
};

struct PresetCase {
  const char* name;
  void (*build)();
  int nets;
};

// Every preset writes the nodes and net count that rebuilding its nets from its wires gives.
TEST_F(Connectivity, EveryPresetSchematicRebuildsToTheNodesItWrites) {
  const PresetCase cases[] = {{"two-way", buildTwoWayPreset, 9},
                              {"three-way", buildThreeWayPreset, 12},
                              {"four-way", buildFourWayPreset, 15},
                              {"one-way four-filter", buildOneWayFourFilterPreset, 6},
                              {"one-way two-filter", buildOneWayTwoFilterPreset, 4},
                              {"two-branch", buildTwoBranchPreset, 7}};
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.run([&] {
      resetWorkingNetwork();
      c.build();
      EXPECT_EQ(gNetCount, c.nets);
      EXPECT_EQ(gWorkNets[0].points[0].x, 0) << "a preset leaves the point lists empty";
      const auto written = nodes();
      for (int i = 0; i < gWireCount; ++i) {
        const Wire& w = gWorkWires[i];
        EXPECT_EQ(wireJoinsTwoTerminals(w.start.x, w.start.y, w.end.x, w.end.y), 1) << "wire " << i;
      }
      EXPECT_EQ(rebuildNetsFromWires(), 0);
      EXPECT_EQ(gNetCount, c.nets);
      EXPECT_EQ(nodes(), written);
    });
  }
}

TEST_F(Connectivity, WireEndsMustLieOnTerminalsOffTheFreeColumn) {
  struct Case {
    GridPoint start, end;
    int joins;
  };
  // A filter (100,50)-(140,50), a joint at (200,50), a ground at (0,90) that no net can hold.
  ui.run([] {
    place(kKindFilter, 100, 50);
    place(kKindJoint, 200, 50);
    place(kKindGround, 0, 90);
  });
  const Case cases[] = {
      {{100, 50}, {200, 50}, 1},  // terminal A to a joint
      {{140, 50}, {100, 50}, 1},  // a component's own B to A
      {{140, 50}, {150, 50}, 0},  // end off any terminal
      {{110, 50}, {200, 50}, 0},  // start inside the filter's body
      {{140, 50}, {0, 0}, 0},     // where free slots lie
      {{200, 50}, {0, 90}, 0},    // a terminal on the free column
  };
  for (const Case& c : cases)
    EXPECT_EQ(onUi([&] { return wireJoinsTwoTerminals(c.start.x, c.start.y, c.end.x, c.end.y); }), c.joins)
        << c.start.x << "," << c.start.y << " - " << c.end.x << "," << c.end.y;
}

TEST_F(Connectivity, NoWiresLeavesEveryTerminalUnconnected) {
  ui.run([] {
    place(kKindFilter, 100, 50);
    gWorkComponents[0].netA = 3;
    gNetCount = 4;
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 0);
    for (const NetworkComponent& c : gWorkComponents) {
      ASSERT_EQ(c.netA, -1);
      ASSERT_EQ(c.netB, -1);
    }
  });
}

// Input, filter, and a wire from the filter's output: first wire founds net 0, one-point
// components get one net on both terminals, an open terminal stays -1.
TEST_F(Connectivity, NetsAreNumberedByWireOrder) {
  ui.run([] {
    place(kKindInputTerminal, 20, 50);
    place(kKindFilter, 30, 50);
    place(kKindFilter, 100, 50);
    place(kKindFilter, 100, 150);
    wire(70, 50, 100, 50);  // net 0
    wire(20, 50, 30, 50);   // net 1
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 2);
    EXPECT_EQ(gWorkComponents[0].netA, 1);
    EXPECT_EQ(gWorkComponents[0].netB, 1);
    EXPECT_EQ(gWorkComponents[1].netA, 1);
    EXPECT_EQ(gWorkComponents[1].netB, 0);
    EXPECT_EQ(gWorkComponents[2].netA, 0);
    EXPECT_EQ(gWorkComponents[2].netB, -1);
    EXPECT_EQ(gWorkComponents[3].netA, -1);
    EXPECT_EQ(pointsIn(0), 2);
  });
}

TEST_F(Connectivity, AWireJoiningTwoNetsMergesTheHigherIntoTheLower) {
  ui.run([] {
    place(kKindJoint, 50, 50);
    place(kKindJoint, 100, 50);
    place(kKindJoint, 150, 50);
    place(kKindJoint, 200, 50);
    place(kKindJoint, 250, 50);
    place(kKindJoint, 300, 50);
    wire(50, 50, 100, 50);   // net 0
    wire(150, 50, 200, 50);  // net 1
    wire(250, 50, 300, 50);  // net 2
    wire(100, 50, 150, 50);  // joins 0 and 1
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 2);
    EXPECT_EQ(pointsIn(0), 4) << "the shared points appear once after the merge";
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(gWorkComponents[slot].netA, 0);
    EXPECT_EQ(gWorkComponents[4].netA, 1) << "the net behind the merged one moves down";
    EXPECT_EQ(gWorkComponents[5].netB, 1);
    EXPECT_EQ(gWorkNets[2].points[0].x, 0);
  });
}

TEST_F(Connectivity, StarOfWiresMakesOneNetWithoutRepeats) {
  ui.run([] {
    place(kKindJoint, 50, 50);
    for (int x : {100, 150, 200}) {
      place(kKindJoint, x, 100);
      wire(50, 50, x, 100);
    }
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 1);
    EXPECT_EQ(pointsIn(0), 4);
  });
}

// A point repeated by two wires between the same points stays until a merge cleans the net.
TEST_F(Connectivity, RepeatedPointsStayUntilAMerge) {
  ui.run([] {
    place(kKindJoint, 50, 50);
    place(kKindJoint, 100, 50);
    place(kKindJoint, 150, 50);
    wire(50, 50, 100, 50);
    wire(100, 50, 50, 50);
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(pointsIn(0), 3);
    wire(150, 50, 200, 50);  // founds net 1 (its far end is on no terminal; rebuild does not ask)
    wire(150, 50, 100, 50);  // joins net 1 to net 0: the merge removes the repeat
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 1);
    EXPECT_EQ(pointsIn(0), 4);
  });
}

TEST_F(Connectivity, ThirtyTwoDisjointWiresMakeThirtyTwoNets) {
  ui.run([] {
    for (int i = 0; i < 32; ++i) {
      place(kKindFilter, 10 + 60 * (i % 8), 50 + 50 * (i / 8));
      wire(10 + 60 * (i % 8), 50 + 50 * (i / 8), 50 + 60 * (i % 8), 50 + 50 * (i / 8));
    }
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 32);
    EXPECT_EQ(gWorkComponents[31].netA, 31);
    EXPECT_EQ(gWorkComponents[31].netB, 31);
  });
}

TEST_F(Connectivity, FilterOutputsJoinedAreReportedAndTheWireStays) {
  ui.expectMessageBox(IDOK, kParallel);
  ui.run([] {
    place(kKindFilter, 50, 50);
    place(kKindFilter, 50, 150);
    place(kKindRoomEqualiser, 200, 50);
    wire(90, 50, 90, 150);
    EXPECT_EQ(rebuildNetsFromWires(), 1);
    EXPECT_EQ(gWireCount, 1);
    EXPECT_EQ(gWorkComponents[0].netB, 0);
    EXPECT_EQ(gWorkComponents[1].netB, 0) << "nodes are assigned before the check";
  });
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_EQ(ui.messageBoxes()[0].caption, "Splitter Window");
  EXPECT_EQ(ui.messageBoxes()[0].flags & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));

  // A filter's output on a room equaliser's output is allowed.
  ui.run([] {
    gWireCount = 0;
    wire(90, 50, 240, 50);
    EXPECT_EQ(rebuildNetsFromWires(), 0);
  });
}

// Sixteen output ports give 32 terminals: a star from one terminal to 31 others fills a net.
class FullNet : public Connectivity {
 protected:
  static GridPoint terminal(int i) { return {20 + 60 * (i / 2 % 8), 50 + 100 * (i / 16) + 40 * (i % 2)}; }
  static void placeSixteenPorts() {
    for (int i = 0; i < 16; ++i) place(kKindOutputPort, 20 + 60 * (i % 8), 50 + 100 * (i / 8));
  }
};

TEST_F(FullNet, MergingTwoNetsOfThirtyTwoPointsIsRefused) {
  ui.expectMessageBox(IDOK, kTooManyJoints);
  ui.run([] {
    placeSixteenPorts();
    // Two stars of 16 points each, then one wire joining them: 16 + 16 points do not fit in 31.
    for (int i = 1; i < 16; ++i) wire(terminal(0).x, terminal(0).y, terminal(i).x, terminal(i).y);
    for (int i = 17; i < 32; ++i) wire(terminal(16).x, terminal(16).y, terminal(i).x, terminal(i).y);
    wire(terminal(15).x, terminal(15).y, terminal(16).x, terminal(16).y);
    EXPECT_EQ(rebuildNetsFromWires(), 1);
    EXPECT_EQ(gNetCount, 2) << "the two nets stay apart";
    // The nodes still follow the nets as they stand: every terminal has a net.
    for (int slot = 0; slot < 16; ++slot) {
      ASSERT_GE(gWorkComponents[slot].netA, 0);
      ASSERT_GE(gWorkComponents[slot].netB, 0);
    }
  });
  EXPECT_EQ(ui.messageBoxes().size(), 1u) << "one report per rebuild";
}

TEST_F(FullNet, AFullNetSharingAPointWithALaterNetIsReported) {
  ui.expectMessageBox(IDOK, kTooManyJoints);
  ui.run([] {
    placeSixteenPorts();
    for (int i = 1; i < 32; ++i) wire(terminal(0).x, terminal(0).y, terminal(i).x, terminal(i).y);
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(pointsIn(0), 32);
    place(kKindJoint, 500, 300);
    wire(terminal(5).x, terminal(5).y, 500, 300);
    EXPECT_EQ(rebuildNetsFromWires(), 1);
    EXPECT_EQ(gNetCount, 2);
    EXPECT_EQ(gWorkComponents[16].netA, 1);
    EXPECT_EQ(gWorkComponents[2].netB, 0) << "a terminal on the shared point takes the lower net";
  });
}

TEST_F(Connectivity, AddingAWireThatOverfillsANetReportsAndKeepsTheNodes) {
  ui.expectMessageBox(IDOK, kTooManyJoints);
  ui.run([] {
    // Net 0 with 20 points, net 1 with 12; joining them needs 32 slots.
    for (int i = 0; i < 20; ++i) gWorkNets[0].points[i] = {10 + 10 * i, 10};
    for (int i = 0; i < 12; ++i) gWorkNets[1].points[i] = {10 + 10 * i, 100};
    gNetCount = 2;
    place(kKindJoint, 10, 100);
    gWorkComponents[0].netA = gWorkComponents[0].netB = 1;
    EXPECT_EQ(addWireToNets(10, 10, 10, 100), 1);
    EXPECT_EQ(gNetCount, 2);
    EXPECT_EQ(gWorkComponents[0].netA, 1) << "nodes are not reassigned after a refused merge";
  });
}

// Points with x = 0 read as free slots: a wire there would wipe out the net it founds.
TEST_F(Connectivity, WiresOnTheFreeColumnAreLeftOutOfTheNets) {
  ui.run([] {
    place(kKindJoint, 0, 50);  // from a damaged file: the pane never puts one there
    place(kKindFilter, 50, 50);
    place(kKindFilter, 150, 50);
    wire(0, 50, 50, 50);
    wire(90, 50, 150, 50);
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 1);
    EXPECT_EQ(gWorkComponents[0].netA, -1);
    EXPECT_EQ(gWorkComponents[1].netA, -1);
    EXPECT_EQ(gWorkComponents[1].netB, 0);
    EXPECT_EQ(gWorkComponents[2].netA, 0);
  });
}

TEST_F(Connectivity, CountsOutsideTheArraysAreClamped) {
  ui.run([] {
    place(kKindFilter, 50, 50);
    wire(50, 50, 90, 50);
    gWireCount = 40;
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 1);
    gWireCount = -3;
    EXPECT_EQ(rebuildNetsFromWires(), 0);
    EXPECT_EQ(gNetCount, 0);
  });
  auto block = std::make_unique<ChannelNetworkBlock>();
  block->componentCount = 99;
  block->wireCount = -4;
  block->netCount = 2;
  block->components[0].netA = 5;
  block->components[0].netB = 1;
  block->components[1].netA = -7;
  sanitiseNetworkCounts(*block);
  EXPECT_EQ(block->componentCount, 32);
  EXPECT_EQ(block->wireCount, 0);
  EXPECT_EQ(block->components[0].netA, -1);
  EXPECT_EQ(block->components[0].netB, 1);
  EXPECT_EQ(block->components[1].netA, -1);
}

// Removing from a full list leaves no copy of the last slot behind the count.
TEST_F(Connectivity, RemovalFromAFullListClearsTheLastSlot) {
  ui.run([] {
    for (int i = 0; i < 32; ++i) {
      place(kKindJoint, 10 + 10 * i, 50);
      wire(10 + 10 * i, 50, 10 + 10 * i, 60);
      gWorkComponentValues[i].f1Hz = static_cast<float>(i);
      std::strcpy(gWorkDriverTitles[i], "driver");
    }
    gWorkTransferTables[31].bins[7] = {2.0f, 3.0f};
    removeComponentAt(5);
    EXPECT_EQ(gComponentCount, 31);
    EXPECT_EQ(gWireCount, 31) << "the component's wire goes with it";
    EXPECT_EQ(gWorkComponents[5].terminalA.x, 70);
    EXPECT_EQ(gWorkComponentValues[5].f1Hz, 6.0f);
    EXPECT_EQ(gWorkTransferTables[30].bins[7].re, 2.0f) << "per-slot data moves with the component";
    const NetworkComponent& last = gWorkComponents[31];
    EXPECT_EQ(last.kind, 0);
    EXPECT_EQ(last.terminalA.x, 0);
    EXPECT_EQ(last.netA, -1);
    EXPECT_EQ(gWorkComponentValues[31].f1Hz, 100.0f);
    EXPECT_EQ(gWorkTransferTables[31].bins[7].re, 1.0f);
    EXPECT_STREQ(gWorkDriverTitles[31], "No File Loaded");
    EXPECT_EQ(gWorkWires[31].start.x, 0);

    removeWireAt(0);
    EXPECT_EQ(gWireCount, 30);
    EXPECT_EQ(gWorkWires[30].start.x, 0);
    removeWireAt(30);  // beyond the list: ignored
    EXPECT_EQ(gWireCount, 30);
  });
}

}  // namespace
