// The configuration layouts as a person sees them: the Stereo layout with the two-way preset the
// program starts with, and the Home Theatre layout after its preset is chosen from the menu; then
// every preset of the System Design menu with its texts clear of each other and of the wires.
// The pictures are written where the test runs, for a person to look at.
#include <algorithm>
#include <filesystem>

#include "core/channel_network.h"
#include "core/window_handles.h"
#include "pane_fixture.h"
#include "platform/gdi_debug.h"
#include "resources/main_menu.h"
#include "testkit/testkit.h"

namespace {

using panetest::PaneProgram;

// Where the test was started: the program itself runs in a temporary start directory.
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

// Pixels of the colour in the window's client area, as seen on the screen.
int countColour(testkit::UiThread& ui, HWND window, uint32_t colour) {
  int width = 0, height = 0;
  auto px = ui.pixels(window, width, height);
  return static_cast<int>(std::count(px.begin(), px.end(), colour));
}

class LayoutPictures : public PaneProgram {};

TEST_F(LayoutPictures, StereoAndHomeTheatreLayoutsShowTheirSchematics) {
  const auto& folder = kPictureDirectory;
  HWND stereo = onUi([] { return gConfigurationWindows[kStereoLayout]; });
  ASSERT_NE(stereo, nullptr);
  ASSERT_TRUE(program.writePng(stereo, folder / "layout_stereo.png"));
  // Both stereo panes show the blue wires of the two-way preset.
  for (int channel : {1, 3}) {
    HWND pane = onUi([channel] { return gPaneWindows[channel - 1]; });
    ASSERT_NE(pane, nullptr) << channel;
    EXPECT_GT(countColour(program, pane, 0x0000C0), 50) << channel;
    EXPECT_EQ(program.textFitProblems(pane), std::vector<std::string>{}) << channel;
  }

  EXPECT_TRUE(program.chooseMenu(program.frame(), 210));
  HWND homeTheatre = onUi([] { return gConfigurationWindows[kHomeTheatreLayout]; });
  ASSERT_NE(homeTheatre, nullptr);
  program.run([homeTheatre] { SetWindowPos(homeTheatre, HWND_TOP, 0, 0, 1500, 1000, 0); });
  program.waitIdle();
  ASSERT_TRUE(program.writePng(homeTheatre, folder / "layout_home_theatre.png"));
  // The six channels of the Home Theatre preset each paint a schematic.
  for (int channel : {1, 2, 3, 4, 5, 6}) {
    HWND pane = onUi([channel] { return gPaneWindows[channel - 1]; });
    ASSERT_NE(pane, nullptr) << channel;
    EXPECT_GT(countColour(program, pane, 0x0000C0), 20) << channel;
    // Every value text clear of the next port's and of the symbols' texts.
    EXPECT_EQ(program.textFitProblems(pane), std::vector<std::string>{}) << channel;
  }
}

// The texts of a pane that run level with the wire entering an output port from the left, to the
// right of that port: an upper port's value lines that reach down to the next port's wire read as
// crossed by it, and sit on top of the next port's own title.
std::vector<std::string> textsOnPortWires(int channel, const std::vector<platform::TextRecord>& drawn) {
  std::vector<std::string> found;
  const ChannelNetworkBlock& block = *gChannelNetworks[channel - 1];
  for (int slot = 0; slot < std::clamp<int>(block.componentCount, 0, kMaxComponents); ++slot) {
    const NetworkComponent& port = block.components[slot];
    if (port.kind != kKindOutputPort) continue;
    const RECT wire{port.terminalA.x + 15, port.terminalA.y - 1, 10000, port.terminalA.y + 2};
    for (const platform::TextRecord& r : drawn) {
      RECT common{};
      if (IntersectRect(&common, &r.ink, &wire))
        found.push_back('"' + r.text + "\" at y " + std::to_string(r.ink.top) + ".." + std::to_string(r.ink.bottom) +
                        " on the wire into the port at y " + std::to_string(port.terminalA.y));
    }
  }
  return found;
}

TEST_F(LayoutPictures, EveryPresetsTextsStandClearOfEachOtherAndTheWires) {
  for (UINT preset : {kCmdStereo2x2Way, kCmdStereo2x3Way, kCmdStereo2x4Way, kCmdStereo2x2WaySubs, kCmdHomeTheatre1,
                      kCmdHomeTheatre2, kCmdHomeTheatre3, kCmdHomeTheatre4, kCmdHomeTheatre5, kCmdHomeTheatre6x1Way,
                      kCmdHomeTheatre6x2Way, kCmdQlmHomeTheatre2, kCmdHomeTheatre72Qlm, kCmdHomeTheatre72QlmCabs}) {
    SCOPED_TRACE(testing::Message() << "preset " << preset);
    ASSERT_TRUE(program.chooseMenu(program.frame(), preset));
    program.waitIdle();
    for (int channel = 1; channel <= kChannelCount; ++channel) {
      HWND pane = onUi([channel] {
        HWND p = gPaneWindows[channel - 1];
        return IsWindowVisible(p) ? p : nullptr;
      });
      if (pane == nullptr || onUi([channel] { return gChannelNetworks[channel - 1]->componentCount; }) == 0) continue;
      // The whole schematic in view, whatever share of the layout the pane has.
      program.run([pane] { MoveWindow(pane, 0, 0, 640, 560, TRUE); });
      EXPECT_EQ(program.textFitProblems(pane), std::vector<std::string>{}) << channel;
      std::vector<platform::TextRecord> drawn;
      program.run([&] { drawn = platform::recordedTexts(pane); });
      EXPECT_EQ(onUi([&] { return textsOnPortWires(channel, drawn); }), std::vector<std::string>{}) << channel;
    }
  }
}

}  // namespace
