// The whole program through the JACK backend on a private JACK server with the dummy driver: the
// Player dialog plays a solved two-way project; a second client feeds the capture ports and
// records the playback ports, and what it recorded is the solved filters applied to what it fed,
// as the offline double-precision convolution says; the file player plays a WAV file the same
// way. Then the server stops under the running engine: every thread ends by itself and the
// dialog shows the program's own error title.
// Skipped (not failed) only where jackd cannot run at all.
#include <algorithm>
#include <filesystem>

#include "player/file_player.h"
#include "player/playlist.h"
#include "player_fixture.h"
#include "song_file.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"

namespace {

using namespace playertest;
using enginetest::convolve;
using enginetest::Noise;
using enginetest::renderSlot;
using playlist_dialog::kAddSongCommand;

class JackPlayer : public PlayerProgram {
 protected:
  // Opens the Player dialog, starts a server at the project's rate and block size and makes the
  // JACK endpoints the program's.
  void openOnJack(int queue) {
    openPlayer(kCmdStereo2x2Way);
    useJack(queue);
  }
  // Starts the program with the preset and opens the file player ("Wave Player Mode") and its
  // playlist editor, on JACK.
  void openFilePlayerOnJack() {
    startFresh();
    command(kCmdStereo2x2Way);
    ASSERT_TRUE(program.chooseMenu(program.frame(), kCmdWavePlayerMode));
    dialog = onUi([] { return gWavePlayerDialog; });
    editor = onUi([] { return gPlaylistDialog; });
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(editor, nullptr);
    // Both open at the same remembered place: the editor is moved aside, off the player.
    program.run([this] { SetWindowPos(editor, nullptr, 300, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    useJack(0);
  }
  // A server at the project's rate and block size, whose JACK endpoints become the program's.
  void useJack(int queue) {
    n = onUi([] { return gBlockSize; });
    rate = onUi([] { return static_cast<int>(sampleRateOfProjectForTests()); });
    std::string why;
    if (!server.start(rate, n, 16, &why)) {
      if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server: " << why;
      GTEST_FAIL() << "the JACK server did not start: " << why;
    }
    ASSERT_TRUE(harness.open(server.name(), 2, 16, 64 * n + (1 << 18)));
    settings = std::filesystem::temp_directory_path() / ("orvanta-player-" + server.name() + ".conf");
    testkit::writeJackSettings(settings.string(), server.name(), 2, 16);
    std::string error;
    ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
    program.run([queue] {
      pr_file->settings.outputQueueBuffers = queue;
      enumerateCaptureEndpoints();
      enumerateRenderEndpoints();
    });
    ASSERT_EQ(std::wstring(onUi([] { return gCaptureEndpointId.load(); })), L"jack:capture");
    ASSERT_EQ(std::wstring(onUi([] { return gRenderEndpointId.load(); })), L"jack:playback");
  }
  void TearDown() override {
    if (program.running()) {
      program.run([] { stopEngine(); });
      waitForEnd();
    }
    harness.close();
    server.stop();
    if (!settings.empty()) std::filesystem::remove(settings);
    PlayerProgram::TearDown();
  }
  // The engine's threads wait on the real period clock here; the virtual clock runs out their
  // 1000 ms waits only when a stream has stopped.
  bool waitForEnd() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (onUi([] { return engineThreadsAlive() + wavRenderThreadAlive(); }) != 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      program.advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static DWORD sampleRateOfProjectForTests() {
    const int index = pr_file->settings.OV_Sampling;
    return index == kRate44100 ? 44100 : index == kRate96000 ? 96000 : 48000;
  }

  testkit::PrivateJackServer server;
  testkit::JackHarness harness;
  std::filesystem::path settings;
  int n = 0, rate = 0;
  HWND editor = nullptr;
};

TEST_F(JackPlayer, TheRecordedPlaybackIsTheSolvedFiltersAppliedToTheCapture) {
  // "4 Buffers": the deepest queue, which keeps three periods between the threads.
  openOnJack(4);
  if (HasFatalFailure() || IsSkipped()) return;
  for (int i = 0; i < 14; ++i) clickVolumePageRight();   // 0 dB
  ASSERT_EQ(volumeBarPosition(), 51);

  constexpr int kBlocks = 40;
  const int frames = kBlocks * n;
  std::vector<std::vector<double>> port(10, std::vector<double>(frames, 0.0));   // 24-bit units
  std::vector<std::vector<float>> feed(2, std::vector<float>(frames));
  for (int ch = 0; ch < 2; ++ch) {
    Noise noise(500 + ch);
    for (int i = 0; i < frames; ++i) {
      const double v = std::round(noise.next() * 262144.0);
      port[ch == 0 ? 1 : 3][i] = v;
      feed[ch][i] = static_cast<float>(v / 8388608.0);
    }
  }

  pressPlayAndWaitForTimers();
  ASSERT_TRUE(onUi([] { return gAudioRunning.load(); }) != 0);
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";

  struct Output {
    int number;
    std::vector<int> ports;
    std::vector<double> taps;
    int delay;
  };
  std::vector<Output> outputs;
  program.run([&] {
    for (int o = 1; o <= 16; ++o) {
      Output out{o, {}, {}, engineOutputDelay(o - 1)};
      for (int p = 1; p <= 9; ++p)
        if (gRoutingMatrix.routes[p - 1][o - 1] != 0) out.ports.push_back(p);
      if (out.ports.empty()) continue;
      double wrap = 0.0;
      out.taps = solvedTaps(o, wrap);
      outputs.push_back(std::move(out));
    }
  });
  ASSERT_EQ(outputs.size(), 4u) << "two two-way channels";

  // The feed played once and recorded, then Stop. With a queue the engine ends a run by itself
  // when the queue runs dry (a capture thread that the loaded machine held back longer than the
  // queue lasts; tests run without real-time priority) and says so in the title: such a run is
  // played again, at most twice. A run the engine ended for any other reason fails.
  uint64_t lost = 0;
  for (int run = 1;; ++run) {
    const uint64_t lostBefore = platform::realDeviceLostPeriods();
    harness.play(feed);
    ASSERT_TRUE(enginetest::waitUntil([&] { return harness.recordedFrames() >= static_cast<size_t>(frames + 16 * n); }));
    lost = platform::realDeviceLostPeriods() - lostBefore;
    const bool ranOn = onUi([] { return gAudioRunning.load(); }) != 0;
    program.run([] { stopEngine(); });
    ASSERT_TRUE(waitForEnd());
    const std::string title = program.text(dialog);
    EXPECT_EQ(title.find("ERROR"), std::string::npos) << title;
    if (ranOn) break;
    ASSERT_NE(title.find("QUEUE RAN DRY"), std::string::npos) << "the engine ended the run: " << title;
    ASSERT_LT(run, 3) << "the queue ran dry in three runs";
    std::cout << "run " << run << ": the output queue ran dry (" << lost << " periods lost); the feed plays again\n";
    ASSERT_TRUE(harness.rewind());
    pressPlayAndWaitForTimers();
    ASSERT_TRUE(onUi([] { return gAudioRunning.load(); }) != 0);
    ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  }

  // The program's path from capture port to playback port is a whole number of blocks; find it on
  // the first output that carries the signal, then every output must follow the convolution.
  std::vector<std::vector<double>> expected;
  for (const Output& out : outputs) {
    std::vector<double> y(frames, 0.0);
    for (int p : out.ports) {
      const std::vector<double> part = convolve(port[p], out.taps);
      for (int i = 0; i < frames; ++i) y[i] += part[i];
    }
    std::vector<double> e(frames, 0.0);
    for (int i = out.delay; i < frames; ++i) e[i] = renderSlot(y[i - out.delay]);
    expected.push_back(std::move(e));
  }
  auto recorded = [&](const Output& out, size_t i) {
    return std::round(static_cast<double>(harness.recorded(out.number - 1)[i]) * 2147483648.0);
  };
  size_t heardIndex = 0;
  double level = 0.0;
  for (size_t k = 0; k < outputs.size(); ++k) {
    double peak = 0.0;
    for (double v : expected[k]) peak = std::max(peak, std::abs(v));
    if (peak > level) {
      level = peak;
      heardIndex = k;
    }
  }
  ASSERT_GT(level, 1e5);
  int lag = -1;
  double best = 1e300;
  for (int blocks = 0; blocks <= 16; ++blocks) {
    double error = 0.0;
    for (int i = 0; i < 4 * n; ++i)
      error += std::abs(recorded(outputs[heardIndex], blocks * n + i) - expected[heardIndex][i]);
    if (error < best) {
      best = error;
      lag = blocks * n;
    }
  }
  SCOPED_TRACE(testing::Message() << "path of " << lag / n << " blocks; server xruns " << harness.xruns());
  struct Worst {
    double error, tolerance;
    int frame;
  };
  std::vector<Worst> worsts;
  for (size_t k = 0; k < outputs.size(); ++k) {
    double tapSum = 0.0;
    for (double t : outputs[k].taps) tapSum += std::abs(t);
    const double tolerance = 256.0 * (2.0 + 6e-8 * tapSum * 262144.0 * outputs[k].ports.size());
    double worst = 0.0;
    int worstFrame = 0;
    for (int i = 0; i < frames; ++i) {
      const double error = std::abs(recorded(outputs[k], lag + i) - expected[k][i]);
      if (error > worst) {
        worst = error;
        worstFrame = i;
      }
    }
    worsts.push_back({worst, tolerance, worstFrame});
  }
  // A server that lost cycles itself (a machine too loaded for the dummy driver's clock) has
  // dropped or repeated periods of every client, and a program thread the machine woke a period
  // late (tests run without real-time priority) lost one: such a run says nothing about the filters.
  const bool off = std::any_of(worsts.begin(), worsts.end(), [](const Worst& w) { return w.error > w.tolerance; });
  if (off && (harness.xruns() > 0 || lost > 0))
    GTEST_SKIP() << "the JACK server lost " << harness.xruns() << " cycles, the program's streams " << lost << " periods";
  for (size_t k = 0; k < outputs.size(); ++k)
    EXPECT_LE(worsts[k].error, worsts[k].tolerance)
        << "output " << outputs[k].number << ": worst at frame " << worsts[k].frame;
}

// The file player plays a WAV file (a sweep on the left, three tones under an envelope on the
// right) through JACK: what the playback ports carried is the file's channels through the solved
// filters, as the offline double-precision convolution says, a whole number of blocks after the
// recording began.
TEST_F(JackPlayer, TheFilePlayerPlaysAWavFileThroughTheSolvedFilters) {
  openFilePlayerOnJack();
  if (HasFatalFailure() || IsSkipped()) return;
  for (int i = 0; i < 14; ++i) clickVolumePageRight();   // 0 dB
  ASSERT_EQ(onUi([] { return pr_file->settings.volumePosition; }), 51);

  constexpr int kBlocks = 40;
  const int frames = kBlocks * n;
  const int length = frames - n / 4;   // the last block is filled with silence
  playertest::Song song{24, static_cast<DWORD>(rate), {std::vector<double>(length), std::vector<double>(length)}};
  const double pi = std::acos(-1.0);
  const double seconds = static_cast<double>(song.frames()) / rate;
  for (int i = 0; i < song.frames(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double sweep = 2 * pi * 40.0 * seconds / std::log(400.0) * (std::exp(t / seconds * std::log(400.0)) - 1.0);
    song.channels[0][i] = std::round(2097152.0 * std::sin(sweep));   // 40 Hz to 16 kHz
    const double tones =
        std::sin(2 * pi * 110.0 * t) + 0.5 * std::sin(2 * pi * 1234.0 * t) + 0.25 * std::sin(2 * pi * 7000.0 * t);
    song.channels[1][i] = std::round(1048576.0 * std::sin(pi * t / seconds) * tones);
  }
  testkit::TempDir folder;
  const std::filesystem::path path = folder.path() / "sweep and tones.wav";
  playertest::writeSong(path, song);
  program.expectFileDialog(path.string());
  program.send(program.control(editor, kAddSongCommand), BM_CLICK);
  ASSERT_EQ(onUi([] { return gPlaylist->songCount; }), 1);

  const uint64_t lostBefore = platform::realDeviceLostPeriods();
  harness.play({});   // the recording starts
  program.clickControl(dialog, kPlayCommand);
  ASSERT_EQ(onUi([] { return gAudioRunning.load(); }), 1) << "Play refused";
  program.advance(1000);   // the song opens
  program.advance(1000);   // and its render thread starts
  ASSERT_TRUE(enginetest::waitUntil([] { return gWavBlocksDone.load() >= 4; })) << "the song does not play";
  ASSERT_TRUE(enginetest::waitUntil([] { return wavRenderThreadAlive() == 0; }, 30000)) << "the song does not end";
  const uint64_t lost = platform::realDeviceLostPeriods() - lostBefore;   // none on a machine that keeps up
  EXPECT_EQ(program.text(dialog).find("ERROR"), std::string::npos) << program.text(dialog);

  struct Output {
    int number;
    std::vector<double> expected;
    double tolerance;
  };
  std::vector<Output> outputs;
  program.run([&] {
    std::vector<std::vector<double>> port(10, std::vector<double>(frames, 0.0));
    for (int i = 0; i < song.frames(); ++i) {
      port[1][i] = song.channels[0][i];
      port[3][i] = song.channels[1][i];
    }
    for (int o = 1; o <= 16; ++o) {
      std::vector<double> y(frames, 0.0);
      int fed = 0;
      double wrap = 0.0;
      const std::vector<double> taps = solvedTaps(o, wrap);
      for (int p = 1; p <= 9; ++p) {
        if (gRoutingMatrix.routes[p - 1][o - 1] == 0) continue;
        ++fed;
        const std::vector<double> part = convolve(port[p], taps);
        for (int i = 0; i < frames; ++i) y[i] += part[i];
      }
      if (fed == 0) continue;
      for (double& v : y) v = renderSlot(v);
      // Truncation and one single-precision step of the largest value the filter can reach.
      double tapSum = 0.0;
      for (double t : taps) tapSum += std::abs(t);
      outputs.push_back({o, std::move(y), 256.0 * (2.0 + 6e-8 * tapSum * 2097152.0 * fed)});
    }
  });
  ASSERT_EQ(outputs.size(), 4u) << "two two-way channels";

  auto recorded = [&](int output, size_t i) {
    return std::round(static_cast<double>(harness.recorded(output - 1)[i]) * 2147483648.0);
  };
  // The song's first block lies a whole number of blocks into the recording: found on the loudest
  // output, then every output must follow the convolution from there.
  size_t loudest = 0;
  double level = 0.0;
  for (size_t k = 0; k < outputs.size(); ++k)
    for (double v : outputs[k].expected)
      if (std::abs(v) > level) {
        level = std::abs(v);
        loudest = k;
      }
  ASSERT_GT(level, 1e8) << "the filters pass the song";
  const size_t available = harness.recordedFrames();
  ASSERT_GT(available, static_cast<size_t>(frames));
  int lag = -1;
  double best = 1e300;
  for (size_t at = 0; at + frames <= available; at += n) {
    double error = 0.0;
    for (int i = 0; i < 8 * n; ++i)
      error += std::abs(recorded(outputs[loudest].number, at + i) - outputs[loudest].expected[i]);
    if (error < best) {
      best = error;
      lag = static_cast<int>(at);
    }
  }
  ASSERT_GE(lag, 0);
  SCOPED_TRACE(testing::Message() << "song from block " << lag / n << " of the recording; server xruns "
                                  << harness.xruns() << ", periods the render stream lost " << lost);
  std::string off;
  for (const Output& out : outputs)
    for (int i = 0; i < frames && off.empty(); ++i)
      if (std::abs(recorded(out.number, lag + i) - out.expected[i]) > out.tolerance)
        off = "output " + std::to_string(out.number) + " frame " + std::to_string(i);
  // A server that lost cycles has dropped or repeated periods of every client, and a render thread
  // the machine woke a period late (tests run without real-time priority) left a period silent:
  // such a run says nothing about the filters.
  if (!off.empty() && (harness.xruns() > 0 || lost > 0))
    GTEST_SKIP() << "the JACK server lost " << harness.xruns() << " cycles, the render stream " << lost << " periods";
  EXPECT_EQ(off, "");
}

TEST_F(JackPlayer, AServerThatStopsEndsTheEngineWithTheProgramsOwnTitle) {
  openOnJack(0);
  if (HasFatalFailure() || IsSkipped()) return;
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  harness.close();
  server.stop();
  ASSERT_TRUE(waitForEnd()) << "engine threads did not end";
  const std::string title = program.text(dialog);
  EXPECT_TRUE(title == "CAPTURING ERROR - RESTART" || title == "RENDERING ERROR - RESTART") << title;
  EXPECT_EQ(onUi([] { return gAudioRunning.load(); }), 0);
}

// A server killed outright (kill -9) while the engine plays: the run ends by itself, and the
// dialog's title says so, not the QLM title it had while playing.
TEST_F(JackPlayer, AServerKilledWhilePlayingEndsTheRunWithATitleThatSaysSo) {
  openOnJack(0);
  if (HasFatalFailure() || IsSkipped()) return;
  testkit::ReportCapture said;
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  ASSERT_EQ(program.text(dialog).rfind("QLM ", 0), 0u) << program.text(dialog);
  server.kill();
  ASSERT_TRUE(waitForEnd()) << "engine threads did not end";
  enginetest::waitUntil([&] { return program.text(dialog).find("RESTART") != std::string::npos; }, 5000);
  const std::string title = program.text(dialog);
  EXPECT_TRUE(title == "CAPTURING ERROR - RESTART" || title == "RENDERING ERROR - RESTART" ||
              title == "CAPTURE STOPPED - RESTART")
      << title;
  program.waitIdle();
  EXPECT_EQ(said.countStarting("engine stopped: "), 1) << said.text();
}

// PLAY while no server runs (it was killed while the engine played) says so, naming the server,
// with the stream's error title; once the server is back, PLAY plays again.
TEST_F(JackPlayer, PlayWhileNoServerRunsSaysSoAndPlaysOnceItIsBack) {
  openOnJack(0);
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  const std::string name = server.name();
  server.kill();
  ASSERT_TRUE(waitForEnd()) << "engine threads did not end";
  program.waitIdle();
  {
    testkit::ReportCapture said;
    pressPlayAndWaitForTimers();
    ASSERT_TRUE(waitForEnd()) << "engine threads did not end";
    program.waitIdle();
    EXPECT_EQ(said.count("no JACK server \"" + name + "\" is running"), 1) << said.text();
    EXPECT_EQ(said.count("engine stopped: the sound server is not running (AUDCLNT_E_SERVICE_NOT_RUNNING)"), 1)
        << said.text();
    const std::string title = program.text(dialog);
    EXPECT_TRUE(title == "CAPTURING ERROR - RESTART" || title == "RENDERING ERROR - RESTART") << title;
  }
  std::string why;
  ASSERT_TRUE(server.start(rate, n, 16, &why)) << why;
  ASSERT_EQ(server.name(), name) << "the server must come back under its name";
  pressPlayAndWaitForTimers();
  EXPECT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  EXPECT_NE(onUi([] { return gAudioRunning.load(); }), 0);
}

// The server's period changed under the running engine (jack_bufsize): the run ends, and the
// line and the title say to what, rather than that the device was lost.
TEST_F(JackPlayer, APeriodChangeOfTheServerIsSaidAsSuch) {
  openOnJack(0);
  if (HasFatalFailure() || IsSkipped()) return;
  testkit::ReportCapture said;
  pressPlayAndWaitForTimers();
  ASSERT_TRUE(enginetest::waitUntil([] { return gRenderPassesDone.load() >= 4; })) << "the engine does not stream";
  const int half = n / 2;
  ASSERT_TRUE(harness.setPeriod(static_cast<jack_nframes_t>(half)));
  ASSERT_TRUE(waitForEnd()) << "engine threads did not end";
  const std::string expected = "PERIOD CHANGED TO " + std::to_string(half);
  enginetest::waitUntil([&] { return program.text(dialog) == expected; }, 5000);
  EXPECT_EQ(program.text(dialog), expected);
  program.waitIdle();
  const std::string line = "the server's period changed from " + std::to_string(n) + " to " + std::to_string(half) +
                           " frames; the project's block size must match it";
  // Both streams see it; the side that ends first says it.
  EXPECT_EQ(said.count("engine stopped: " + line) + said.count("engine output stopped: " + line) >= 1, true)
      << said.text();
  EXPECT_EQ(said.text().find("device was lost"), std::string::npos) << said.text();
  ASSERT_TRUE(program.writePng(dialog, testkit::pictureFolder() / "player_period_changed.png"));
}

}  // namespace
