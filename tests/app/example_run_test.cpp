// The example start directory as the README gives it: make_examples writes it, the built program
// starts there headless, loads the two-way project and plays the example WAV through it on the
// virtual card while recording, and Ctrl-C ends it with exit status 0. What it recorded must be
// the project's solved filters applied to the WAV, by an offline double-precision convolution;
// the filters come from the same project solved again inside this test.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "../player/player_fixture.h"
#include "analysis/validation.h"
#include "audio/virtual_card.h"
#include "program_process.h"

namespace {

namespace fs = std::filesystem;
using enginetest::convolve;
using namespace programprocess;

bool waitUntil(const std::function<bool()>& done, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// One channel of a decoded WAV, scaled to 24-bit units.
std::vector<double> channel(const platform::audio::WavData& wav, unsigned c) {
  std::vector<double> v(wav.frames);
  for (uint64_t i = 0; i < wav.frames; ++i) v[i] = std::round(wav.samples[i * wav.channels + c] * 8388608.0);
  return v;
}

// The lag L at which `recorded`[L + i] follows `expected`[i] within `tolerance` in the most
// blocks of n frames that sound. The cross-correlation finds where the song lies; a held chord
// correlates almost as well a few of its periods away, and where many blocks are missing that can
// win, so every lag within two blocks of its peak is tried block by block.
long bestLag(const std::vector<double>& recorded, const std::vector<double>& expected, long n, double tolerance) {
  std::vector<double> reversed(expected.rbegin(), expected.rend());
  std::vector<double> padded = recorded;
  padded.resize(recorded.size() + expected.size(), 0.0);
  const std::vector<double> c = convolve(padded, reversed);
  const long peak = static_cast<long>(std::max_element(c.begin(), c.end()) - c.begin()) -
                    (static_cast<long>(expected.size()) - 1);
  std::vector<long> sounding;
  for (long b = 0; (b + 1) * n <= static_cast<long>(expected.size()); ++b)
    for (long i = b * n; i < (b + 1) * n; ++i)
      if (std::abs(expected[i]) > tolerance) {
        sounding.push_back(b);
        break;
      }
  const auto matched = [&](long lag) {
    long count = 0;
    for (long b : sounding) {
      bool follows = true;
      for (long i = b * n; i < (b + 1) * n && follows; ++i) {
        const long r = lag + i;
        follows = std::abs((r >= 0 && r < static_cast<long>(recorded.size()) ? recorded[r] : 0.0) - expected[i]) <= tolerance;
      }
      count += follows ? 1 : 0;
    }
    return count;
  };
  long best = peak, most = matched(peak);
  for (long lag = peak - 2 * n; lag <= peak + 2 * n; ++lag)
    if (const long count = matched(lag); count > most) most = count, best = lag;
  return best;
}

class ExampleRun : public playertest::PlayerProgram {};

TEST_F(ExampleRun, TheProgramPlaysTheExampleWavThroughTheTwoWayProjectAndRecordsTheFilteredSong) {
  const fs::path folder = directory.path();
  ASSERT_EQ(std::system((besideTests("make_examples").string() + " " + folder.string() + " > /dev/null").c_str()), 0);
  for (const char* file : {"example-driver.wfr", "two-way.hif", "example.wav", "orvanta-audio.conf", kPreferencesFileName})
    ASSERT_TRUE(fs::exists(folder / file)) << file;

  // The run as the README gives it: autostart plays the WAV once; the recording grows past the
  // song and a second of slack, then Ctrl-C.
  std::string why;
  const auto song = platform::audio::readWavFile((folder / "example.wav").string(), &why);
  ASSERT_NE(song, nullptr) << why;
  const fs::path errors = folder / "errors.txt";
  const fs::path recordingPath = folder / "recording.wav";
  const char* strict = std::getenv("ORVANTA_STRICT_TIMING");
  const bool strictTiming = strict != nullptr && std::string(strict) == "1";
  // One run of the program there, as the README gives it; false when the engine ended it early
  // on a loaded machine (the test is skipped then) or it failed (the failures are reported).
  std::shared_ptr<platform::audio::WavData> recording;
  bool endedEarly = false;
  const auto runExample = [&] {
    std::error_code ignored;
    fs::remove(recordingPath, ignored);
    const pid_t pid = startProgram(folder, errors);
    // A recording that stops growing for 5 s means the engine ended its run: on a machine too
    // loaded to wake a stream thread within the engine's 1 s wait it does so without an error.
    const std::uintmax_t wanted = 44 + 8 * 4 * (song->frames + 48000);
    std::uintmax_t size = 0;
    int still = 0;
    const bool recorded = waitUntil(
        [&] {
          const std::uintmax_t now = fs::exists(recordingPath) ? fs::file_size(recordingPath) : 0;
          still = now > 0 && now == size ? still + 1 : 0;
          size = now;
          return size > wanted || still >= 50;
        },
        120) && size > wanted;
    EXPECT_EQ(endWith(pid, SIGINT), 0) << text(errors);
    if (!recorded && still >= 50 && !strictTiming) {
      endedEarly = true;
      std::cout << "the engine ended its run after " << (size - 44) / 32 << " frames on this loaded machine\n";
      return false;
    }
    EXPECT_TRUE(recorded) << text(errors);
    if (!recorded) return false;
    const std::string said = text(errors);
    for (const char* line : {"preferences read from", "audio settings read from orvanta-audio.conf", "engine started",
                             "engine stopped", "ended"})
      EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    recording = platform::audio::readWavFile(recordingPath.string(), &why);
    EXPECT_NE(recording, nullptr) << why;
    if (recording == nullptr) return false;
    EXPECT_EQ(recording->channels, 8u);
    return recording->channels == 8u;
  };
  if (!runExample()) {
    if (endedEarly) GTEST_SKIP() << "the engine ended its run early on this loaded machine";
    return;
  }

  // The same project solved again here, on the virtual card with its manual clock: the launch's
  // chain loads it, solves both channels and plays; its filters, routes, delays and gains are the
  // offline side.
  program.start();
  program.advance(100);
  for (int step = 0; step < 3; ++step) program.advance(500);
  program.advance(2000);
  ASSERT_TRUE(platform::waitForAudioStream(playertest::kVirtualRenderId, true, 10000)) << "the launch did not play";
  struct Output {
    int number;
    std::vector<int> ports;
    std::vector<double> taps;
    int delay;
    double gain;
  };
  std::vector<Output> outputs;
  program.run([&] {
    for (int o = 1; o <= 16; ++o) {
      Output out{o, {}, {}, engineOutputDelay(o - 1), gMasterGain.load() * static_cast<double>(gOutputTrims[o - 1].load())};
      for (int p = 1; p <= 9; ++p)
        if (gRoutingMatrix.routes[p - 1][o - 1] != 0) out.ports.push_back(p);
      if (out.ports.empty()) continue;
      double wrap = 0.0;
      out.taps = playertest::solvedTaps(o, wrap);
      outputs.push_back(std::move(out));
    }
  });
  ASSERT_EQ(outputs.size(), 4u) << "two two-way channels";

  // Capture channels 1 and 2 feed Front Left (port 1) and Front Right (port 3).
  std::vector<std::vector<double>> port(10);
  port[1] = channel(*song, 0);
  port[3] = channel(*song, 1);
  const size_t frames = song->frames;
  std::vector<std::vector<double>> expected;
  for (const Output& out : outputs) {
    std::vector<double> y(frames, 0.0);
    for (int p : out.ports) {
      ASSERT_FALSE(port[p].empty()) << "output " << out.number << " hears port " << p;
      const std::vector<double> part = convolve(port[p], out.taps);
      for (size_t i = 0; i < frames; ++i) y[i] += part[i];
    }
    std::vector<double> e(frames, 0.0);
    for (size_t i = out.delay; i < frames; ++i)
      e[i] = std::fmin(std::fmax(std::trunc(y[i - out.delay] * out.gain), -8388607.0), 8388607.0);
    expected.push_back(std::move(e));
  }

  // Where the song starts in the recording follows from when the two streams opened; found on
  // the loudest output, then every output must follow the convolution from there on. A block the
  // machine made too late for its period is silence on the real-time clock: such a block is lost,
  // and the program must have said at least as many losses. A capture packet the card dropped is
  // such a block too, and the blocks within the filters' length after it are made from an input
  // with a hole: they are allowed after as many silent blocks as drops the program said. Where
  // the engine set its latency again the song goes on a block later or earlier from there: such
  // blocks are counted and allowed (a tenth at most) unless ORVANTA_STRICT_TIMING=1; a wrong
  // filter, route, delay or gain spoils every block. A run that a loaded machine disturbed beyond
  // that, but in fewer than half its blocks, is tried once more: a fault in the program spoils the
  // second run as well. So is a run in which the machine could not keep up with half the song
  // (the program said it lost that much), at most twice.
  size_t loudest = 0;
  double level = 0.0;
  for (size_t k = 0; k < outputs.size(); ++k)
    for (double v : expected[k])
      if (std::abs(v) > level) level = std::abs(v), loudest = k;
  ASSERT_GT(level, 1000.0) << "the song is too quiet to compare";
  const int n = onUi([] { return gBlockSize; });
  struct Heard {
    size_t spoiled = 0;
    size_t lost = 0;   // silent where the song sounds
    size_t spread = 0;  // neither the song nor silence, within a filter's length after a dropped capture packet
    size_t holes = 0;   // the silent blocks such blocks follow
    double peak = 0.0, worst = 0.0;
    size_t worstFrame = 0;
    long shift = 0;  // how far the song moved where the latency was set again
  };
  // The rounding of the engine's single-precision filters, in 24-bit units.
  const auto toleranceOf = [](const Output& out) {
    double tapSum = 0.0;
    for (double t : out.taps) tapSum += std::abs(t);
    return 2.0 + 6e-8 * tapSum * 32768.0 * 256.0 * out.gain * out.ports.size();
  };
  long lag = 0;
  size_t blocks = 0;
  const auto saidLost = [&] { return enginetest::lastSaidLoss(text(errors)); };
  const auto compare = [&](std::vector<Heard>& result) {
    result.assign(outputs.size(), Heard{});
    const int dropped = enginetest::lastSaidLoss(text(errors), "capture packets dropped");
    lag = bestLag(channel(*recording, outputs[loudest].number - 1), expected[loudest], n, toleranceOf(outputs[loudest]));
    if (lag < 0 || static_cast<uint64_t>(lag) + frames > recording->frames) return false;
    blocks = (lag + frames) / n - lag / n;
    for (size_t k = 0; k < outputs.size(); ++k) {
      const std::vector<double> heard = channel(*recording, outputs[k].number - 1);
      const double tolerance = toleranceOf(outputs[k]);
      // The song's frame i lies at recording frame lag + shift + i, where shift gathers the blocks
      // by which the latency was set again (the song comes a block later or earlier from there
      // on). A recording block that matches only at the next shift is such a block.
      Heard& h = result[k];
      for (double v : expected[k]) h.peak = std::max(h.peak, std::abs(v));
      auto blockError = [&](long block, long shift, size_t* at) {
        double most = 0.0;
        for (long r = block * n; r < (block + 1) * n; ++r) {
          const long i = r - lag - shift;
          if (i < 0 || i >= static_cast<long>(frames) || r >= static_cast<long>(heard.size())) continue;
          const double error = std::abs(heard[r] - expected[k][i]);
          if (error > most) most = error, *at = static_cast<size_t>(i);
        }
        return most;
      };
      auto silent = [&](long block) {
        for (long r = block * n; r < (block + 1) * n && r < static_cast<long>(heard.size()); ++r)
          if (heard[r] != 0.0) return false;
        return true;
      };
      // A capture packet the card dropped never reaches the filters: its block is silence on
      // every output, and the filters, run on the input with that block left out, make every
      // block within their length after it from a different input than the song's. Such blocks
      // follow a silent one; each silent block they follow must be a drop the program said. (A
      // filter that begins with a delay plays the input closed up over the hole until it reaches
      // past it: those blocks are the song a block early, which is no new latency.)
      const long spreadBlocks = static_cast<long>((outputs[k].taps.size() + outputs[k].delay) / n) + 2;
      long hole = -1;
      bool holeCounted = false;
      for (long block = lag / n; block * n < lag + h.shift + static_cast<long>(frames); ++block) {
        size_t at = 0;
        const double error = blockError(block, h.shift, &at);
        if (error <= tolerance) continue;
        if (silent(block)) {
          ++h.lost;
          hole = block, holeCounted = false;
          continue;
        }
        size_t ignored = 0;
        if (dropped > 0 && hole >= 0 && block - hole <= spreadBlocks) {
          ++h.spread;
          if (!holeCounted) ++h.holes, holeCounted = true;
        } else if (blockError(block, h.shift + n, &ignored) <= tolerance) {
          ++h.spoiled, h.shift += n;
        } else if (h.shift >= n && blockError(block, h.shift - n, &ignored) <= tolerance) {
          ++h.spoiled, h.shift -= n;
        } else {
          ++h.spoiled;
          if (error > h.worst) h.worst = error, h.worstFrame = at;
        }
      }
    }
    return true;
  };
  std::vector<Heard> result;
  bool placed = compare(result);
  const auto allowed = [&] { return strictTiming ? size_t{0} : blocks / 10; };
  const auto over = [&](const Heard& h) { return h.spoiled > allowed(); };
  const auto partly = [&](const Heard& h) { return 2 * h.spoiled < blocks; };
  const size_t songBlocks = frames / n;
  for (int again = 0, disturbedAgain = 0; !strictTiming; ++again) {
    const bool disturbed = placed && std::any_of(result.begin(), result.end(), over) &&
                           std::all_of(result.begin(), result.end(), partly);
    const bool starved = 2 * static_cast<size_t>(saidLost()) > songBlocks &&
                         (!placed || std::any_of(result.begin(), result.end(), [&](const Heard& h) {
                           return 2 * h.lost > blocks;
                         }));
    if (again == 2 || !(starved || (disturbed && disturbedAgain == 0))) break;
    if (starved)
      std::cout << "the machine kept up with less than half the song (the program said " << saidLost()
                << " periods lost): the program runs the example once more\n";
    else
      std::cout << "a disturbed run (" << result[0].spoiled << " of " << blocks << " blocks on output "
                << outputs[0].number << "): the program runs the example once more\n";
    if (!starved) ++disturbedAgain;
    if (!runExample()) {
      if (endedEarly) GTEST_SKIP() << "the engine ended its run early on this loaded machine";
      return;
    }
    placed = compare(result);
  }
  ASSERT_TRUE(placed) << "the song is not found whole in the recording: lag " << lag << "\n" << text(errors);
  const int lostSaid = saidLost();
  const int droppedSaid = enginetest::lastSaidLoss(text(errors), "capture packets dropped");
  for (size_t k = 0; k < outputs.size(); ++k) {
    const Heard& h = result[k];
    EXPECT_LE(h.lost, static_cast<size_t>(lostSaid))
        << "output " << outputs[k].number << ": " << h.lost << " blocks silent where the song sounds\n" << text(errors);
    EXPECT_LE(h.holes, static_cast<size_t>(droppedSaid))
        << "output " << outputs[k].number << ": " << h.spread << " blocks after " << h.holes
        << " silent ones are neither the song nor silence\n" << text(errors);
    std::cout << "output " << outputs[k].number << ": " << h.spoiled << " of " << blocks << " blocks differ, " << h.lost
              << " silent, " << h.spread << " after " << h.holes << " of them; the program said " << lostSaid
              << (lostSaid == 1 ? " period" : " periods") << " lost, " << droppedSaid << " capture packets dropped\n";
    EXPECT_GT(h.peak, 100.0) << "output " << outputs[k].number << " carries nothing";
    EXPECT_LE(h.spoiled, allowed()) << "output " << outputs[k].number << ": " << h.spoiled << " of " << blocks
                                    << " blocks differ; worst " << h.worst << " at frame " << h.worstFrame << ", lag "
                                    << lag << ", song moved " << h.shift << " frames";
    // Every output is a channel of the same render stream: a new latency moves them all together
    // (an output a block off on its own is a wrong delay, not a late block).
    EXPECT_EQ(h.shift, result[0].shift) << "output " << outputs[k].number << " against output " << outputs[0].number;
  }
}

}  // namespace
