// The Player dialog ("Player_OV") as a person operates it in the whole program on the virtual
// sound card: Play builds the configuration's channels in the fixed order, the engine starts
// after the two timers and the render endpoint records the solved filters applied to the capture
// signal; the volume bar changes the level heard; STOP ends every thread and its finish resets
// the volume and the labels; a profile digit key loads a saved project and plays it; the close is
// refused while audio runs; the start timer runs the Play check on every path.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/channel_network.h"
#include "core/window_handles.h"
#include "files/project_file.h"
#include "platform/gdi_debug.h"
#include "player_fixture.h"
#include "testkit/testkit.h"

namespace {

using namespace playertest;
using enginetest::convolve;
using enginetest::Noise;
using enginetest::renderSlot;

// Pictures go to the directory the tests start in (the program runs in a directory of its own).
const std::filesystem::path kPictureDirectory = testkit::pictureFolder();
constexpr int kBlocks = 12;
constexpr int kVolumeChangeAfterBlock = 5;   // blocks 0..5 at the first level, 6.. at the second

class PlayerDialog : public PlayerProgram {
 protected:
  float masterGain() { return onUi([] { return gMasterGain.load(); }); }
  bool running() { return onUi([] { return gAudioRunning.load(); }) != 0; }
  std::vector<std::string> gainReadouts() {
    std::vector<std::string> texts;
    for (const platform::TextRecord& r : platform::recordedTexts())
      if (r.text.rfind("Gain = ", 0) == 0) texts.push_back(r.text);
    return texts;
  }
};

TEST_F(PlayerDialog, OpensStoppedWithItsTemplateLabelsAndTheProjectVolume) {
  openPlayer(kCmdStereo2x2Way);
  EXPECT_EQ(program.text(dialog), "QLM -6.0dB ");
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  EXPECT_EQ(program.text(dialog, kDelayReadout), "Del=0");
  EXPECT_EQ(volumeBarPosition(), 9);
  EXPECT_FLOAT_EQ(masterGain(), 0.0079432823f);
  EXPECT_FALSE(running());
  EXPECT_TRUE(onUi([] { return gPlayerHook != nullptr && gCaptureBlock != nullptr && gOutputFifo != nullptr; }));
  // The frame stands around the dialog.
  RECT frame{};
  program.run([&] { GetWindowRect(gFrameWindow, &frame); });
  EXPECT_EQ(frame.right - frame.left, 290);
  EXPECT_EQ(frame.bottom - frame.top, 525);
}

TEST_F(PlayerDialog, PlayBuildsInOrderAndTheRecordingIsTheSolvedFiltersAtTheBarsLevel) {
  openPlayer(kCmdStereo2x2Way);
  program.run([] {
    pr_file->settings.outputQueueBuffers = 0;
    pr_file->settings.captureTiming = 0;
    pr_file->settings.renderTiming = 0;
  });
  // Up to 0 dB with the volume bar: 14 clicks in the trough, 3 positions each.
  for (int i = 0; i < 14; ++i) clickVolumePageRight();
  ASSERT_EQ(volumeBarPosition(), 51);
  EXPECT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 51);
  EXPECT_FLOAT_EQ(masterGain(), 1.0f);

  const int n = onUi([] { return gBlockSize; });
  const bool capture24 = onUi([] { return gCapture24Bit; }) != 0;
  const int frames = kBlocks * n;
  std::vector<std::vector<double>> port(10, std::vector<double>(frames, 0.0));   // 24-bit units
  for (int ch = 0; ch < 2; ++ch) {
    Noise noise(300 + ch);
    auto values = std::make_shared<std::vector<double>>(frames);
    for (int i = 0; i < frames; ++i) {
      const double v = std::round(noise.next() * (capture24 ? 262144.0 : 1024.0));
      port[ch == 0 ? 1 : 3][i] = capture24 ? v : v * 256.0;
      (*values)[i] = capture24 ? v / 8388608.0 : v / 32768.0;
    }
    platform::setCaptureSignal(kVirtualCaptureId, ch, [values](uint64_t i) {
      return i < values->size() ? (*values)[i] : 0.0;
    });
  }

  program.clickControl(dialog, kPlayCommand);
  EXPECT_FALSE(running());
  program.advance(1000);   // the build: Stereo builds Front-Left and Front-Right
  EXPECT_EQ(labels(), (std::vector<std::string>{"FL OK", "CC", "FR OK", "RL", "SB", "SB2", "RR", "SL", "SR"}));
  EXPECT_EQ(onUi([] { return gCurrentPane; }), 3);
  EXPECT_FALSE(running());
  // A delay beyond 4N (set at a larger block size, say) is limited to 4N when the engine starts.
  program.run([n] {
    gOutputSampleDelayOn[0] = 1;
    gOutputSampleDelay[0] = 5 * n + 3;
  });
  program.advance(1000);   // the engine start
  ASSERT_TRUE(running());
  waitForStreams();
  EXPECT_EQ(onUi([] { return engineOutputDelay(0); }), 4 * n);

  // What the engine was given: routing, filters, delays, output slots.
  struct Output {
    int number;
    std::vector<int> ports;
    std::vector<double> taps;
    int delay;
  };
  std::vector<Output> outputs;
  int slots = 0;
  program.run([&] {
    slots = gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8;
    for (int o = 1; o <= slots; ++o) {
      Output out{o, {}, {}, engineOutputDelay(o - 1)};
      for (int p = 1; p <= 9; ++p)
        if (gRoutingMatrix.routes[p - 1][o - 1] != 0) out.ports.push_back(p);
      if (out.ports.empty()) continue;
      double wrap = 0.0;
      out.taps = solvedTaps(o, wrap);
      double peak = 0.0;
      for (double t : out.taps) peak = std::max(peak, std::abs(t));
      EXPECT_LE(wrap, 1e-5 * peak + 1e-12) << "output " << o << ": partition taps beyond N";
      outputs.push_back(std::move(out));
    }
  });
  ASSERT_EQ(outputs.size(), 4u) << "two two-way channels";

  startPlaying();
  for (int p = 0; p < kBlocks; ++p) {
    if (p == kVolumeChangeAfterBlock) {
      clickVolumePageRight();   // +3 dB from the next block on
      ASSERT_EQ(volumeBarPosition(), 54);
    }
    playBlock(p + 1 < kBlocks);
  }
  playBlock(false);   // render period p plays block p - 1: the render side keeps one block of margin
  const double gainAfter = std::pow(10.0, 3 * 0.05);
  EXPECT_FLOAT_EQ(masterGain(), static_cast<float>(gainAfter));

  // STOP: every thread ends; the finish puts the volume at 9 and the labels back.
  platform::clearRecordedTexts();
  program.clickControl(dialog, kStopCommand);
  EXPECT_FALSE(running());
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);
  EXPECT_EQ(volumeBarPosition(), 9);
  EXPECT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 9);
  EXPECT_FLOAT_EQ(masterGain(), 0.0079432823f);
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  ASSERT_FALSE(gainReadouts().empty());
  EXPECT_EQ(gainReadouts().back(), "Gain = -42dB (0.008)    ");

  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  ASSERT_EQ(record.format.Format.nChannels, slots);
  ASSERT_GE(record.frames(), static_cast<uint64_t>(frames + n));
  int heard = 0;
  for (const Output& out : outputs) {
    SCOPED_TRACE(testing::Message() << "output " << out.number);
    std::vector<double> y(frames, 0.0);
    double tapSum = 0.0, inputPeak = 0.0;
    for (double t : out.taps) tapSum += std::abs(t);
    for (int p : out.ports) {
      const std::vector<double> part = convolve(port[p], out.taps);
      for (int i = 0; i < frames; ++i) y[i] += part[i];
      for (double v : port[p]) inputPeak = std::max(inputPeak, std::abs(v));
    }
    const double tolerance = 256.0 * (2.0 + 6e-8 * tapSum * inputPeak * gainAfter * out.ports.size());
    double worst = 0.0, level = 0.0;
    int worstFrame = 0;
    for (int i = 0; i < frames; ++i) {
      // The level applies in the block a sample enters; the delay line follows it.
      const double gain = (i - out.delay) / n <= kVolumeChangeAfterBlock ? 1.0 : gainAfter;
      const double expected = i >= out.delay ? renderSlot(y[i - out.delay] * gain) : 0.0;
      level = std::max(level, std::abs(expected));
      const double error = std::abs(record.sample(n + i, out.number - 1) - expected);
      if (error > worst) {
        worst = error;
        worstFrame = i;
      }
    }
    if (level > 1000.0 * tolerance) ++heard;
    EXPECT_LE(worst, tolerance) << "worst at frame " << worstFrame;
  }
  // Front-Right listens to input port 2, which two capture channels leave silent; Front-Left's
  // two outputs carry the signal.
  EXPECT_EQ(heard, 2);
}

TEST_F(PlayerDialog, CloseIsRefusedWhileAudioRunsAndReleasesOnceWhenStopped) {
  openPlayer(kCmdStereo2x2Way);
  // STOP while a start is pending does nothing: the start goes ahead.
  program.clickControl(dialog, kPlayCommand);
  program.advance(500);
  program.clickControl(dialog, kStopCommand);
  program.advance(500);
  program.advance(1000);
  ASSERT_TRUE(running());
  waitForStreams();
  startPlaying();
  program.expectMessageBox(IDOK, "Please Press STOP Before Closing The Player");
  program.post(dialog, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gPlayerDialog; }), dialog);
  EXPECT_TRUE(running());
  EXPECT_TRUE(onUi([] { return gCaptureBlock != nullptr && gPlayerHook != nullptr; }));

  program.clickControl(dialog, kStopCommand);
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(250);
  program.post(dialog, WM_CLOSE);
  program.waitIdle();
  EXPECT_EQ(onUi([] { return gPlayerDialog; }), nullptr);
  EXPECT_FALSE(onUi([this] { return IsWindow(dialog); }));
  EXPECT_TRUE(onUi([] { return gCaptureBlock == nullptr && gOutputFrames == nullptr && gOutputFifo == nullptr; }));
  EXPECT_EQ(onUi([] { return gPlayerHook; }), nullptr);
  // The dialog opens again as new; "Player Mode" with the dialog open destroys it (its
  // WM_DESTROY releases) and opens a fresh one.
  command(kCmdPlayerMode);
  dialog = onUi([] { return gPlayerDialog; });
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(onUi([] { return gCaptureBlock != nullptr && gPlayerHook != nullptr; }));
  const HWND first = dialog;
  command(kCmdPlayerMode);
  dialog = onUi([] { return gPlayerDialog; });
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(onUi([first] { return IsWindow(first); }));
  EXPECT_TRUE(onUi([] { return gCaptureBlock != nullptr && gPlayerHook != nullptr; }));
  pressPlayAndWaitForTimers();
  EXPECT_TRUE(running());
}

// Leaving the program right after STOP: the loop ends while the threads are still ending, and
// the program releases its records only after they have ended.
TEST_F(PlayerDialog, LeavingRightAfterStopWaitsForTheThreads) {
  openPlayer(kCmdStereo2x2Way);
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(running());
  waitForStreams();
  startPlaying();
  playBlock();
  program.clickControl(dialog, kStopCommand);
  ASSERT_GT(onUi([] { return engineThreadsAlive(); }), 0);

  // The exit question is answered while the card's clock stands: the threads cannot end, so the
  // program keeps running and keeps its records.
  program.expectMessageBox(IDYES, "DO YOU WISH TO EXIT ?");
  PostMessageA(program.frame(), WM_CLOSE, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(program.running());
  EXPECT_NE(pr_file, nullptr);
  EXPECT_GT(engineThreadsAlive(), 0);
  // Once the clock runs on, the threads end and the program releases everything and ends.
  for (int i = 0; i < 5000 && program.running(); ++i) {
    platform::tickAudioEndpoint(kVirtualCaptureId);
    platform::tickAudioEndpoint(kVirtualRenderId);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(program.running());
  EXPECT_EQ(engineThreadsAlive(), 0);
  EXPECT_EQ(pr_file, nullptr);
  EXPECT_EQ(gCaptureBlock, nullptr);
  EXPECT_EQ(gOutputFifo, nullptr);
}

TEST_F(PlayerDialog, EveryStartTimerRunsThePlayCheck) {
  openPlayer(kCmdStereo2x2Way);
  program.run([] { gInputMode = kInputs1To12; });
  // Play itself.
  program.expectMessageBox(IDOK, "Unable To Process More Than 2 Inputs In Stereo Mode");
  program.clickControl(dialog, kPlayCommand);
  program.advance(2500);
  EXPECT_FALSE(running());
  // The start timer as the frame's start in Player Mode sets it (3000 ms), and as a profile
  // load does: no build without the check.
  program.expectMessageBox(IDOK, "Unable To Process More Than 2 Inputs In Stereo Mode");
  program.run([&] { SetTimer(dialog, kStartTimerId, 3000, nullptr); });
  program.advance(3000);
  program.advance(1500);
  EXPECT_FALSE(running());
  EXPECT_EQ(label(0), "FL");
  EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");
  program.run([] { gInputMode = kInputs1To2; });   // a global the next program in this process keeps
}

// Channel builds of every configuration, each with one of its channels failing validation: the
// labels show exactly the channels before it in the fixed order.
TEST_F(PlayerDialog, TheBuildFollowsTheFixedOrderAndStopsAtTheFirstInvalidChannel) {
  openPlayer(kCmdHomeTheatre72QlmCabs);   // all nine channels valid
  auto valid = std::make_unique<ChannelNetworkBlock[]>(kChannelCount);
  program.run([&] {
    for (int c = 0; c < kChannelCount; ++c) std::memcpy(&valid[c], gChannelNetworks[c], sizeof(ChannelNetworkBlock));
  });
  const int order[9] = {1, 2, 3, 4, 5, 7, 6, 8, 9};
  const std::vector<std::vector<int>> channelsOf = {
      {1, 3}, {1, 2, 3, 4, 5, 6}, {1, 3, 4, 6}, {1, 2, 3, 4, 5, 7, 6}, {1, 2, 3, 4, 5, 7, 6, 8, 9},
      {1, 2, 3, 4, 5, 7, 6, 8, 9}, {1, 3, 5, 7}};
  for (int configuration = 0; configuration < 7; ++configuration) {
    SCOPED_TRACE(testing::Message() << "configuration " << configuration);
    program.run([&] { pr_file->settings.systemConfiguration = configuration; });
    // A complete build labels every channel of the configuration and ends on its last.
    program.run([&] { resetChannelLabels(dialog); });
    EXPECT_TRUE(onUi([&] { return buildConfigurationChannels(dialog); }));
    EXPECT_EQ(onUi([] { return gCurrentPane; }), channelsOf[configuration].back());
    for (int step = 0; step < 9; ++step) {
      const bool built = std::find(channelsOf[configuration].begin(), channelsOf[configuration].end(), order[step]) !=
                         channelsOf[configuration].end();
      EXPECT_EQ(label(step), std::string(kTemplateLabels[step]) + (built ? " OK" : "")) << "step " << step;
    }
    // The last channel failing: every label before it, none after.
    const int failing = channelsOf[configuration].back();
    program.run([&] {
      resetChannelLabels(dialog);
      resetChannelNetwork(failing);
    });
    program.expectMessageBox(IDOK);
    EXPECT_FALSE(onUi([&] { return buildConfigurationChannels(dialog); }));
    EXPECT_EQ(onUi([] { return gCurrentPane; }), failing);
    for (int step = 0; step < 9; ++step) {
      const bool built = order[step] != failing &&
                         std::find(channelsOf[configuration].begin(), channelsOf[configuration].end(), order[step]) !=
                             channelsOf[configuration].end();
      EXPECT_EQ(label(step), std::string(kTemplateLabels[step]) + (built ? " OK" : "")) << "step " << step;
    }
    program.run([&] { std::memcpy(gChannelNetworks[failing - 1], &valid[failing - 1], sizeof(ChannelNetworkBlock)); });
  }
}

// Home Theatre with its third channel invalid, through Play: "FL OK", "CC OK", the rest as they
// were; no engine starts.
TEST_F(PlayerDialog, AFailedBuildStartsNothingAndLeavesItsLabels) {
  openPlayer(kCmdHomeTheatre1);
  program.run([] { resetChannelNetwork(3); });
  program.clickControl(dialog, kPlayCommand);
  program.expectMessageBox(IDOK);
  program.advance(1000);
  program.advance(1500);
  EXPECT_FALSE(running());
  EXPECT_EQ(labels(), (std::vector<std::string>{"FL OK", "CC OK", "FR", "RL", "SB", "SB2", "RR", "SL", "SR"}));
  EXPECT_EQ(onUi([] { return engineThreadsAlive(); }), 0);
}

// The faces and the read-out a person sees, and a picture of the dialog while it plays.
TEST_F(PlayerDialog, PlayAndStopFacesAndTheGainReadout) {
  openPlayer(kCmdStereo2x2Way);
  HWND play = program.control(dialog, kPlayCommand);
  HWND stop = program.control(dialog, kStopCommand);
  auto rgb = [&](HWND window, int x, int y) { return program.pixel(window, x, y) & 0xFFFFFF; };
  EXPECT_EQ(rgb(play, 5, 5), 0xFFFF00u);
  EXPECT_EQ(rgb(stop, 5, 5), 0x00FFFFu);
  EXPECT_EQ(rgb(play, 65, 20), 0u) << "shadow, right";
  EXPECT_EQ(rgb(play, 30, 36), 0u) << "shadow, bottom";
  EXPECT_EQ(rgb(play, 66, 20), 0xFFFF00u);

  // STOP held down: orange with "Will Do"; released while stopped it does nothing.
  platform::clearRecordedTexts();
  program.send(stop, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  program.waitIdle();
  EXPECT_EQ(rgb(stop, 5, 5), 0xFF4000u);
  bool willDo = false;
  for (const platform::TextRecord& r : platform::recordedTexts(stop))
    if (r.text == "Will Do" && r.x == 12 && r.y == 10) willDo = true;
  EXPECT_TRUE(willDo);
  program.send(stop, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  program.waitIdle();
  EXPECT_EQ(rgb(stop, 5, 5), 0x00FFFFu);
  EXPECT_FALSE(running());

  // The read-out in 24-pixel bold Arial, black on yellow.
  platform::clearRecordedTexts();
  clickVolumePageRight();
  const std::vector<platform::TextRecord> texts = platform::recordedTexts(program.control(dialog, kGainReadout));
  ASSERT_FALSE(texts.empty());
  const platform::TextRecord& readout = texts.back();
  EXPECT_EQ(readout.text, "Gain = -39dB (0.011)    ");
  EXPECT_EQ(readout.face, "Arial");
  EXPECT_EQ(readout.height, 24);
  EXPECT_EQ(readout.weight, 700);
  EXPECT_EQ(readout.textColor, RGB(0, 0, 0));
  EXPECT_EQ(readout.bkColor, RGB(255, 255, 0));
  // What shows: black text on yellow over the cyan of the static.
  int width = 0, height = 0, yellow = 0, black = 0, cyan = 0;
  for (uint32_t p : program.pixels(program.control(dialog, kGainReadout), width, height)) {
    yellow += (p & 0xFFFFFF) == 0xFFFF00u;
    black += (p & 0xFFFFFF) == 0u;
    cyan += (p & 0xFFFFFF) == 0x00FFFFu;
  }
  EXPECT_GT(yellow, width * 10);
  EXPECT_GT(black, 200);
  EXPECT_GT(cyan, 0);

  for (int i = 0; i < 8; ++i) clickVolumePageRight();   // -15 dB
  platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t i) { return 0.5 * std::sin(0.01 * i); });
  platform::setCaptureSignal(kVirtualCaptureId, 1, [](uint64_t i) { return 0.2 * std::sin(0.003 * i); });
  program.run([] { pr_file->settings.outputQueueBuffers = 0; });
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(running());
  waitForStreams();
  startPlaying();
  for (int p = 0; p < 6; ++p) playBlock();
  program.waitIdle();
  ASSERT_TRUE(program.writePng(dialog, kPictureDirectory / "player_dialog_playing.png"));
}

// WM_MOVE remembers the place in gWindowRects entry 14, which the next opening uses; a place
// beyond the usable screen is remembered as 0.
TEST_F(PlayerDialog, RemembersWhereItWasMoved) {
  openPlayer(kCmdStereo2x2Way);
  program.run([this] { SetWindowPos(dialog, nullptr, 130, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  EXPECT_EQ(onUi([] { return gWindowRects[14].x; }), 130);
  EXPECT_EQ(onUi([] { return gWindowRects[14].y; }), 170);
  program.post(dialog, WM_CLOSE);
  program.waitIdle();
  ASSERT_EQ(onUi([] { return gPlayerDialog; }), nullptr);
  command(kCmdPlayerMode);
  dialog = onUi([] { return gPlayerDialog; });
  RECT place{};
  program.run([&] { GetWindowRect(dialog, &place); });
  EXPECT_EQ(place.left, 130);
  EXPECT_EQ(place.top, 170);

  const POINT beyond = onUi([] { return POINT{gUsableScreenWidth + 50, gUsableScreenHeight + 50}; });
  program.run([&] { SetWindowPos(dialog, nullptr, beyond.x, beyond.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  EXPECT_EQ(onUi([] { return gWindowRects[14].x; }), 0);
  EXPECT_EQ(onUi([] { return gWindowRects[14].y; }), 0);
}

class PlayerProfiles : public PlayerDialog {
 protected:
  // Saves the live project (Stereo, 44100, 512 frames) as a profile file; the project in use
  // then plays at 48000 and 1024 frames.
  std::filesystem::path saveProfile() {
    const std::filesystem::path path = directory.path() / "Profile One.HIF";
    program.run([&] {
      pr_file->settings.OV_Sampling = kRate44100;
      OV_Buffer_Size = kBlock512;
      pr_file->settings.outputQueueBuffers = 0;
      ASSERT_EQ(writeProjectFile(gFrameWindow, path.string().c_str()), 1);
      // The project in use differs.
      pr_file->settings.OV_Sampling = kRate48000;
      OV_Buffer_Size = kBlock1024;
      deriveBlockSizeAndGrid();
    });
    return path;
  }
  void setProfilePath(int slot, const std::string& path) {
    program.run([&] { std::snprintf(gPreferences->profilePaths[slot], kPathSize, "%s", path.c_str()); });
  }
  std::string lastProjectPath() { return onUi([] { return std::string(gPreferences->lastProjectPath); }); }
  // A digit key as the listener presses it while the dialog has the focus.
  void pressDigit(char digit) {
    program.run([&] { SetFocus(dialog); });
    program.key(static_cast<UINT>(digit));
  }
};

TEST_F(PlayerProfiles, ADigitKeyWhilePlayingLoadsTheProfileAndPlaysIt) {
  openPlayer(kCmdStereo2x2Way);
  const std::filesystem::path path = saveProfile();
  setProfilePath(0, path.string());
  program.run([] {
    gOutputTrims[0].store(0.5f);
    snprintf(gPreferences->lastProjectPath, kPathSize, "%s", "/earlier/project.HIF");
  });
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(running());
  waitForStreams();
  startPlaying();
  EXPECT_EQ(onUi([] { return gBlockSize; }), 1024);

  pressDigit('1');
  EXPECT_FALSE(running()) << "the digit stops playing at once";
  // The profile timer waits for the threads of the run to end, then loads.
  ASSERT_TRUE(waitForThreadsToEnd());
  program.advance(300);
  EXPECT_EQ(lastProjectPath(), path.string());
  EXPECT_EQ(onUi([] { return gBlockSize; }), 512);
  EXPECT_EQ(onUi([] { return pr_file->settings.OV_Sampling; }), kRate44100);
  EXPECT_FLOAT_EQ(onUi([] { return gLinearFreqGrid[1]; }), 44100.0f / (8 * 512));
  EXPECT_FLOAT_EQ(onUi([] { return gOutputTrims[0].load(); }), 1.0f);
  EXPECT_EQ(volumeBarPosition(), 9);
  EXPECT_EQ(program.text(dialog, kProfileNameStatic), "Profile One.HIF");
  EXPECT_EQ(program.text(program.frame()), std::string(kFrameTitle) + " - " + path.string());
  EXPECT_EQ(program.menuText(onUi([] { return gFileMenu; }), kCmdLastProject), path.string());
  EXPECT_EQ(labels(), std::vector<std::string>(std::begin(kTemplateLabels), std::end(kTemplateLabels)));
  // The restart: build after 1000 ms, engine after another 1000 ms, at the profile's block size.
  program.advance(1000);
  EXPECT_EQ(label(0), "FL OK");
  EXPECT_EQ(label(2), "FR OK");
  program.advance(1000);
  EXPECT_TRUE(running());
  waitForStreams();
  EXPECT_EQ(platform::audioStreamStatus(kVirtualRenderId).bufferFrames, 512u);
}

TEST_F(PlayerProfiles, AProfileThatFailsKeepsTheProjectAndTheLastPath) {
  openPlayer(kCmdStereo2x2Way);
  const std::filesystem::path wrongSize = directory.path() / "short.HIF";
  { std::ofstream(wrongSize).put('x'); }
  std::filesystem::resize_file(wrongSize, 303332071);
  setProfilePath(1, (directory.path() / "missing.HIF").string());
  setProfilePath(9, wrongSize.string());
  program.run([] { snprintf(gPreferences->lastProjectPath, kPathSize, "%s", "/earlier/project.HIF"); });
  for (int i = 0; i < 3; ++i) clickVolumePageRight();
  ASSERT_EQ(volumeBarPosition(), 18);

  // A digit during a pending start drops the start: nothing is built or started.
  program.clickControl(dialog, kPlayCommand);
  program.advance(900);
  program.expectMessageBox(IDOK, "Requested Profile Not Found");
  pressDigit('2');
  program.advance(300);
  program.advance(2500);
  EXPECT_FALSE(running());
  EXPECT_EQ(label(0), "FL");
  EXPECT_EQ(lastProjectPath(), "/earlier/project.HIF");
  EXPECT_EQ(volumeBarPosition(), 9);
  EXPECT_EQ(program.messageBoxes().back().caption, "OV Message");

  // Digit 0 is the tenth slot.
  program.expectMessageBox(IDOK, "This Project File Is Not recognized");
  pressDigit('0');
  program.advance(300);
  EXPECT_EQ(lastProjectPath(), "/earlier/project.HIF");
  EXPECT_EQ(onUi([] { return pr_file->settings.systemConfiguration; }), kConfigStereo);
  program.advance(2500);
  EXPECT_FALSE(running()) << "a failed profile does not restart";
}

// A profile whose rate and block size cannot stream (96000 with 512 frames) loads, but its
// restart runs the Play check and starts nothing.
TEST_F(PlayerProfiles, TheRestartOfAProfileRunsThePlayCheck) {
  openPlayer(kCmdStereo2x2Way);
  const std::filesystem::path path = directory.path() / "fast.HIF";
  program.run([&] {
    pr_file->settings.OV_Sampling = kRate96000;
    OV_Buffer_Size = kBlock512;
    ASSERT_EQ(writeProjectFile(gFrameWindow, path.string().c_str()), 1);
    pr_file->settings.OV_Sampling = kRate48000;
    OV_Buffer_Size = kBlock1024;
  });
  setProfilePath(4, path.string());
  pressDigit('5');
  program.advance(300);
  EXPECT_EQ(lastProjectPath(), path.string());
  EXPECT_EQ(onUi([] { return gBlockSize; }), 512);
  program.expectMessageBox(IDOK, "For 96kHz Sampling Rate, Please select 1024 OR 2048 OR 4096 buffer Size\n");
  program.advance(1000);
  program.advance(1500);
  EXPECT_FALSE(running());
  EXPECT_EQ(label(0), "FL");
}

}  // namespace
