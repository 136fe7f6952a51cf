// The three small tool dialogs of "System Design + Player", opened over the running program as
// its System Design dialog opens them and operated as a person does: Copy Speaker's tick boxes,
// Plot Control's curve families (read back in the frequency plot), Test Tones' frequency and port
// (read back in the tone generator's output).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "../network/pane_fixture.h"
#include "analysis/curve_slots.h"
#include "analysis/solver.h"
#include "analysis/validation.h"
#include "core/curve_buffer.h"
#include "engine/engine.h"
#include "engine/test_tone.h"
#include "platform/gdi_debug.h"
#include "player/kestrane_dialogs.h"
#include "testkit/testkit.h"

namespace {

using namespace copy_speaker_dialog;
using namespace plot_control_dialog;
using namespace test_tones_dialog;

constexpr UINT kOpenDialog = WM_APP + 1;  // wParam: which dialog
enum Which : int { kCopySpeaker = 0, kPlotSelection = 1, kTestTones = 2 };
constexpr const char* kTemplates[] = {"Kestrane_Copy_Speaker", "Kestrane_Plots", "Kestrane_Test_Tones"};

// Where the test was started (the program runs in a temporary start directory): pictures of the
// dialogs and of the plot are written here for a person to look at.
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();

std::atomic<INT_PTR> gResult{-1};
std::atomic<int> gModalFlagSeen{-1};  // gModalDialogOpen seen by the dialog at its start

// Opens a dialog through its opener, as the System Design dialog's buttons do.
LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kOpenDialog) {
    INT_PTR (*const openers[])(HWND) = {runCopySpeakerDialog, runPlotSelectionDialog, runTestTonesDialog};
    gResult = openers[wParam](hwnd);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A mark in each channel block that no other block carries, in places the pane never rewrites.
void markChannel(int channel) {
  ChannelNetworkBlock& b = *gChannelNetworks[channel - 1];
  std::snprintf(b.driverTitles[31], kDriverTextSize, "Title of channel %d", channel);
  std::snprintf(b.driverPaths[30], kDriverTextSize, "C:\\drivers\\channel%d.frd", channel);
  b.values[31].frequencyHz = 111.0f * channel;
  b.netMatrix[channel][channel] = channel;
  for (int k = 0; k < 1000; ++k) b.transferTables[31].bins[k].re = static_cast<float>(channel * 1000 + k);
}

std::size_t blockHash(const ChannelNetworkBlock& block) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&block), sizeof block));
}

class KestraneDialogs : public panetest::PaneProgram {
 protected:
  void SetUp() override {
    // Window classes outlive a program run in this process, and the plot's class of an earlier
    // run would keep that run's background brush, deleted at its exit.
    UnregisterClassA("SPL_Plotting", nullptr);
    PaneProgram::SetUp();
    program.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = hostProc;
      wc.hInstance = gInstance;
      wc.lpszClassName = "KestraneDialogHost";
      RegisterClassA(&wc);
      host = CreateWindowExA(0, "KestraneDialogHost", "Host", WS_OVERLAPPEDWINDOW, 1200, 100, 200, 100, nullptr,
                             nullptr, gInstance, nullptr);
      resetCopySpeakerFlags();
    });
    ASSERT_NE(host, nullptr);
  }

  void TearDown() override {
    if (program.modalDialog() != nullptr) program.post(program.modalDialog(), WM_COMMAND, IDCANCEL);
    gAudioRunning = 0;
    PaneProgram::TearDown();
  }

  // The dialog open, as a person sees it once its opener ran.
  HWND open(Which which) {
    program.expectDialog(kTemplates[which]);
    gResult = -1;
    program.post(host, kOpenDialog, which);
    HWND dialog = program.modalDialog();
    EXPECT_NE(dialog, nullptr);
    if (dialog != nullptr) gModalFlagSeen = onUi([] { return gModalDialogOpen; });
    return dialog;
  }

  // Ends the open dialog with a button (or the close box) and returns its result.
  INT_PTR end(HWND dialog, int button) {
    if (button == SC_CLOSE) program.post(dialog, WM_SYSCOMMAND, SC_CLOSE);
    else program.clickControl(dialog, button);
    EXPECT_EQ(program.modalDialog(), nullptr);
    return gResult.load();
  }

  std::vector<int> marks(HWND dialog, int firstId) {
    std::vector<int> out;
    for (int i = 0; i < 9; ++i) out.push_back(program.checked(dialog, firstId + i) ? 1 : 0);
    return out;
  }
  std::vector<int> flags(int first, int count) {
    return onUi([=] { return std::vector<int>(gCopySpeakerFlags + first, gCopySpeakerFlags + first + count); });
  }

  // Every channel marked as its own; the current channel loaded into the working network.
  void prepareChannels(int current) {
    program.run([current] {
      for (int channel = 1; channel <= 9; ++channel) markChannel(channel);
      gCurrentPane = current;
      loadChannelNetwork(current);
    });
  }
  std::vector<std::size_t> channelHashes() {
    return onUi([] {
      std::vector<std::size_t> h;
      for (int channel = 1; channel <= 9; ++channel) h.push_back(blockHash(*gChannelNetworks[channel - 1]));
      return h;
    });
  }

  HWND host = nullptr;
};

std::vector<int> oneHot(int index) {
  std::vector<int> v(9, 0);
  v[index] = 1;
  return v;
}

// ---- Copy Speaker ------------------------------------------------------------------------------

// Boxes stand for channels 1, 2, 3, 4, 5, 7, 6, 8, 9. The copy is the whole block, byte for byte;
// every other channel keeps its bytes, and the working network is again the current channel's.
TEST_F(KestraneDialogs, CopySpeakerCopiesTheWholeSourceBlockIntoTheTickedChannelOnly) {
  struct Case {
    int sourceBox, destinationBox, source, destination;
  };
  constexpr Case kCases[] = {
      {6, 5, 6, 7},  // Rear Right over Subwoofer 2
      {0, 2, 1, 3},  // the two-way preset's Front Left over Front Right
      {8, 1, 9, 2},
      {4, 4, 5, 5},  // a box over its own channel copies nothing
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "box " << c.sourceBox << " to box " << c.destinationBox);
    prepareChannels(4);
    const std::vector<std::size_t> before = channelHashes();
    auto source = std::make_unique<ChannelNetworkBlock>();
    program.run([&] { std::memcpy(source.get(), gChannelNetworks[c.source - 1], sizeof *source); });

    HWND dialog = open(kCopySpeaker);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gModalFlagSeen.load(), 0);  // the keyboard shortcuts stay on
    program.clickControl(dialog, kCopySourceFirstId + c.sourceBox);
    program.clickControl(dialog, kCopyDestinationFirstId + c.destinationBox);
    EXPECT_EQ(marks(dialog, kCopySourceFirstId), oneHot(c.sourceBox));
    EXPECT_EQ(marks(dialog, kCopyDestinationFirstId), oneHot(c.destinationBox));
    if (c.source == 6) {
      ASSERT_TRUE(program.writePng(dialog, kPictureDirectory / "copy_speaker_dialog.png"));
    }
    EXPECT_EQ(end(dialog, IDOK), 1);

    EXPECT_TRUE(onUi([&] {
      return std::memcmp(gChannelNetworks[c.destination - 1], source.get(), sizeof *source) == 0;
    }));
    const std::vector<std::size_t> after = channelHashes();
    for (int channel = 1; channel <= 9; ++channel) {
      if (channel != c.destination || c.source == c.destination) {
        EXPECT_EQ(after[channel - 1], before[channel - 1]) << "channel " << channel;
      }
    }
    EXPECT_EQ(onUi([] { return gCurrentPane; }), 4);
    EXPECT_TRUE(blockEqualsWorkingNetwork(4));
  }
}

TEST_F(KestraneDialogs, CopySpeakerKeepsOneMarkPerGroupCancelRestoresAndTheCloseBoxCopiesNothing) {
  prepareChannels(1);
  const std::vector<std::size_t> before = channelHashes();
  // Two marks in the destination group, as a start that sets only elements 0 and 9 would leave.
  program.run([] { gCopySpeakerFlags[12] = 1; });

  HWND dialog = open(kCopySpeaker);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(marks(dialog, kCopySourceFirstId), oneHot(0));
  EXPECT_EQ(marks(dialog, kCopyDestinationFirstId), (std::vector<int>{1, 0, 0, 1, 0, 0, 0, 0, 0}));
  program.clickControl(dialog, kCopySourceFirstId + 1);  // "Center"
  program.clickControl(dialog, kCopySourceFirstId + 1);  // a marked box stays marked
  EXPECT_EQ(marks(dialog, kCopySourceFirstId), oneHot(1));
  EXPECT_EQ(flags(0, 9), oneHot(1));
  program.clickControl(dialog, kCopyDestinationFirstId + 8);
  EXPECT_EQ(marks(dialog, kCopyDestinationFirstId), oneHot(8));
  EXPECT_EQ(end(dialog, IDCANCEL), 0);
  EXPECT_EQ(flags(0, 18), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}));

  dialog = open(kCopySpeaker);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kCopySourceFirstId + 3);
  program.clickControl(dialog, kCopyDestinationFirstId + 6);
  EXPECT_EQ(end(dialog, SC_CLOSE), 1);
  EXPECT_EQ(flags(0, 18), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(channelHashes(), before);

  // The System Design dialog's start: Front Left to Front Left and nothing else.
  program.run([] { resetCopySpeakerFlags(); });
  EXPECT_EQ(flags(0, 18), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The pane stores the working network after every edit: after a copy between two other channels
// the next edit in the current pane must land on that pane's own network.
TEST_F(KestraneDialogs, AnEditAfterACopyStoresTheCurrentPanesOwnNetwork) {
  program.run([] {
    resetChannelNetwork1();
    markChannel(1);
    markChannel(3);
  });
  HWND pane = stereoPane(1);
  program.rightClick(pane, 450, 420);
  ASSERT_EQ(onUi([] { return gCurrentPane; }), 1);
  arm(kKindJoint);
  program.click(pane, 100, 100);
  ASSERT_EQ(storedCount(1), 1);
  auto channel1 = std::make_unique<ChannelNetworkBlock>();
  auto channel3 = std::make_unique<ChannelNetworkBlock>();
  program.run([&] {
    std::memcpy(channel1.get(), gChannelNetworks[0], sizeof *channel1);
    std::memcpy(channel3.get(), gChannelNetworks[2], sizeof *channel3);
  });
  ASSERT_GT(channel3->componentCount, 1);  // the preset's two-way network

  HWND dialog = open(kCopySpeaker);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kCopySourceFirstId + 2);       // Front Right
  program.clickControl(dialog, kCopyDestinationFirstId + 1);  // to Center
  EXPECT_EQ(end(dialog, IDOK), 1);
  EXPECT_TRUE(onUi([&] { return std::memcmp(gChannelNetworks[1], channel3.get(), sizeof *channel3) == 0; }));

  arm(kKindJoint);
  program.click(pane, 300, 300);
  ASSERT_EQ(storedCount(1), 2);
  const NetworkComponent first = storedComponent(1, 0), second = storedComponent(1, 1);
  EXPECT_EQ(first.kind, kKindJoint);
  EXPECT_EQ(second.kind, kKindJoint);
  EXPECT_EQ(second.terminalA.x, 300);
  EXPECT_STREQ(onUi([] { return std::string(gChannelNetworks[0]->driverTitles[31]); }).c_str(), "Title of channel 1");
  EXPECT_TRUE(blockEqualsWorkingNetwork(1));
}

// An open pane of a destination channel shows the copied network at once: its pixels become
// those of the source's pane, over the part both panes show inside their edges and above the
// channel names.
TEST_F(KestraneDialogs, TheDestinationsOpenPaneRepaintsWithTheCopy) {
  program.run([] { resetChannelNetwork3(); });
  HWND left = stereoPane(1), right = stereoPane(3);
  auto samePicture = [&] {
    int w1 = 0, h1 = 0, w3 = 0, h3 = 0;
    const std::vector<uint32_t> a = program.pixels(left, w1, h1), b = program.pixels(right, w3, h3);
    for (int y = 0; y < std::min(h1, h3) - 50; ++y)
      for (int x = 0; x < std::min(w1, w3) - 20; ++x)
        if (a[y * w1 + x] != b[y * w3 + x]) return false;
    return true;
  };
  ASSERT_FALSE(samePicture());

  HWND dialog = open(kCopySpeaker);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kCopyDestinationFirstId + 2);  // Front Left to Front Right
  EXPECT_EQ(end(dialog, IDOK), 1);
  EXPECT_TRUE(samePicture());
}

// ---- Plot Control --------------------------------------------------------------------------------

class PlotControl : public KestraneDialogs {
 protected:
  void SetUp() override {
    KestraneDialogs::SetUp();
    plot = onUi([] { return gSplPlottingWindow; });
    ASSERT_NE(plot, nullptr);
    program.run([this] {
      SetWindowPos(plot, HWND_TOP, 0, 0, 1100, 560, 0);
      std::fill(std::begin(gCurveFamilyVisible), std::end(gCurveFamilyVisible), 0);
      gCurveFamilyVisible[kFamilyFilterSpl] = 1;
      // The channel button of Front Left: load, validate, solve.
      gCurrentPane = 1;
      loadChannelNetwork1();
      ASSERT_EQ(validateNetworkAndRouting(), 0);
      ASSERT_EQ(solveChannelNetwork(), 0);
    });
  }

  // What the opener does after a nonzero result: validate, then repaint. Returns the legends.
  std::vector<std::string> validateAndRepaint() {
    program.run([this] {
      validateNetworkAndRouting();
      platform::clearRecordedTexts();
      InvalidateRect(plot, nullptr, TRUE);
    });
    program.waitIdle();
    std::vector<std::string> legends;
    for (const auto& t : platform::recordedTexts(plot))
      if (t.face == "Arial" && t.height == 12) legends.push_back(t.text);
    return legends;
  }

  std::vector<int> families() {
    return onUi([] { return std::vector<int>(std::begin(gCurveFamilyVisible), std::end(gCurveFamilyVisible)); });
  }
  float visibleWord(int slot) { return onUi([slot] { return gPlotCurves[slot][kLinearCurvePoints + kCurveVisible]; }); }

  HWND plot = nullptr;
};

TEST_F(PlotControl, TicksChooseTheFamiliesThePlotShows) {
  EXPECT_EQ(validateAndRepaint(), (std::vector<std::string>{"Filter 1 SPL", "Filter 2 SPL"}));

  HWND dialog = open(kPlotSelection);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gModalFlagSeen.load(), 1);  // the keyboard shortcuts are off
  for (int family = 0; family < kCurveFamilyCount; ++family)
    EXPECT_EQ(program.checked(dialog, kCurveFamilyCheckIds[family]), family == kFamilyFilterSpl) << family;
  program.clickControl(dialog, kSplCorrectedSystemCheck);
  EXPECT_EQ(families()[kFamilySystemSpl], 1);  // at once
  EXPECT_TRUE(program.checked(dialog, kSplCorrectedSystemCheck));
  program.clickControl(dialog, kPhaseFilterCheck);
  program.clickControl(dialog, kSplFilterCheck);  // off
  EXPECT_FALSE(program.checked(dialog, kSplFilterCheck));
  ASSERT_TRUE(program.writePng(dialog, kPictureDirectory / "plot_control_dialog.png"));
  EXPECT_EQ(end(dialog, IDOK), 1);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);

  EXPECT_EQ(families(), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(validateAndRepaint(), (std::vector<std::string>{"Filter 1 Phase", "Filter 2 Phase", "System SPL"}));
  EXPECT_EQ(visibleWord(curveSlot(kFamilyFilterSpl, 1)), 0.0f);
  EXPECT_EQ(visibleWord(curveSlot(kFamilyFilterPhase, 1)), 1.0f);
  EXPECT_EQ(visibleWord(kSystemSplSlot), 1.0f);
  ASSERT_TRUE(program.writePng(plot, kPictureDirectory / "plot_control_choice.png"));
}

TEST_F(PlotControl, CancelBringsBackTheFamiliesAndTheCloseBoxKeepsThem) {
  const std::vector<int> opening = families();
  HWND dialog = open(kPlotSelection);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kPhaseCorrectedSystemCheck);
  program.clickControl(dialog, kSplFilterCheck);
  EXPECT_EQ(families(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(end(dialog, IDCANCEL), 0);
  EXPECT_EQ(families(), opening);

  dialog = open(kPlotSelection);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kPhaseHbtErrorFilterCheck);
  program.clickControl(dialog, kSplHbtErrorFilterCheck);
  EXPECT_EQ(end(dialog, SC_CLOSE), 1);
  EXPECT_EQ(families(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));

  // An opener that already holds the modal flag keeps it after the dialog.
  program.run([] { gModalDialogOpen = 1; });
  dialog = open(kPlotSelection);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(end(dialog, IDOK), 1);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 1);
  program.run([] { gModalDialogOpen = 0; });
}

// ---- Test Tones ------------------------------------------------------------------------------------

class TestTones : public KestraneDialogs {
 protected:
  void SetUp() override {
    KestraneDialogs::SetUp();
    program.run([] {
      std::strcpy(gTestToneFrequencyText, "1000.0");
      gTestToneFrequency = 1000.0f;
      gTestTonePort = 0;
    });
  }
  void TearDown() override {
    program.run([] {
      gTestTonePort = 0;
      gTestToneFrequency = 1000.0f;
    });
    KestraneDialogs::TearDown();
  }

  HWND combo(HWND dialog) { return program.control(dialog, kTestTonePortCombo); }
  HWND edit(HWND dialog) { return program.control(dialog, kTestToneFrequencyEdit); }
  // Drops the port list down with a click, walks to the row with the arrow keys and takes it with
  // Return. (The testkit's chooseComboItem finds no row rectangles in a combo box's list.)
  void choosePort(HWND dialog, int index) {
    HWND box = combo(dialog);
    program.clickControl(box);
    const int from = static_cast<int>(program.send(box, CB_GETCURSEL));
    for (int i = from; i < index; ++i) program.key(VK_DOWN);
    for (int i = from; i > index; --i) program.key(VK_UP);
    program.key(VK_RETURN);
  }
  std::vector<std::string> comboItems(HWND box) {
    std::vector<std::string> out;
    const int count = static_cast<int>(program.send(box, CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
      char text[64] = {};
      program.send(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  int port() { return onUi([]() -> int { return gTestTonePort; }); }
  float frequency() { return onUi([]() -> float { return gTestToneFrequency; }); }
  std::string frequencyText() { return onUi([] { return std::string(gTestToneFrequencyText); }); }
};

TEST_F(TestTones, ChoicesTakeEffectAtOnceAndOutliveCancel) {
  HWND dialog = open(kTestTones);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gModalFlagSeen.load(), 1);
  EXPECT_EQ(program.text(edit(dialog)), "1000.0");
  std::vector<std::string> items{"NONE"};
  for (int p = 1; p <= 16; ++p) items.push_back("Port " + std::to_string(p));
  items.push_back("ALL");
  EXPECT_EQ(comboItems(combo(dialog)), items);
  EXPECT_EQ(program.send(combo(dialog), CB_GETCURSEL), 0);

  choosePort(dialog, 17);
  EXPECT_EQ(port(), 17);
  choosePort(dialog, 3);
  EXPECT_EQ(port(), 3);
  program.typeText(edit(dialog), "250");
  EXPECT_EQ(frequency(), 250.0f);
  EXPECT_EQ(end(dialog, IDCANCEL), 0);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);
  EXPECT_EQ(port(), 3);
  EXPECT_EQ(frequency(), 250.0f);

  // The next opening shows them; texts are cut to nine characters and read as a number.
  dialog = open(kTestTones);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(program.text(edit(dialog)), "250");
  EXPECT_EQ(program.send(combo(dialog), CB_GETCURSEL), 3);
  ASSERT_TRUE(program.writePng(dialog, kPictureDirectory / "test_tones_dialog.png"));
  struct Case {
    const char* typed;
    const char* kept;
    float hz;
  };
  constexpr Case kCases[] = {{"12345.678901", "12345.678", 12345.678f}, {"abc", "abc", 0.0f}, {"63.5Hz", "63.5Hz", 63.5f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    program.typeText(edit(dialog), c.typed);
    EXPECT_EQ(frequencyText(), c.kept);
    EXPECT_EQ(frequency(), c.hz);
  }
  choosePort(dialog, 0);
  EXPECT_EQ(port(), 0);
  EXPECT_EQ(end(dialog, SC_CLOSE), 1);
}

// The port list has more rows than its drop-down shows: its scroll bar takes a person with the
// mouse down to the last rows (Port 16 and ALL), where a click takes the row.
TEST_F(TestTones, ThePortListScrollsToItsLastRowsWithTheMouse) {
  HWND dialog = open(kTestTones);
  ASSERT_NE(dialog, nullptr);
  program.clickControl(combo(dialog));
  HWND list = program.findWindow("ComboLBox");
  ASSERT_NE(list, nullptr);
  RECT outer{}, inner{};
  program.run([&] {
    GetWindowRect(list, &outer);
    GetClientRect(list, &inner);
    MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&outer), 2);
  });
  // The scroll bar's down arrow, in the list's bottom right corner, clicked until the end shows.
  for (int i = 0; i < 18; ++i) program.click(list, outer.right - 4, outer.bottom - 4);
  ASSERT_TRUE(IsWindowVisible(list)) << "a click in the corner took a row";
  program.click(list, inner.right / 2, inner.bottom - 4);   // the last row shown
  EXPECT_EQ(port(), 17);
  EXPECT_EQ(program.send(combo(dialog), CB_GETCURSEL), 17);
  EXPECT_EQ(end(dialog, IDOK), 1);
}

// The generator plays what the dialog chose: a sine of the typed frequency on the chosen port only.
TEST_F(TestTones, TheGeneratorPlaysTheChosenFrequencyOnTheChosenPort) {
  HWND dialog = open(kTestTones);
  ASSERT_NE(dialog, nullptr);
  program.typeText(edit(dialog), "750");
  choosePort(dialog, 5);
  EXPECT_EQ(end(dialog, IDOK), 1);

  constexpr int kFrames = 640;
  std::vector<std::int32_t> frames(kFrames * 16, 12345);
  program.run([&] {
    std::int32_t* const saved = gOutputFrames;
    const int savedMode = gOutputMode;
    gOutputFrames = frames.data();
    gOutputMode = kOutputs8;
    pr_file->settings.OV_Sampling = kRate48000;
    pr_file->settings.volumePosition = 51;  // 0 dB: full scale of the generator
    gTestTonePhase = 0.0;
    generateTestTone(gTestToneFrequency, kFrames);
    gOutputFrames = saved;
    gOutputMode = savedMode;
  });
  // 750 Hz at 48 kHz: 64 samples a period.
  for (int j = 0; j < kFrames; ++j) {
    const double expected = 4.56e8 * std::sin(2.0 * std::numbers::pi * 750.0 * j / 48000.0);
    for (int slot = 0; slot < 8; ++slot) {
      if (slot == 4) {
        EXPECT_NEAR(frames[j * 8 + slot], expected, 2e3) << j;
      } else {
        EXPECT_EQ(frames[j * 8 + slot], 0) << j << " slot " << slot;
      }
    }
  }
}

TEST_F(TestTones, NothingOpensOrChangesWhileAudioRuns) {
  gAudioRunning = 1;
  for (Which which : {kCopySpeaker, kPlotSelection, kTestTones}) {
    gResult = -1;
    program.post(host, kOpenDialog, which);
    EXPECT_EQ(program.modalDialog(), nullptr);
    EXPECT_EQ(gResult.load(), 0);
  }
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);

  // Audio started while the dialog is open: the controls no longer reach the generator.
  gAudioRunning = 0;
  HWND dialog = open(kTestTones);
  ASSERT_NE(dialog, nullptr);
  gAudioRunning = 1;
  choosePort(dialog, 17);
  program.typeText(edit(dialog), "90");
  EXPECT_EQ(port(), 0);
  EXPECT_EQ(frequency(), 1000.0f);
  EXPECT_EQ(frequencyText(), "1000.0");
  gAudioRunning = 0;
  EXPECT_EQ(end(dialog, IDOK), 1);
}

}  // namespace
