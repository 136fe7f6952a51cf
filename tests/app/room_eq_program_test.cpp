// The room equaliser through the whole program, as a person uses it: in the "Stereo 2 x 2 Way +
// Subs" system the subwoofer channel 5 carries a room-equaliser block; a right click on it opens
// the dialog, three listening positions are measured on the virtual card (each a simulated room
// with modes, known in closed form), the threshold is set and "Done" writes the equaliser; the
// channel is solved and played with a test signal at its input, and what the card plays, heard
// through the simulated rooms, is flat at the threshold where the equaliser acts and never lifted.
// The captures are saved in the start directory under the channel's names and load again.
#include <chrono>
#include <memory>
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
#include "resources/system_design_dialog.h"
#include "../measure/room_eq_fixture.h"

using namespace programtest;

namespace {

using namespace room_eq_dialog;
using roomtest::Complex;
constexpr int kChannel = 5;
constexpr int kRoomSlot = 1;        // the first filter of the one-way schematic
constexpr int kOutput = 7;          // channel 5's output in this system
constexpr int kChannel5Button = system_design_dialog::kSubButton;

double db(Complex h) { return 20.0 * std::log10(std::abs(h)); }

class RoomEqProgram : public ProgramTest {
 protected:
  void SetUp() override {
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    ProgramTest::SetUp();
    startFresh();
    program.run([] {
      gMlsOutputLevel = 10;
      std::strcpy(gTimeWindowWidthText, "96000");
      gRoomEqThresholdPos = 70;
    });
    enginetest::choosePresetOnVirtualCard(program, kCmdStereo2x2WaySubs);
    if (HasFatalFailure()) return;
    program.run([] {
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

  bool waitForEngineToEnd() { return enginetest::waitForProgramEngineEnd(program); }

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

  // Ticks one stream and waits until the engine has taken the tick.
  void tickCapture() {
    const auto before = gCaptureBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(platform::kVirtualCaptureId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gCaptureBlocksDone.load() > before; })) << "block " << before;
  }
  void tickRender() {
    const auto before = gRenderPassesDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(platform::kVirtualRenderId), 1);
    ASSERT_TRUE(enginetest::waitUntil([&] { return gRenderPassesDone.load() > before; })) << "pass " << before;
  }

  // One period of a sum of equal sines at every bin with scattered phases, peak 0.25, in whole
  // 24-bit steps (what the card delivers without rounding).
  static std::vector<double> multisine(int period) {
    std::vector<Complex> a(period);
    enginetest::Noise noise(12);
    for (int k = 1; k < period / 2; ++k) {
      a[k] = std::polar(1.0, M_PI * noise.next());
      a[period - k] = std::conj(a[k]);
    }
    enginetest::fftDouble(a, 1);
    double peak = 0.0;
    for (const Complex& v : a) peak = std::max(peak, std::abs(v.real()));
    std::vector<double> x(period);
    for (int i = 0; i < period; ++i) x[i] = std::round(a[i].real() / peak * 0.25 * 8388608.0) / 8388608.0;
    return x;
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

  // Solve channel 5 and play a periodic test signal into both inputs, the manual clocks in step.
  // The signal's period is the curves' bin spacing (8N frames), so its transform falls on their
  // bins; a period repeated until the engine's filter and the rooms have settled then gives the
  // response at those bins exactly.
  const int n = onUi([] { return gBlockSize; });
  const int period = 8 * n;
  const auto stimulus = std::make_shared<const std::vector<double>>(multisine(period));
  platform::clearCaptureSources(platform::kVirtualCaptureId);
  for (unsigned ch = 0; ch < 2; ++ch)
    platform::setCaptureSignal(platform::kVirtualCaptureId, ch,
                               [stimulus, period](uint64_t i) { return (*stimulus)[i % period]; });
  // Solving takes a while on a busy machine: the button is pressed, then the wait is a long one.
  PostMessageA(gSystemDesignDialog, WM_COMMAND, MAKEWPARAM(kChannel5Button, BN_CLICKED),
               reinterpret_cast<LPARAM>(program.control(gSystemDesignDialog, kChannel5Button)));
  program.waitIdle(120000);
  program.clickControl(gSystemDesignDialog, kPlayCommand);
  program.advance(2000);
  ASSERT_TRUE(platform::waitForAudioStream(platform::kVirtualCaptureId, true, 10000));
  ASSERT_TRUE(platform::waitForAudioStream(platform::kVirtualRenderId, true, 10000));
  // Settling: the filter's 8N taps and half a second for the rooms' modes to die away.
  const int blocks = (2 * period + 24000) / n + 4;
  tickCapture();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  for (int b = 0; b < blocks; ++b) {
    tickCapture();
    tickRender();
  }
  // The microphone: output 7 as the card played it, through each room, averaged; its last period
  // (played in full, no period short) against the stimulus's.
  const platform::RenderRecord record = platform::renderRecord(platform::kVirtualRenderId);
  program.run([] { stopEngine(); });
  ASSERT_TRUE(waitForEngineToEnd());
  const std::size_t frames = record.frames();
  ASSERT_GE(frames, static_cast<std::size_t>(blocks * n));
  ASSERT_EQ(record.bufferFrames, static_cast<UINT32>(n));
  for (std::size_t p = record.periods.size() - period / n; p < record.periods.size(); ++p)
    ASSERT_EQ(record.periods[p].frames, record.bufferFrames) << "period " << p;
  std::vector<double> played(frames);
  double loudest = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    played[i] = record.value(i, kOutput - 1);
    loudest = std::max(loudest, std::abs(played[i]));
  }
  EXPECT_GT(loudest, 1e-3);   // clearly heard (over 8,000 steps)
  EXPECT_LT(loudest, 0.9);    // and not clipped
  std::vector<Complex> heard(period), sent(period);
  for (int room = 0; room < 3; ++room) {
    const std::vector<double> y = roomtest::throughRoom(room, played);
    for (int i = 0; i < period; ++i) heard[i] += y[frames - period + i] / 3.0;
  }
  for (int i = 0; i < period; ++i) sent[i] = (*stimulus)[i];
  enginetest::fftDouble(heard, -1);
  enginetest::fftDouble(sent, -1);
  const auto recorded = [&](int k) { return db(heard[k] / sent[k]); };

  // The recording's response on the curves' scale: the rooms' average at 400 Hz, where the
  // equaliser does not act, sets the level. Wherever the equaliser cuts, the response lies at the
  // threshold within 1 dB and is flat within 1 dB; nowhere in the band is it above the threshold
  // by more than 1 dB, and against the rooms alone it is never lifted.
  const double step = 48000.0 / period;
  const int k400 = static_cast<int>(std::lround(400.0 / step));
  const double scale = db(average(k400 * step)) + offset - recorded(k400);
  int acting = 0;
  double lowest = 1e9, highest = -1e9;
  for (int k = 4; k * step <= 250.0; ++k) {
    const double f = k * step;
    const double equalised = recorded(k) + scale;
    const double lift = equalised - (db(average(f)) + offset);
    SCOPED_TRACE(testing::Message() << f << " Hz: equalised " << equalised << " dB, lift " << lift << " dB");
    EXPECT_LE(lift, 0.3);
    if (f > 20.0 && f <= 200.0) {
      EXPECT_LE(equalised, threshold + 1.0);
    }
    if (gRoomEqCurves[24][k] < 0.0f) {
      ++acting;
      EXPECT_NEAR(equalised, threshold, 1.0);
      lowest = std::min(lowest, equalised);
      highest = std::max(highest, equalised);
    }
  }
  EXPECT_GE(acting, 6);
  EXPECT_LE(highest - lowest, 1.0);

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
