// An MLS measurement through the JACK backend on a private JACK server with the dummy driver: a
// second client loops the playback ports back to the capture ports, the reference channel after
// one period, the measurement channel 37 frames later at a gain of 0.8, and the deconvolved
// capture shows both: the measurement's impulse 37 frames after the reference's, 0.8 times as
// high. Skipped (not failed) only where jackd cannot run at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "platform/audio_losses.h"
#include "platform/win32.h"
#include "late_wake.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"

namespace {

constexpr int kOrder = 18;
constexpr int kLength = (1 << kOrder) - 1;
constexpr int kStartFrame = 100;

class JackMeasurement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(initialiseSharedRecords(), 0);
    gRawCapture = static_cast<unsigned char*>(std::calloc(kRawCaptureBytes, 1));
  }
  static void TearDownTestSuite() {
    std::free(gRawCapture);
    gRawCapture = nullptr;
    releaseSharedRecords();
  }
  void TearDown() override {
    gFrameWindow = nullptr;
    gMlsImpulseWindow = nullptr;
    if (frame) ui.run([this] { DestroyWindow(frame); });
    ui.stop();
    harness.close();
    server.stop();
    platform::resetAudioAutomation();
    if (!settings.empty()) std::filesystem::remove(settings);
    CoUninitialize();
  }

  static double captured(int frame, int channel) {
    return reinterpret_cast<const std::int32_t*>(gRawCapture)[2 * frame + channel] / 256;
  }
  static std::vector<double> impulseOf(int channel) {
    std::vector<float> y(kLength), h(kLength);
    for (int i = 0; i < kLength; ++i) y[i] = static_cast<float>(captured(kStartFrame + i, channel));
    hadamardDeconvolve({gHadamardPermIn, kLength}, {gHadamardPermOut, kLength}, {gHadamardWork, kLength + 1}, y, h);
    std::vector<double> out(kLength);
    for (int i = 0; i < kLength; ++i) out[i] = h[i] / kLength;
    return out;
  }

  // A private server whose loopback client plays the reference back one period later and the
  // measurement `extra` frames after it at `gain`, made the program's card; false (the test
  // skipped) where jackd cannot run.
  bool startOnJack(unsigned extra, float gain) {
    std::string why;
    if (!server.start(48000, kMeasurePacketFrames, 2, &why)) {
      if (server.cannotRunHere()) skipWhy = "no JACK server: " + why;
      else ADD_FAILURE() << "the JACK server did not start: " << why;
      return false;
    }
    EXPECT_TRUE(harness.open(server.name(), 2, 2, 1 << 12));
    const unsigned reference = kMeasurePacketFrames;
    harness.loop({reference, reference + extra}, {1.0f, gain});
    platform::resetAudioAutomation();
    settings = std::filesystem::temp_directory_path() / ("orvanta-mls-" + server.name() + ".conf");
    testkit::writeJackSettings(settings.string(), server.name(), 2, 2);
    std::string error;
    EXPECT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    enumerateCaptureEndpoints();
    enumerateRenderEndpoints();
    EXPECT_EQ(std::wstring(gCaptureEndpointId.load()), L"jack:capture");
    gCapture24Bit = 1;
    gMlsRateIndex = kRate48000;
    gMlsOutputLevel = 10;
    std::strcpy(gMlsOutputDelayText, "200");
    std::strcpy(gPreEmphasisText, "0.0");
    gWasapiDebugMode = 0;
    ui.start();
    ui.run([this] {
      frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr, nullptr,
                              nullptr);
    });
    gFrameWindow = frame;
    gMlsImpulseWindow = frame;
    std::memset(gRawCapture, 0, kRawCaptureBytes);
    return !HasFailure();
  }

  testkit::PrivateJackServer server;
  testkit::JackHarness harness;
  testkit::UiThread ui;
  std::filesystem::path settings;
  HWND frame = nullptr;
  std::string skipWhy;
};

TEST_F(JackMeasurement, TheLoopbacksDelayAndGainAreRecovered) {
  const unsigned extra = 37;
  const float gain = 0.8f;
  if (!startOnJack(extra, gain)) {
    if (skipWhy.empty()) FAIL() << "the JACK card could not be set up";
    GTEST_SKIP() << skipWhy;
  }
  HANDLE threads[2] = {};
  ASSERT_TRUE(prepareMlsStimulus(kOrder));
  const uint64_t lostBefore = platform::realDeviceLostPeriods();
  ASSERT_TRUE(startMeasurementThreads(MeasurementPair::Mls, nullptr, threads));
  waitForMeasurementThreads(MeasurementPair::Mls);
  const uint64_t lost = platform::realDeviceLostPeriods() - lostBefore;   // none on a machine that keeps up
  ASSERT_EQ(WaitForSingleObject(threads[0], 10000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(threads[1], 10000), WAIT_OBJECT_0);
  DWORD captureCode = 0, renderCode = 0;
  GetExitCodeThread(threads[0], &captureCode);
  GetExitCodeThread(threads[1], &renderCode);
  EXPECT_EQ(captureCode, kCaptureExitCode);
  EXPECT_EQ(renderCode, kRenderExitCode);
  EXPECT_EQ(ui.text(frame).find("ERROR"), std::string::npos) << ui.text(frame);

  const std::vector<double> r = impulseOf(0), m = impulseOf(1);
  auto peak = [](const std::vector<double>& h) {
    return static_cast<int>(std::max_element(h.begin(), h.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) -
                            h.begin());
  };
  const int at = peak(r), measuredAt = peak(m);
  SCOPED_TRACE(testing::Message() << "reference impulse at frame " << at << ", latency read-out "
                                  << measurementLatencyMs() << " ms, server xruns " << harness.xruns()
                                  << ", periods the streams lost " << lost);
  EXPECT_EQ(measuredAt - at, static_cast<int>(extra));
  EXPECT_NEAR(m[measuredAt] / r[at], gain, 0.01);
  // The rest of the response is small beside its impulse, unless the server itself lost cycles or
  // a measurement thread was woken a period late (a loaded machine; tests run without real-time
  // priority), either of which breaks the sequence's period.
  if (harness.xruns() > 0 || lost > 0) return;
  EXPECT_EQ(measurementLosses().periods(), 0) << "a clean run lost nothing";
  double rest = 0.0;
  for (int i = 0; i < kLength; ++i)
    if (std::abs(i - measuredAt) > 2) rest = std::max(rest, std::abs(m[i]));
  EXPECT_LT(rest, 0.02 * m[measuredAt]);
}

// The render thread woken three periods late in the middle of the run, as a loaded machine wakes
// it (tests run without real-time priority), until its stream has played a period short: once the
// run ends it says so, on standard error and in a box, with the count its streams lost.
TEST_F(JackMeasurement, ARunWhoseRenderThreadWokeLateSaysSo) {
  if (!startOnJack(37, 0.8f)) {
    if (skipWhy.empty()) FAIL() << "the JACK card could not be set up";
    GTEST_SKIP() << skipWhy;
  }
  HANDLE threads[2] = {};
  ASSERT_TRUE(prepareMlsStimulus(kOrder));
  ASSERT_TRUE(startMeasurementThreads(MeasurementPair::Mls, nullptr, threads));
  while (gMeasureRenderPacketsDone.load() < 100 && measurementThreadsRunning())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // One late wake need not cost a period: the stream may hold two periods queued, and a server
  // that is late itself runs fewer cycles meanwhile. Each hold is short, since the held thread may
  // be inside a call whose lock the server's cycle needs.
  const int periodMs = 1000 * kMeasurePacketFrames / 48000;
  const uint64_t shortBefore = platform::audioLosses().renderPeriods;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int holds = 0;
  while (platform::audioLosses().renderPeriods == shortBefore && std::chrono::steady_clock::now() < limit) {
    ASSERT_TRUE(latewake::hold(threads[1], 3 * periodMs)) << "hold " << holds + 1;
    latewake::release();   // waits until the hold has ended
    ++holds;
  }
  waitForMeasurementThreads(MeasurementPair::Mls);
  ASSERT_TRUE(measurementRunComplete()) << "captured " << gMeasureCapturePacketsDone.load() << ", played "
                                        << gMeasureRenderPacketsDone.load() << ", held " << holds << " times, title "
                                        << ui.text(frame);
  const MeasurementLosses losses = measurementLosses();
  EXPECT_GE(losses.renderPeriods, 1);

  testkit::ReportCapture report;
  ui.expectMessageBox(IDOK, "MLS measurement disturbed: ");
  int said = 0;
  ui.run([&] { said = reportMeasurementLosses(frame, "MLS measurement"); });
  EXPECT_EQ(said, losses.periods());
  ASSERT_FALSE(ui.messageBoxes().empty());
  const std::string box = ui.messageBoxes().back().text;
  EXPECT_EQ(box, "MLS measurement disturbed: " + std::to_string(said) + (said == 1 ? " period" : " periods") +
                     " lost (the machine was too busy); measure again");
  EXPECT_EQ(report.countStarting("MLS measurement disturbed: " + std::to_string(said) + " period"), 1) << report.text();
  std::printf("held the render thread %d ms %d times: %s\n%s", 3 * periodMs, holds, box.c_str(), report.text().c_str());
}

}  // namespace
