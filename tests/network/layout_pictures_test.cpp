// The configuration layouts as a person sees them: the Stereo layout with the two-way preset the
// program starts with, and the Home Theatre layout after its preset is chosen from the menu.
// The pictures are written where the test runs, for a person to look at.
#include <algorithm>
#include <filesystem>

#include "pane_fixture.h"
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

}  // namespace
