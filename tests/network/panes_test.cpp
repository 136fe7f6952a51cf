// Editing a channel in its pane with the mouse: placing the armed kind, wiring on the 10-pixel
// grid, moving, wiping, the double-click toggles and the component dialogs. After every
// completed edit the channel's block equals the working network byte for byte.
#include <array>
#include <memory>

#include "pane_fixture.h"

namespace {

using panetest::PaneProgram;

// Channel 1 emptied (block defaults) and made current by a right click on empty space.
class PaneEditing : public PaneProgram {
 protected:
  void SetUp() override {
    PaneProgram::SetUp();
    program.run([] { resetChannelNetwork1(); });
    pane = stereoPane(1);
    program.rightClick(pane, 450, 420);
  }

  // Places an armed kind with a click; the pointer need not be on the grid.
  void place(int kind, int x, int y) {
    arm(kind);
    program.click(pane, x, y);
  }
  void wire(POINT from, POINT to) { program.drag(pane, from, to); }

  // Input (50,100), filter (100,100)-(140,100), joint (170,100), output port (200,100)-(200,140),
  // ground (200,170), joined by four wires: nets 0 (input - filter A), 1 (filter B - joint -
  // port A), 2 (port B - ground).
  void buildSmallChannel() {
    place(kKindInputTerminal, 52, 103);
    place(kKindFilter, 98, 96);
    place(kKindJoint, 173, 100);
    place(kKindOutputPort, 200, 104);
    place(kKindGround, 204, 166);
    wire({51, 99}, {101, 102});
    wire({140, 100}, {168, 100});
    wire({170, 100}, {200, 100});
    wire({200, 140}, {200, 170});
  }

  HWND pane = nullptr;
};

TEST_F(PaneEditing, RightClickMakesTheChannelCurrentInDrawMode) {
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 1);
  EXPECT_EQ(onUi([] { return static_cast<int>(gEditorMode); }), kModeDraw);
  EXPECT_TRUE(program.checked(onUi([] { return gSystemDesignDialog; }), panetest::kDrawButton));
  EXPECT_EQ(storedCount(1), 0);  // empty space: nothing stored, nothing placed
}

TEST_F(PaneEditing, PlacesEveryKindWhereThePointerSnaps) {
  struct Case {
    int kind;
    POINT pointer;
    GridPoint a, b;
  };
  constexpr Case kCases[] = {
      {kKindInputTerminal, {52, 104}, {50, 100}, {50, 100}},
      {kKindFilter, {98, 96}, {100, 100}, {140, 100}},
      {kKindJoint, {175, 95}, {180, 100}, {180, 100}},
      {kKindOutputPort, {204, 100}, {200, 100}, {200, 140}},
      {kKindGround, {200, 174}, {200, 170}, {200, 170}},
      {kKindRoomEqualiser, {100, 250}, {100, 250}, {140, 250}},
      // A remainder of 5 rounds up; the column x = 0 is kept clear.
      {kKindJoint, {15, 14}, {20, 10}, {20, 10}},
      {kKindJoint, {4, 305}, {10, 310}, {10, 310}},
  };
  int count = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.pointer.x << "," << c.pointer.y);
    place(c.kind, c.pointer.x, c.pointer.y);
    ++count;
    ASSERT_EQ(storedCount(1), count);
    const NetworkComponent placed = storedComponent(1, count - 1);
    EXPECT_EQ(placed.kind, c.kind);
    EXPECT_EQ(placed.terminalA.x, c.a.x);
    EXPECT_EQ(placed.terminalA.y, c.a.y);
    EXPECT_EQ(placed.terminalB.x, c.b.x);
    EXPECT_EQ(placed.terminalB.y, c.b.y);
    EXPECT_EQ(onUi([] { return gDragActive; }), 0);
    EXPECT_TRUE(blockEqualsWorkingNetwork(1));
  }
}

TEST_F(PaneEditing, WiresJoinTerminalsIntoNetsAndTheNodesReachTheBlockAtOnce) {
  buildSmallChannel();
  ASSERT_EQ(storedWires(1), 4);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
  const NetworkComponent input = storedComponent(1, 0), filter = storedComponent(1, 1), port = storedComponent(1, 3);
  EXPECT_EQ(input.netA, 0);
  EXPECT_EQ(filter.netA, 0);
  EXPECT_EQ(filter.netB, 1);
  EXPECT_EQ(port.netA, 1);
  EXPECT_EQ(port.netB, 2);
  // The store derives the nodes the solver reads, in the working network as in the block, so
  // they do not wait for a paint.
  EXPECT_EQ(onUi([] { return gWorkComponentValues[0].inputNet; }), 0.0f);
  EXPECT_EQ(onUi([] { return gWorkComponentValues[3].outputNet; }), 1.0f);
  EXPECT_EQ(storedValues(1, 3).outputNet, 1.0f);
}

TEST_F(PaneEditing, RefusedWiresAreDroppedWithoutAMessage) {
  buildSmallChannel();
  const std::size_t boxes = program.messageBoxes().size();
  struct Case {
    const char* name;
    POINT from, to;
  };
  constexpr Case kCases[] = {
      {"zero length", {50, 100}, {50, 100}},
      {"repeats a wire", {50, 100}, {100, 100}},
      {"ends off a terminal", {200, 170}, {260, 300}},
      {"starts on the left edge", {2, 100}, {50, 100}},
      {"released outside the pane", {200, 170}, {700, 300}},  // the pane still ends the gesture
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wire(c.from, c.to);
    EXPECT_EQ(storedWires(1), 4);
    EXPECT_EQ(onUi([] { return gWireDrawing; }), 0);
    EXPECT_TRUE(blockEqualsWorkingNetwork(1));
  }
  // The reversed wire is no repeat.
  wire({100, 100}, {50, 100});
  EXPECT_EQ(storedWires(1), 5);
  EXPECT_EQ(program.messageBoxes().size(), boxes);
}

TEST_F(PaneEditing, RefusedPlacementsDisarmAndStoreTheUnchangedNetwork) {
  place(kKindInputTerminal, 50, 100);
  place(kKindRoomEqualiser, 100, 300);
  place(kKindFilter, 100, 100);
  struct Case {
    const char* name;
    int kind;
    POINT at;
    const char* message;  // nullptr: placed
  };
  constexpr Case kCases[] = {
      {"second input", kKindInputTerminal, {300, 300}, "Input Node Exists"},
      {"second room equaliser", kKindRoomEqualiser, {300, 200}, "Room EQ Exists"},
      {"filter onto a filter's terminal", kKindFilter, {60, 100}, "Overlapped Terminal Detected"},
      {"port onto a terminal below", kKindOutputPort, {140, 60}, "Overlapped Terminal Detected"},
      {"filter 20 px left of a filter", kKindFilter, {80, 100}, nullptr},
      {"joint on a terminal", kKindJoint, {50, 100}, nullptr},
      {"nothing armed", 0, {300, 400}, ""},
  };
  int count = 3;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = program.messageBoxes().size();
    if (c.message != nullptr && *c.message != '\0') program.expectMessageBox(IDOK, c.message);
    place(c.kind, c.at.x, c.at.y);
    if (c.message == nullptr) ++count;
    EXPECT_EQ(storedCount(1), count);
    EXPECT_EQ(onUi([] { return gDragActive; }), 0);
    EXPECT_TRUE(blockEqualsWorkingNetwork(1));
    if (c.message != nullptr && *c.message != '\0') {
      ASSERT_EQ(program.messageBoxes().size(), boxes + 1);
      EXPECT_EQ(program.messageBoxes().back().caption, "Splitter W1");
      EXPECT_EQ(program.messageBoxes().back().flags & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
    } else {
      EXPECT_EQ(program.messageBoxes().size(), boxes);
    }
  }
  // Kind 0 never enters the list, so every walk up to the first free slot still sees them all.
  for (int slot = 0; slot < count; ++slot) EXPECT_GT(storedComponent(1, slot).kind, 0);
}

TEST_F(PaneEditing, MoveCarriesTheComponentByTerminalAWithItsWires) {
  buildSmallChannel();
  setMode(kModeMove);
  // Grabbed at its middle, the filter lands with terminal A at the (snapped) release point.
  program.drag(pane, {120, 100}, {122, 203});
  const NetworkComponent filter = storedComponent(1, 1);
  EXPECT_EQ(filter.terminalA.x, 120);
  EXPECT_EQ(filter.terminalA.y, 200);
  EXPECT_EQ(filter.terminalB.x, 160);
  EXPECT_EQ(filter.terminalB.y, 200);
  const auto wires = onUi([] { return std::array<Wire, 2>{gWorkWires[0], gWorkWires[1]}; });
  EXPECT_EQ(wires[0].end.x, 120);  // input - filter A
  EXPECT_EQ(wires[0].end.y, 200);
  EXPECT_EQ(wires[1].start.x, 160);  // filter B - joint
  EXPECT_EQ(wires[1].start.y, 200);
  for (const Wire& w : wires) EXPECT_EQ(w.attachFlag, 0);
  EXPECT_EQ(filter.selected, 0);
  EXPECT_EQ(filter.netA, 0);  // still joined: the nets follow the wires
  EXPECT_EQ(filter.netB, 1);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
  EXPECT_EQ(onUi([] { return gMoveGrabActive; }), 0);

  // A still click on the middle grid point moves the filter 20 px right.
  program.click(pane, 140, 200);
  EXPECT_EQ(storedComponent(1, 1).terminalA.x, 140);
}

TEST_F(PaneEditing, MoveReleasedOutsideThePaneStillDropsOnTheGrid) {
  buildSmallChannel();
  setMode(kModeMove);
  RECT client{};
  program.run([&] { GetClientRect(pane, &client); });
  program.drag(pane, {200, 170}, {client.right + 60, 300});
  const NetworkComponent ground = storedComponent(1, 4);
  EXPECT_EQ(ground.terminalA.x % 10, 0);
  EXPECT_LE(ground.terminalA.x, client.right);
  EXPECT_EQ(ground.terminalA.y, 300);
  EXPECT_EQ(onUi([] { return gMoveGrabActive; }), 0);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
}

TEST_F(PaneEditing, AGrabLeftBehindByAModeChangeNeverReadsAsAnArmedKind) {
  buildSmallChannel();
  setMode(kModeMove);
  program.post(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));  // grab the filter ...
  program.mouseMove(pane, 263, 237, MK_LBUTTON);                          // ... carry it off the grid
  program.run([] { gEditorMode = kModeDraw; });  // and the button-up never comes
  program.click(pane, 450, 420);
  EXPECT_EQ(storedCount(1), 5);  // nothing placed
  const NetworkComponent filter = storedComponent(1, 1);
  EXPECT_EQ(filter.terminalA.x, 100);  // back where it was grabbed
  EXPECT_EQ(filter.terminalA.y, 100);
  EXPECT_EQ(filter.selected, 0);
  EXPECT_EQ(onUi([] { return gWorkWires[0].end.x; }), 100);
  EXPECT_EQ(onUi([] { return gMoveGrabActive; }), 0);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
}

TEST_F(PaneEditing, CountsFromADamagedFileStayInsideTheArrays) {
  buildSmallChannel();
  program.run([] {
    gChannelNetworks[0]->componentCount = 1000;
    gChannelNetworks[0]->wireCount = 1000;
  });
  program.rightClick(pane, 450, 420);
  arm(kKindJoint);
  program.click(pane, 400, 300);
  wire({50, 100}, {200, 170});
  setMode(kModeWipeComp);
  program.doubleClick(pane, 400, 400);
  EXPECT_EQ(storedCount(1), 1000);
  EXPECT_EQ(storedWires(1), 1000);
  EXPECT_EQ(storedComponent(1, 5).kind, 0);  // the joint was refused: the list reads as full
}

TEST_F(PaneEditing, DoubleClicksWipeWiresAndComponents) {
  buildSmallChannel();
  program.run([] { std::strcpy(gWorkDriverTitles[3], "Woofer.drv"); });

  setMode(kModeWipeWire);
  program.doubleClick(pane, 185, 100);  // on the wire joint - port A
  EXPECT_EQ(storedWires(1), 3);
  EXPECT_EQ(storedComponent(1, 3).netA, -1);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));

  setMode(kModeDraw);
  place(kKindJoint, 120, 100);  // on the filter's axis
  setMode(kModeWipeComp);
  program.doubleClick(pane, 120, 100);  // the filter with its two wires, and the joint
  EXPECT_EQ(storedCount(1), 4);
  EXPECT_EQ(storedWires(1), 1);
  // The components behind moved down one slot with their data.
  EXPECT_EQ(storedComponent(1, 2).kind, kKindOutputPort);
  EXPECT_STREQ(onUi([] { return std::string(gChannelNetworks[0]->driverTitles[2]); }).c_str(), "Woofer.drv");
  EXPECT_EQ(storedComponent(1, 4).kind, 0);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
}

TEST_F(PaneEditing, WipingTheLastOfThirtyTwoComponentsFreesItsSlot) {
  program.run([] {
    loadChannelNetwork1();
    for (int i = 0; i < kMaxComponents; ++i) {
      NetworkComponent& c = gWorkComponents[i];
      c.kind = kKindJoint;
      c.terminalA = c.terminalB = {20 + 20 * (i % 16), 320 + 40 * (i / 16)};
    }
    gComponentCount = kMaxComponents;
    storeChannelNetwork1();
  });
  program.rightClick(pane, 450, 420);
  arm(kKindJoint);
  program.click(pane, 450, 100);  // a full list refuses without a message
  EXPECT_EQ(storedCount(1), kMaxComponents);

  setMode(kModeWipeComp);
  program.doubleClick(pane, 320, 360);  // the joint in slot 31
  EXPECT_EQ(storedCount(1), kMaxComponents - 1);
  const NetworkComponent last = storedComponent(1, kMaxComponents - 1);
  EXPECT_EQ(last.kind, 0);
  EXPECT_EQ(last.terminalA.x, 0);
  EXPECT_EQ(last.netA, -1);
  // Nothing is left at the wiped joint's point: a filter may now start there.
  arm(kKindFilter);
  program.click(pane, 320, 360);
  EXPECT_EQ(storedCount(1), kMaxComponents);
  EXPECT_EQ(storedComponent(1, kMaxComponents - 1).kind, kKindFilter);
}

TEST_F(PaneEditing, DrawDoubleClickTogglesByPassAndPlotFlag) {
  buildSmallChannel();
  program.doubleClick(pane, 120, 100);
  EXPECT_EQ(storedValues(1, 1).bypass, 1.0f);
  program.doubleClick(pane, 120, 100);
  EXPECT_EQ(storedValues(1, 1).bypass, 0.0f);
  program.doubleClick(pane, 200, 120);
  EXPECT_EQ(storedValues(1, 3).includeInPlots, 0.0f);
  EXPECT_EQ(onUi([] { return gSelectedComponent; }), 3);
  EXPECT_EQ(storedWires(1), 4);  // the clicks' zero-length wires were dropped
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));

  // An armed filter double-clicked onto empty space is placed, then by-passed.
  arm(kKindFilter);
  program.doubleClick(pane, 300, 300);
  EXPECT_EQ(storedCount(1), 6);
  EXPECT_EQ(storedValues(1, 5).bypass, 1.0f);
}

TEST_F(PaneEditing, RightClickOpensTheDialogOfTheKindAndStoresWhenItCloses) {
  buildSmallChannel();
  struct Case {
    const char* templateName;
    POINT at;
    int slot;
  };
  constexpr Case kCases[] = {{"EnterInputPort", {50, 100}, 0}, {"EnterBehringer", {110, 100}, 1}, {"EnterOutputPort", {200, 130}, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.templateName);
    setMode(kModeMove);
    program.expectDialog(c.templateName);
    program.rightClick(pane, c.at.x, c.at.y);
    HWND dialog = program.modalDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 1);
    EXPECT_EQ(onUi([] { return gSelectedComponent; }), c.slot);
    EXPECT_EQ(onUi([] { return static_cast<int>(gEditorMode); }), kModeDraw);
    // The System Design dialog can load no other channel meanwhile.
    EXPECT_FALSE(onUi([] { return IsWindowEnabled(gSystemDesignDialog) != FALSE; }));
    program.clickControl(dialog, IDCANCEL);
    EXPECT_EQ(program.modalDialog(), nullptr);
    EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);
    EXPECT_TRUE(onUi([] { return IsWindowEnabled(gSystemDesignDialog) != FALSE; }));
    EXPECT_TRUE(blockEqualsWorkingNetwork(1));
  }
  // A joint has no dialog; it is marked and stored at once.
  program.rightClick(pane, 170, 100);
  EXPECT_EQ(onUi([] { return gSelectedComponent; }), 2);
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
}

TEST_F(PaneEditing, RightClickInAnotherPaneEditsThatChannel) {
  HWND other = stereoPane(3);
  program.expectDialog("EnterInputPort");
  program.rightClick(other, 20, 90);  // channel 3's input terminal
  ASSERT_NE(program.modalDialog(), nullptr);
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 3);
  EXPECT_EQ(onUi([] { return gSelectedComponent; }), 0);
  EXPECT_EQ(onUi([] { return gWorkComponents[0].kind; }), kKindInputTerminal);
  program.clickControl(program.modalDialog(), IDCANCEL);
  EXPECT_TRUE(blockEqualsWorkingNetwork(3));
  EXPECT_EQ(storedCount(1), 0);
}

TEST_F(PaneEditing, ADialogLeftUnderAnotherChannelStoresNothingIntoThisOne) {
  buildSmallChannel();
  const auto before = onUi([] { return std::make_shared<ChannelNetworkBlock>(*gChannelNetworks[0]); });
  program.expectDialog("EnterInputPort");
  program.rightClick(pane, 50, 100);
  ASSERT_NE(program.modalDialog(), nullptr);
  program.run([] {  // what a channel button does
    gCurrentPane = 3;
    loadChannelNetwork3();
  });
  program.clickControl(program.modalDialog(), IDCANCEL);
  EXPECT_EQ(onUi([&] { return std::memcmp(gChannelNetworks[0], before.get(), sizeof(ChannelNetworkBlock)); }), 0);
}

TEST_F(PaneEditing, PanesIgnoreAllInputWhileAudioRuns) {
  buildSmallChannel();
  const auto before = onUi([] { return std::make_shared<ChannelNetworkBlock>(*gChannelNetworks[0]); });
  program.run([] { gAudioRunning = 1; });
  HWND other = stereoPane(3);
  program.rightClick(other, 100, 100);  // would open a dialog
  arm(kKindJoint);
  program.click(pane, 300, 300);
  wire({50, 100}, {200, 170});
  program.doubleClick(pane, 120, 100);
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 1);
  EXPECT_EQ(onUi([] { return gDragActive; }), 1);
  EXPECT_EQ(onUi([&] { return std::memcmp(gChannelNetworks[0], before.get(), sizeof(ChannelNetworkBlock)); }), 0);
  program.run([] { gAudioRunning = 0; });
}

TEST_F(PaneEditing, LeftClicksInAPaneThatIsNotCurrentDoNothing) {
  HWND other = stereoPane(3);
  const int count = storedCount(3);
  arm(kKindJoint);
  program.click(other, 400, 400);
  EXPECT_EQ(storedCount(3), count);
  EXPECT_EQ(onUi([] { return gDragActive; }), 1);  // still armed for the current pane
}

}  // namespace
