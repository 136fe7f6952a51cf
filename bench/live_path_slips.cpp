// live_path_slips - counts the blocks the program's live path plays out of turn under JACK.
//
// Starts a private JACK server (dummy driver, 48 kHz, period 1,024, as the tests start one), writes an
// audio settings file into the current directory that wires the program's capture ports 1 and 2
// to this tool's "feed" client and its first playback port to the "tap" client, and starts the
// program given after "--" there (a start directory that plays at once, e.g. the examples' with
// AUTOSTART). Once the program's ports are connected and a few seconds have passed, noise is fed
// into both capture ports and the first output recorded beside it for the given time.
//
// The channel need not be straight: the path from capture port 1 to output 1 (its filter and its
// latency together) is estimated from the whole recording, and every recorded block of one period
// is compared with the input through that path: at the usual latency ("in turn"), one block
// early (it carries the input of the block after it: that one is played twice, the one before
// it never), one block late (the block before it again), or none of these. A few slipped blocks
// barely move the estimate, so each block is told apart by its error against the three.
//
//   live_path_slips [--seconds S] [--settle S] [--start-limit S] -- program [args...]
//   live_path_slips --analyse FILE      (a run kept by LIVE_PATH_SLIPS_KEEP=FILE, again)
//
// Prints one line: blocks, in turn, early, late, matching nothing, the usual latency in frames
// and the server's xruns during the recording, and the output's level against the input's (a
// silent output proves nothing); on standard error the blocks out of turn and those in which the
// server told of an xrun. Exit status 2 when the run could not be made.
#include <fcntl.h>
#include <fftw3.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testkit/jack_server.h"

extern char** environ;

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kPeriod = 1024;

// The two clients: "feed" plays noise on out_1 and out_2 once armed, "tap" records in_1 from the
// same cycle on. The feed runs first in a cycle and the tap last (the program between them).
struct Clients {
  jack_client_t* feed = nullptr;
  jack_client_t* tap = nullptr;
  jack_port_t* out[2] = {};
  jack_port_t* in = nullptr;
  std::vector<float> noise[2];
  std::vector<float> recorded;
  std::atomic<bool> armed{false}, dead{false};
  std::atomic<size_t> fed{0}, taken{0};
  std::atomic<int> xruns{0};
  std::atomic<size_t> xrunAt[256] = {};  // the frame fed when each of the first xruns was told
  bool feeding = false;  // feed thread
  size_t cycleStart = 0;  // feed thread -> tap thread, same cycle

  static int feedCycle(jack_nframes_t n, void* self) {
    auto& c = *static_cast<Clients*>(self);
    if (!c.feeding && c.armed.load(std::memory_order_acquire)) c.feeding = true;
    const size_t at = c.fed.load(std::memory_order_relaxed);
    for (int ch = 0; ch < 2; ++ch) {
      auto* out = static_cast<float*>(jack_port_get_buffer(c.out[ch], n));
      for (jack_nframes_t i = 0; i < n; ++i)
        out[i] = c.feeding && at + i < c.noise[ch].size() ? c.noise[ch][at + i] : 0.0f;
    }
    if (c.feeding) c.fed.store(at + n, std::memory_order_release);
    return 0;
  }
  static int tapCycle(jack_nframes_t n, void* self) {
    auto& c = *static_cast<Clients*>(self);
    // A cycle the feed has played in: its frames go where the feed's went.
    const size_t fed = c.fed.load(std::memory_order_acquire);
    if (fed == 0) return 0;
    const size_t at = fed - n;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(c.in, n));
    for (jack_nframes_t i = 0; i < n && at + i < c.recorded.size(); ++i) c.recorded[at + i] = in[i];
    c.taken.store(std::min(fed, c.recorded.size()), std::memory_order_release);
    return 0;
  }

  bool open(const std::string& server) {
    auto opts = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_status_t status{};
    feed = jack_client_open("feed", opts, &status, server.c_str());
    tap = jack_client_open("tap", opts, &status, server.c_str());
    if (!feed || !tap) return false;
    out[0] = jack_port_register(feed, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register(feed, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(tap, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(feed, feedCycle, this);
    jack_set_process_callback(tap, tapCycle, this);
    jack_set_xrun_callback(
        feed,
        [](void* self) {
          auto& c = *static_cast<Clients*>(self);
          const int k = c.xruns.fetch_add(1);
          if (k >= 0 && k < 256) c.xrunAt[k].store(c.fed.load(std::memory_order_acquire));
          return 0;
        },
        this);
    auto gone = [](void* self) { static_cast<Clients*>(self)->dead.store(true); };
    jack_on_shutdown(feed, gone, this);
    jack_on_shutdown(tap, gone, this);
    return jack_activate(feed) == 0 && jack_activate(tap) == 0;
  }
  void close() {
    if (!dead.load()) {
      if (feed) jack_client_close(feed);
      if (tap) jack_client_close(tap);
    }
    feed = tap = nullptr;
  }
};

// x convolved with the path estimated from x to y, as long as x. The path is Welch's average of
// the cross spectrum over segments of `size` frames (overlapping by half, Hann windows), kept to
// its first half; only the segments at the usual latency count (the one most segments show: a
// slip that lasts shifts the segments after it), so that the path has one latency.
std::vector<double> throughPath(const std::vector<float>& x, const std::vector<float>& y, size_t size,
                                size_t* latency) {
  const size_t bins = size / 2 + 1;
  std::vector<double> buf(size);
  std::vector<std::complex<double>> fx(bins), fy(bins);
  std::vector<std::vector<std::complex<double>>> sxy, sxx;
  fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(size), buf.data(),
                                           reinterpret_cast<fftw_complex*>(fx.data()), FFTW_ESTIMATE);
  for (size_t at = 0; at + size <= y.size(); at += size / 2) {
    for (size_t i = 0; i < size; ++i) buf[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
    fftw_execute_dft_r2c(forward, buf.data(), reinterpret_cast<fftw_complex*>(fx.data()));
    for (size_t i = 0; i < size; ++i) buf[i] = y[at + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
    fftw_execute_dft_r2c(forward, buf.data(), reinterpret_cast<fftw_complex*>(fy.data()));
    sxy.emplace_back(bins);
    sxx.emplace_back(bins);
    for (size_t k = 0; k < bins; ++k) {
      sxy.back()[k] = fy[k] * std::conj(fx[k]);
      sxx.back()[k] = fx[k] * std::conj(fx[k]);
    }
  }
  fftw_destroy_plan(forward);
  std::vector<std::complex<double>> h(bins);
  std::vector<double> path(size);
  fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(size), reinterpret_cast<fftw_complex*>(h.data()),
                                           path.data(), FFTW_ESTIMATE);
  // The path of the segments chosen, and the frame of its largest tap.
  auto estimate = [&](const std::vector<bool>& use) {
    std::vector<std::complex<double>> a(bins), b(bins);
    for (size_t s = 0; s < sxy.size(); ++s)
      if (use[s])
        for (size_t k = 0; k < bins; ++k) {
          a[k] += sxy[s][k];
          b[k] += sxx[s][k];
        }
    for (size_t k = 0; k < bins; ++k) h[k] = std::abs(b[k]) > 0.0 ? a[k] / b[k] : 0.0;
    fftw_execute(inverse);
    size_t peak = 0;
    for (size_t i = 0; i < size; ++i) {
      path[i] = i < size / 2 ? path[i] / static_cast<double>(size) : 0.0;
      if (std::abs(path[i]) > std::abs(path[peak])) peak = i;
    }
    return peak;
  };
  // A segment with slips in it shows the usual latency with a smaller largest tap (part of it
  // lies a block away): of the segments at the usual latency, those whose tap is within a tenth
  // of the largest are taken.
  std::vector<size_t> peaks;
  std::vector<double> taps;
  std::map<size_t, int> votes;
  for (size_t s = 0; s < sxy.size(); ++s) {
    std::vector<bool> one(sxy.size(), false);
    one[s] = true;
    peaks.push_back(estimate(one));
    taps.push_back(std::abs(path[peaks.back()]));
    ++votes[peaks.back()];
  }
  size_t usual = 0;
  int most = -1;
  for (const auto& [peak, count] : votes)
    if (count > most) {
      most = count;
      usual = peak;
    }
  double largest = 0.0;
  for (size_t s = 0; s < sxy.size(); ++s)
    if (peaks[s] == usual) largest = std::max(largest, taps[s]);
  std::vector<bool> use(sxy.size());
  for (size_t s = 0; s < sxy.size(); ++s) use[s] = peaks[s] == usual && taps[s] >= 0.9 * largest;
  *latency = estimate(use);
  fftw_destroy_plan(inverse);

  // x through the path, by one transform of the whole length.
  size_t total = 1;
  while (total < x.size() + size) total <<= 1;
  const size_t totalBins = total / 2 + 1;
  std::vector<double> a(total, 0.0), b(total, 0.0);
  std::vector<std::complex<double>> fa(totalBins), fb(totalBins);
  std::copy(x.begin(), x.end(), a.begin());
  std::copy(path.begin(), path.end(), b.begin());
  fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(total), a.data(), reinterpret_cast<fftw_complex*>(fa.data()),
                                      FFTW_ESTIMATE);
  fftw_execute(pa);
  fftw_execute_dft_r2c(pa, b.data(), reinterpret_cast<fftw_complex*>(fb.data()));
  fftw_destroy_plan(pa);
  for (size_t k = 0; k < totalBins; ++k) fa[k] *= fb[k] / static_cast<double>(total);
  fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(total), reinterpret_cast<fftw_complex*>(fa.data()),
                                        a.data(), FFTW_ESTIMATE);
  fftw_execute(back);
  fftw_destroy_plan(back);
  a.resize(x.size());
  return a;
}

struct Counts {
  size_t blocks = 0, inTurn = 0, early = 0, late = 0, nothing = 0;
  std::vector<std::pair<size_t, char>> marks;  // block index, 'E', 'L' or '?'
};

// Each recorded block against the expected output at the usual latency, one block after it and
// one before it: the relative error below a half picks the match (a block matched is within a few
// hundredths, one compared with other noise near 2).
Counts classify(const std::vector<float>& y, const std::vector<double>& expected) {
  Counts c;
  const size_t blocks = y.size() / kPeriod;
  auto error = [&](size_t k, long shift) {
    const long base = static_cast<long>(k * kPeriod) + shift;
    if (base < 0 || base + static_cast<long>(kPeriod) > static_cast<long>(expected.size())) return 1e9;
    double e = 0.0, s = 0.0;
    for (size_t i = 0; i < kPeriod; ++i) {
      const double want = expected[static_cast<size_t>(base) + i];
      const double d = y[k * kPeriod + i] - want;
      e += d * d;
      s += want * want;
    }
    return s > 0.0 ? e / s : 1e9;
  };
  double mean = 0.0;
  for (double v : expected) mean += v * v;
  mean *= static_cast<double>(kPeriod) / static_cast<double>(expected.size());
  for (size_t k = 1; k + 1 < blocks; ++k) {
    // Blocks before the output carries the noise are not counted.
    double energy = 0.0;
    for (size_t i = 0; i < kPeriod; ++i) energy += expected[k * kPeriod + i] * expected[k * kPeriod + i];
    if (energy < 1e-2 * mean) continue;
    ++c.blocks;
    if (error(k, 0) < 0.5)
      ++c.inTurn;
    else if (error(k, kPeriod) < 0.5) {
      ++c.early;
      c.marks.emplace_back(k, 'E');
    } else if (error(k, -static_cast<long>(kPeriod)) < 0.5) {
      ++c.late;
      c.marks.emplace_back(k, 'L');
    } else {
      ++c.nothing;
      c.marks.emplace_back(k, '?');
    }
  }
  return c;
}

// Counts the recorded blocks out of turn and prints them, with the server's xruns.
void report(const std::vector<float>& input, const std::vector<float>& recorded, int xruns,
            const std::vector<size_t>& xrunBlocks) {
  const size_t frames = recorded.size();
  size_t latency = 0;
  const std::vector<double> expected = throughPath(input, recorded, 1 << 16, &latency);
  const Counts c = classify(recorded, expected);
  // The output's level against the input's: a silent output (a channel not solved yet) proves nothing.
  double in2 = 0.0, out2 = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    in2 += static_cast<double>(input[i]) * input[i];
    out2 += static_cast<double>(recorded[i]) * recorded[i];
  }
  const double gainDb = out2 > 0.0 && in2 > 0.0 ? 10.0 * std::log10(out2 / in2) : -999.0;
  std::printf("blocks %zu in-turn %zu early %zu late %zu nothing %zu latency %zu server-xruns %d output %.1f dB\n",
              c.blocks, c.inTurn, c.early, c.late, c.nothing, latency, xruns, gainDb);
  if (const char* keep = std::getenv("LIVE_PATH_SLIPS_KEEP")) {
    // The input and the recording side by side, raw 32-bit floats (live_path_slips --analyse reads it).
    if (FILE* f = std::fopen(keep, "wb")) {
      for (size_t i = 0; i < frames; ++i) {
        std::fwrite(&input[i], sizeof(float), 1, f);
        std::fwrite(&recorded[i], sizeof(float), 1, f);
      }
      std::fclose(f);
    }
  }
  // Where they were, and where the server said it ran a cycle late (the block it told it in).
  std::string marks, late;
  for (size_t i = 0; i < c.marks.size() && i < 100; ++i)
    marks += std::to_string(c.marks[i].first) + c.marks[i].second + " ";
  for (size_t b : xrunBlocks) late += std::to_string(b) + " ";
  if (!marks.empty()) std::fprintf(stderr, "out of turn: %s%s\n", marks.c_str(), c.marks.size() > 100 ? "..." : "");
  if (!late.empty()) std::fprintf(stderr, "server xruns at: %s\n", late.c_str());
}

pid_t spawnProgram(char** argv, const char* log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

void endProgram(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30.0, settle = 3.0, startLimit = 120.0;
  int first = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--" && i + 1 < argc) {
      first = i + 1;
      break;
    }
    if (i + 1 >= argc) break;
    if (a == "--seconds") seconds = std::atof(argv[++i]);
    else if (a == "--settle") settle = std::atof(argv[++i]);
    else if (a == "--start-limit") startLimit = std::atof(argv[++i]);
  }
  if (argc == 3 && std::string(argv[1]) == "--analyse") {
    std::vector<float> input, recorded;
    if (FILE* f = std::fopen(argv[2], "rb")) {
      float pair[2];
      while (std::fread(pair, sizeof(float), 2, f) == 2) {
        input.push_back(pair[0]);
        recorded.push_back(pair[1]);
      }
      std::fclose(f);
    }
    if (recorded.size() < (size_t{1} << 17)) return 2;
    report(input, recorded, 0, {});
    return 0;
  }
  if (first == 0 || seconds <= 0.0) {
    std::fprintf(stderr, "usage: live_path_slips [--seconds S] [--settle S] [--start-limit S] -- program [args...]\n");
    return 2;
  }

  testkit::PrivateJackServer server;
  std::string why;
  if (!server.start(kRate, kPeriod, 16, &why)) {
    std::fprintf(stderr, "live_path_slips: no JACK server: %s\n", why.c_str());
    return 2;
  }
  Clients clients;
  const size_t frames = static_cast<size_t>(seconds * kRate) / kPeriod * kPeriod;
  std::mt19937 random(38);
  std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
  for (auto& n : clients.noise) {
    n.resize(frames + 64 * kPeriod);
    for (float& v : n) v = uniform(random);
  }
  clients.recorded.assign(frames, 0.0f);
  if (!clients.open(server.name())) {
    std::fprintf(stderr, "live_path_slips: the clients cannot join %s\n", server.name().c_str());
    return 2;
  }
  testkit::writeJackSettings("orvanta-audio.conf", server.name(), 2, 1);

  const pid_t program = spawnProgram(argv + first, "program.log");
  if (program == 0) {
    std::fprintf(stderr, "live_path_slips: %s cannot be started\n", argv[first]);
    return 2;
  }
  // The program plays once its ports are connected to ours.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(startLimit);
  while (jack_port_connected(clients.out[0]) == 0 || jack_port_connected(clients.in) == 0) {
    if (std::chrono::steady_clock::now() > limit || waitpid(program, nullptr, WNOHANG) == program) {
      std::fprintf(stderr, "live_path_slips: the program did not start playing (see program.log)\n");
      endProgram(program);
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const int xrunsBefore = clients.xruns.load();
  clients.armed.store(true, std::memory_order_release);
  while (clients.taken.load(std::memory_order_acquire) < frames && !clients.dead.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int xruns = clients.xruns.load() - xrunsBefore;
  clients.close();
  endProgram(program);
  server.stop();

  std::vector<float> input(clients.noise[0].begin(), clients.noise[0].begin() + static_cast<long>(frames));
  std::vector<size_t> xrunBlocks;
  for (int k = xrunsBefore; k < xrunsBefore + xruns && k < 256; ++k)
    if (const size_t at = clients.xrunAt[k].load(); at > 0) xrunBlocks.push_back(at / kPeriod);
  report(input, clients.recorded, xruns, xrunBlocks);
  return 0;
}
