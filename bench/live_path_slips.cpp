// live_path_slips - counts the blocks the program's live path plays out of turn under JACK.
//
// Starts a private JACK server (dummy driver, 48 kHz, period 1,024, not real-time), writes an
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
//
// Prints one line: blocks, in turn, early, late, matching nothing, the usual latency in frames
// and the server's xruns during the recording. Exit status 2 when the run could not be made.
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
    jack_set_xrun_callback(feed, [](void* self) { static_cast<Clients*>(self)->xruns.fetch_add(1); return 0; }, this);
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

// x convolved with the path estimated from x to y (Welch's average of the cross spectrum over
// segments of `size` frames, the path kept to its first half), as long as x.
std::vector<double> throughPath(const std::vector<float>& x, const std::vector<float>& y, size_t size,
                                size_t* latency) {
  const size_t bins = size / 2 + 1;
  std::vector<std::complex<double>> sxy(bins), sxx(bins);
  std::vector<double> buf(size);
  std::vector<std::complex<double>> fx(bins), fy(bins);
  fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(size), buf.data(),
                                           reinterpret_cast<fftw_complex*>(fx.data()), FFTW_ESTIMATE);
  // Segments overlap by half, each weighed by a Hann window.
  for (size_t at = 0; at + size <= y.size(); at += size / 2) {
    for (size_t i = 0; i < size; ++i) buf[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
    fftw_execute_dft_r2c(forward, buf.data(), reinterpret_cast<fftw_complex*>(fx.data()));
    for (size_t i = 0; i < size; ++i) buf[i] = y[at + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / size));
    fftw_execute_dft_r2c(forward, buf.data(), reinterpret_cast<fftw_complex*>(fy.data()));
    for (size_t k = 0; k < bins; ++k) {
      sxy[k] += fy[k] * std::conj(fx[k]);
      sxx[k] += fx[k] * std::conj(fx[k]);
    }
  }
  fftw_destroy_plan(forward);
  std::vector<std::complex<double>> h(bins);
  for (size_t k = 0; k < bins; ++k) h[k] = std::abs(sxx[k]) > 0.0 ? sxy[k] / sxx[k] : 0.0;
  std::vector<double> path(size);
  fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(size), reinterpret_cast<fftw_complex*>(h.data()),
                                           path.data(), FFTW_ESTIMATE);
  fftw_execute(inverse);
  fftw_destroy_plan(inverse);
  size_t peak = 0;
  for (size_t i = 0; i < size; ++i) {
    path[i] = i < size / 2 ? path[i] / static_cast<double>(size) : 0.0;
    if (std::abs(path[i]) > std::abs(path[peak])) peak = i;
  }
  *latency = peak;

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
// one before it: the relative error below a tenth picks the match.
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
    if (error(k, 0) < 0.1)
      ++c.inTurn;
    else if (error(k, kPeriod) < 0.1) {
      ++c.early;
      c.marks.emplace_back(k, 'E');
    } else if (error(k, -static_cast<long>(kPeriod)) < 0.1) {
      ++c.late;
      c.marks.emplace_back(k, 'L');
    } else {
      ++c.nothing;
      c.marks.emplace_back(k, '?');
    }
  }
  return c;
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
  size_t latency = 0;
  const std::vector<double> expected = throughPath(input, clients.recorded, 1 << 16, &latency);
  const Counts c = classify(clients.recorded, expected);
  std::printf("blocks %zu in-turn %zu early %zu late %zu nothing %zu latency %zu server-xruns %d\n", c.blocks, c.inTurn,
              c.early, c.late, c.nothing, latency, xruns);
  std::string marks;
  for (size_t i = 0; i < c.marks.size() && i < 40; ++i)
    marks += std::to_string(c.marks[i].first) + c.marks[i].second + " ";
  if (!marks.empty()) std::fprintf(stderr, "out of turn: %s%s\n", marks.c_str(), c.marks.size() > 40 ? "..." : "");
  return 0;
}
