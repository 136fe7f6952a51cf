// System presets of the System Design menu, run through the frame as a person chooses them.
#include "../core/program_fixture.h"

#include <array>
#include <vector>

#include "core/channel_network.h"
#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "network/panes.h"
#include "resources/system_design_dialog.h"

namespace {

using programtest::ProgramTest;
using namespace system_design_dialog;

// A schematic by its component count and its output-port slots from the top of the pane down.
struct Schematic {
  // Counts expected in a channel's block after the preset is stored. Zero components marks the
  // blank schematic, which the first test checks by a path of its own.
  int components;
  int wires;
  int nets;
  // Indexes into the block's components and values, paired by position with Channel::outputs.
  std::vector<int> outputSlots;
};
const Schematic kTwoWay{12, 11, 9, {8, 9}};
// The slots follow the pane, not the numbering: the top output sits in slot 12, the next in 6, the
// lowest in 9. For channel 1 of preset 200 that means port 1 in values[12], port 2 in values[6]
// and port 3 in values[9].
const Schematic kThreeWay{16, 15, 12, {12, 6, 9}};
const Schematic kFourWay{20, 19, 15, {12, 6, 9, 18}};
const Schematic kOneWay4{7, 6, 6, {5}};
const Schematic kOneWay2{5, 4, 4, {3}};
const Schematic kTwoBranch{9, 8, 7, {3, 7}};
const Schematic kBlank{0, 0, 0, {}};

// What one channel must hold after a preset. The channel number counts from 1, so its block is
// gChannelNetworks[channel - 1]. outputs needs one port for each entry of the schematic's
// outputSlots, because the test indexes both with the same i.
struct Channel {
  int channel;
  const Schematic* schematic;
  int input;
  std::vector<int> outputs;
};

// One menu command and the state it must leave behind. A channel from 1 to 9 that is missing from
// channels is expected to be reset, so leaving one out is itself a check.
struct PresetCase {
  UINT id;
  int configuration;
  int layout;  // gConfigurationWindows slot
  std::vector<Channel> channels;
};

// The table is built on the first call and lives until the program ends, so pointers into it stay
// valid. The order of channels in a row has no effect on the first test. Channel and input numbers
// may differ: in preset 237 channel 8 takes input 4 and channel 4 takes input 7.
const std::vector<PresetCase>& presetCases() {
  static const std::vector<PresetCase> cases = {
      {202, 0, kStereoLayout, {{1, &kTwoWay, 1, {1, 2}}, {3, &kTwoWay, 2, {3, 4}}}},
      {200, 0, kStereoLayout, {{1, &kThreeWay, 1, {1, 2, 3}}, {3, &kThreeWay, 2, {4, 5, 6}}}},
      {201, 0, kStereoLayout, {{1, &kFourWay, 1, {1, 2, 3, 4}}, {3, &kFourWay, 2, {5, 6, 7, 8}}}},
      {239, 6, kQlm22Layout,
       {{1, &kTwoWay, 1, {1, 2}}, {3, &kTwoWay, 3, {3, 4}}, {5, &kOneWay2, 1, {7}}, {7, &kOneWay2, 3, {8}}}},
      {210, 1, kHomeTheatreLayout,
       {{1, &kTwoWay, 1, {1, 2}}, {3, &kTwoWay, 3, {3, 4}}, {2, &kOneWay4, 2, {5}}, {4, &kOneWay4, 4, {6}},
        {5, &kOneWay4, 5, {7}}, {6, &kOneWay4, 6, {8}}}},
      {211, 1, kHomeTheatreLayout,
       {{1, &kTwoWay, 1, {1, 2}}, {2, &kTwoWay, 2, {3, 4}}, {3, &kTwoWay, 3, {5, 6}}, {4, &kTwoWay, 4, {7, 8}},
        {6, &kTwoWay, 6, {10, 11}}, {5, &kOneWay4, 5, {9}}}},
      {212, 1, kHomeTheatreLayout,
       {{1, &kThreeWay, 1, {1, 2, 3}}, {2, &kThreeWay, 2, {4, 5, 6}}, {3, &kThreeWay, 3, {7, 8, 9}},
        {4, &kTwoWay, 4, {10, 11}}, {6, &kTwoWay, 6, {13, 14}}, {5, &kOneWay4, 5, {12}}}},
      {213, 1, kHomeTheatreLayout,
       {{1, &kThreeWay, 1, {1, 2, 3}}, {2, &kThreeWay, 2, {4, 5, 6}}, {3, &kThreeWay, 3, {7, 8, 9}},
        {4, &kThreeWay, 4, {10, 11, 12}}, {6, &kThreeWay, 6, {14, 15, 16}}, {5, &kOneWay4, 5, {13}}}},
      {214, 1, kHomeTheatreLayout,
       {{1, &kFourWay, 1, {1, 2, 3, 4}}, {3, &kFourWay, 3, {8, 9, 10, 11}}, {2, &kThreeWay, 2, {5, 6, 7}},
        {4, &kTwoWay, 4, {12, 13}}, {6, &kTwoWay, 6, {15, 16}}, {5, &kOneWay4, 5, {14}}}},
      {220, 1, kHomeTheatreLayout,
       {{1, &kOneWay4, 1, {1}}, {2, &kOneWay4, 2, {2}}, {3, &kOneWay4, 3, {3}}, {4, &kOneWay4, 4, {4}},
        {5, &kOneWay4, 5, {5}}, {6, &kOneWay4, 6, {6}}}},
      {221, 1, kHomeTheatreLayout,
       {{1, &kTwoWay, 1, {1, 2}}, {2, &kTwoWay, 2, {3, 4}}, {3, &kTwoWay, 3, {5, 6}}, {4, &kTwoWay, 4, {7, 8}},
        {5, &kTwoWay, 5, {9, 10}}, {6, &kTwoWay, 6, {11, 12}}}},
      {236, 3, kQlm52Layout,
       {{1, &kTwoWay, 1, {1, 2}}, {2, &kTwoWay, 2, {3, 4}}, {3, &kTwoWay, 3, {5, 6}}, {4, &kTwoWay, 4, {7, 8}},
        {6, &kTwoWay, 6, {11, 12}}, {5, &kOneWay2, 5, {9}}, {7, &kOneWay2, 5, {10}}}},
      {237, 4, kQlm72Layout,
       {{1, &kTwoWay, 1, {1, 2}}, {2, &kTwoWay, 2, {3, 4}}, {3, &kTwoWay, 3, {5, 6}}, {8, &kTwoWay, 4, {7, 8}},
        {9, &kTwoWay, 6, {9, 10}}, {4, &kTwoWay, 7, {11, 12}}, {6, &kTwoWay, 8, {13, 14}},
        {5, &kOneWay2, 5, {15}}, {7, &kOneWay2, 5, {16}}}},
      {238, 5, kQlm72Layout,
       {{1, &kTwoWay, 1, {1, 2}}, {2, &kTwoWay, 2, {3, 4}}, {3, &kTwoWay, 3, {5, 6}}, {8, &kOneWay2, 4, {7}},
        {9, &kOneWay2, 6, {8}}, {4, &kTwoWay, 7, {9, 10}}, {6, &kTwoWay, 8, {11, 12}},
        {5, &kTwoBranch, 5, {13, 14}}, {7, &kTwoBranch, 5, {15, 16}}}},
      {230, 0, kStereoLayout, {{1, &kBlank, 0, {}}, {3, &kBlank, 0, {}}}},
      {231, 1, kHomeTheatreLayout,
       {{1, &kBlank, 0, {}}, {2, &kBlank, 0, {}}, {3, &kBlank, 0, {}}, {4, &kBlank, 0, {}}, {5, &kBlank, 0, {}},
        {6, &kBlank, 0, {}}}},
      {232, 2, kQuadroLayout, {{1, &kBlank, 0, {}}, {3, &kBlank, 0, {}}, {4, &kBlank, 0, {}}, {6, &kBlank, 0, {}}}},
      {235, 3, kQlm52Layout,
       {{1, &kBlank, 0, {}}, {2, &kBlank, 0, {}}, {3, &kBlank, 0, {}}, {4, &kBlank, 0, {}}, {5, &kBlank, 0, {}},
        {6, &kBlank, 0, {}}, {7, &kBlank, 0, {}}}},
  };
  return cases;
}

class Presets : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startFresh();
  }
  // Waits for the program to settle, so that callers can read the globals straight away. A failed
  // ASSERT here leaves only this helper: the test is marked as failed, but its body runs on.
  void choose(UINT id) {
    ASSERT_TRUE(program.chooseMenu(program.frame(), id)) << id;
    program.waitIdle();
  }
};

// All presets run one after another in the same program, so each starts from what the one before
// it left. That is why the state is spoiled before each choice.
TEST_F(Presets, EachCommandFillsItsChannelsPortsAndConfiguration) {
  for (const PresetCase& c : presetCases()) {
    SCOPED_TRACE(c.id);
    // Leave traces the preset must wipe out: a component in every channel, a layout of another kind.
    program.run([] {
      // One component in each block makes the later zero counts meaningful: without it an unlisted
      // channel could be empty merely because the preset before had not used it.
      for (ChannelNetworkBlock* block : gChannelNetworks) block->componentCount = 1;
      gCurrentPane = 3;
    });
    choose(c.id);
    // Ten entries let channels 1 to 9 index the array directly, with entry 0 unused. A null entry
    // means that the preset does not list the channel.
    std::array<const Channel*, 10> listed{};
    for (const Channel& ch : c.channels) listed[ch.channel] = &ch;
    for (int channel = 1; channel <= 9; ++channel) {
      SCOPED_TRACE(channel);
      const ChannelNetworkBlock& block = *gChannelNetworks[channel - 1];
      const Channel* ch = listed[channel];
      if (ch == nullptr) {
        // Not part of the preset: the block reset.
        EXPECT_EQ(block.componentCount, 0);
        // A reset block and a blank schematic both have no components; the frequency tells them
        // apart, 100 Hz here against 20 Hz for a blank one.
        EXPECT_EQ(block.values[0].f1Hz, 100.0f);
        continue;
      }
      const Schematic& s = *ch->schematic;
      EXPECT_EQ(block.componentCount, s.components);
      EXPECT_EQ(block.wireCount, s.wires);
      EXPECT_EQ(block.netCount, s.nets);
      if (s.components == 0) {
        // Blank: the working-network defaults.
        EXPECT_EQ(block.values[0].f1Hz, 20.0f);
        EXPECT_EQ(block.values[0].gainDb, 10.0f);
        continue;
      }
      // Slot 0 carries the input port in each schematic that is not blank. Ports are stored as
      // floats, and such small whole numbers compare exactly.
      EXPECT_EQ(block.values[0].inputPort, static_cast<float>(ch->input));
      for (std::size_t i = 0; i < s.outputSlots.size(); ++i) {
        const int slot = s.outputSlots[i];
        // The kind is checked too, so a port number that landed on another sort of component does
        // not pass. For channel 3 of preset 201, slots 12, 6, 9 and 18 must hold ports 5, 6, 7 and
        // 8.
        EXPECT_EQ(block.components[slot].kind, kKindOutputPort);
        EXPECT_EQ(block.values[slot].outputPort, static_cast<float>(ch->outputs[i])) << "output " << i;
        // Derived at the store: the port's signal net, the node the solver reads.
        EXPECT_EQ(block.values[slot].outputNet, static_cast<float>(block.components[slot].netA)) << "output " << i;
      }
    }
    EXPECT_EQ(pr_file->settings.systemConfiguration, c.configuration);
    // Checks all six slots, so a layout window left over from the preset before fails as surely as
    // a missing one.
    for (int layout = 0; layout < 6; ++layout)
      EXPECT_EQ(gConfigurationWindows[layout] != nullptr, layout == c.layout) << "layout " << layout;
    EXPECT_NE(gSystemDesignDialog, nullptr);
    EXPECT_NE(gSplPlottingWindow, nullptr);
    EXPECT_EQ(gEditorMode, kModeDraw);
    // The pane was set to 3 before the choice, so 0 can only come from the preset.
    EXPECT_EQ(gCurrentPane, 0);
  }
}

TEST_F(Presets, PortsReachOnlyTheBlocksExceptForTheSixTimesTwoWaySystem) {
  choose(210);
  // Slots 0 and 5 are the input and output slots of the kOneWay4 schematic. Channel 2 has ports 2
  // and 5 there in its own block, while the working values must still show 0.
  EXPECT_EQ(gWorkComponentValues[0].inputPort, 0.0f);
  EXPECT_EQ(gWorkComponentValues[5].outputPort, 0.0f);
  // The plain schematics keep the working-network values: Bessel low pass at 1 kHz, gain 10 dB.
  EXPECT_EQ(gChannelNetworks[1]->values[1].filterType, 0.0f);
  EXPECT_EQ(gChannelNetworks[1]->values[1].gainDb, 10.0f);

  choose(221);
  // Each channel K carries value set K: crossover Fo(K), ports set before the store.
  const float crossover[6] = {1000, 2000, 1000, 5000, 500, 6000};
  // Channel k is compared with entry k - 1 of the table: channel 4 is block 3 and expects 5000 Hz.
  for (int k = 1; k <= 6; ++k) {
    const ChannelNetworkBlock& block = *gChannelNetworks[k - 1];
    EXPECT_EQ(block.values[4].frequencyHz, crossover[k - 1]) << k;
    EXPECT_EQ(block.values[7].filterSlope, static_cast<float>(kSlopeLp6)) << k;
  }
  // Here the working values do keep ports, those of channel 6: input 6, and output 12 in slot 9,
  // the second output slot of kTwoWay.
  EXPECT_EQ(gWorkComponentValues[0].inputPort, 6.0f);
  EXPECT_EQ(gWorkComponentValues[9].outputPort, 12.0f);
  EXPECT_EQ(gShowNodes, 0);
  EXPECT_EQ(gShowRaster, 0);
}

TEST_F(Presets, OnlyTheSevenTwoPresetsSetTheBassMode) {
  // Starts from a mode that neither 237 nor 238 sets, so the check after 236 shows that this
  // preset leaves the mode alone.
  program.run([] { gBassMode = kBassSummedLR; });
  choose(236);
  EXPECT_EQ(gBassMode, kBassSummedLR);
  choose(237);
  EXPECT_EQ(gBassMode, kBassQlmInput);
  choose(238);
  EXPECT_EQ(gBassMode, kBassQlmOutput);
  // A stereo preset after 238 shows that the mode carries over and is not put back to a default.
  // The order of these choices matters.
  choose(202);
  EXPECT_EQ(gBassMode, kBassQlmOutput);
}

// The layout of the same configuration stays (and is repainted), the blank presets and 2.2 QLM
// close the frequency plot, which the System Design dialog then opens anew.
TEST_F(Presets, KeepTheirOwnLayoutWindowAndReopenThePlotWhenTheyCloseIt) {
  // Both handles are taken before any preset is chosen; comparing them later tells a window that
  // was kept from one that was closed and opened again.
  HWND stereo = gConfigurationWindows[kStereoLayout];
  HWND plot = gSplPlottingWindow;
  ASSERT_NE(stereo, nullptr);
  choose(201);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], stereo);
  EXPECT_EQ(gSplPlottingWindow, plot);
  // Preset 230 has the same configuration as 201, so the layout handle must survive while the plot
  // gets a new one.
  choose(230);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], stereo);
  EXPECT_NE(gSplPlottingWindow, nullptr);
  EXPECT_NE(gSplPlottingWindow, plot);
  choose(232);
  EXPECT_EQ(gConfigurationWindows[kStereoLayout], nullptr);
  EXPECT_NE(gConfigurationWindows[kQuadroLayout], nullptr);
  // The handle itself must be dead: a cleared global alone would not show that the window was
  // destroyed.
  EXPECT_FALSE(IsWindow(stereo));
}

TEST_F(Presets, AreRefusedWhileAPlayerIsOpenOrAudioRuns) {
  choose(234);  // Player Mode
  ASSERT_NE(gPlayerDialog, nullptr);
  // A result of 1 is how a refused command shows here; the next two checks confirm that neither
  // the setting nor the networks changed.
  EXPECT_EQ(command(210), 1);
  EXPECT_EQ(pr_file->settings.systemConfiguration, kConfigStereo);
  // Block 1 is channel 2, which preset 210 would fill with 7 components, so a count of 0 shows
  // that nothing was stored.
  EXPECT_EQ(gChannelNetworks[1]->componentCount, 0);

  // "Current System" brings the frame back to its full size and closes the player.
  EXPECT_NE(command(240), 1);
  program.waitIdle();
  EXPECT_EQ(gPlayerDialog, nullptr);
  RECT frame{};
  GetWindowRect(program.frame(), &frame);
  EXPECT_EQ(frame.right - frame.left, gScreenWidth);
  EXPECT_EQ(frame.bottom - frame.top, gWorkAreaBottom);

  // The flag alone stands for running audio; no stream is started. Command 240, accepted while the
  // player was open, must now be refused as well. The flag is cleared again before the test ends.
  gAudioRunning = 1;
  EXPECT_EQ(command(210), 1);
  EXPECT_EQ(command(240), 1);
  gAudioRunning = 0;
  EXPECT_EQ(gChannelNetworks[1]->componentCount, 0);
}

TEST_F(Presets, CurrentSystemReopensTheWindowsOfTheConfigurationInForce) {
  struct Case {
    int configuration;
    int layout;
  };
  // Configurations 4 and 5 share one layout slot, so seven cases cover the six slots.
  for (const Case& c : {Case{0, kStereoLayout}, Case{1, kHomeTheatreLayout}, Case{2, kQuadroLayout},
                        Case{3, kQlm52Layout}, Case{4, kQlm72Layout}, Case{5, kQlm72Layout}, Case{6, kQlm22Layout}}) {
    SCOPED_TRACE(c.configuration);
    program.run([&] {
      pr_file->settings.systemConfiguration = c.configuration;
      // The two switches always get opposite values, so a mix-up of the check boxes would show:
      // configuration 3 gives splOnlyEq 1 and gWideWindow 0, configuration 4 the reverse.
      pr_file->settings.splOnlyEq = c.configuration % 2;
      gWideWindow = 1 - c.configuration % 2;
    });
    choose(240);
    for (int layout = 0; layout < 6; ++layout)
      EXPECT_EQ(gConfigurationWindows[layout] != nullptr, layout == c.layout) << "layout " << layout;
    // Must hold before the check boxes are read from this dialog.
    ASSERT_NE(gSystemDesignDialog, nullptr);
    EXPECT_NE(gSplPlottingWindow, nullptr);
    EXPECT_EQ(program.checked(gSystemDesignDialog, kSplOnlyEqCheck), c.configuration % 2 == 1);
    EXPECT_EQ(program.checked(gSystemDesignDialog, kWideWindowCheck), c.configuration % 2 == 0);
  }
  // The networks are left alone.
  EXPECT_EQ(gChannelNetworks[0]->componentCount, 12);
  // A configuration without a layout opens none.
  program.run([] { pr_file->settings.systemConfiguration = 7; });
  // The 2.2 layout is still open from the last case, so this also shows that the old window gets
  // closed.
  choose(240);
  for (HWND layout : gConfigurationWindows) EXPECT_EQ(layout, nullptr);
}

}  // namespace
