// The engine end to end on the virtual card, every thread running: a known capture signal through
// the partition spectra of known filters comes out of the render endpoint as the offline
// convolution in double precision says, for both block sizes, each output mode, with the output
// queue, gains, trims, polarity, delays and bass management; and failures at every set-up step,
// at ticks and a stopped clock end the engine cleanly. Runs under ThreadSanitizer too.
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "core/frame_globals.h"
#include "core/window_handles.h"
#include "engine_fixture.h"
#include "platform/gdi_debug.h"
#include "platform/kernel_automation.h"
#include "resources/play_controls.h"
#include "testkit/testkit.h"

namespace {

using namespace enginetest;
using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

struct RunCase {
  const char* name;
  int sizeIndex, rateIndex, outputMode, inputMode, bassMode, queue;
  bool sixteenBit;
};

constexpr int kBlocks = 12;

int slotsOf(int mode) { return mode == kOutputs16 ? 16 : mode == kOutputs8PlusSpdif ? 10 : 8; }

class EngineEndToEnd : public EngineRecords {
 protected:
  // Ticks one endpoint and waits until the engine has taken the tick.
  void tickCapture() {
    const auto before = gCaptureBlocksDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
    ASSERT_TRUE(waitUntil([&] { return gCaptureBlocksDone.load() > before; })) << "capture block " << before;
  }
  void tickRender() {
    const auto before = gRenderPassesDone.load();
    ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
    ASSERT_TRUE(waitUntil([&] { return gRenderPassesDone.load() > before; })) << "render pass " << before;
  }
  void startAndWaitForStreams() {
    ASSERT_TRUE(startSoundCardEngine(nullptr));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
  }
  // Plays capture blocks 0 to `blocks` - 1. With a queue render period p plays capture block p
  // (the capture runs that many blocks ahead, so the queue never runs dry); without one render
  // period 0 is the one block of margin the render side keeps and period p plays block p - 1.
  void play(int blocks, int queue) {
    const int first = queue == 0 ? 1 : queue + 2;
    for (int b = 0; b < first; ++b) tickCapture();
    ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
    int captured = first;
    const int periods = queue == 0 ? blocks + 1 : blocks;
    for (int p = 0; p < periods; ++p) {
      if (captured < blocks + first - 1) {
        tickCapture();
        ++captured;
      }
      tickRender();
    }
  }
  void stopAndWait() {
    stopEngine();
    ASSERT_TRUE(waitForEngineEnd());
  }
};

TEST_F(EngineEndToEnd, RenderedOutputEqualsTheOfflineConvolution) {
  const RunCase cases[] = {
      {"512 8 outputs", kBlock512, kRate48000, kOutputs8, kInputs1To2, kBassStandard, 0, false},
      {"512 16 outputs 8 inputs queue 2", kBlock512, kRate48000, kOutputs16, kInputs1To8, kBassStandard, 2, false},
      {"512 10 outputs 16-bit", kBlock512, kRate44100, kOutputs8PlusSpdif, kInputs1To2, kBassStandard, 0, true},
      {"4096 8 outputs queue 1", kBlock4096, kRate96000, kOutputs8, kInputs1To2, kBassStandard, 1, false},
      {"4096 16 outputs 12 inputs", kBlock4096, kRate96000, kOutputs16, kInputs1To12, kBassStandard, 0, false},
      {"4096 10 outputs 6 inputs", kBlock4096, kRate96000, kOutputs8PlusSpdif, kInputs1To6, kBassStandard, 0, false},
      {"QLM input", kBlock512, kRate48000, kOutputs16, kInputs1To2, kBassQlmInput, 0, false},
      {"summed L+R", kBlock1024, kRate48000, kOutputs16, kInputs1To2, kBassSummedLR, 0, false},
      {"QLM output", kBlock1024, kRate48000, kOutputs16, kInputs1To2, kBassQlmOutput, 0, false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    setBlock(c.sizeIndex, c.rateIndex);
    const int n = gBlockSize;
    gOutputMode = c.outputMode;
    gInputMode = c.inputMode;
    gCapture24Bit = c.sixteenBit ? 0 : 1;
    gBassMode = c.bassMode;
    pr_file->settings.outputQueueBuffers = c.queue;
    const int frames = kBlocks * n;

    // Capture: an independent signal per channel, in whole 24-bit (or 16-bit) steps.
    const int channels = c.inputMode == kInputs1To2 ? 2 : c.inputMode == kInputs1To8 ? 8 : 12;
    std::vector<std::vector<double>> slot(channels, std::vector<double>(frames));
    for (int ch = 0; ch < channels; ++ch) {
      Noise noise(100 + ch);
      auto values = std::make_shared<std::vector<double>>(frames);
      for (int i = 0; i < frames; ++i) {
        const double v = std::round(noise.next() * (c.sixteenBit ? 1024.0 : 262144.0));
        slot[ch][i] = c.sixteenBit ? v * 256.0 : v;
        (*values)[i] = c.sixteenBit ? v / 32768.0 : v / 8388608.0;
      }
      platform::setCaptureSignal(kVirtualCaptureId, ch, [values](uint64_t i) {
        return i < values->size() ? (*values)[i] : 0.0;
      });
    }
    // Input ports as the capture thread forms them (slot table, port 9 = port 5, bass sums).
    std::vector<std::vector<double>> port(10, std::vector<double>(frames, 0.0));
    const int slotPort[8] = {1, 3, 2, 4, 5, 6, 7, 8};
    const int used = c.inputMode == kInputs1To2 ? 2 : c.inputMode == kInputs1To6 ? 6 : 8;
    for (int s = 0; s < used; ++s) port[c.inputMode == kInputs1To2 ? (s == 0 ? 1 : 3) : slotPort[s]] = slot[s];
    if (c.inputMode != kInputs1To2) port[9] = port[5];
    const double g = 0.5;
    for (int i = 0; i < frames; ++i) {
      if (c.bassMode == kBassQlmInput) {
        port[5][i] = g * port[1][i];
        port[9][i] = g * port[3][i];
      } else if (c.bassMode == kBassSummedLR) {
        port[5][i] = port[9][i] = g * (port[1][i] + port[3][i]);
      }
    }
    std::vector<int> ports;
    for (int p = 1; p <= 9; ++p)
      if (c.inputMode != kInputs1To2 ? p <= used || p == 9 : p == 1 || p == 3) ports.push_back(p);
    if (c.bassMode == kBassQlmInput || c.bassMode == kBassSummedLR) ports = {1, 3, 5, 9};

    // Outputs: a filter and a port each; output 2 is output 1 with its polarity reversed, 3 and 4
    // have delays (4's above the limit), 5 clips, 6 has a trim.
    const int slots = slotsOf(c.outputMode);
    std::vector<std::vector<double>> taps(slots + 1);
    std::vector<int> source(slots + 1);
    std::vector<int> delay(slots + 1, 0);
    std::vector<double> trim(slots + 1, 1.0);
    for (int o = 1; o <= slots; ++o) {
      taps[o] = randomTaps(8 * n, o);
      source[o] = ports[(o - 1) % ports.size()];
    }
    taps[2] = taps[1];
    for (double& t : taps[2]) t = -t;
    source[2] = source[1];
    gOutputSampleDelayOn[2] = 1;
    gOutputSampleDelay[2] = n + 7;
    delay[3] = n + 7;
    gOutputSampleDelayOn[3] = 1;
    gOutputSampleDelay[3] = 5 * n;
    delay[4] = 4 * n;
    trim[5] = 40.0;
    trim[6] = 0.5;
    const double master = 0.75;
    gMasterGain.store(static_cast<float>(master));
    for (int o = 1; o <= slots; ++o) {
      gRoutingMatrix.routes[source[o] - 1][o - 1] = 1;
      setFilterTaps(o, taps[o]);
      gOutputTrims[o - 1].store(static_cast<float>(trim[o]));
    }
    gQlmSourcePorts[0] = 1;
    gSubPorts[0] = 3;
    gQlmSourcePorts[1] = 9;
    gSubPorts[1] = 12;

    startAndWaitForStreams();
    play(kBlocks, c.queue);
    stopAndWait();

    const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
    ASSERT_EQ(record.format.Format.nChannels, slots);

    const int lead = c.queue == 0 ? n : 0;   // the render side's block of margin
    ASSERT_GE(record.frames(), static_cast<uint64_t>(frames + lead));
    for (int p = 0; p < kBlocks; ++p) EXPECT_EQ(record.periods[p].frames, static_cast<UINT32>(n)) << "period " << p;
    for (int i = 0; i < lead; ++i) ASSERT_EQ(record.sample(i, 0), 0) << "margin frame " << i;
    for (int o = 1; o <= slots; ++o) {
      SCOPED_TRACE(testing::Message() << "output " << o);
      std::vector<double> y = convolve(port[source[o]], taps[o]);
      if (c.bassMode == kBassQlmOutput)
        for (int k = 0; k < 2; ++k) {
          const int s = gQlmSourcePorts[k], u = gSubPorts[k];
          const bool sameThread = (s <= 8) == (u <= 8);
          if (u == o && sameThread) {
            const std::vector<double> extra = convolve(port[source[s]], taps[s]);
            for (int i = 0; i < frames; ++i) y[i] += 2.0 * g * extra[i];
          }
        }
      double tapSum = 0.0, inputPeak = 0.0;
      for (double t : taps[o]) tapSum += std::abs(t);
      for (double v : port[source[o]]) inputPeak = std::max(inputPeak, std::abs(v));
      // Truncation and one single-precision step of the largest value the filter can reach.
      const double tolerance = 256.0 * (2.0 + 6e-8 * tapSum * inputPeak * master * trim[o]);
      double worst = 0.0;
      int worstFrame = 0;
      for (int i = 0; i < frames; ++i) {
        const double expected = i >= delay[o] ? renderSlot(y[i - delay[o]] * master * trim[o]) : 0.0;
        const double error = std::abs(record.sample(i + lead, o - 1) - expected);
        if (error > worst) {
          worst = error;
          worstFrame = i;
        }
      }
      EXPECT_LE(worst, tolerance) << "worst at frame " << worstFrame;
    }
    TearDown();
  }
}

TEST_F(EngineEndToEnd, SilentPacketsAreZerosAndEmptyWakeUpsAreSkipped) {
  gRoutingMatrix.routes[0][0] = 1;
  std::vector<double> taps(8 * gBlockSize, 0.0);
  taps[0] = 1.0;
  setFilterTaps(1, taps);
  platform::setCaptureSignal(kVirtualCaptureId, 0, [](uint64_t i) { return (1.0 + static_cast<double>(i % 97)) / 8388608.0; });
  platform::injectCapturePacket(kVirtualCaptureId, 1, AUDCLNT_BUFFERFLAGS_SILENT);
  platform::injectCapturePacket(kVirtualCaptureId, 2, 0, true);
  startAndWaitForStreams();
  tickCapture();   // block 0
  ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  tickCapture();   // block 1: silent
  tickRender();
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);   // nothing delivered
  tickCapture();   // block 2 comes with tick 3
  tickRender();
  tickRender();
  tickRender();
  EXPECT_EQ(gCaptureBlocksDone.load(), 3u);
  stopAndWait();
  // Period p plays block p - 1 (the first period is the render side's margin).
  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  const int n = gBlockSize;
  EXPECT_NEAR(record.sample(n + 5, 0), 6 * 256, 256);
  for (int j = 0; j < n; ++j) ASSERT_EQ(record.sample(2 * n + j, 0), 0) << j;
  EXPECT_NEAR(record.sample(3 * n + 5, 0), (1 + (2 * n + 5) % 97) * 256, 256);
}

TEST_F(EngineEndToEnd, AFeederOfItsOwnDrivesTheWorkers) {
  // As the file player does: the workers only, its own thread handing over each block.
  gRoutingMatrix.routes[3][9] = 1;   // port 4 (thread B's) to output 10
  std::vector<double> taps(8 * gBlockSize, 0.0);
  taps[gBlockSize + 5] = 2.0;
  setFilterTaps(10, taps);
  clearEngineDspState();
  ASSERT_TRUE(startEngineWorkers(nullptr));
  EXPECT_FALSE(startEngineWorkers(nullptr));
  for (int b = 0; b < 3; ++b) {
    for (int j = 0; j < gBlockSize; ++j) inputPortBuffer(4)[2 * j] = (b == 0 && j == 0) ? 300.0f : 0.0f;
    ASSERT_TRUE(handOverBlock(true));
    for (int j = 0; j < gBlockSize; ++j)
      ASSERT_EQ(gOutputFrames[j * 16 + 9], b == 1 && j == 5 ? 600 * 256 : 0) << b << "," << j;
  }
  // A block without input worker B (a stereo song).
  ASSERT_TRUE(handOverBlock(false));
  stopEngine();
  releaseEngineWorkers();
  ASSERT_TRUE(waitForEngineEnd());
}

// Failures: a window stands for the player dialog (its title) and one for the frame (debug texts).
class EngineFailures : public EngineEndToEnd {
 protected:
  void SetUp() override {
    EngineEndToEnd::SetUp();
    ui.start();
    ui.run([this] {
      dialog = CreateWindowExA(0, "STATIC", "Player Control", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
      frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr,
                              nullptr, nullptr);
    });
    gPlayerDialog = dialog;
    gFrameWindow = frame;
    gWasapiDebugMode = 1;
    platform::clearRecordedTexts();
  }
  void TearDown() override {
    EngineEndToEnd::TearDown();
    gWasapiDebugMode = 0;
    // On the interface thread, which reads them when it shows the engine's read-outs.
    ui.run([this] {
      gPlayerDialog = nullptr;
      gFrameWindow = nullptr;
      DestroyWindow(dialog);
      DestroyWindow(frame);
    });
    ui.stop();
  }
  std::string title() { return ui.text(dialog); }
  bool drew(int x, int y, const std::string& text) {
    for (const auto& t : platform::recordedTexts(frame))
      if (t.x == x && t.y == y && t.text == text) return true;
    return false;
  }
  void waitForEnd() { ASSERT_TRUE(waitForEngineEnd()); }
  // The lines the interface thread prints once `line` has come (or 5 s have passed).
  int printed(const testkit::ReportCapture& said, const std::string& line) {
    waitUntil([&] { return said.count(line) > 0; }, 5000);
    ui.waitIdle();
    return said.count(line);
  }

  testkit::UiThread ui;
  HWND dialog = nullptr;
  HWND frame = nullptr;
};

TEST_F(EngineFailures, EverySetUpStepThatFailsEndsTheEngineWithItsText) {
  const struct {
    platform::AudioCall call;
    HRESULT result;
    int y;
    const char* capture;
    const char* render;
    const char* name;   // of the result, in the line that says why the engine stopped
  } cases[] = {
      {platform::AudioCall::GetDevice, E_NOTFOUND, 50, "GetDefaultAudioEndpoint E_NOTFOUND", "GetDevice E_NOTFOUND",
       "E_NOTFOUND"},
      {platform::AudioCall::Activate, AUDCLNT_E_DEVICE_INVALIDATED, 70, "Activate AUDCLNT_E_DEVICE_INVALIDATED",
       "Activate AUDCLNT_E_DEVICE_INVALIDATED", "AUDCLNT_E_DEVICE_INVALIDATED"},
      {platform::AudioCall::IsFormatSupported, AUDCLNT_E_UNSUPPORTED_FORMAT, 110,
       "Capturing AUDCLNT_E_UNSUPPORTED_FORMAT", "Rendering AUDCLNT_E_UNSUPPORTED_FORMAT", "AUDCLNT_E_UNSUPPORTED_FORMAT"},
      {platform::AudioCall::Initialize, AUDCLNT_E_DEVICE_IN_USE, 130, "Initialize AUDCLNT_E_DEVICE_IN_USE",
       "Initialize AUDCLNT_E_DEVICE_IN_USE", "AUDCLNT_E_DEVICE_IN_USE"},
      {platform::AudioCall::SetEventHandle, E_INVALIDARG, 170, "SetEventHandle E_INVALIDARG",
       "SetEventHandle E_INVALIDARG", "E_INVALIDARG"},
      {platform::AudioCall::GetBufferSize, AUDCLNT_E_NOT_INITIALIZED, 190, "GetBufferSize AUDCLNT_E_NOT_INITIALIZED",
       "GetBufferSize AUDCLNT_E_NOT_INITIALIZED", "AUDCLNT_E_NOT_INITIALIZED"},
      {platform::AudioCall::GetService, E_NOINTERFACE, 210, "GetService E_NOINTERFACE", "GetService E_NOINTERFACE",
       "E_NOINTERFACE"},
  };
  for (const auto& c : cases) {
    for (bool render : {false, true}) {
      SCOPED_TRACE(testing::Message() << (render ? c.render : c.capture));
      platform::clearRecordedTexts();
      platform::clearAudioCallFailures();
      ui.run([this] { SetWindowTextA(dialog, "Player Control"); });
      platform::failAudioCall(c.call, c.result, render ? kVirtualRenderId : kVirtualCaptureId);
      testkit::ReportCapture said;
      ASSERT_TRUE(startSoundCardEngine(nullptr));
      waitForEnd();
      EXPECT_EQ(gAudioRunning.load(), 0);
      EXPECT_EQ(title(), render ? "RENDERING ERROR - RESTART" : "CAPTURING ERROR - RESTART");
      EXPECT_TRUE(drew(render ? 300 : 2, c.y, render ? c.render : c.capture));
      // A device gone is said as such; any other refusal names the stream.
      const std::string why = c.result == AUDCLNT_E_DEVICE_INVALIDATED
                                  ? (render ? "the output device was lost" : "the input device was lost")
                                  : (render ? "the render stream could not be opened" : "the capture stream could not be opened");
      const std::string because = why + " (" + c.name + ")";
      if (render) {
        EXPECT_TRUE(drew(2, 30, "CoCreateInstance OK"));   // a failed capture opens no render
        // The render side ends first; the capture side then waits for it in vain and ends the run.
        EXPECT_EQ(printed(said, "engine output stopped: " + because), 1) << said.text();
        EXPECT_EQ(printed(said, "engine stopped: the render stream did not get ready"), 1) << said.text();
      } else {
        EXPECT_EQ(printed(said, "engine stopped: " + because), 1) << said.text();
      }
      EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
    }
  }
  // The engine starts again afterwards.
  platform::clearAudioCallFailures();
  startAndWaitForStreams();
  EXPECT_TRUE(drew(2, 130, "Initialize OK, 106667 Duration"));
  EXPECT_TRUE(drew(300, 190, "GetBufferSize OK, 512 Frames"));
  EXPECT_TRUE(drew(2, 90, "GetDevicePeriod OK, 3 ms Period"));
  play(3, 0);
  stopAndWait();
}

// A stream's set-up may take longer than any period wait (a sound server that has just come back
// answers a new connection and its ports late on a busy machine): the other stream waits for it to
// be done, and the run plays.
TEST_F(EngineFailures, ASlowSetUpOfEitherStreamIsWaitedForAndTheRunPlays) {
  for (const wchar_t* id : {kVirtualCaptureId, kVirtualRenderId}) {
    SCOPED_TRACE(id == kVirtualCaptureId ? "capture" : "render");
    platform::slowAudioCall(platform::AudioCall::Initialize, 3 * kEngineWaitMs, id);
    testkit::ReportCapture said;
    ASSERT_TRUE(startSoundCardEngine(nullptr));
    ASSERT_TRUE(waitUntil([] { return platform::slowAudioCallWaiting(); }));
    for (int ms = 0; ms < 3 * kEngineWaitMs; ms += 50) {
      platform::advanceVirtualClockMs(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
    play(3, 0);
    EXPECT_EQ(gAudioRunning.load(), 1);
    stopAndWait();
    EXPECT_EQ(printed(said, "engine stopped"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine started"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine output stopped"), 0) << said.text();
  }
}

TEST_F(EngineFailures, AStreamWhoseBufferIsNotOneBlockIsRefused) {
  setBlock(kBlock512, kRate96000);   // no duration entry: the minimum period gives 288 frames
  testkit::ReportCapture said;
  ASSERT_TRUE(startSoundCardEngine(nullptr));
  waitForEnd();
  EXPECT_EQ(title(), "CAPTURING ERROR - RESTART");
  EXPECT_TRUE(drew(2, 190, "GetBufferSize AUDCLNT_E_BUFFER_SIZE_ERROR"));
  EXPECT_EQ(printed(said, "engine stopped: the capture stream could not be opened (AUDCLNT_E_BUFFER_SIZE_ERROR)"), 1)
      << said.text();
  EXPECT_EQ(said.countStarting("engine started"), 0) << said.text();
}

TEST_F(EngineFailures, CaptureFailuresAtTicksEndEveryThread) {
  const struct {
    const char* name;
    std::function<void()> inject;
    const char* title;
    const char* line;
    bool started;   // a block went through first: "engine started" comes before the end's line
  } cases[] = {
      {"GetBuffer", [] { platform::failPacketCall(kVirtualCaptureId, platform::PacketCall::GetBuffer, 3, E_FAIL); },
       "CAPTURING ERROR - RESTART", "engine stopped: the capture stream failed (E_FAIL)", true},
      {"ReleaseBuffer",
       [] { platform::failPacketCall(kVirtualCaptureId, platform::PacketCall::ReleaseBuffer, 2, E_FAIL); },
       "CAPTURING ERROR - RESTART", "engine stopped: the capture stream failed (E_FAIL)", true},
      {"invalidated", [] { platform::invalidateAudioAtTick(kVirtualCaptureId, 3); }, "CAPTURING ERROR - RESTART",
       "engine stopped: the input device was lost (AUDCLNT_E_DEVICE_INVALIDATED)", true},
      {"invalidated at once", [] { platform::invalidateAudioAtTick(kVirtualCaptureId, 0); },
       "CAPTURING ERROR - RESTART", "engine stopped: the input device was lost (AUDCLNT_E_DEVICE_INVALIDATED)", false},
      {"clock stops", [] { platform::stopAudioTicksAfter(kVirtualCaptureId, 3); }, "CAPTURE STOPPED - RESTART",
       "engine stopped: the capture stream stopped delivering", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    ui.run([this] { SetWindowTextA(dialog, "Player Control"); });
    c.inject();
    testkit::ReportCapture said;
    startAndWaitForStreams();
    // Each packet is taken before the next tick: ticks that outran a busy engine would reach the
    // fault before block 0 was through, and the run would end before it had started.
    for (int i = 0; i < 6 && engineThreadsAlive() > 0; ++i) {
      const auto before = gCaptureBlocksDone.load();
      if (platform::tickAudioEndpoint(kVirtualCaptureId) == 1) {
        ASSERT_TRUE(waitUntil([&] { return gAudioRunning.load() == 0 || gCaptureBlocksDone.load() > before; }))
            << "capture tick " << i;
      }
      platform::tickAudioEndpoint(kVirtualRenderId);
    }
    // The engine takes every packet it was given before the clock jumps on: a worker whose wait
    // ran out in a jump while its block still lay unread would end the run first, for a reason
    // the test made, not the stream.
    waitUntil([] {
      return gAudioRunning.load() == 0 || gCaptureBlocksDone.load() >= platform::audioStreamStatus(kVirtualCaptureId).ticks;
    }, 5000);
    waitForEnd();
    EXPECT_EQ(gAudioRunning.load(), 0);
    // Every end of a run reaches the title, with or without a failure code.
    EXPECT_TRUE(waitUntil([&] { return title() == c.title; })) << title();
    EXPECT_EQ(printed(said, c.line), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine output stopped"), 0) << said.text();
    EXPECT_EQ(said.count("engine started: blocks of 512 frames"), c.started ? 1 : 0) << said.text();
    if (c.started) {
      EXPECT_LT(said.text().find("engine started"), said.text().find(c.line)) << said.text();
    }
  }
}

TEST_F(EngineFailures, ARenderFailureLeavesTheCaptureSideRunningUntilStop) {
  for (int queue : {0, 3}) {
    SCOPED_TRACE(queue);
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    ui.run([this] { SetWindowTextA(dialog, "Player Control"); });
    pr_file->settings.outputQueueBuffers = queue;
    platform::failPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 2, E_FAIL);
    testkit::ReportCapture said;
    startAndWaitForStreams();
    for (int i = 0; i < queue + 2; ++i) tickCapture();
    for (int i = 0; i < 4; ++i) {
      tickCapture();
      platform::tickAudioEndpoint(kVirtualRenderId);
    }
    ASSERT_TRUE(waitUntil([this] { return title() == "RENDERING ERROR - RESTART"; }));
    // The capture side goes on, and with a queue it stops appending rather than overflow.
    for (int i = 0; i < 400; ++i) tickCapture();
    EXPECT_EQ(gAudioRunning.load(), 1);
    EXPECT_EQ(printed(said, "engine output stopped: the render stream failed (E_FAIL)"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine stopped"), 0) << said.text();
    // STOP ends the run as the person's own stop.
    stopAndWait();
    EXPECT_EQ(printed(said, "engine stopped"), 1) << said.text();
    EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
  }
}

// A period the device played short wakes the render thread without freeing a block: that wake
// finds the buffer full, writes nothing and waits for the next, which plays on.
TEST_F(EngineFailures, AWakeThatFindsTheRenderBufferFullWaitsForTheNext) {
  testkit::ReportCapture said;
  ui.run([this] { SetWindowTextA(dialog, "Player Control"); });
  platform::failPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 3, AUDCLNT_E_BUFFER_TOO_LARGE);
  startAndWaitForStreams();
  play(1, 0);
  const auto passes = gRenderPassesDone.load();
  tickCapture();
  const HANDLE wake = platform::audioStreamStatus(kVirtualRenderId).event;
  ASSERT_TRUE(waitUntil([&] { return platform::threadsWaitingOn(wake) == 1; }));
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);  // its wake finds the buffer full
  ASSERT_TRUE(waitUntil([&] { return platform::threadsWaitingOn(wake) == 1; })) << "waiting again";
  EXPECT_EQ(gRenderPassesDone.load(), passes);
  tickCapture();
  tickRender();
  tickCapture();
  tickRender();
  EXPECT_EQ(gRenderPassesDone.load(), passes + 2);
  EXPECT_EQ(gAudioRunning.load(), 1);
  EXPECT_EQ(title(), "Player Control");
  EXPECT_EQ(said.countStarting("engine output stopped"), 0) << said.text();
  stopAndWait();
  EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
}

// A block the capture side has not made when its period comes, and a period the device plays
// short because the render side wrote nothing for it: each is silence, counted and said, and
// every other block is heard once, in order, at the latency it had before.
TEST_F(EngineFailures, ALateBlockAndAShortPeriodAreSilenceAndSaidAndTheLatencyStays) {
  testkit::ReportCapture said;
  const int n = gBlockSize;
  gRoutingMatrix.routes[0][0] = 1;
  setFilterTaps(1, {1.0});
  // Each block of the capture is one value: block b is (b + 1) x 4096 in 24-bit steps.
  platform::setCaptureSignal(kVirtualCaptureId, 0,
                             [n](uint64_t i) { return static_cast<double>(i / n + 1) * 4096.0 / 8388608.0; });
  // The wake after render tick 7 writes nothing: the device plays the next period short.
  platform::failPacketCall(kVirtualRenderId, platform::PacketCall::GetBuffer, 7, AUDCLNT_E_BUFFER_TOO_LARGE);
  startAndWaitForStreams();
  tickCapture();   // block 0
  ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  for (int k = 0; k < 3; ++k) {
    tickCapture();
    tickRender();
  }
  tickRender();
  tickRender();    // the capture side is late: the block for this period is not there
  tickCapture();
  tickCapture();   // and catches up
  tickRender();
  const HANDLE wake = platform::audioStreamStatus(kVirtualRenderId).event;
  tickCapture();
  ASSERT_TRUE(waitUntil([&] { return platform::threadsWaitingOn(wake) == 1; }));
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
  ASSERT_TRUE(waitUntil([&] { return platform::threadsWaitingOn(wake) == 1; }));
  tickCapture();
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);   // played short
  ASSERT_TRUE(waitUntil([&] { return gRenderPassesDone.load() >= 8; }));
  for (int k = 0; k < 3; ++k) {
    tickCapture();
    tickRender();
  }
  ui.waitIdle();
  stopAndWait();

  // Period p plays block p - 1 (one block of margin), or nothing where a block was lost.
  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  std::string heard;
  ASSERT_GE(record.periods.size(), 11u);
  for (uint64_t p = 0; p < 11; ++p) {   // (the ticks while the engine ends play on)
    // Within the single-precision transform's rounding.
    const int32_t first = record.sample(p * n, 0);
    for (int j = 1; j < n; ++j) ASSERT_NEAR(record.sample(p * n + j, 0), first, 512) << "period " << p << " is torn";
    if (p) heard += ' ';
    heard += std::to_string(std::lround(first / (256.0 * 4096.0)));
  }
  EXPECT_EQ(heard, "0 1 2 3 4 0 6 0 8 9 10") << "the blocks heard, by period (block b heard as b + 1)";
  EXPECT_EQ(said.count("engine: 1 period lost since PLAY (blocks resynchronised 1)"), 1) << said.text();
  EXPECT_EQ(said.count("engine: 2 periods lost since PLAY (render periods played short 1, blocks resynchronised 1)"), 1)
      << said.text();
  EXPECT_LT(said.text().find("blocks resynchronised 1)"), said.text().find("orvanta: engine stopped")) << said.text();
}

// Holds the capture thread as it wakes for a block, before it takes the packet (its first read
// of the performance counter in each block), until the test lets it begin that block: a thread the
// machine keeps from running while its card's packets wait for it.
class CaptureGate {
 public:
  CaptureGate() { platform::setPerformanceCounterSource([this] { return read(); }, 1024000); }
  ~CaptureGate() {
    open();
    platform::resetPerformanceCounterSource();
  }
  // The capture thread registers with MMCSS before the render thread opens its stream.
  bool watch() {
    const auto threads = platform::mmcssRegistrations();
    if (threads.size() != 2) return false;
    thread_.store(threads.front().threadId);
    return true;
  }
  // The capture thread may begin its blocks up to (not including) the one `blocks` counts done.
  void allowUntil(std::uint64_t blocks) { allowed_.store(blocks); }
  void open() { allowed_.store(UINT64_MAX); }

 private:
  std::int64_t read() {
    if (GetCurrentThreadId() == thread_.load()) {
      const std::uint64_t block = gCaptureBlocksDone.load();
      if (block != begun_) {
        begun_ = block;
        while (allowed_.load() <= block) std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    return ticks_.fetch_add(1);
  }
  std::atomic<DWORD> thread_{0};
  std::atomic<std::uint64_t> allowed_{UINT64_MAX};
  std::uint64_t begun_ = UINT64_MAX;   // the capture thread's own
  std::atomic<std::int64_t> ticks_{0};
};

// The blocks heard in render periods 0 to periods - 1, when block b of the capture is the value
// (b + 1) x 4096: b + 1, or 0 for silence.
std::vector<long> heardBlocks(int n, std::uint64_t periods) {
  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  std::vector<long> heard;
  EXPECT_GE(record.periods.size(), periods);
  for (std::uint64_t p = 0; p < periods && p < record.periods.size(); ++p) {
    const int32_t first = record.sample(p * n, 0);   // within the single-precision transform's rounding
    for (int j = 1; j < n; ++j) EXPECT_NEAR(record.sample(p * n + j, 0), first, 512) << "period " << p << " is torn";
    heard.push_back(std::lround(first / (256.0 * 4096.0)));
  }
  return heard;
}

std::string text(const std::vector<long>& heard) {
  std::string t;
  for (long b : heard) {
    if (!t.empty()) t += ' ';
    t += std::to_string(b);
  }
  return t;
}

// The capture thread is held back while its packets wait, then catches up a block a period with
// three packets always waiting, then all at once: for twelve passes its blocks come late while it
// delivers, yet that is a thread behind its card, and the latency stands (each period plays its
// own block or silence, and every block after is heard where it was before). A capture card whose
// clock falls a period behind the render card's, the thread keeping up with it, is as late: that
// sets the latency again, and the blocks go on in order a period later, none twice.
TEST_F(EngineFailures, ACaptureThreadCatchingUpKeepsTheLatencyACardFallingBehindSetsItAgain) {
  const int n = gBlockSize;
  gRoutingMatrix.routes[0][0] = 1;
  setFilterTaps(1, {1.0});
  platform::setCaptureSignal(kVirtualCaptureId, 0,
                             [n](uint64_t i) { return static_cast<double>(i / n + 1) * 4096.0 / 8388608.0; });
  for (const bool cardBehind : {false, true}) {
    SCOPED_TRACE(cardBehind ? "the capture card falls behind" : "the capture thread catches up");
    testkit::ReportCapture said;
    CaptureGate gate;
    startAndWaitForStreams();
    ASSERT_TRUE(gate.watch());
    tickCapture();   // block 0
    ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
    for (int k = 0; k < 3; ++k) {
      tickCapture();
      tickRender();
    }
    if (cardBehind) {
      tickRender();   // two periods the capture card has not delivered, and never will: one
      tickRender();   // block more than the render side's margin
      for (int k = 0; k < 16; ++k) {
        tickCapture();
        tickRender();
      }
    } else {
      const std::uint64_t held = gCaptureBlocksDone.load();
      gate.allowUntil(held);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
        tickRender();
      }
      for (std::uint64_t k = 1; k <= 12; ++k) {
        ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
        gate.allowUntil(held + k);
        ASSERT_TRUE(waitUntil([&] { return gCaptureBlocksDone.load() == held + k; })) << "caught up to " << k;
        tickRender();
      }
      gate.open();
      ASSERT_TRUE(waitUntil([&] { return gCaptureBlocksDone.load() == held + 15; }));
      for (int k = 0; k < 4; ++k) {
        tickCapture();
        tickRender();
      }
    }
    ui.waitIdle();
    stopAndWait();
    EXPECT_EQ(platform::audioStreamStatus(kVirtualCaptureId).overruns, 0u) << "no packet was lost";

    // Period p plays block p - 1 (heard as p), one block of margin; 0 is silence.
    const std::vector<long> heard = heardBlocks(n, cardBehind ? 21 : 22);
    ASSERT_EQ(heard.size(), cardBehind ? 21u : 22u);
    long silent = 0, last = 0;
    bool inOrder = true, moved = false;
    for (size_t p = 1; p < heard.size(); ++p) {
      if (heard[p] == 0) {
        ++silent;
        continue;
      }
      inOrder = inOrder && heard[p] > last;
      last = heard[p];
      moved = moved || heard[p] != static_cast<long>(p);
    }
    EXPECT_TRUE(inOrder) << "a block heard twice or out of order: " << text(heard);
    EXPECT_EQ(moved, cardBehind) << "the latency: " << text(heard);
    const std::string lost = "engine: " + std::to_string(silent) + " periods lost since PLAY (blocks resynchronised ";
    if (cardBehind) {
      // The latency set again once, a period later: the last blocks are heard there.
      for (size_t p = heard.size() - 4; p < heard.size(); ++p)
        EXPECT_EQ(heard[p], static_cast<long>(p) - 1) << text(heard);
      // Each silent period, and the block skipped to set the latency again.
      EXPECT_EQ(said.count("engine: " + std::to_string(silent + 1) + " periods lost since PLAY (blocks resynchronised " +
                           std::to_string(silent + 1) + ")"), 1) << text(heard) << "\n" << said.text();
    } else {
      EXPECT_EQ(said.count(lost + std::to_string(silent) + ")"), 1) << text(heard) << "\n" << said.text();
    }
    EXPECT_GE(silent, cardBehind ? 9 : 14) << text(heard);
  }
}

// A capture stream that pauses for most of a second (a loaded machine held the card's server) and
// then delivers again plays on. The workers began their waits a little before the capture thread
// began its own, so their waits run out first: they wait on while the engine runs, and do not
// end under a capture thread that is still playing.
TEST_F(EngineFailures, AWorkerOutwaitsACaptureStreamThatPausesForMostOfItsWait) {
  testkit::ReportCapture said;
  CaptureGate gate;
  startAndWaitForStreams();
  ASSERT_TRUE(gate.watch());
  for (int k = 0; k < 3; ++k) {
    tickCapture();
    tickRender();
  }
  // The capture thread wakes for the next block and is held before it takes it, while the clock
  // passes the workers' wait (the render side keeps playing, so its own wait does not run out).
  const std::uint64_t held = gCaptureBlocksDone.load();
  gate.allowUntil(held);
  ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
  const int alive = engineThreadsAlive();
  for (int step = 0; step < 3; ++step) {
    platform::advanceVirtualClockMs(500);
    tickRender();
  }
  EXPECT_FALSE(waitUntil([&] { return engineThreadsAlive() < alive; }, 300)) << "a worker ended: " << said.text();
  gate.open();
  ASSERT_TRUE(waitUntil([&] { return gCaptureBlocksDone.load() == held + 1 || gAudioRunning.load() == 0; }));
  for (int k = 0; k < 3 && gAudioRunning.load() != 0; ++k) {
    tickCapture();
    tickRender();
  }
  ui.waitIdle();
  EXPECT_EQ(gAudioRunning.load(), 1) << said.text();
  EXPECT_EQ(gCaptureBlocksDone.load(), held + 4) << said.text();
  EXPECT_EQ(said.text().find("engine stopped"), std::string::npos) << said.text();
  stopAndWait();
}

TEST_F(EngineFailures, ARenderClockThatStopsEndsTheOutputAndSaysSo) {
  testkit::ReportCapture said;
  platform::stopAudioTicksAfter(kVirtualRenderId, 3);
  startAndWaitForStreams();
  play(2, 0);
  // The render thread waits 1000 ms for a period that never comes; the capture clock runs on.
  for (int i = 0; i < 30; ++i) {
    tickCapture();
    platform::advanceVirtualClockMs(50);
  }
  EXPECT_EQ(printed(said, "engine output stopped: the render stream stopped asking for data"), 1) << said.text();
  EXPECT_EQ(gAudioRunning.load(), 1);
  EXPECT_EQ(title(), "OUTPUT STOPPED - RESTART");
  stopAndWait();
  EXPECT_EQ(printed(said, "engine stopped"), 1) << said.text();
  EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
}

TEST_F(EngineFailures, TheQueueStopsTheEngineWhenItRunsDryOrWouldOverflow) {
  pr_file->settings.outputQueueBuffers = 1;
  testkit::ReportCapture said;
  startAndWaitForStreams();
  play(4, 1);
  for (int i = 0; i < 4; ++i) platform::tickAudioEndpoint(kVirtualRenderId);   // faster than the capture
  ASSERT_TRUE(waitUntil([] { return gAudioRunning.load() == 0; }));
  platform::tickAudioEndpoint(kVirtualCaptureId);
  waitForEnd();
  EXPECT_TRUE(waitUntil([this] { return title() == "QUEUE RAN DRY - RESTART"; })) << title();
  EXPECT_EQ(printed(said, "engine stopped: the render queue ran dry"), 1) << said.text();

  // A capture clock far ahead of the render clock: the queue fills up and the engine stops.
  startAndWaitForStreams();
  for (int i = 0; i < 3; ++i) tickCapture();
  const int capacity = kOutputFifoBytes / (gBlockSize * 64);
  for (int i = 0; i < capacity + 5 && gAudioRunning.load() == 1; ++i) {
    platform::tickAudioEndpoint(kVirtualCaptureId);
    waitUntil([&] { return gAudioRunning.load() == 0 || gCaptureBlocksDone.load() > static_cast<uint64_t>(i + 3); });
  }
  ASSERT_TRUE(waitUntil([] { return gAudioRunning.load() == 0; }));
  EXPECT_LE(gCaptureBlocksDone.load(), static_cast<uint64_t>(capacity + 1));
  waitForEnd();
  EXPECT_TRUE(waitUntil([this] { return title() == "QUEUE OVERFLOW - RESTART"; })) << title();
  EXPECT_EQ(printed(said, "engine stopped: the render queue overflowed"), 1) << said.text();
  EXPECT_EQ(said.countStarting("engine stopped"), 2) << said.text();
}

TEST_F(EngineFailures, ReadOutsOfTheBlockClockAndTheRenderSide) {
  std::map<int, HWND> controls;
  ui.run([&] {
    for (int id : {kPtReadout, kD1EvenReadout, kD1OddReadout, kLtReadout, kFrameReadout, kDelayReadout})
      controls[id] = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, reinterpret_cast<HMENU>(id),
                                     nullptr, nullptr);
  });
  gTestTonePort = 2;
  gTestToneFrequency = 1000.0f;
  gTestTonePhase = 0.0;   // the tone keeps its phase from one run to the next
  pr_file->settings.volumePosition = 51;
  startAndWaitForStreams();
  tickCapture();
  ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
  platform::advanceVirtualClock(12345678);   // 12,642 ticks of 1/1024 ms: 12.3457 ms
  tickCapture();
  tickRender();
  EXPECT_EQ(ui.text(controls[kPtReadout]), "Pt=0.00  ");
  EXPECT_EQ(ui.text(controls[kLtReadout]), "Lt=12.34");
  EXPECT_EQ(ui.text(controls[kFrameReadout]), "Fr=1");
  // The first pass may come before block 0 has ended: its D1 is measured from an earlier block.
  EXPECT_EQ(ui.text(controls[kD1EvenReadout]).substr(0, 3), "D1=");
  EXPECT_EQ(ui.text(controls[kD1OddReadout]), "D1=0.00  ");
  EXPECT_EQ(ui.text(controls[kDelayReadout]), "Buffers=0 ");
  tickCapture();
  tickRender();
  tickRender();
  stopAndWait();
  // The tone replaced the programme on output 2 only: a 1 kHz sine of 456,000,000 at 48 kHz, from
  // the second period on (the first is the render side's margin).
  const platform::RenderRecord record = platform::renderRecord(kVirtualRenderId);
  const int n = gBlockSize;
  for (int j = 0; j < n; ++j) ASSERT_EQ(record.sample(j, 1), 0) << j;
  for (int j = 0; j < 2 * n; ++j) {
    ASSERT_EQ(record.sample(n + j, 0), 0);
    ASSERT_NEAR(record.sample(n + j, 1), 456e6 * std::sin(2 * std::numbers::pi * j / 48.0), 400) << j;
  }
}

TEST_F(EngineFailures, PlayWhileRunningStartsNothingAndStopSaysSoOnce) {
  testkit::ReportCapture said;
  startAndWaitForStreams();
  const HANDLE primed = gOutputPrimedEvent;
  EXPECT_FALSE(startSoundCardEngine(nullptr));
  EXPECT_EQ(gOutputPrimedEvent, primed);
  ui.waitIdle();
  EXPECT_EQ(said.countStarting("engine started"), 0) << "the streams are open, no block has gone through";
  play(2, 0);
  stopAndWait();
  stopEngine();
  EXPECT_EQ(said.count("engine started: blocks of 512 frames"), 1) << said.text();
  EXPECT_EQ(printed(said, "engine stopped"), 1) << said.text();
  EXPECT_EQ(said.countStarting("engine stopped"), 1) << said.text();
  EXPECT_EQ(said.countStarting("engine output stopped"), 0) << said.text();
}

}  // namespace
