// The live path through a JACK server (a private one, dummy driver, on the real clock), block by
// block: noise into capture port 1, a unit filter to output 1, and every block the tap recorded
// compared with the input blocks. A block played twice, skipped or played a block early or late
// is a click and a latency that wanders; so every block heard must be the input at the one
// latency of the run, whatever the server and the machine do meanwhile (a client that stalls the
// server's cycle, so that the cycles after it come bunched; every core busy). A block lost is
// silence, and the engine says on standard error what it lost. One block may come late: the one
// the render thread was handing over when the machine held it past its period; the device played
// that period short (silence, said), the block is heard as it goes on, and the next is on time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "engine/audio_readouts.h"
#include "jack_engine_fixture.h"

namespace {

using namespace enginetest;

constexpr int kRate = 48000;

// What each recorded block carried.
struct BlockCounts {
  int onTime = 0;     // the input at the run's latency
  int slipped = 0;    // another input block: one played twice, skipped, early or late
  int heldWrite = 0;  // k blocks late after k silent ones: a write the device played short while it was made
  int silent = 0;     // nothing, where the input was sound: a block lost
  int garbled = 0;    // no input block at all (torn)
  int repeated = 0;   // an input block at or before one heard already: played twice, or out of order
  int latency = -1;   // blocks
  std::string runs;   // what was heard, run by run: "2x130" 130 blocks at latency 2, "-x3" silence, "?x1" torn
  std::string text() const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "latency %d blocks; on time %d, slipped %d (repeated %d), held writes %d, silent %d, garbled %d",
                  latency, onTime, slipped, repeated, heldWrite, silent, garbled);
    return line + ("\nheard: " + runs);
  }
};

// Classifies the output blocks that the input's blocks 0..blocks-1 could have made.
BlockCounts classify(const std::vector<float>& in, const std::vector<float>& out, int n, int blocks) {
  constexpr int kMaxLatency = 16;
  constexpr float kTolerance = 8.0f / 8388608.0f;   // single-precision transform, 24-bit steps
  auto equal = [&](int outBlock, int inBlock) {
    for (int i = 0; i < n; ++i)
      if (std::abs(out[size_t(outBlock) * n + i] - in[size_t(inBlock) * n + i]) > kTolerance) return false;
    return true;
  };
  auto silent = [&](int outBlock) {
    for (int i = 0; i < n; ++i)
      if (out[size_t(outBlock) * n + i] != 0.0f) return false;
    return true;
  };
  const int outBlocks = static_cast<int>(out.size() / n);
  std::vector<int> source(outBlocks, -2);   // input block heard, -1 silent, -2 garbled
  std::map<int, int> delays;
  for (int j = 0; j < outBlocks; ++j) {
    if (silent(j)) {
      source[j] = -1;
      continue;
    }
    for (int d = 0; d <= kMaxLatency && j - d >= 0; ++d)
      if (j - d < blocks && equal(j, j - d)) {
        source[j] = j - d;
        ++delays[d];
        break;
      }
  }
  BlockCounts c;
  for (int j = 0; j < outBlocks;) {
    int k = j;
    while (k < outBlocks && (source[k] < 0 ? source[k] == source[j] : source[j] >= 0 && k - source[k] == j - source[j])) ++k;
    const std::string what = source[j] == -1 ? "-" : source[j] == -2 ? "?" : std::to_string(j - source[j]);
    c.runs += (j ? " " : "") + what + "x" + std::to_string(k - j);
    j = k;
  }
  if (delays.empty()) return c;
  c.latency = std::max_element(delays.begin(), delays.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (int j = 0, last = -1; j < outBlocks; ++j) {
    if (source[j] < 0) continue;
    if (source[j] <= last) ++c.repeated;
    last = std::max(last, source[j]);
  }
  // A write the render thread had begun for its period when the device played that period short
  // (the thread was held between choosing the block and handing it over) is heard as the device
  // goes on: as many periods late as the device played short meanwhile, after that much silence.
  // The next write finds it still queued and waits, so the block after it is at the latency again.
  auto heldWrite = [&](int j) {
    const int late = j - c.latency - source[j];
    if (late < 1 || j - late < 0) return false;
    for (int k = j - late; k < j; ++k)
      if (source[k] != -1) return false;
    for (int k = j + 1; k < outBlocks; ++k)
      if (source[k] != -1) return source[k] == k - c.latency;
    return true;
  };
  for (int j = c.latency; j < std::min(outBlocks, blocks + c.latency); ++j) {
    if (source[j] == j - c.latency) ++c.onTime;
    else if (source[j] >= 0 && heldWrite(j)) ++c.heldWrite;
    else if (source[j] >= 0) ++c.slipped;
    else if (source[j] == -1) ++c.silent;
    else ++c.garbled;
  }
  return c;
}

class JackLivePath : public JackEngineRecords {
 protected:
  void TearDown() override {
    harness.reset();
    JackEngineRecords::TearDown();
  }

  // Plays `seconds` of noise through a unit filter at blocks of 512 frames, through the JACK
  // backend or (`alsa`) a sound card that is ALSA's JACK plugin on the same server, while
  // `disturb(t)` is called every 10 ms with the seconds played so far; the blocks as heard, and
  // what was said. `deviceFellSilent`: the run ended because a stream of the card delivered or
  // asked for nothing for the engine's whole wait (a second), as the engine said.
  void run(bool alsa, double seconds, const std::function<void(double)>& disturb, BlockCounts* counts,
           std::string* said, bool* deviceFellSilent);

  std::unique_ptr<testkit::JackHarness> harness;
  std::filesystem::path cardConfig;
};

void JackLivePath::run(bool alsa, double seconds, const std::function<void(double)>& disturb, BlockCounts* counts,
                       std::string* saidText, bool* deviceFellSilent) {
  const int n = 512;
  *deviceFellSilent = false;
  if (std::string missing = alsa ? testkit::alsaJackPluginMissing() : ""; !missing.empty()) GTEST_FAIL() << missing;
  std::string why;
  // Synchronous: the harness's own clients never lose a cycle, so what the tap heard is what the
  // program played.
  if (!server.start(kRate, n, 16, &why, true)) {
    if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server: " << why;
    GTEST_FAIL() << "the JACK server did not start: " << why;
  }
  const int blocks = static_cast<int>(seconds * kRate / n);
  const int frames = blocks * n;
  harness = std::make_unique<testkit::JackHarness>();
  ASSERT_TRUE(harness->open(server.name(), 2, 16, frames + 40 * n));
  settings = std::filesystem::temp_directory_path() / ("orvanta-live-" + server.name() + ".conf");
  if (alsa) {
    cardConfig = std::filesystem::temp_directory_path() / ("orvanta-live-" + server.name() + ".asound");
    std::ofstream card(cardConfig);
    card << "pcm.orvanta_card { type plug hint.description \"Test Card\" slave.pcm { type jack\n  playback_ports {";
    for (int c = 0; c < 16; ++c) card << " " << c << " \"tap:in_" << c + 1 << "\"";
    card << " }\n  capture_ports { 0 \"feed:out_1\" 1 \"feed:out_2\" } } }\n";
    card.close();
    setenv("ALSA_CONFIG_PATH", cardConfig.c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    std::ofstream(settings) << "backends = alsa\nalsa.periods = 3\n";
  } else {
    testkit::writeJackSettings(settings.string(), server.name(), 2, 16);
  }
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;

  setBlock(kBlock512, kRate48000);
  gOutputMode = kOutputs16;
  std::memset(&gRoutingMatrix, 0, sizeof gRoutingMatrix);
  gRoutingMatrix.routes[0][0] = 1;
  setFilterTaps(1, {1.0});
  pr_file->settings.outputQueueBuffers = 0;
  gCaptureEndpointIndex = 0;
  gRenderEndpointIndex = 0;
  enumerateCaptureEndpoints();
  enumerateRenderEndpoints();

  // Noise in whole 24-bit steps, so the unit filter gives it back exactly.
  std::vector<std::vector<float>> feed(2, std::vector<float>(frames, 0.0f));
  Noise noise(7);
  for (float& v : feed[0]) v = static_cast<float>(std::round(noise.next() * 0.25 * 8388608.0) / 8388608.0);

  testkit::ReportCapture said;
  ASSERT_TRUE(startSoundCardEngine(nullptr));
  ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 20 || gAudioRunning.load() == 0; }));
  ASSERT_NE(gAudioRunning.load(), 0) << "the engine stopped at its start: " << said.text();
  harness->play(feed);
  const auto start = std::chrono::steady_clock::now();
  while (harness->recordedFrames() < static_cast<size_t>(frames + 40 * n)) {
    if (gAudioRunning.load() == 0) {
      ui.waitIdle();
      const std::string text = said.text();
      *deviceFellSilent = endedByAStalledStream(text);
      *saidText = text;
      if (*deviceFellSilent) break;
      FAIL() << "the engine stopped: " << text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    disturb(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ui.waitIdle();
  stopEngine();
  ASSERT_TRUE(waitUntil([] { return engineThreadsAlive() == 0; }));
  ui.waitIdle();
  if (!*deviceFellSilent) {
    *counts = classify(feed[0], harness->recorded(0), n, blocks);
    *saidText = said.text();
  }
  harness.reset();
  server.stop();
  std::filesystem::remove(settings);
  if (!cardConfig.empty()) std::filesystem::remove(cardConfig);
}

// Every core busy for `seconds` (threads of normal priority, as a build or a browser).
void keepEveryCoreBusy(double seconds) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  for (unsigned k = 0; k < 2 * std::max(1u, std::thread::hardware_concurrency()); ++k)
    spinners.emplace_back([&] {
      volatile std::uint64_t x = 0;
      while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : spinners) t.join();
}

TEST_F(JackLivePath, EveryBlockIsHeardOnceInOrderAtOneLatencyAndWhatIsLostIsSaid) {
  struct Case {
    const char* name;
    bool alsa;
    std::function<void(double)> disturb;
  };
  int stalls = 0;
  bool busy = false;
  int alsaStalls = 0;
  const Case cases[] = {
      {"a quiet machine", false, [](double) {}},
      // The server held for a period and a half every 700 ms: its cycles come late, then bunched.
      {"late server cycles", false,
       [&](double t) {
         if (t > 0.7 * (stalls + 1)) {
           ++stalls;
           server.stall(16000);
         }
       }},
      {"every core busy", false,
       [&](double t) {
         if (t > 1.0 && !busy) {
           busy = true;
           keepEveryCoreBusy(2.5);
         }
       }},
      // A sound card's xrun: the playback, then the capture device thread kept from running for
      // longer than the card's buffer.
      {"ALSA xruns", true,
       [&](double t) {
         if (t > 1.5 && alsaStalls == 0) {
           ++alsaStalls;
           platform::stallAlsaDeviceThread(eRender, 80);
         } else if (t > 3.5 && alsaStalls == 1) {
           ++alsaStalls;
           platform::stallAlsaDeviceThread(eCapture, 80);
         }
       }},
  };
  std::string figures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockCounts counts;
    std::string said;
    // A card whose stream falls silent for the engine's whole wait ends the run, and the engine
    // says so: that run shows nothing of the hand-over, and is played again (at most twice more).
    // It happens to the JACK plugin's card when the real-time threads of other programs keep the
    // server's graph from running for a second; any other end of a run fails at once.
    bool fellSilent = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      stalls = 0;
      busy = false;
      alsaStalls = 0;
      run(c.alsa, 6.0, c.disturb, &counts, &said, &fellSilent);
      if (HasFatalFailure() || IsSkipped()) return;
      if (!fellSilent) break;
      std::printf("%s: the card fell silent for a second, played again:\n%s", c.name, said.c_str());
    }
    ASSERT_FALSE(fellSilent) << "the card fell silent in three runs:\n" << said;
    figures += std::string(c.name) + ": " + counts.text() + "\n";
    ASSERT_GE(counts.latency, 0) << "no block of the input was heard";
    EXPECT_EQ(counts.repeated, 0) << counts.text();
    // The latency after a loss is the latency before it. Where a sound card cannot tell the
    // periods an xrun cost to the period, the engine sets its latency again: said as such.
    if (!c.alsa || said.find("blocks resynchronised") == std::string::npos) {
      EXPECT_EQ(counts.slipped, 0) << counts.text() << "\n" << said;
    }
    EXPECT_EQ(counts.garbled, 0) << counts.text();
    // A held write was played short first, and said.
    EXPECT_LE(counts.heldWrite, lastSaidLoss(said, "render periods played short")) << counts.text() << "\n" << said;
    EXPECT_GT(counts.onTime, 0);
    // Each block lost is counted, by the streams or by the engine, and said.
    EXPECT_LE(counts.silent, lastSaidLoss(said)) << counts.text() << "\n" << said;
    if (counts.silent > 0) {
      EXPECT_NE(said.find("since PLAY ("), std::string::npos) << said;
    }
  }
  std::printf("%s", figures.c_str());
}

}  // namespace
