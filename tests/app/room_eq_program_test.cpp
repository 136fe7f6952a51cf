// The room equaliser through the whole program, as a person uses it: in the "Stereo 2 x 2 Way +
// Subs" system the subwoofer channel 5 carries a room-equaliser block; a right click on it opens
// the dialog, three listening positions are measured on the virtual card (each a simulated room
// with modes, known in closed form), the threshold is set and "Done" writes the equaliser; the
// channel is solved and played, and the filter the engine then runs, applied to the simulated
// rooms' average, is flat at the threshold where the equaliser acts and never lifts anything.
// The captures are saved in the start directory under the channel's names and load again.
#include <chrono>
#include <thread>

#include "../core/program_fixture.h"
#include "../engine/engine_fixture.h"
#include "engine/engine.h"
#include "measure/room_eq_plots.h"
#include "measure/room_equaliser.h"
#include "network/panes.h"
#include "player/player_dialogs.h"
#include "platform/audio_automation.h"
#include "resources/room_eq_dialog.h"
#include "../measure/room_eq_fixture.h"

using namespace programtest;

namespace {

using namespace room_eq_dialog;
using roomtest::Complex;
constexpr int kChannel = 5;
constexpr int kRoomSlot = 1;        // the first filter of the one-way schematic
constexpr int kOutput = 7;          // channel 5's output in this system
constexpr int kChannel5Button = 20006;

double db(Complex h) { return 20.0 * std::log10(std::abs(h)); }

class RoomEqProgram : public ProgramTest {
 protected:
  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    ProgramTest::SetUp();
    startFresh();
    program.run([] {
      gOutputMode = kOutputs8;
      gInputMode = kInputs1To2;
      gBassMode = kBassStandard;
      gCapture24Bit = 1;
      gCaptureEndpointIndex = 0;
      gRenderEndpointIndex = 0;
      gMlsOutputLevel = 10;
      std::strcpy(gTimeWindowWidthText, "96000");
      gRoomEqThresholdPos = 70;
    });
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdStereo2x2WaySubs));
    program.waitIdle();
    program.run([] {
      pr_file->settings.outputQueueBuffers = 0;
      pr_file->settings.captureTiming = 0;
      pr_file->settings.renderTiming = 0;
      // The project's channel 5: its first filter is a room equaliser for 20..200 Hz, the second
      // is by-passed.
      ChannelNetworkBlock& b = *gChannelNetworks[kChannel - 1];
      b.components[kRoomSlot].kind = kKindRoomEqualiser;
      ComponentValues& v = b.values[kRoomSlot];
      v.f1Hz = 20.0f;
      v.f2Hz = 200.0f;
      v.correctWithPort = 16.0f;
      v.bypass = v.amplitudeOnly = v.scalarAverage = v.projectedSlopeDb = v.addDb = v.delayMs = 0.0f;
      b.values[kRoomSlot + 1].bypass = 1.0f;
      // The layout in front, clear of the System Design dialog, so the panes take the clicks.
      if (gSystemDesignDialog != nullptr) SetWindowPos(gSystemDesignDialog, nullptr, 1400, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetWindowPos(gConfigurationWindows[kQlm22Layout], HWND_TOP, 0, 0, 1300, 900, 0);
    });
  }

  void TearDown() override {
    program.run([] { stopEngine(); });
    EXPECT_TRUE(waitForEngineToEnd());
    ProgramTest::TearDown();
  }

  bool waitForEngineToEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engineThreadsAlive() != 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      platform::tickAudioEndpoint(platform::kVirtualCaptureId);
      platform::tickAudioEndpoint(platform::kVirtualRenderId);
      program.advance(50);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // A right click on the room-equaliser block of channel 5's pane: the open dialog.
  HWND openRoomEq() {
    // The layout in front again (the channel's plot window opens over it).
    program.run([] { SetWindowPos(gConfigurationWindows[kQlm22Layout], HWND_TOP, 0, 0, 1300, 900, 0); });
    HWND pane = onUi([] { return gPaneWindows[kChannel - 1]; });
    EXPECT_NE(pane, nullptr);
    program.expectDialog("Room_EQ");
    program.rightClick(pane, 50, 30);
    return program.modalDialog();
  }

  void pressAndPlay(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(program.control(dialog, id)));
    roomtest::playMeasurement(program.threadId());
  }

  // The 8N taps of output `output` as the engine holds them.
  std::vector<double> engineTaps(int output) {
    const int n = gBlockSize;
    std::vector<double> taps(8 * n);
    for (int k = 0; k < 8; ++k) {
      const float* c = gFirPartitionSpectra[8 * (output - 1) + k];
      std::vector<Complex> a(2 * n);
      for (int m = 0; m < 2 * n; ++m) a[m] = {c[2 * m], c[2 * m + 1]};
      enginetest::fftDouble(a, 1);
      for (int t = 0; t < n; ++t) taps[k * n + t] = a[t].real() / (2.0 * n);
    }
    return taps;
  }

  fs::path startFile(int location) const {
    return program.startDirectory() / ("Subwoofer_L" + std::to_string(location) + ".res");
  }
};

TEST_F(RoomEqProgram, ThreeListeningPositionsEqualiseTheRoomThroughTheEngine) {
  HWND dialog = openRoomEq();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 1);
  for (int room = 0; room < 3; ++room) {
    roomtest::placeMicrophone(room);
    pressAndPlay(dialog, kLocationButtons[room]);
    ASSERT_EQ(gRoomEqCurves[12 + room][kRoomMeasuredMarkWord], 1.0f) << room;
    EXPECT_EQ(fs::file_size(startFile(room + 1)), 2108007u);
  }
  // The threshold 2 dB above the average's level away from the modes, then "Re-Calculate EQ".
  const auto average = [](double f) { return roomtest::averageResponse(3, f); };
  const double offset = roomtest::scaleOffset(gRoomEqCurves[32], gLinearFreqGrid, average);
  const int threshold = static_cast<int>(std::lround(offset + db(average(300.0)) + 2.0));
  program.send(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70 - threshold),
               reinterpret_cast<LPARAM>(program.control(dialog, kThresholdScroll)));
  program.clickControl(dialog, kRecalculate);
  program.clickControl(dialog, IDOK);
  ASSERT_EQ(program.modalDialog(), nullptr);
  EXPECT_EQ(onUi([] { return gModalDialogOpen; }), 0);
  // The pane stored the table with the channel.
  const float storedLevel = onUi([] {
    const ComplexBin bin = gChannelNetworks[kChannel - 1]->transferTables[kRoomSlot].bins[8];
    return static_cast<float>(20.0 * std::log10(std::hypot(bin.re, bin.im)));
  });
  EXPECT_NEAR(storedLevel, gRoomEqCurves[24][8], 1e-3);

  // Solve channel 5 and play.
  platform::clearCaptureSources(platform::kVirtualCaptureId);
  // Solving takes a while on a busy machine: the button is pressed, then the wait is a long one.
  PostMessageA(gSystemDesignDialog, WM_COMMAND, MAKEWPARAM(kChannel5Button, BN_CLICKED),
               reinterpret_cast<LPARAM>(program.control(gSystemDesignDialog, kChannel5Button)));
  program.waitIdle(120000);
  program.clickControl(gSystemDesignDialog, kPlayCommand);
  program.advance(2000);
  ASSERT_TRUE(platform::waitForAudioStream(platform::kVirtualRenderId, true, 10000));
  const std::vector<double> taps = engineTaps(kOutput);
  const auto engineResponse = [&](double f) {
    Complex sum = 0.0;
    for (std::size_t t = 0; t < taps.size(); ++t) sum += taps[t] * std::polar(1.0, -2.0 * M_PI * f * t / 48000.0);
    return sum;
  };
  // The engine's filter relative to its level above the band; the simulated rooms' average
  // through it. Where the equaliser acts the result lies at the threshold within 1 dB; nowhere
  // is it above the threshold by more than 1 dB, and the filter never lifts.
  const double reference = db(engineResponse(400.0));
  int acting = 0;
  for (int k = 4; gLinearFreqGrid[k] <= 250.0f; ++k) {
    const double f = gLinearFreqGrid[k];
    const double filter = db(engineResponse(f)) - reference;
    const double equalised = db(average(f)) + offset + filter;
    SCOPED_TRACE(testing::Message() << f << " Hz: filter " << filter << " dB, equalised " << equalised);
    EXPECT_LE(filter, 0.3);
    if (f > 20.0 && f <= 200.0) {
      EXPECT_LE(equalised, threshold + 1.0);
    }
    if (gRoomEqCurves[24][k] < -1.0f) {
      ++acting;
      EXPECT_NEAR(equalised, threshold, 1.0);
    }
  }
  EXPECT_GE(acting, 6);
  program.run([] { stopEngine(); });
  ASSERT_TRUE(waitForEngineToEnd());

  // The saved positions load again: "Clear All Data", then location 2 from its file.
  const std::vector<float> second(gRoomEqCurves[13], gRoomEqCurves[13] + kLinearFreqBins);
  dialog = openRoomEq();
  ASSERT_NE(dialog, nullptr);
  program.clickControl(dialog, kClearAll);
  EXPECT_NE(gRoomEqCurves[13][kRoomMeasuredMarkWord], 1.0f);
  program.clickControl(dialog, kUseSavedIr);
  program.expectFileDialog(startFile(2).string());
  pressAndPlay(dialog, kLocationButtons[1]);
  ASSERT_EQ(gRoomEqCurves[13][kRoomMeasuredMarkWord], 1.0f);
  for (int k = 0; k < kLinearFreqBins; k += 11) ASSERT_EQ(gRoomEqCurves[13][k], second[k]) << k;
  program.clickControl(dialog, kUseSavedIr);
  program.clickControl(dialog, IDCANCEL);
}

}  // namespace
