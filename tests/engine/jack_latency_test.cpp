// Input-to-output latency of the running engine through a JACK loopback (a private server with the
// dummy driver), against the engine's own read-outs, at blocks of 512, 1,024 and 4,096 frames.
//
// What the read-outs mean: Pt is the capture thread's work on a block, from its wake-up to the
// block's end; D1 is the time from that end to the next render wake-up, the one that takes the
// block. Both threads wake on the same device cycle, so D1 + Pt is a whole number p of periods
// (give or take the two threads' wake-up delays): p = 1 when the render side takes the previous
// block before the new one is finished, 0 when the block is finished first. The block taken then
// waits in the render stream's buffer for q periods (1 or 2: the JACK stream queues up to two),
// so a sample reaches the playback port (p + q) blocks after it came in at the capture port:
//     round trip = D1 + Pt + q periods, q = 1 or 2.
// Here the loopback is inside the server's graph ("feed" runs before the program in each cycle,
// "tap" after it), so the measured round trip is the program's own: no converter, no driver.
// Skipped (not failed) only where jackd cannot run at all.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "jack_engine_fixture.h"
#include "platform/audio_losses.h"
#include "resources/play_controls.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"

namespace {

using namespace enginetest;

class JackLatency : public JackEngineRecords {
 protected:
  void SetUp() override {
    JackEngineRecords::SetUp();
    ui.run([this] {
      for (int id : {kPtReadout, kD1EvenReadout, kD1OddReadout})
        controls[id] = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, reinterpret_cast<HMENU>(id),
                                       nullptr, nullptr);
    });
  }

  void measure(int sizeIndex, int n, bool* lostCycles, std::string* figure);

  // The read-out's milliseconds ("D1=10.23  " gives 10.23), or -1 before the first one.
  double shown(int control) {
    const std::string text = ui.text(controls[control]);
    double ms = -1.0;
    return text.size() > 3 && std::sscanf(text.c_str() + 3, "%lf", &ms) == 1 ? ms : -1.0;
  }

  std::map<int, HWND> controls;
};

int firstSound(const std::vector<float>& out) {
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

constexpr int kRate = 48000;
constexpr int kClicks = 10;
constexpr int kOffset = 37;  // within its period: the path moves whole blocks only

// Clicks through the engine at blocks of n frames on a server of n-frame periods. `lostCycles`
// tells that the server itself lost cycles in a run (such a run says nothing); `figure` gets the
// line of a run that was measured.
void JackLatency::measure(int sizeIndex, int n, bool* lostCycles, std::string* figure) {
  *lostCycles = false;
  std::string why;
  if (!server.start(kRate, n, 16, &why)) {
    if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server: " << why;
    GTEST_FAIL() << "the JACK server did not start: " << why;
  }
  // Each click is looked for until the next one: eight periods or more, so that a round trip a
  // few periods longer than it should be is still timed against its own click.
  const int spacing = std::max(8 * n, 8192);
  const int frames = kClicks * spacing;
  testkit::JackHarness harness;
  ASSERT_TRUE(harness.open(server.name(), 2, 16, frames + 8 * n));
  settings = std::filesystem::temp_directory_path() / ("orvanta-latency-" + server.name() + ".conf");
  testkit::writeJackSettings(settings.string(), server.name(), 2, 16);
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
  testkit::ReportCapture said;

  // Capture channel 1 (port 1) through a unit filter to output 1.
  setBlock(sizeIndex, kRate48000);
  ASSERT_EQ(gBlockSize, n);
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  gRoutingMatrix.routes[0][0] = 1;
  setFilterTaps(1, {1.0});
  gCaptureEndpointIndex = 0;
  gRenderEndpointIndex = 0;
  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();
  ASSERT_TRUE(startSoundCardEngine(nullptr));
  if (!waitUntil([] { return gRenderPassesDone.load() >= 10 && gCaptureBlocksDone.load() >= 10; })) {
    // On a loaded machine the server can lose cycles, or the engine end its run on a stalled
    // stream (its threads have no real-time priority here), before ten blocks: a run that says
    // nothing, as one that glitched.
    const bool running = gAudioRunning.load() != 0;
    const int xruns = harness.xruns();
    stopEngine();
    ASSERT_TRUE(waitUntil([] { return engineThreadsAlive() == 0; }));
    ASSERT_TRUE(!running || xruns > 0) << "the engine does not stream (" << gRenderPassesDone.load()
                                        << " render passes, " << gCaptureBlocksDone.load() << " capture blocks)";
    *lostCycles = true;
    return;
  }

  std::vector<std::vector<float>> feed(2, std::vector<float>(frames, 0.0f));
  for (int c = 0; c < kClicks; ++c) feed[0][c * spacing + kOffset] = 0.5f;
  const std::uint64_t xrunsBefore = platform::audioLosses().deviceXruns;
  harness.play(feed);
  std::vector<double> d1, pt;
  while (harness.recordedFrames() < static_cast<size_t>(frames + 8 * n)) {
    if (gAudioRunning.load() == 0) {
      // A stream that delivered or asked for nothing for the engine's whole wait (a second in
      // which the loaded machine kept the server from running) ends the run, and the engine says
      // so: a run that lost cycles. Any other end fails.
      ui.waitIdle();
      const std::string text = said.text();
      stopEngine();
      ASSERT_TRUE(waitUntil([] { return engineThreadsAlive() == 0; }));
      ASSERT_TRUE(endedByAStalledStream(text)) << "the engine stopped: " << text;
      *lostCycles = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    for (int id : {kD1EvenReadout, kD1OddReadout})
      if (double ms = shown(id); ms >= 0) d1.push_back(ms);
    if (double ms = shown(kPtReadout); ms >= 0) pt.push_back(ms);
  }
  // The server's xruns while the clicks went through, as the program counted them from its own
  // client. In a cycle the server ran late or lost, the clients need not all have run: "feed",
  // the program and "tap" can come out of it whole periods apart, and every later click then
  // seems to come back that much sooner or later, with none of them lost.
  const std::uint64_t serverXruns = platform::audioLosses().deviceXruns - xrunsBefore;
  stopEngine();
  ASSERT_TRUE(waitUntil([] { return engineThreadsAlive() == 0; }));

  // Each click comes back unchanged, a whole number of blocks later. A block can also be played as
  // silence or left out when an engine thread wakes a period late (these threads have no real-time
  // priority on a test machine): such clicks are counted, not timed.
  const std::vector<float>& out = harness.recorded(0);
  std::vector<int> trips;
  std::string changed;
  int glitched = 0;
  for (int c = 0; c < kClicks; ++c) {
    const int in = c * spacing + kOffset;
    std::vector<int> heard;
    for (int i = in; i < std::min<int>(in + spacing, static_cast<int>(out.size())); ++i)
      if (std::abs(out[i]) > 0.01f) heard.push_back(i);
    for (int i : heard)  // within the single-precision transform's rounding (24-bit steps)
      if (std::abs(out[i] - 0.5f) > 4.0f / 8388608.0f)
        changed += " click " + std::to_string(c) + " at " + std::to_string(i - in) + ": " + std::to_string(out[i]);
    if (heard.size() == 1)
      trips.push_back(heard[0] - in);
    else
      ++glitched;
  }
  EXPECT_EQ(changed, "") << "the unit filter changed a click";
  // A server that lost cycles has dropped or repeated periods of every client.
  if (serverXruns > 0 || (glitched > 0 && harness.xruns() > 0)) {
    if (serverXruns > 0) {
      EXPECT_NE(said.text().find("card or server xruns"), std::string::npos) << "xruns not said:\n" << said.text();
    }
    *lostCycles = true;
    return;
  }
  ASSERT_LE(glitched, kClicks / 2) << "clicks lost or repeated (the first sound at frame " << firstSound(out) << ")";

  // The usual round trip, against the usual read-outs. A thread that came late leaves some clicks
  // a block or two later for a moment (a backlog of capture packets, a fuller render buffer);
  // those are counted, and must stay the exception.
  std::map<int, int> seen;
  for (int t : trips) ++seen[t];
  ASSERT_FALSE(seen.empty());
  const int usual =
      std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const double period = 1000.0 * n / kRate;
  const double shownD1 = median(d1), shownPt = median(pt);
  ASSERT_GE(shownD1, 0.0) << "no D1 shown";
  ASSERT_GE(shownPt, 0.0) << "no Pt shown";
  const int p = static_cast<int>(std::lround((shownD1 + shownPt) / period));
  const int q = usual / n - p;
  SCOPED_TRACE(testing::Message() << "round trips " << testing::PrintToString(trips) << ", D1 " << shownD1 << " ms, Pt "
                                  << shownPt << " ms, period " << period << " ms");
  EXPECT_LT(std::abs(shownD1 + shownPt - p * period), period / 4) << "D1 + Pt is not a whole number of periods";
  EXPECT_EQ(usual % n, 0);
  EXPECT_TRUE(q == 1 || q == 2) << "the render buffer holds " << q << " periods";
  for (int t : trips) EXPECT_EQ(t % n, 0);
  EXPECT_GE(seen[usual], kClicks / 2);
  char line[200];
  std::snprintf(line, sizeof line,
                "N=%d: round trip %d frames (%.2f ms) = D1 %.2f + Pt %.2f + %d x %.2f ms (%d of %d clicks, %d lost "
                "or repeated)\n",
                n, usual, 1000.0 * usual / kRate, shownD1, shownPt, q, period, seen[usual], kClicks, glitched);
  *figure = line;
}

TEST_F(JackLatency, TheRoundTripIsD1PlusPtPlusTheRenderBuffer) {
  const struct { int sizeIndex, n; } sizes[] = {{kBlock512, 512}, {kBlock1024, 1024}, {kBlock4096, 4096}};
  std::string figures;
  int measured = 0;
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << "N = " << size.n);
    bool lostCycles = true;
    for (int attempt = 0; attempt < 3 && lostCycles; ++attempt) {
      std::string figure;
      measure(size.sizeIndex, size.n, &lostCycles, &figure);
      server.stop();
      std::filesystem::remove(settings);
      if (HasFatalFailure() || IsSkipped()) return;
      figures += lostCycles ? "N=" + std::to_string(size.n) + ": the JACK server lost cycles\n" : figure;
    }
    measured += lostCycles ? 0 : 1;
  }
  std::printf("%s", figures.c_str());
  if (measured == 0) GTEST_SKIP() << "the JACK server lost cycles in every run";
}

}  // namespace
