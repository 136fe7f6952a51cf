// The measurement threads end to end on the virtual card: the stimulus is played through a
// loopback of known delay, gain and impulse response, and the deconvolved capture shows that
// response at that delay; the stream format and packet durations; the start stamps and the
// latency read-out; the progress and debug texts; set-up failures, a slow set-up, a missing
// partner, packets that stop coming and failing packet calls; and nothing allocated while
// streaming. The platform clock is virtual, so every time-out runs only when a test moves the
// clock. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_globals.h"
#include "core/shared.h"
#include "core/startup_records.h"
#include "core/window_handles.h"
#include "engine/endpoints.h"
#include "engine/engine.h"
#include "measure/measurement_threads.h"
#include "measure/mls.h"
#include "platform/audio_automation.h"
#include "platform/clock.h"
#include "platform/gdi_debug.h"
#include "platform/kernel_automation.h"
#include "platform/win32.h"
#include "testkit/counting_new.h"  // counts what threads other than the test's allocate
#include "testkit/testkit.h"

namespace {

using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

constexpr int kOrder = 18;
constexpr int kLength = (1 << kOrder) - 1;
constexpr int kStartFrame = 100;   // the default offset of 200 values

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

class MeasurementThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::useVirtualClock(1'000'000'000);
    ASSERT_EQ(initialiseSharedRecords(), 0);
    gRawCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  }
  static void TearDownTestSuite() {
    std::free(gRawCapture);
    gRawCapture = nullptr;
    releaseSharedRecords();
  }

  void SetUp() override {
    tTestThread = true;
    platform::resetAudioAutomation();
    platform::resetKernelAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    enumerateCaptureEndpoints();
    enumerateRenderEndpoints();
    gCapture24Bit = 1;
    gMlsRateIndex = kRate48000;
    gMlsOutputLevel = 10;
    std::strcpy(gMlsOutputDelayText, "200");
    std::strcpy(gPreEmphasisText, "0.0");
    gWasapiDebugMode = 0;
    gAudioRunning = 0;
    gRenderRunning = 0;
    ui.start();
    ui.run([this] {
      frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr,
                              nullptr, nullptr);
      status = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 300, nullptr, nullptr,
                               nullptr, nullptr);
    });
    gFrameWindow = frame;
    gMlsImpulseWindow = status;
    gRoomEqImpulsePlot = status;
    platform::clearRecordedTexts();
  }

  void TearDown() override {
    // Every thread of the run has returned (ticking and moving the clock until it has).
    EXPECT_TRUE(waitUntil([this] {
      platform::tickAudioEndpoint(kVirtualCaptureId);
      platform::tickAudioEndpoint(kVirtualRenderId);
      platform::advanceVirtualClockMs(100);
      return ended(0) && ended(1);
    })) << "measurement threads did not end";
    gMlsImpulseWindow = nullptr;
    gRoomEqImpulsePlot = nullptr;
    ui.run([this] {
      gFrameWindow = nullptr;   // here: the interface thread reads it when it shows the titles
      DestroyWindow(frame);
      DestroyWindow(status);
    });
    ui.stop();
    CoUninitialize();
    platform::resetKernelAutomation();
    gWasapiDebugMode = 0;
  }

  void start(MeasurementPair pair) {
    ASSERT_TRUE(prepareMlsStimulus(kOrder));
    ASSERT_TRUE(startMeasurementThreads(pair, nullptr, threads));
  }
  bool ended(int k) const { return !threads[k] || WaitForSingleObject(threads[k], 0) == WAIT_OBJECT_0; }
  DWORD exitCode(int k) const {
    DWORD code = 0;
    GetExitCodeThread(threads[k], &code);
    return code;
  }
  bool waitEnded(int k) { return waitUntil([&] { return ended(k); }); }

  // Plays the whole measurement on the manual clocks: each render period is played once the render
  // thread has queued it, each capture period is delivered once the capture thread took the last.
  // Allocations are counted from packet 10 to packet 250.
  void playThrough(MeasurementPair pair) {
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 20000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 20000));
    captureStatus = platform::audioStreamStatus(kVirtualCaptureId);
    renderStatus = platform::audioStreamStatus(kVirtualRenderId);
    for (int k = 0; k < kMeasureCapturePackets; ++k) {
      if (k == 10) gArmed = true;
      if (k == 250) gArmed = false;
      if (k < kMeasureRenderPackets) {
        ASSERT_TRUE(waitUntil([] { return platform::audioStreamStatus(kVirtualRenderId).queuedFrames >= 1024; }))
            << "render packet " << k;
        ASSERT_EQ(platform::tickAudioEndpoint(kVirtualRenderId), 1);
      }
      ASSERT_EQ(platform::tickAudioEndpoint(kVirtualCaptureId), 1);
      ASSERT_TRUE(waitUntil([k] { return gMeasureCapturePacketsDone.load() > k; })) << "capture packet " << k;
      drawMeasurementProgress(pair);
    }
    waitForMeasurementThreads(pair);
    ASSERT_TRUE(waitEnded(0) && waitEnded(1));
  }

  // Sample of the capture in 24-bit units (16-bit samples as they are).
  static double captured(int frame, int channel) {
    if (gCapture24Bit == 1) return reinterpret_cast<const std::int32_t*>(gRawCapture)[2 * frame + channel] / 256;
    return reinterpret_cast<const std::int16_t*>(gRawCapture)[2 * frame + channel];
  }
  // One period of a capture channel from the sequence's first frame, deconvolved and divided by L.
  static std::vector<double> impulseOf(int channel) {
    std::vector<float> y(kLength), h(kLength);
    for (int i = 0; i < kLength; ++i) y[i] = static_cast<float>(captured(kStartFrame + i, channel));
    hadamardDeconvolve({gHadamardPermIn, kLength}, {gHadamardPermOut, kLength}, {gHadamardWork, kLength + 1}, y, h);
    std::vector<double> out(kLength);
    for (int i = 0; i < kLength; ++i) out[i] = h[i] / kLength;
    return out;
  }

  bool drew(int x, int y, const std::string& text) const {
    for (const auto& t : platform::recordedTexts(status))
      if (t.x == x && t.y == y && t.text == text) return true;
    return false;
  }
  int textsAt(int x) const {
    int n = 0;
    for (const auto& t : platform::recordedTexts(status)) n += t.x == x;
    return n;
  }
  std::string title() { return ui.text(frame); }

  testkit::UiThread ui;
  HWND frame = nullptr;
  HWND status = nullptr;
  HANDLE threads[2] = {};
  platform::AudioStreamStatus captureStatus, renderStatus;
};

TEST_F(MeasurementThreads, LoopbackResponseAppearsAtItsDelay) {
  const struct {
    const char* name;
    MeasurementPair pair;
    int thirtyTwo;
    int rateIndex;
    DWORD rate;
    REFERENCE_TIME duration;
    double amplitude;   // stimulus in 24-bit units (32-bit) or as 16-bit values
    double tolerance;   // of the amplitude: samples of the period that are not circular
  } cases[] = {
      // 32-bit: the 39 frames before the delayed sequence arrives and the 99 last elements that
      // are not played differ from a circular period: at most 141 x 1.75 x 0.8 / L of A.
      {"MLS 32-bit 48 kHz", MeasurementPair::Mls, 1, kRate48000, 48000, 213334, 833860.0, 1e-3},
      // 16-bit: the silent tail adds 1,500 samples: at most 1,640 x 1.75 x 0.8 / L of A.
      {"MLS 16-bit 44.1 kHz", MeasurementPair::Mls, 0, kRate44100, 44100, 232200, 3200.0, 1e-2},
      {"room 32-bit 96 kHz", MeasurementPair::RoomEq, 1, kRate96000, 96000, 106667, 833860.0, 1e-3},
  };
  const std::vector<double> taps = {1.0, 0.5, -0.25};
  const int delay = 37;
  const double gain = 0.8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0, {1.0}, 1.0});
    platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 1, delay, taps, gain});
    gCapture24Bit = c.thirtyTwo;
    gMlsRateIndex = c.rateIndex;
    std::memset(gRawCapture, 0x55, kRawCaptureBytes);
    gForeignAllocations = 0;
    start(c.pair);
    playThrough(c.pair);
    EXPECT_EQ(gForeignAllocations.load(), 0) << "allocations while streaming";

    // Both streams: the stereo extensible format, one 1,024-frame packet per period.
    for (const auto* s : {&captureStatus, &renderStatus}) {
      EXPECT_TRUE(s->exclusive);
      EXPECT_EQ(s->duration, c.duration);
      EXPECT_EQ(s->bufferFrames, 1024u);
      const WAVEFORMATEXTENSIBLE& f = s->format;
      EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
      EXPECT_EQ(f.Format.nChannels, 2);
      EXPECT_EQ(f.Format.nSamplesPerSec, c.rate);
      EXPECT_EQ(f.Format.wBitsPerSample, c.thirtyTwo ? 32 : 16);
      EXPECT_EQ(f.Format.nBlockAlign, c.thirtyTwo ? 8 : 4);
      EXPECT_EQ(f.Format.nAvgBytesPerSec, c.rate * (c.thirtyTwo ? 8 : 4));
      EXPECT_EQ(f.Format.cbSize, 22);
      EXPECT_EQ(f.Samples.wValidBitsPerSample, c.thirtyTwo ? 24 : 16);
      EXPECT_EQ(f.dwChannelMask, 3u);
      EXPECT_TRUE(std::memcmp(&f.SubFormat, &KSDATAFORMAT_SUBTYPE_PCM, sizeof f.SubFormat) == 0);
    }
    EXPECT_EQ(exitCode(0), kCaptureExitCode);
    EXPECT_EQ(exitCode(1), kRenderExitCode);
    EXPECT_EQ(gAudioRunning.load(), 0);
    EXPECT_EQ(gRenderRunning.load(), 0);
    EXPECT_EQ(title(), "Frame");

    // The render endpoint played the 256 packets of the stimulus buffer as they stand.
    const platform::RenderRecord played = platform::renderRecord(kVirtualRenderId);
    EXPECT_EQ(played.underruns, 0u);
    const std::size_t stimulusBytes = std::size_t{256} * 1024 * (c.thirtyTwo ? 8 : 4);
    ASSERT_GE(played.bytes.size(), stimulusBytes);
    EXPECT_EQ(std::memcmp(played.bytes.data(), gMlsStimulus, stimulusBytes), 0);
    // The capture holds 330 packets; the last 74 come after the render ended: silence.
    for (int f = 262144 + delay + 3; f < 330 * 1024; f += 97) ASSERT_EQ(captured(f, 1), 0.0) << f;

    // Reference channel: the stimulus itself; measurement channel: gain x taps at the delay.
    const double a = c.amplitude;
    const std::vector<double> reference = impulseOf(0);
    const std::vector<double> measured = impulseOf(1);
    double sum = 0;
    for (double t : taps) sum += gain * t;
    double worstReference = 0, worstMeasured = 0;
    for (int i = 0; i < kLength; ++i) {
      const double expectedReference = i == 0 ? a : -a / kLength;
      double h = i >= delay && i < delay + 3 ? gain * taps[i - delay] : 0.0;
      const double expectedMeasured = a * ((kLength + 1.0) * h - sum) / kLength;
      worstReference = std::max(worstReference, std::fabs(reference[i] - expectedReference));
      worstMeasured = std::max(worstMeasured, std::fabs(measured[i] - expectedMeasured));
    }
    EXPECT_LT(worstReference, c.tolerance * a);
    EXPECT_LT(worstMeasured, c.tolerance * a);
    EXPECT_NEAR(measured[delay], 0.8 * a, c.tolerance * a);
  }
}

// A stream's set-up may take longer than a packet's wait (a sound server that has just come back
// answers a new connection and its ports late on a busy machine): the other side waits until it is
// done, and the measurement runs through and shows the loopback's response at its delay.
TEST_F(MeasurementThreads, ASlowSetUpOfEitherStreamIsWaitedForAndTheRunCompletes) {
  const std::vector<double> taps = {1.0, 0.5, -0.25};
  const int delay = 37;
  const double gain = 0.8;
  const double a = 833860.0;  // 32-bit stimulus in 24-bit units
  for (MeasurementPair pair : {MeasurementPair::Mls, MeasurementPair::RoomEq}) {
    for (const wchar_t* id : {kVirtualCaptureId, kVirtualRenderId}) {
      SCOPED_TRACE(testing::Message() << (pair == MeasurementPair::Mls ? "MLS " : "room ")
                                      << (id == kVirtualCaptureId ? "capture" : "render"));
      ASSERT_TRUE(waitEnded(0) && waitEnded(1));
      platform::resetAudioAutomation();
      platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
      platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0, {1.0}, 1.0});
      platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 1, delay, taps, gain});
      std::memset(gRawCapture, 0x55, kRawCaptureBytes);
      testkit::ReportCapture said;
      platform::slowAudioCall(platform::AudioCall::Initialize, 3000, id);
      start(pair);
      ASSERT_TRUE(waitUntil([] { return platform::slowAudioCallWaiting(); }));
      for (int ms = 0; ms < 3000; ms += 50) {
        platform::advanceVirtualClockMs(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      playThrough(pair);
      EXPECT_TRUE(measurementRunComplete());
      EXPECT_EQ(exitCode(0), kCaptureExitCode);
      EXPECT_EQ(exitCode(1), kRenderExitCode);
      ASSERT_TRUE(ui.waitIdle());
      EXPECT_EQ(title(), "Frame");
      EXPECT_EQ(said.countStarting("measurement stopped"), 0) << said.text();

      const std::vector<double> reference = impulseOf(0);
      const std::vector<double> measured = impulseOf(1);
      EXPECT_NEAR(reference[0], a, 1e-3 * a);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(measured[delay + i], gain * taps[i] * a, 1e-3 * a) << i;
      for (int i : {0, delay - 1, delay + 3, 1000}) EXPECT_NEAR(measured[i], 0.0, 1e-3 * a) << i;
    }
  }
}

TEST_F(MeasurementThreads, ProgressTextsWithoutDebugAndStepTextsWithIt) {
  for (MeasurementPair pair : {MeasurementPair::Mls, MeasurementPair::RoomEq}) {
    for (int debug : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (pair == MeasurementPair::Mls ? "MLS" : "room") << " debug " << debug);
      platform::resetAudioAutomation();
      platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
      platform::clearRecordedTexts();
      gWasapiDebugMode = debug;
      start(pair);
      playThrough(pair);
      const int captureX = pair == MeasurementPair::Mls ? 65 : 70;
      EXPECT_TRUE(drew(captureX, 20, "C124 "));   // 329 x 100 / 264
      EXPECT_TRUE(drew(110, 20, "R99 "));
      EXPECT_FALSE(drew(captureX, 20, "C125 "));
      if (!debug) {
        EXPECT_EQ(textsAt(10), 0);
        EXPECT_EQ(textsAt(300), 0);
        continue;
      }
      const char* lines[] = {"CoInitializeEx OK",
                             "CoCreateInstance OK",
                             "GetDefaultAudioEndpoint OK",
                             "Activate OK",
                             "GetDevicePeriod OK, 3 ms Period",
                             "IsFormatSupported OK",
                             "Initialize OK, 213334 Duration",
                             "CreateEvent OK",
                             "SetEventHandle OK",
                             "GetBufferSize OK, 1024 Frames",
                             "GetService OK",
                             "Start OK"};
      for (int k = 0; k < 12; ++k) {
        EXPECT_TRUE(drew(10, 30 + 20 * k, lines[k])) << lines[k];
        EXPECT_TRUE(drew(300, 30 + 20 * k, lines[k])) << lines[k];
      }
    }
  }
}

TEST_F(MeasurementThreads, StartStampsAreTheCounterLowWordsAndGiveTheLatency) {
  // A counter that crosses 2^32 between the two readings: each call returns 1,000 ticks more.
  auto calls = std::make_shared<std::atomic<std::int64_t>>(0);
  constexpr std::int64_t base = (std::int64_t{1} << 32) - 500;
  platform::setPerformanceCounterSource([calls] { return base + 1000 * calls->fetch_add(1); }, 80000);
  gMsPerTick = 1000.0 / 80000;
  start(MeasurementPair::Mls);
  playThrough(MeasurementPair::Mls);
  const std::set<std::int64_t> readings = {gCapturePerfCounter, gRenderPerfCounter};
  EXPECT_EQ(readings.size(), 2u);
  for (std::int64_t r : readings) EXPECT_EQ((r - base) % 1000, 0) << r;
  EXPECT_EQ(gMeasureCaptureStartTicks, static_cast<int>(static_cast<std::uint32_t>(gCapturePerfCounter)));
  EXPECT_EQ(gMeasureRenderStartTicks, static_cast<int>(static_cast<std::uint32_t>(gRenderPerfCounter)));
  const std::int64_t ticks = gRenderPerfCounter - gCapturePerfCounter;
  EXPECT_EQ(measurementLatencyMs(), static_cast<int>(ticks * 1000 / 80000));
  // Across the wrap of the low words.
  gMeasureCaptureStartTicks = 0x7FFFFFF0;
  gMeasureRenderStartTicks = static_cast<int>(0x80000010u);   // 32 ticks later
  EXPECT_EQ(measurementLatencyMs(), 0);                        // 32 x 12.5 us = 0.4 ms
  gMsPerTick = 0.25;
  EXPECT_EQ(measurementLatencyMs(), 8);
  gMeasureCaptureStartTicks = -10;
  gMeasureRenderStartTicks = -50;
  EXPECT_EQ(measurementLatencyMs(), -10);
}

TEST_F(MeasurementThreads, ASetUpFailureEndsItsThreadWithItsTextAndTitle) {
  const struct {
    const char* name;
    platform::AudioCall call;
    HRESULT result;
    bool render;
    int y;
    const char* text;
  } cases[] = {
      {"capture format", platform::AudioCall::IsFormatSupported, AUDCLNT_E_UNSUPPORTED_FORMAT, false, 130,
       "AUDCLNT_E_UNSUPPORTED_FORMAT"},
      {"capture endpoint", platform::AudioCall::GetDevice, E_NOTFOUND, false, 70,
       "GetDefaultAudioEndpoint E_NOTFOUND"},
      // A code the step does not name draws the previous line again.
      {"capture event handle", platform::AudioCall::SetEventHandle, E_FAIL, false, 190, "CreateEvent OK"},
      {"render initialise", platform::AudioCall::Initialize, AUDCLNT_E_DEVICE_IN_USE, true, 150,
       "Initialize AUDCLNT_E_DEVICE_IN_USE"},
      {"render service", platform::AudioCall::GetService, E_NOINTERFACE, true, 230, "GetService E_NOINTERFACE"},
  };
  gWasapiDebugMode = 1;
  for (const auto& c : cases) {
    for (MeasurementPair pair : {MeasurementPair::Mls, MeasurementPair::RoomEq}) {
      SCOPED_TRACE(testing::Message() << c.name << (pair == MeasurementPair::Mls ? " MLS" : " room"));
      ASSERT_TRUE(waitEnded(0) && waitEnded(1));
      platform::resetAudioAutomation();
      platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
      platform::clearRecordedTexts();
      ui.run([this] { SetWindowTextA(frame, "Frame"); });
      platform::failAudioCall(c.call, c.result, c.render ? kVirtualRenderId : kVirtualCaptureId,
                              platform::kAudioFailAlways);
      testkit::ReportCapture said;
      start(pair);
      // The failing side ends, and the other side's wait for it ends at once (the clock stands).
      ASSERT_TRUE(waitEnded(0) && waitEnded(1));
      if (!c.render) {
        // The render gives up before its set-up.
        EXPECT_EQ(exitCode(1), kRenderGaveUpExitCode);
        EXPECT_EQ(textsAt(300), 0);
        EXPECT_TRUE(waitUntil([this] { return title() == "CAPTURING ERROR - RESTART"; }));
      } else {
        // The capture never starts its stream.
        EXPECT_EQ(exitCode(1), kRenderExitCode);
        EXPECT_FALSE(drew(10, 250, "Start OK"));
        EXPECT_TRUE(waitUntil([this] { return title() == "RENDERING ERROR - RESTART"; }));
        ASSERT_TRUE(ui.waitIdle());
        EXPECT_EQ(title(), "RENDERING ERROR - RESTART");   // the capture adds no title of its own
      }
      // Only the failing side says why the run ended.
      ASSERT_TRUE(ui.waitIdle());
      EXPECT_EQ(said.countStarting("measurement stopped"), 1) << said.text();
      EXPECT_EQ(said.countStarting("measurement stopped: the render stream did not get ready"), 0) << said.text();
      EXPECT_EQ(exitCode(0), kCaptureExitCode);
      EXPECT_EQ(gAudioRunning.load(), 0);
      EXPECT_EQ(gRenderRunning.load(), 0);
      EXPECT_TRUE(drew(c.render ? 300 : 10, c.y, c.text));
    }
  }
}

TEST_F(MeasurementThreads, PacketsThatStopComingOrFailEndTheRun) {
  const struct {
    const char* name;
    std::function<void()> inject;
    const char* title;
    const char* line;   // the one line that says why (null: either side's stall, whichever came first)
  } cases[] = {
      {"no more packets", [] {}, "Frame", nullptr},
      {"capture GetBuffer",
       [] { platform::failPacketCall(kVirtualCaptureId, platform::PacketCall::GetBuffer, 3, AUDCLNT_E_DEVICE_INVALIDATED); },
       "CAPTURING ERROR - RESTART", "measurement stopped: the input device was lost (AUDCLNT_E_DEVICE_INVALIDATED)"},
      {"render ReleaseBuffer",
       [] { platform::failPacketCall(kVirtualRenderId, platform::PacketCall::ReleaseBuffer, 3, E_FAIL); },
       "RENDERING ERROR - RESTART", "measurement stopped: the render stream failed (E_FAIL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ReportCapture said;
    ASSERT_TRUE(waitEnded(0) && waitEnded(1));
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    ui.run([this] { SetWindowTextA(frame, "Frame"); });
    c.inject();
    start(MeasurementPair::Mls);
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 20000));
    ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 20000));
    for (int k = 0; k < 6; ++k) {
      waitUntil([this] { return ended(1) || platform::audioStreamStatus(kVirtualRenderId).queuedFrames >= 1024; });
      platform::tickAudioEndpoint(kVirtualRenderId);
      platform::tickAudioEndpoint(kVirtualCaptureId);
      waitUntil([this, k] { return ended(0) || gMeasureCapturePacketsDone.load() > k; });
    }
    // Then the periods stop: each thread waits 1,000 ms for its next event and ends.
    const HANDLE captureEvent = platform::audioStreamStatus(kVirtualCaptureId).event;
    const HANDLE renderEvent = platform::audioStreamStatus(kVirtualRenderId).event;
    waitUntil([&] {
      return (ended(0) || platform::threadsWaitingOn(captureEvent) == 1) &&
             (ended(1) || platform::threadsWaitingOn(renderEvent) == 1);
    });
    platform::advanceVirtualClockMs(999);
    EXPECT_TRUE(measurementThreadsRunning());   // at least one side still waits
    platform::advanceVirtualClockMs(1);
    ASSERT_TRUE(waitEnded(0) && waitEnded(1));
    EXPECT_EQ(exitCode(0), kCaptureExitCode);
    EXPECT_EQ(exitCode(1), kRenderExitCode);
    EXPECT_FALSE(measurementThreadsRunning());
    ASSERT_TRUE(ui.waitIdle());
    EXPECT_EQ(title(), c.title);
    if (c.line) {
      EXPECT_EQ(said.count(c.line), 1) << said.text();
    } else {
      EXPECT_EQ(said.count("measurement stopped: the capture stream stopped delivering") +
                    said.count("measurement stopped: the render stream stopped asking for data"),
                1)
          << said.text();
    }
    EXPECT_EQ(said.countStarting("measurement stopped"), 1) << said.text();
  }
}

TEST_F(MeasurementThreads, PacketsWithoutDataFillWholeSlotsAndOtherBufferSizesAreRefused) {
  // The capture hears a constant; tick 2 delivers a silent packet, tick 3 an event without one.
  platform::setCaptureSignal(kVirtualCaptureId, 1, [](std::uint64_t) { return 0.25; });
  platform::injectCapturePacket(kVirtualCaptureId, 2, AUDCLNT_BUFFERFLAGS_SILENT);
  platform::injectCapturePacket(kVirtualCaptureId, 3, 0, true);
  std::memset(gRawCapture, 0x55, kRawCaptureBytes);
  start(MeasurementPair::Mls);
  playThrough(MeasurementPair::Mls);
  EXPECT_EQ(gMeasureBufferRefused.load(), 0);
  EXPECT_TRUE(measurementRunComplete());
  for (int slot = 0; slot < kMeasureCapturePackets; ++slot) {
    const double expected = slot == 2 || slot == 3 ? 0.0 : 2097152.0;
    for (int f : {0, 1023}) {
      ASSERT_EQ(captured(slot * 1024 + f, 1), expected) << slot << ", " << f;
      ASSERT_EQ(captured(slot * 1024 + f, 0), 0.0) << slot << ", " << f;
    }
  }

  // Endpoints that round their buffers up to 2,000 frames: neither stream starts, the run is
  // marked and ends without a packet.
  platform::resetAudioAutomation();
  platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
  for (platform::VirtualEndpoint e : platform::audioEndpoints()) {
    e.bufferAlignment = 1000;
    platform::addAudioEndpoint(e);
  }
  ASSERT_TRUE(waitEnded(0) && waitEnded(1));
  start(MeasurementPair::Mls);
  EXPECT_TRUE(waitUntil([this] {
    platform::advanceVirtualClockMs(50);
    return ended(0) && ended(1);
  }));
  EXPECT_EQ(gMeasureBufferRefused.load(), 1);
  EXPECT_FALSE(measurementRunComplete());
  EXPECT_EQ(gMeasureCapturePacketsDone.load(), 0);
  EXPECT_EQ(gMeasureRenderPacketsDone.load(), 0);
  EXPECT_FALSE(platform::audioStreamStatus(kVirtualCaptureId).started);
  EXPECT_EQ(gAudioRunning.load(), 0);
  EXPECT_EQ(gRenderRunning.load(), 0);
  EXPECT_EQ(title(), "CAPTURING ERROR - RESTART");
}

TEST_F(MeasurementThreads, TheWindowsThreadSpinsWhileTheThreadsDrawAndFail) {
  // As in the program: the thread that owns the windows starts the pair and spins until both
  // flags are 0; the threads draw their debug texts meanwhile and set the error title after
  // clearing their flag, so the spin never waits for them.
  gWasapiDebugMode = 1;
  platform::failAudioCall(platform::AudioCall::Initialize, AUDCLNT_E_DEVICE_IN_USE, kVirtualRenderId,
                          platform::kAudioFailAlways);
  ASSERT_TRUE(prepareMlsStimulus(kOrder));
  std::atomic<bool> started{false}, waited{false};
  HANDLE pair[2] = {};
  std::thread dialog([&] {
    ui.run([&] {
      started = startMeasurementThreads(MeasurementPair::Mls, nullptr, pair);
      waitForMeasurementThreads(MeasurementPair::Mls);
      waited = true;
    });
  });
  // The render side fails at Initialize once the capture side is set up; the clock stands until
  // then, so that the render's wait for its partner cannot run out on a slow machine.
  EXPECT_TRUE(waitUntil([this] { return drew(300, 150, "Initialize AUDCLNT_E_DEVICE_IN_USE"); }));
  // The capture then ends without starting, its partner having failed (the clock moving changes
  // nothing).
  EXPECT_TRUE(waitUntil([&] {
    platform::advanceVirtualClockMs(50);
    return waited.load();
  }));
  dialog.join();
  EXPECT_TRUE(started.load());
  threads[0] = pair[0];
  threads[1] = pair[1];
  ASSERT_TRUE(waitEnded(0) && waitEnded(1));
  EXPECT_TRUE(waitUntil([this] { return title() == "RENDERING ERROR - RESTART"; }));
  EXPECT_TRUE(drew(300, 150, "Initialize AUDCLNT_E_DEVICE_IN_USE"));
  EXPECT_TRUE(drew(10, 230, "GetService OK"));
}

TEST_F(MeasurementThreads, ASecondStartWhileOneRunsIsRefused) {
  start(MeasurementPair::Mls);
  EXPECT_FALSE(startMeasurementThreads(MeasurementPair::RoomEq, nullptr));
  EXPECT_FALSE(startMeasurementThreads(MeasurementPair::Mls, nullptr));
  playThrough(MeasurementPair::Mls);
  // Without a capture buffer nothing starts.
  unsigned char* keep = gRawCapture;
  gRawCapture = nullptr;
  EXPECT_FALSE(startMeasurementThreads(MeasurementPair::Mls, nullptr));
  EXPECT_FALSE(measurementThreadsRunning());
  gRawCapture = keep;
}

}  // namespace

namespace {

TEST_F(MeasurementThreads, ABusyInterfaceThreadLeavesTheCaptureBitIdentical) {
  // The interface thread sleeps for 2 s in the middle of the run, with the debug texts on (the
  // threads publish a line per step); the card's clocks keep ticking meanwhile. The threads go on
  // as if nothing happened: the capture equals, byte for byte, that of a run without the stall,
  // no packet is lost or played late, and the texts appear once the interface thread is back.
  gWasapiDebugMode = 1;
  std::vector<unsigned char> plain;
  for (bool stall : {false, true}) {
    SCOPED_TRACE(stall ? "with the stall" : "without");
    platform::resetAudioAutomation();
    platform::setAudioClock(L"", {platform::AudioClockMode::Manual});
    platform::setCaptureLoopback(kVirtualCaptureId, 0, {kVirtualRenderId, 0, 0, {1.0}, 1.0});
    platform::setCaptureLoopback(kVirtualCaptureId, 1, {kVirtualRenderId, 1, 37, {1.0, 0.5, -0.25}, 0.8, 2.0});
    platform::clearRecordedTexts();
    std::memset(gRawCapture, 0x55, kRawCaptureBytes);
    std::thread busy;
    std::atomic<bool> sleeping{false};
    if (stall)
      busy = std::thread([&] {
        ui.run([&] {
          sleeping = true;
          std::this_thread::sleep_for(std::chrono::seconds(2));
        });
      });
    ASSERT_TRUE(waitUntil([&] { return !stall || sleeping.load(); }));
    start(MeasurementPair::Mls);
    playThrough(MeasurementPair::Mls);
    EXPECT_EQ(platform::renderRecord(kVirtualRenderId).underruns, 0u);
    EXPECT_EQ(platform::audioStreamStatus(kVirtualCaptureId).overruns, 0u);
    if (busy.joinable()) busy.join();
    ui.waitIdle();
    EXPECT_TRUE(drew(10, 230, "GetService OK"));
    EXPECT_TRUE(drew(300, 250, "Start OK"));
    const std::vector<unsigned char> capture(gRawCapture, gRawCapture + kRawCaptureBytes);
    if (!stall) plain = capture;
    else EXPECT_TRUE(capture == plain) << "the capture differs from the run without the stall";
  }
}

}  // namespace
