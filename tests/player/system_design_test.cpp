// The "System Design + Player" dialog through the whole program, as a person operates it: the
// palette and the mode buttons that arm the panes, the switches, the channel buttons that solve
// one channel each and show its curves, Clear Plots, and the commands refused while audio runs.
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "../core/program_fixture.h"
#include "../engine/engine_fixture.h"
#include "core/frame_gdi.h"
#include "engine/engine.h"
#include "network/panes.h"
#include "platform/audio_automation.h"
#include "player/live_controls.h"
#include "player/play_sequence.h"
#include "player/system_design.h"
#include "testkit/testkit.h"

using namespace programtest;
using namespace system_design_dialog;

namespace {

// Pictures for a person to look at go where the test was started; the program itself runs in a
// temporary start directory.
const fs::path kPictureDirectory = testkit::pictureFolder();

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kCyan = 0x00FFFF;

class SystemDesignTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startFresh();
    ASSERT_NE(dialog(), nullptr);
  }

  HWND dialog() const { return gSystemDesignDialog; }

  void press(int id) { program.clickControl(dialog(), id); }

  // The 7.2 QLM preset fills all nine channels, each with output ports of its own.
  void chooseAllChannelPreset() {
    program.run([] { gOutputMode = kOutputs16; });
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdHomeTheatre72Qlm));
    program.waitIdle();
  }

  // The output ports of channel `channel`'s stored network.
  std::vector<int> outputPortsOf(int channel) {
    return onUi([channel] {
      std::vector<int> ports;
      const ChannelNetworkBlock& block = *gChannelNetworks[channel - 1];
      for (int slot = 0; slot < kMaxComponents && block.components[slot].kind > 0; ++slot)
        if (block.components[slot].kind == kKindOutputPort) ports.push_back(static_cast<int>(block.values[slot].outputPort));
      return ports;
    });
  }

  // |target| of output port `port` at bin 200, as the solver left it.
  float targetMagnitude(int port) {
    return onUi([port] { return std::hypot(gOutputTargetResponses[port - 1][400], gOutputTargetResponses[port - 1][401]); });
  }

  int volumePosition() { return onUi([] { return pr_file->settings.volumePosition; }); }
  int modalFlag() { return onUi([] { return gModalDialogOpen; }); }
  bool plotShown() { return onUi([] { return gSplPlottingWindow != nullptr; }); }

  uint32_t palettePixel(int x, int y) { return program.pixel(dialog(), x, y) & 0xFFFFFF; }

  // Pixels of palette cell `kind` dark enough to belong to the symbol's lines and text.
  int darkPixelsInCell(int kind) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = program.pixels(dialog(), width, height);
    int dark = 0;
    for (int y = 40 * kind - 38; y < 40 * kind - 2; ++y)
      for (int x = 2; x < 38; ++x) {
        const uint32_t p = pixels[y * width + x];
        dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x60;
      }
    return dark;
  }
};

TEST_F(SystemDesignTest, EachChannelButtonSolvesItsOwnChannelAndShowsThePlot) {
  chooseAllChannelPreset();
  struct Case {
    int button, channel;
  };
  // The buttons in template order do not run in channel order: Centre is channel 2, Front Right 3,
  // Sub 5 and Rear Right 6.
  const Case cases[] = {{kFrontLeftButton, 1}, {kCentreButton, 2},   {kFrontRightButton, 3},
                        {kRearLeftButton, 4},  {kSubButton, 5},      {kRearRightButton, 6},
                        {kSub2Button, 7},      {kSideLeftButton, 8}, {kSideRightButton, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    press(kClearPlotsButton);
    program.run([] { mdiDestroy(gSplPlottingWindow); });
    const std::vector<int> ports = outputPortsOf(c.channel);
    ASSERT_FALSE(ports.empty());
    for (int port = 1; port <= kOutputPorts; ++port) ASSERT_EQ(targetMagnitude(port), 0.0f);

    press(c.button);
    EXPECT_EQ(onUi([] { return gCurrentPane; }), c.channel);
    EXPECT_TRUE(onUi([c] { return std::memcmp(&gWorkNetwork, gChannelNetworks[c.channel - 1], sizeof(gWorkNetwork)) == 0; }));
    for (int port = 1; port <= kOutputPorts; ++port) {
      const bool own = std::find(ports.begin(), ports.end(), port) != ports.end();
      EXPECT_EQ(targetMagnitude(port) > 0.0f, own) << "port " << port;
    }
    // The plot is created again and brought to the top of the MDI children.
    EXPECT_NE(onUi([] { return gSplPlottingWindow; }), nullptr);
    EXPECT_EQ(onUi([] { return GetWindow(gMdiClient, GW_CHILD); }), onUi([] { return gSplPlottingWindow; }));
  }
  EXPECT_TRUE(program.messageBoxes().size() == 1u);  // only the start-up box
}

TEST_F(SystemDesignTest, AChannelThatFailsValidationIsNeitherSolvedNorPlotted) {
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdBlankStereo));
  program.waitIdle();
  press(kClearPlotsButton);
  program.run([] { mdiDestroy(gSplPlottingWindow); });
  program.expectMessageBox(IDOK, "");
  press(kFrontLeftButton);
  EXPECT_EQ(program.messageBoxes().size(), 2u);
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 1);
  EXPECT_EQ(onUi([] { return gSplPlottingWindow; }), nullptr);
  for (int port = 1; port <= kOutputPorts; ++port) EXPECT_EQ(targetMagnitude(port), 0.0f);
}

TEST_F(SystemDesignTest, ClearPlotsEmptiesEveryCurveAndTarget) {
  chooseAllChannelPreset();
  press(kFrontLeftButton);
  ASSERT_GT(targetMagnitude(1), 0.0f);
  press(kClearPlotsButton);
  EXPECT_TRUE(onUi([] {
    for (float* slot : gPlotCurves)
      for (int i = 0; i < kCurveSlotFloats; ++i)
        if (slot[i] != 0.0f) return false;
    for (int port = 0; port < kOutputPorts; ++port)
      for (int bin = 0; bin < 65536; ++bin)
        if (gOutputTargetResponses[port][2 * bin] != 0.0f || gOutputTargetResponses[port][2 * bin + 1] != 0.0f ||
            gOutputReferenceResponses[port][2 * bin] != 1e-7f || gOutputReferenceResponses[port][2 * bin + 1] != 0.0f)
          return false;
    return true;
  }));
}

TEST_F(SystemDesignTest, ModeButtonsSetEveryChannelAndMoveClearsTheMarks) {
  struct Case {
    int button, mode;
    bool clearsMarks;
  };
  const Case cases[] = {{kMoveButton, kModeMove, true},
                        {kWipeCompButton, kModeWipeComp, false},
                        {kWipeWireButton, kModeWipeWire, false},
                        {kDrawButton, kModeDraw, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    program.run([] {
      for (NetworkComponent& component : gWorkComponents) component.selected = 1;
      for (Wire& wire : gWorkWires) wire.attachFlag = 3;
    });
    press(c.button);
    EXPECT_EQ(onUi([] { return gEditorMode; }), c.mode);
    for (int channel = 1; channel <= kChannelCount; ++channel)
      EXPECT_EQ(onUi([channel] { return gChannelNetworks[channel - 1]->editorMode; }), c.mode);
    for (int id : {kDrawButton, kMoveButton, kWipeCompButton, kWipeWireButton})
      EXPECT_EQ(program.checked(dialog(), id), id == c.button) << id;
    const int marks = onUi([] {
      int count = 0;
      for (const NetworkComponent& component : gWorkComponents) count += component.selected;
      for (const Wire& wire : gWorkWires) count += wire.attachFlag;
      return count;
    });
    EXPECT_EQ(marks, c.clearsMarks ? 0 : kMaxComponents + 3 * kMaxWires);
  }
  // kEditMode7Command has no button: mode 7 in the working network only, no check mark.
  program.send(dialog(), WM_COMMAND, kEditMode7Command, 0);
  EXPECT_EQ(onUi([] { return gEditorMode; }), 7);
  EXPECT_EQ(onUi([] { return gChannelNetworks[0]->editorMode; }), kModeDraw);
  EXPECT_TRUE(program.checked(dialog(), kDrawButton));
}

TEST_F(SystemDesignTest, SwitchesShowTheirStateAndRepaintThePanes) {
  // The boxes show the switches from the dialog's start.
  EXPECT_EQ(program.checked(dialog(), kShowNodesButton), onUi([] { return gShowNodes; }) == 1);
  EXPECT_EQ(program.checked(dialog(), kShowRasterButton), onUi([] { return gShowRaster; }) == 1);
  if (onUi([] { return gShowRaster; }) == 0) press(kShowRasterButton);
  if (onUi([] { return gShowNodes; }) == 0) press(kShowNodesButton);
  HWND pane = onUi([] { return gPaneWindows[0]; });
  ASSERT_NE(pane, nullptr);
  int width = 0, height = 0;
  const std::vector<uint32_t> withRaster = program.pixels(pane, width, height);

  press(kShowRasterButton);
  EXPECT_EQ(onUi([] { return gShowRaster; }), 0);
  EXPECT_FALSE(program.checked(dialog(), kShowRasterButton));
  EXPECT_NE(program.pixels(pane, width, height), withRaster);  // the dots are gone
  press(kShowRasterButton);
  EXPECT_EQ(onUi([] { return gShowRaster; }), 1);
  EXPECT_TRUE(program.checked(dialog(), kShowRasterButton));
  EXPECT_EQ(program.pixels(pane, width, height), withRaster);

  press(kShowNodesButton);
  EXPECT_EQ(onUi([] { return gShowNodes; }), 0);
  EXPECT_FALSE(program.checked(dialog(), kShowNodesButton));

  for (int round = 0; round < 2; ++round) {
    press(kSplOnlyEqCheck);
    EXPECT_EQ(onUi([] { return pr_file->settings.splOnlyEq; }), 1 - round);
    EXPECT_EQ(program.checked(dialog(), kSplOnlyEqCheck), round == 0);
  }
  const int wide = onUi([] { return gWideWindow; });
  press(kWideWindowCheck);
  EXPECT_EQ(onUi([] { return gWideWindow; }), wide == 0 ? 1 : 0);
  EXPECT_EQ(program.checked(dialog(), kWideWindowCheck), wide == 0);
}

TEST_F(SystemDesignTest, WhileAudioRunsOnlyWideWindowActs) {
  chooseAllChannelPreset();
  program.run([] {
    gAudioRunning = 1;
    gCurrentPane = 0;
    gPaletteKind = 2;
    gDragActive = 0;
  });
  const int wide = onUi([] { return gWideWindow; });
  const int switches = onUi([] { return gShowNodes * 10 + gShowRaster; });
  for (int id : {kMoveButton, kShowNodesButton, kShowRasterButton, kSplOnlyEqCheck, kFrontLeftButton, kSideRightButton,
                 kClearPlotsButton, kCopySpeakerButton, kCurveSelectionButton, kTestTonesButton, kEditMode7Command})
    program.send(dialog(), WM_COMMAND, id, 0);
  program.click(dialog(), 20, 100);
  EXPECT_EQ(onUi([] { return gEditorMode; }), kModeDraw);
  EXPECT_EQ(onUi([] { return gShowNodes * 10 + gShowRaster; }), switches);
  EXPECT_EQ(onUi([] { return pr_file->settings.splOnlyEq; }), 0);
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 0);
  EXPECT_EQ(onUi([] { return gPaletteKind * 10 + gDragActive; }), 20);
  press(kWideWindowCheck);
  EXPECT_EQ(onUi([] { return gWideWindow; }), wide == 0 ? 1 : 0);
  program.run([] { gAudioRunning = 0; });
}

TEST_F(SystemDesignTest, PalettePickArmsTheKindAndHighlightsItsCell) {
  program.run([] { gEditorMode = kModeMove; });
  // Cell corners are white before the pick.
  for (int kind = 1; kind <= 6; ++kind) ASSERT_EQ(palettePixel(2, 40 * kind - 38), kWhite) << kind;

  program.click(dialog(), 20, 100);  // the filter cell
  EXPECT_EQ(onUi([] { return gPaletteKind; }), kKindFilter);
  EXPECT_EQ(onUi([] { return gDragActive; }), 1);
  EXPECT_EQ(onUi([] { return gEditorMode; }), kModeDraw);
  EXPECT_TRUE(program.checked(dialog(), kDrawButton));
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(palettePixel(2, 40 * kind - 38), kind == 3 ? kCyan : kWhite) << kind;
  EXPECT_GT(darkPixelsInCell(3), 100);  // the symbol drawn again over the fill
  ASSERT_TRUE(program.writePng(dialog(), kPictureDirectory / "system_design_palette_pick.png"));

  program.click(dialog(), 20, 215);  // the room equaliser
  EXPECT_EQ(onUi([] { return gPaletteKind; }), kKindRoomEqualiser);
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(palettePixel(2, 40 * kind - 38), kind == 6 ? kCyan : kWhite) << kind;

  // On a cell border the kind stays but placing is armed again; at x = 40 nothing happens.
  program.run([] {
    gDragActive = 0;
    gWireDrawing = 1;
  });
  program.click(dialog(), 20, 40);
  EXPECT_EQ(onUi([] { return gPaletteKind; }), kKindRoomEqualiser);
  EXPECT_EQ(onUi([] { return gDragActive * 10 + gWireDrawing; }), 10);
  program.run([] { gDragActive = 0; });
  program.click(dialog(), 40, 100);
  EXPECT_EQ(onUi([] { return gDragActive; }), 0);
  EXPECT_EQ(onUi([] { return gPaletteKind; }), kKindRoomEqualiser);
}

TEST_F(SystemDesignTest, TheDialogRepaintsThePaletteWithoutHighlight) {
  program.click(dialog(), 20, 60);
  ASSERT_EQ(palettePixel(2, 42), kCyan);
  program.run([&] { RedrawWindow(dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE); });
  program.waitIdle();
  EXPECT_EQ(palettePixel(2, 42), kWhite);
  EXPECT_EQ(onUi([] { return gPaletteKind; }), kKindInputTerminal);  // still armed
}

// Placing the armed kind in the current pane disarms the palette and takes the highlight away.
TEST_F(SystemDesignTest, PlacingTheArmedKindClearsTheHighlight) {
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdBlankStereo));
  program.waitIdle();
  program.run([] {
    gCurrentPane = 1;
    mdiDestroy(gSplPlottingWindow);  // it lies over the pane
  });
  HWND pane = onUi([] { return gPaneWindows[0]; });
  ASSERT_NE(pane, nullptr);
  program.click(dialog(), 20, 140);  // the joint
  ASSERT_EQ(palettePixel(2, 40 * 4 - 38), kCyan);
  program.click(pane, 200, 120);
  EXPECT_EQ(onUi([] { return gDragActive; }), 0);
  EXPECT_EQ(onUi([] { return gChannelNetworks[0]->components[0].kind; }), 4);
  for (int kind = 1; kind <= 6; ++kind) EXPECT_EQ(palettePixel(2, 40 * kind - 38), kWhite) << kind;
}

TEST_F(SystemDesignTest, ToolDialogsAndTheShortcutsWhileTheyAreOpen) {
  press(kFrontLeftButton);  // a valid channel in the working network
  // Copy Speaker leaves the shortcuts active: Up raises the volume inside it.
  program.expectDialog("Kestrane_Copy_Speaker");
  press(kCopySpeakerButton);
  HWND copy = program.modalDialog();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(modalFlag(), 0);
  const int before = volumePosition();
  program.key(VK_UP);
  EXPECT_EQ(volumePosition(), before + 3);
  program.clickControl(copy, IDCANCEL);
  ASSERT_EQ(program.modalDialog(), nullptr);

  // Curve Selection and Test Tones quieten the shortcuts; Done shows the plot again (after a
  // validation for the curve families), Cancel does nothing after the dialog.
  struct Case {
    int button;
    const char* templateName;
  };
  for (const Case& c : {Case{kCurveSelectionButton, "Kestrane_Plots"}, Case{kTestTonesButton, "Kestrane_Test_Tones"}})
    for (int ending : {IDCANCEL, IDOK}) {
      SCOPED_TRACE(testing::Message() << c.templateName << " " << ending);
      program.run([] { mdiDestroy(gSplPlottingWindow); });
      program.expectDialog(c.templateName);
      press(c.button);
      HWND tool = program.modalDialog();
      ASSERT_NE(tool, nullptr);
      EXPECT_EQ(modalFlag(), 1);
      const int position = volumePosition();
      program.key(VK_UP);
      EXPECT_EQ(volumePosition(), position);
      program.clickControl(tool, ending);
      ASSERT_EQ(program.modalDialog(), nullptr);
      EXPECT_EQ(modalFlag(), 0);
      EXPECT_EQ(plotShown(), ending == IDOK);
    }
  EXPECT_EQ(program.messageBoxes().size(), 1u);
}

TEST_F(SystemDesignTest, PlayCheckOfThisDialogCountsSixInputsInQuadro) {
  program.run([] {
    pr_file->settings.systemConfiguration = kConfigQuadro;
    gInputMode = kInputs1To12;
  });
  program.expectMessageBox(IDOK, "Unable To Process 6 Inputs In QUADRO Mode");
  press(kPlayCommand);
  ASSERT_EQ(program.messageBoxes().size(), 2u);
  EXPECT_EQ(program.messageBoxes()[1].caption, "OV Message");
  EXPECT_EQ(program.messageBoxes()[1].owner, program.frame());
  program.advance(3000);
  EXPECT_EQ(gAudioRunning.load(), 0);
  EXPECT_EQ(engineThreadsAlive(), 0);
}

TEST_F(SystemDesignTest, TheCloseBoxEndsTheDialogOnceAndItOpensAgain) {
  // WM_MOVE remembers the place in entry 6: the client origin less the edges.
  program.run([&] { MoveWindow(dialog(), 300, 40, 232, 678, TRUE); });
  const POINT origin = onUi([&] {
    POINT p{0, 0};
    ClientToScreen(dialog(), &p);
    return p;
  });
  const WindowRect place = onUi([] { return gWindowRects[6]; });
  EXPECT_EQ(place.x, origin.x - GetSystemMetrics(SM_CXEDGE) - 1);
  EXPECT_EQ(place.y, origin.y - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYEDGE) - 1);

  program.post(dialog(), WM_SYSCOMMAND, SC_CLOSE);
  program.waitIdle();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(onUi([] { return gPlayerHook; }), nullptr);
  EXPECT_EQ(onUi([] { return gCaptureBlock; }), nullptr);
  // "Current System" opens it again, at the remembered place, with everything it needs.
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdCurrentSystem));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_NE(onUi([] { return gPlayerHook; }), nullptr);
  EXPECT_NE(onUi([] { return gCaptureBlock; }), nullptr);
  RECT again{};
  GetWindowRect(dialog(), &again);
  EXPECT_EQ(again.left, place.x);
  EXPECT_EQ(again.top, place.y);
}

// A digit key whose profile is missing or refused keeps the project and its configuration window:
// the same window, drawing the same networks, which are still those in memory.
TEST_F(SystemDesignTest, AMissingOrRefusedProfileKeepsTheConfigurationWindow) {
  const fs::path twoBytes = program.startDirectory() / "Two.HIF";
  writeBytes(twoBytes, "HI", 2);
  program.run([&] {
    std::snprintf(gPreferences->profilePaths[0], kPathSize, "%s", (program.startDirectory() / "Gone.HIF").c_str());
    std::snprintf(gPreferences->profilePaths[1], kPathSize, "%s", twoBytes.c_str());
    // Off the panes, so the window's picture holds nothing but what the panes draw.
    SetWindowPos(gSystemDesignDialog, nullptr, 1200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  });
  HWND layout = onUi([] { return gConfigurationWindows[kStereoLayout]; });
  ASSERT_NE(layout, nullptr);
  const auto drawn = [&] {
    program.run([&] { RedrawWindow(layout, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); });
    int width = 0, height = 0;
    return program.pixels(layout, width, height);
  };
  const std::vector<uint32_t> before = drawn();
  const std::string title = program.text(program.frame());

  struct Case {
    UINT key;
    std::string box;
  };
  const std::string missing = "Requested Profile Not Found\n\n" + (program.startDirectory() / "Gone.HIF").string() +
                              ": No such file or directory";
  // Profiles 3 and 10 (the key 0) have no file set: said as such, with no path and no system reason.
  program.run([] {
    gPreferences->profilePaths[2][0] = '\0';
    gPreferences->profilePaths[9][0] = '\0';
  });
  const auto unset = [](int profile) {
    return "Requested Profile Not Found\n\nProfile " + std::to_string(profile) +
           " has no project file set (System Design > Assign Profiles Remote)";
  };
  for (const Case& c : {Case{'1', missing}, Case{'2', "This Project File Is Not recognized"}, Case{'3', unset(3)},
                        Case{'0', unset(10)}}) {
    SCOPED_TRACE(c.box);
    program.expectMessageBox(IDOK, c.box);
    program.run([] { SetFocus(gSystemDesignDialog); });
    program.key(c.key);
    program.advance(300);
    EXPECT_EQ(program.messageBoxes().back().text, c.box);
    EXPECT_EQ(onUi([] { return gConfigurationWindows[kStereoLayout]; }), layout);
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(program.text(program.frame()), title);
    EXPECT_EQ(gAudioRunning.load(), 0);
  }
  program.writePng(layout, kPictureDirectory / "system_design_refused_profile.png");
}

TEST(SystemDesignMaps, ChannelButtonsAndPaletteBands) {
  const std::array<int, 9> channels = {1, 3, 2, 4, 6, 5, 7, 8, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(channelOfButton(kFirstChannelButton + i), channels[i]);
  EXPECT_EQ(channelOfButton(kFirstChannelButton - 1), 0);
  EXPECT_EQ(channelOfButton(kLastChannelButton + 1), 0);
  for (int y : {0, 40, 80, 120, 160, 200, 240, 300}) EXPECT_EQ(paletteKindAt(y, 9), 9) << y;
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_EQ(paletteKindAt(40 * kind - 39, 0), kind);
    EXPECT_EQ(paletteKindAt(40 * kind - 1, 0), kind);
  }
}

}  // namespace

// ---- Playing ------------------------------------------------------------------------------------

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

constexpr int kCaptureChannels = 2;

// The program on the virtual card with manual clocks; the "Stereo 2 x 2 Way + Subs" preset (2.2
// QLM: channels 1 and 3 two-way on outputs 1-4, subwoofer channels 5 and 7 on outputs 7 and 8).
class SystemDesignPlaying : public SystemDesignTest {
 protected:
  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    SystemDesignTest::SetUp();
    enginetest::choosePresetOnVirtualCard(program, kCmdStereo2x2WaySubs);
  }

  void TearDown() override {
    program.run([] { stopEngine(); });
    EXPECT_TRUE(waitForThreadsToEnd());
    SystemDesignTest::TearDown();
  }

  // Ticks both streams and runs the program's clock until every engine thread has ended.
  bool waitForThreadsToEnd() { return enginetest::waitForProgramEngineEnd(program); }

  void tickCapture() {
    const auto before = gCaptureBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gCaptureBlocksDone.load() > before; })) << "block " << before;
  }
  void tickRender() {
    const auto before = gRenderPassesDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gRenderPassesDone.load() > before; })) << "pass " << before;
  }

  // Capture noise in whole 24-bit steps on both channels, `frames` long.
  std::vector<std::vector<double>> feedCapture(int frames) {
    std::vector<std::vector<double>> slots(kCaptureChannels, std::vector<double>(frames));
    for (int ch = 0; ch < kCaptureChannels; ++ch) {
      enginetest::Noise noise(300 + ch);
      auto values = std::make_shared<std::vector<double>>(frames);
      for (int i = 0; i < frames; ++i) {
        slots[ch][i] = std::round(noise.next() * 262144.0);
        (*values)[i] = slots[ch][i] / 8388608.0;
      }
      platform::setCaptureSignal(kVirtualCaptureId, ch, [values](uint64_t i) { return i < values->size() ? (*values)[i] : 0.0; });
    }
    return slots;
  }

  // The 8N taps of output port `output` as the engine holds them: the inverse of each partition's
  // 2N-point spectrum, in double precision.
  std::vector<double> engineTaps(int output) {
    const int n = gBlockSize;
    std::vector<double> taps(8 * n);
    for (int k = 0; k < 8; ++k) {
      const float* c = gFirPartitionSpectra[8 * (output - 1) + k];
      std::vector<enginetest::Complex> a(2 * n);
      for (int m = 0; m < 2 * n; ++m) a[m] = {c[2 * m], c[2 * m + 1]};
      enginetest::fftDouble(a, 1);
      for (int t = 0; t < n; ++t) taps[k * n + t] = a[t].real() / (2.0 * n);
    }
    return taps;
  }

  void setVolumeBar(int position) {
    HWND bar = program.control(dialog(), kVolumeBar);
    program.send(dialog(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
  }

  // PLAY, its start timer, both streams, the first block through.
  void playFirstBlock() {
    press(kPlayCommand);
    program.advance(2000);
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
    tickCapture();
  }
  void stopPlaying() {
    press(kStopCommand);
    ASSERT_TRUE(waitForThreadsToEnd());
    program.advance(200);
  }
  // The dialog's title once it reads `expected`, or after 20 s whatever it reads.
  std::string titleOnce(const std::string& expected) {
    enginetest::waitUntil([&] { return program.text(dialog()) == expected; });
    return program.text(dialog());
  }
  std::string qlmTitle() {
    return onUi([] {
      char title[64];
      std::snprintf(title, sizeof title, "QLM %.1fdB ", 20.0 * std::log10(liveQlmGain() + 0.0001));
      return std::string(title);
    });
  }
};

// The channels this dialog plays are those solved last: a PLAY before some channel of the
// configuration was solved plays those outputs silent, and says so once, on standard error and
// in the title while it plays. The 2.2 QLM preset builds Front Left, Front Right, Sub and Sub 2.
TEST_F(SystemDesignPlaying, APlayWithChannelsNeverSolvedSaysWhichAndHowToSolveThem) {
  const struct {
    int solve;   // the button pressed before this PLAY (0: none)
    const char* line;
    const char* title;
  } steps[] = {
      {0, "nothing solved yet: press a channel button to solve it", "SILENT: PRESS A CHANNEL"},
      {kFrontLeftButton, "Front Right, Sub, Sub 2 not solved yet: press their channel buttons to solve them",
       "NOT SOLVED: 3 CHANNELS"},
      {kFrontRightButton, "Sub, Sub 2 not solved yet: press their channel buttons to solve them",
       "NOT SOLVED: 2 CHANNELS"},
      {kSubButton, "Sub 2 not solved yet: press its channel button to solve it", "NOT SOLVED: SUB 2"},
      {kSub2Button, nullptr, nullptr},
      {kClearPlotsButton, "nothing solved yet: press a channel button to solve it", "SILENT: PRESS A CHANNEL"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.title ? step.title : "all solved");
    if (step.solve) press(step.solve);
    testkit::ReportCapture said;
    playFirstBlock();
    program.waitIdle();
    const std::string expected = step.title ? step.title : qlmTitle();
    EXPECT_EQ(titleOnce(expected), expected);
    if (step.line) {
      EXPECT_EQ(said.count(step.line), 1) << said.text();
    } else {
      EXPECT_EQ(said.text().find("solved yet"), std::string::npos) << said.text();
    }
    if (step.solve == 0) {
      ASSERT_TRUE(program.writePng(dialog(), kPictureDirectory / "system_design_nothing_solved.png"));
    }
    stopPlaying();
  }
}

// A PLAY that fails leaves its error title only until a PLAY succeeds; the end of that run, a
// capture stream that stopped delivering, reaches the title too.
TEST_F(SystemDesignPlaying, TheTitleFollowsEachRunFromItsFailureToItsEnd) {
  for (int button : {kFrontLeftButton, kFrontRightButton, kSubButton, kSub2Button}) press(button);
  platform::failAudioCall(platform::AudioCall::Initialize, AUDCLNT_E_DEVICE_IN_USE, kVirtualCaptureId);
  press(kPlayCommand);
  program.advance(2000);
  ASSERT_TRUE(waitForThreadsToEnd());
  EXPECT_EQ(titleOnce("CAPTURING ERROR - RESTART"), "CAPTURING ERROR - RESTART");

  platform::stopAudioTicksAfter(kVirtualCaptureId, 2);
  testkit::ReportCapture said;
  playFirstBlock();
  EXPECT_EQ(titleOnce(qlmTitle()), qlmTitle());
  // The capture clock's last packet, through the engine before the virtual clock runs on: a
  // capture thread the machine held back past a virtual second would find its workers gone.
  tickCapture();
  // The capture clock stops: after 1000 ms without a block the run ends by itself.
  ASSERT_TRUE(waitForThreadsToEnd());
  EXPECT_EQ(titleOnce("CAPTURE STOPPED - RESTART"), "CAPTURE STOPPED - RESTART");
  program.waitIdle();
  EXPECT_EQ(said.count("engine stopped: the capture stream stopped delivering"), 1) << said.text();
  ASSERT_TRUE(program.writePng(dialog(), kPictureDirectory / "system_design_capture_stopped.png"));
}

TEST_F(SystemDesignPlaying, ChannelButtonsThenPlayHeardThroughTheSolvedFiltersWithTheLiveLevels) {
  for (int button : {kFrontLeftButton, kFrontRightButton, kSubButton, kSub2Button}) press(button);
  ASSERT_EQ(program.messageBoxes().size(), 1u);  // every channel valid
  // The solved responses the filters must follow, on the linear grid (bin k at k fs / 8N, the
  // same bins as a transform of the 8N taps).
  constexpr std::array<int, 4> kCheckedOutputs = {1, 2, 7, 8};
  constexpr std::array<int, 5> kCheckedBins = {20, 60, 150, 400, 900};
  std::array<std::array<double, kCheckedBins.size()>, kCheckedOutputs.size()> solved{};
  program.run([&] {
    for (std::size_t o = 0; o < kCheckedOutputs.size(); ++o)
      for (std::size_t b = 0; b < kCheckedBins.size(); ++b) {
        const float* target = gOutputTargetResponses[kCheckedOutputs[o] - 1];
        solved[o][b] = std::hypot(target[2 * kCheckedBins[b]], target[2 * kCheckedBins[b] + 1]);
      }
  });
  setVolumeBar(45);                               // -6 dB
  const int n = gBlockSize;
  constexpr int kSegments = 4, kBlocksPerSegment = 4, kBlocks = kSegments * kBlocksPerSegment;
  const std::vector<std::vector<double>> capture = feedCapture((kBlocks + 2) * n);

  press(kPlayCommand);
  program.advance(1990);
  EXPECT_EQ(engineThreadsAlive(), 0);  // the start timer has not run out yet
  program.advance(10);
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  EXPECT_EQ(program.text(dialog(), kDelayReadout), "Del=0");

  const std::array<double, kSegments> master = {0.50118723, 0.70794578, 0.70794578, 0.63095734};
  const std::array<double, kSegments> rearTrim = {1.0, 1.0, 1.2589254, 1.2589254};
  std::array<std::uint64_t, kSegments> firstBlock{};

  tickCapture();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  for (int segment = 0; segment < kSegments; ++segment) {
    switch (segment) {
      case 1: program.key(VK_UP); break;     // +3 dB
      case 2: program.key(VK_RIGHT); break;  // rear outputs 3..6 +2 dB
      case 3: {                              // a click on the bar's left arrow: -1 dB
        HWND bar = program.control(dialog(), kVolumeBar);
        program.click(bar, 4, 4);
        break;
      }
    }
    firstBlock[segment] = gCaptureBlocksDone.load();
    for (int p = 0; p < kBlocksPerSegment; ++p) {
      tickCapture();
      tickRender();
    }
    if (segment == 1) {
      EXPECT_EQ(volumePosition(), 48);
      program.waitIdle();
      ASSERT_TRUE(program.writePng(dialog(), kPictureDirectory / "system_design_playing.png"));
      // The read-outs, the meter scale and the channel numbers each fit their place.
      EXPECT_EQ(program.textFitProblems(dialog()), std::vector<std::string>{});
    }
  }
  tickRender();   // the last block: render period p plays block p - 1 (one block of margin)
  EXPECT_EQ(volumePosition(), 47);
  EXPECT_EQ(program.text(dialog()).rfind("REA 3,4,5,6 2 UP", 0), 0u) << program.text(dialog());

  // The expectation: each routed output is its input port through the engine's taps, at the
  // master gain (and trim) in force when the block was processed; render period p plays block
  // p - 1.
  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  ASSERT_EQ(record.format.Format.nChannels, 8);
  ASSERT_GE(record.frames(), static_cast<uint64_t>(kBlocks * n));
  const std::array<const std::vector<double>*, 10> port = {nullptr, &capture[0], nullptr, &capture[1]};
  int heard = 0;
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(testing::Message() << "output " << o);
    const int source = onUi([o] {
      int s = 0;
      for (int p = 1; p <= kInputPorts; ++p)
        if (gRoutingMatrix.routes[p - 1][o - 1] == 1) s = p;
      return s;
    });
    ASSERT_EQ(engineOutputDelay(o - 1), 0);
    std::vector<double> y(kBlocks * n, 0.0);
    double tapSum = 0.0;
    if (source == 1 || source == 3) {
      const std::vector<double> taps = engineTaps(o);
      for (double t : taps) tapSum += std::abs(t);
      y = enginetest::convolve(*port[source], taps);
      ++heard;
    }
    const bool rear = o >= 3 && o <= 6;
    double worst = 0.0, loudest = 0.0;
    for (int i = 0; i < kBlocks * n; ++i) {
      const std::uint64_t block = static_cast<std::uint64_t>(i / n);
      int segment = 0;
      while (segment + 1 < kSegments && block >= firstBlock[segment + 1]) ++segment;
      const double gain = master[segment] * (rear ? rearTrim[segment] : 1.0);
      const double expected = enginetest::renderSlot(y[i] * gain);
      worst = std::max(worst, std::abs(record.sample(n + i, o - 1) - expected));
      loudest = std::max(loudest, std::abs(expected));
    }
    EXPECT_LE(worst, 256.0 * (2.0 + 6e-8 * tapSum * 262144.0 * 1.0)) << "loudest " << loudest;
    if (source != 0) {
      EXPECT_GT(loudest, 256.0 * 1000.0);  // clearly audible, not a silent pass
    }
  }
  EXPECT_EQ(heard, 6);  // outputs 1-4, 7 and 8

  // The engine's filters are the solved responses: down to -40 dB the taps' transform is within
  // 0.5 dB of them.
  for (std::size_t o = 0; o < kCheckedOutputs.size(); ++o) {
    const std::vector<double> taps = engineTaps(kCheckedOutputs[o]);
    for (std::size_t b = 0; b < kCheckedBins.size(); ++b) {
      enginetest::Complex sum = 0.0;
      for (std::size_t t = 0; t < taps.size(); ++t)
        sum += taps[t] * std::polar(1.0, -2.0 * std::numbers::pi * kCheckedBins[b] * static_cast<double>(t) / taps.size());
      const double solvedDb = 20.0 * std::log10(solved[o][b]), playedDb = 20.0 * std::log10(std::abs(sum));
      if (solvedDb > -40.0) {
        EXPECT_NEAR(playedDb, solvedDb, 0.5) << "output " << kCheckedOutputs[o] << " bin " << kCheckedBins[b];
      }
    }
  }

  // STOP ends every thread; 200 ms later the volume is back at -42 dB.
  press(kStopCommand);
  EXPECT_EQ(gAudioRunning.load(), 0);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(200);
  EXPECT_EQ(volumePosition(), 9);
  EXPECT_EQ(onUi([this] { return GetScrollPos(GetDlgItem(dialog(), kVolumeBar), SB_CTL); }), 9);
  EXPECT_FLOAT_EQ(gMasterGain.load(), 0.0079432823f);
}

TEST_F(SystemDesignPlaying, AfterClearPlotsPlayIsSilentAndOnlyStopActsWhileRunning) {
  press(kFrontLeftButton);
  press(kClearPlotsButton);
  setVolumeBar(66);
  const int n = gBlockSize;
  feedCapture(8 * n);

  // STOP while stopped does nothing, also with the start pending: the start goes ahead.
  press(kPlayCommand);
  program.advance(1000);
  press(kStopCommand);
  program.advance(1000);
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  EXPECT_EQ(gAudioRunning.load(), 1);

  tickCapture();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  for (int p = 0; p < 4; ++p) {
    tickCapture();
    tickRender();
  }
  // Play, the channel buttons and a close do nothing while the engine runs (the close says why).
  const int threads = engineThreadsAlive();
  press(kPlayCommand);
  press(kFrontRightButton);
  program.expectMessageBox(IDOK, "STOP");
  program.post(dialog(), WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(engineThreadsAlive(), threads);
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 1);
  EXPECT_TRUE(onUi([] { return IsWindow(gSystemDesignDialog) != FALSE; }));

  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  ASSERT_GE(record.frames(), static_cast<uint64_t>(4 * n));
  for (int i = 0; i < 4 * n; ++i)
    for (int o = 0; o < 8; ++o) ASSERT_EQ(record.sample(i, o), 0) << "frame " << i << " output " << o + 1;
  press(kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
}

// A digit key loads a profile: the pending start is dropped, the configuration window is made
// anew, and the frame's step chain presses the configuration's channel buttons and Play.
TEST_F(SystemDesignPlaying, ADigitKeyDropsThePendingStartAndReplaysTheProfileThroughTheStepChain) {
  const std::string path = (program.startDirectory() / "Subs.HIF").string();
  program.run([] { gWideWindow = 1; });
  program.expectFileDialog(path);
  ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdSaveProject));
  ASSERT_EQ(fs::file_size(path), sizeof(ProjectRecord));
  program.run([&] {
    std::snprintf(gPreferences->profilePaths[0], kPathSize, "%s", path.c_str());
    gWideWindow = 0;
    mdiDestroy(gSplPlottingWindow);
  });
  press(kWideWindowCheck);
  press(kWideWindowCheck);
  ASSERT_FALSE(program.checked(dialog(), kWideWindowCheck));
  HWND oldLayout = onUi([] { return gConfigurationWindows[kQlm22Layout]; });
  ASSERT_NE(oldLayout, nullptr);

  press(kPlayCommand);
  program.advance(500);
  program.key('1');
  EXPECT_EQ(gAudioRunning.load(), 0);
  program.advance(1600);  // past the dropped start: nothing started, the profile is loaded
  EXPECT_EQ(engineThreadsAlive(), 0);
  HWND newLayout = onUi([] { return gConfigurationWindows[kQlm22Layout]; });
  EXPECT_NE(newLayout, nullptr);
  EXPECT_NE(newLayout, oldLayout);
  EXPECT_TRUE(program.checked(dialog(), kWideWindowCheck));  // the profile's Wide Window
  EXPECT_NE(program.text(program.frame()).find(path), std::string::npos);

  // The chain: Front Left, Front Right, Sub, Sub 2, 500 ms apart, then Play and its 2000 ms.
  for (int i = 0; i < 40 && !platform::audioStreamStatus(kVirtualRenderId).started; ++i) program.advance(250);
  ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 7);
  EXPECT_TRUE(plotShown());
  EXPECT_EQ(gAudioRunning.load(), 1);
  EXPECT_EQ(program.messageBoxes().size(), 1u);
  press(kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
}

}  // namespace
