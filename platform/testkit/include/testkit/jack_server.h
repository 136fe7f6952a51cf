// A private JACK server for tests that run the program through the JACK backend: jackd with the
// dummy driver (no hardware, the period clock on the real clock) under a name of its own; test
// programs running side by side take turns, one such server on the machine at a time. And a
// harness of two clients beside the program's: "feed" plays known signals into the program's
// capture ports, "tap" records what the program plays; in loop mode "feed" plays back what "tap"
// heard, `delay` frames later times `gain` (a loopback with a known delay and gain, the graph
// staying free of cycles).
#pragma once

#include <jack/jack.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testkit {

// Test servers (jackd, PipeWire) take turns across test programs, one on the machine at a time:
// libjack names the socket on which a client is told of its server by the client's name and the
// user alone, not by the server, so two clients of one name ("feed", "tap", the program's own, the
// ALSA plugin's, which it cuts to 31 characters) opening at once on two servers of two test runs
// side by side take each other's sockets, and one server or both refuse the client. A turn lasts
// from before the server starts until it has ended (so two programs never start servers of one
// name at once either); the longest a test holds one is well within the wait. The lock is the
// kernel's (flock), so a test program that dies frees it. Its file in the temporary folder is
// shared by every user: opened read-only (a flock needs no more), and made only where it is
// missing (a folder that forbids opening another user's file to create it refuses the create
// even where the file exists). The held lock's descriptor (close it to end the turn), or -1 with
// the reason.
inline int takeTestServerTurn(std::string* why) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvanta-test-jack.lock";
  int turn = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (turn < 0 && errno == ENOENT) turn = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (turn < 0) {
    *why = "the test servers' lock file cannot be opened";
    return -1;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (::flock(turn, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::close(turn);
      *why = "another test program's server held the machine-wide turn for four minutes";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return turn;
}

class PrivateJackServer {
 public:
  PrivateJackServer() = default;
  // Servers named `<namePrefix><n>`: a test of the server kit itself, with a jackd of its own on
  // the path, takes names no real test server holds, so one left running cannot change its result.
  explicit PrivateJackServer(std::string namePrefix) : namePrefix_(std::move(namePrefix)) {}
  ~PrivateJackServer() { stop(); }

  // Starts jackd and waits until a client can connect. False, with the reason, when it did not:
  // `cannotRunHere()` then tells a machine where jackd cannot run at all (not installed, or it
  // exits at once under every name for a reason of its own), where a test skips, from one where
  // it could but did not start (the turn did not come, the server did not answer or ran otherwise
  // than asked, every name was taken, JACK's registry was full), where a test fails. The name is
  // one of a few fixed ones, the first that no running server holds: JACK's registry has room for
  // eight servers and frees the entry of one that ended without its goodbye only when a server of
  // the same name starts.
  //
  // A synchronous server waits each cycle until every client has run (jackd -S): a client that
  // comes late makes the cycle late, rather than losing it while the others go on.
  bool start(unsigned rate, unsigned period, unsigned channels, std::string* why, bool synchronous = false) {
    synchronous_ = synchronous;
    cannotRun_ = false;
    why->clear();
    if (!takeTurn(why)) return false;
    bool everyNameRefusedByTheMachine = true;
    for (int k = 0; k < 8; ++k) {
      name_ = namePrefix_ + std::to_string((getpid() + k) % 8);
      std::string failure;
      const Outcome outcome = startNamed(rate, period, channels, &failure);
      if (outcome == Outcome::Started) return true;
      *why += (why->empty() ? "" : "; ") + name_ + ": " + failure;
      if (outcome == Outcome::NotInstalled) {
        cannotRun_ = true;
        break;
      }
      everyNameRefusedByTheMachine = everyNameRefusedByTheMachine && outcome == Outcome::MachineRefused;
    }
    cannotRun_ = cannotRun_ || everyNameRefusedByTheMachine;
    endTurn();
    return false;
  }

 private:
  // How one name's start went. Only NotInstalled, and MachineRefused under every name, say that
  // jackd cannot run here.
  enum class Outcome {
    Started,
    NotInstalled,    // jackd cannot be spawned
    MachineRefused,  // it exited at once for a reason of this machine
    Failed,          // anything else: the name taken, the registry full, no answer, other settings
  };

  bool takeTurn(std::string* why) {
    turn_ = takeTestServerTurn(why);
    return turn_ >= 0;
  }
  void endTurn() {
    if (turn_ >= 0) ::close(turn_);
    turn_ = -1;
  }

  // A server of this name answers (another test program's).
  bool answers() {
    jack_status_t s{};
    jack_client_t* probe =
        jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &s, name_.c_str());
    if (probe) jack_client_close(probe);
    return probe != nullptr;
  }

  // A server makes a semaphore file for each client, /dev/shm/jack_sem.<user>_<server>_<client>,
  // and one that ends with clients still open leaves theirs behind. A client left open behind it
  // (the program leaves one whose server has gone, since libjack cannot close it) keeps a thread
  // waiting on its file for as long as its process lives. A later server of the same name opens
  // the file again rather than making a new one, so a client of the same name in another process
  // (the program's "orvanta", the harness's) shares that semaphore with the one left behind,
  // which takes every other wake-up: the new client runs every other cycle and the server reports
  // each cycle late. Our user's files of a server of this name are gone before it starts (none
  // runs: we hold the turn and it does not answer), so its clients get files of their own.
  void forgetEndedServersSemaphores() {
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name_ + "_";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }

  // What jackd said, kept for the reason of a start that failed (one file for the process).
  static std::filesystem::path logFile() {
    return std::filesystem::temp_directory_path() / ("orvanta-test-jackd-" + std::to_string(getpid()) + ".log");
  }
  static std::string said(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line, text;
    while (std::getline(in, line))
      if (line.find("Copyright") == std::string::npos && line.find("jackdmp") == std::string::npos &&
          line.find("WARRANTY") == std::string::npos && line.find("free software") == std::string::npos &&
          line.find("certain conditions") == std::string::npos && !line.empty())
        text += (text.empty() ? "" : " / ") + line;
    return text.empty() ? "(nothing said)" : text;
  }

  Outcome startNamed(unsigned rate, unsigned period, unsigned channels, std::string* why) {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    if (answers()) {
      *why = "another test program's server runs under this name";
      return Outcome::Failed;
    }
    forgetEndedServersSemaphores();
    std::vector<std::string> args = {"jackd", "-n", name_, "-t", "5000"};
    if (synchronous_) args.push_back("-S");
    args.insert(args.end(), {"-d", "dummy", "-r", std::to_string(rate), "-p", std::to_string(period), "-C",
                             std::to_string(channels), "-P", std::to_string(channels)});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = logFile().string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int failed = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = 0;
      *why = "jackd cannot be started (is jackd2 installed?)";
      return Outcome::NotInstalled;
    }
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        // jackd names the two refusals that are no fault of the machine: a server of this name
        // that is registered but does not answer, and a registry full of servers.
        const std::string text = said(log);
        *why = "jackd exited at once: " + text;
        const bool notTheMachine = text.find("server already active") != std::string::npos ||
                                   text.find("Too many servers already active") != std::string::npos;
        return notTheMachine ? Outcome::Failed : Outcome::MachineRefused;
      }
      jack_status_t s{};
      if (jack_client_t* probe =
              jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &s,
                               name_.c_str())) {
        // Ours only if it runs as asked and our jackd still lives (one that lost the name to
        // another program's server exits).
        const jack_nframes_t ranRate = jack_get_sample_rate(probe), ranPeriod = jack_get_buffer_size(probe);
        jack_client_close(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        const bool ours = waitpid(pid_, &status, WNOHANG) == 0;
        if (ours && ranRate == rate && ranPeriod == period) return Outcome::Started;
        if (ours) endServer();
        pid_ = 0;
        *why = ours ? "jackd runs " + std::to_string(ranPeriod) + " frames a period at " + std::to_string(ranRate) +
                          " Hz, not as asked"
                    : "the name was taken by another server";
        return Outcome::Failed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    endServer();
    *why = "jackd did not answer within 10 s: " + said(log);
    return Outcome::Failed;
  }

 public:
  // Ends the server and gives up its turn.
  void stop() {
    endServer();
    endTurn();
    std::error_code ec;
    std::filesystem::remove(logFile(), ec);
  }

  // Holds the whole server (its driver and the clients' cycles) for `microseconds`, as a machine
  // that keeps it from running would: the cycle due meanwhile comes late, and the ones after it
  // bunched, to catch up.
  void stall(unsigned microseconds) {
    if (pid_ == 0) return;
    ::kill(pid_, SIGSTOP);
    usleep(microseconds);
    ::kill(pid_, SIGCONT);
  }

  // Ends the server at once, as a crash or `kill -9` does: its clients are told nothing.
  void kill() {
    if (pid_ != 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    endTurn();
  }

  const std::string& name() const { return name_; }
  bool running() const { return pid_ != 0; }
  // After a start that failed: jackd cannot run on this machine at all.
  bool cannotRunHere() const { return cannotRun_; }

 private:
  // Ends our jackd: politely (its clients are told), then by force.
  void endServer() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && pid_ != 0; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
          pid_ = 0;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (pid_ != 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
      }
    }
  }

  pid_t pid_ = 0;
  int turn_ = -1;  // the test servers' lock file, held while this server is the machine's
  std::string namePrefix_ = "orvanta-test-";
  std::string name_;
  bool synchronous_ = false;
  bool cannotRun_ = false;
};

// Two clients, "feed" (outputs out_1..) and "tap" (inputs in_1..), on a server. The program's
// settings connect its capture ports to feed:out_c and its playback ports to tap:in_c.
class JackHarness {
 public:
  ~JackHarness() { close(); }

  bool open(const std::string& server, unsigned feedChannels, unsigned tapChannels, size_t recordFrames) {
    feedChannels_ = feedChannels;
    tapChannels_ = tapChannels;
    recorded_.assign(tapChannels, std::vector<float>(recordFrames, 0.0f));
    ring_.assign(tapChannels, std::vector<float>(kRingFrames, 0.0f));
    auto opts = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_status_t status{};
    feed_ = jack_client_open("feed", opts, &status, server.c_str());
    tap_ = jack_client_open("tap", opts, &status, server.c_str());
    if (!feed_ || !tap_) return false;
    for (unsigned c = 0; c < feedChannels; ++c)
      out_.push_back(jack_port_register(feed_, ("out_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsOutput, 0));
    for (unsigned c = 0; c < tapChannels; ++c)
      in_.push_back(jack_port_register(tap_, ("in_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                       JackPortIsInput, 0));
    jack_set_process_callback(feed_, [](jack_nframes_t n, void* self) { return static_cast<JackHarness*>(self)->feed(n); }, this);
    jack_set_process_callback(tap_, [](jack_nframes_t n, void* self) { return static_cast<JackHarness*>(self)->tap(n); }, this);
    auto gone = [](void* self) { static_cast<JackHarness*>(self)->dead_.store(true); };
    jack_on_shutdown(feed_, gone, this);
    jack_set_xrun_callback(feed_, [](void* self) { static_cast<JackHarness*>(self)->xruns_.fetch_add(1); return 0; }, this);
    jack_on_shutdown(tap_, gone, this);
    return jack_activate(feed_) == 0 && jack_activate(tap_) == 0;
  }

  // (Clients of a server that has gone are left alone: libjack cannot close them.)
  void close() {
    if (!dead_.load()) {
      if (feed_) jack_client_close(feed_);
      if (tap_) jack_client_close(tap_);
    }
    feed_ = tap_ = nullptr;
  }

  // "tap:in_1, tap:in_2, ..." for a settings file.
  static std::string ports(const char* prefix, unsigned count) {
    std::string s;
    for (unsigned c = 0; c < count; ++c) s += (c ? ", " : "") + std::string(prefix) + std::to_string(c + 1);
    return s;
  }

  // Plays `signal[c]` on out_c from the next period on (once), and starts recording then.
  void play(std::vector<std::vector<float>> signal) {
    signal_ = std::move(signal);
    armed_.store(true, std::memory_order_release);
  }
  // Stops playing and recording and forgets what was recorded, so that play() begins again:
  // first no cycle may start playing any more, then none plays or records, each change waited
  // for until two whole cycles have run after it. False when the server ran no cycles for 5 s.
  bool rewind() {
    armed_.store(false, std::memory_order_release);
    if (!waitCycles(2)) return false;
    playing_.store(false, std::memory_order_release);
    if (!waitCycles(2)) return false;
    recordedCount_.store(0, std::memory_order_release);
    for (std::vector<float>& channel : recorded_) std::fill(channel.begin(), channel.end(), 0.0f);
    return true;
  }
  // Feeds back what tap:in_c heard on out_c, delays[c] frames (at least one period) later, times
  // gains[c], from now on.
  void loop(std::vector<unsigned> delays, std::vector<float> gains) {
    delays_ = std::move(delays);
    gains_ = std::move(gains);
    looping_.store(true, std::memory_order_release);
  }
  // Asks the server for another period, as jack_bufsize does; true when it took it.
  bool setPeriod(jack_nframes_t frames) { return feed_ && jack_set_buffer_size(feed_, frames) == 0; }
  // Frames recorded since play() took effect.
  size_t recordedFrames() const { return recordedCount_.load(std::memory_order_acquire); }
  const std::vector<float>& recorded(unsigned channel) const { return recorded_[channel]; }
  // Frame (periods run x period) of the first period played.
  uint64_t startFrame() const { return startFrame_.load(std::memory_order_acquire); }
  // Cycles the server reported late or lost: a run with any proves nothing about the program.
  int xruns() const { return xruns_.load(); }

 private:
  static constexpr size_t kRingFrames = 1 << 18;

  // Frames are counted by cycles (the feed runs first in each cycle, the tap last): the server's
  // frame time may stand still or jump when a cycle comes late.
  int feed(jack_nframes_t n) {
    const uint64_t now = frame_.fetch_add(n, std::memory_order_acq_rel);
    if (armed_.load(std::memory_order_acquire) && !playing_.load(std::memory_order_relaxed)) {
      startFrame_.store(now, std::memory_order_release);
      playing_.store(true, std::memory_order_release);
    }
    const bool looping = looping_.load(std::memory_order_acquire);
    for (unsigned c = 0; c < feedChannels_; ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(out_[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        float v = 0.0f;
        if (looping && c < tapChannels_ && c < delays_.size()) {
          v = gains_[c] * ring_[c][(now + i - delays_[c]) & (kRingFrames - 1)];
        } else if (playing_.load(std::memory_order_relaxed) && c < signal_.size()) {
          size_t k = static_cast<size_t>(now - startFrame_.load(std::memory_order_relaxed)) + i;
          if (k < signal_[c].size()) v = signal_[c][k];
        }
        out[i] = v;
      }
    }
    return 0;
  }

  bool waitCycles(uint64_t count) {
    const uint64_t from = cycles_.load(std::memory_order_acquire);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (cycles_.load(std::memory_order_acquire) < from + count) {
      if (dead_.load() || std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  int tap(jack_nframes_t n) {
    const uint64_t now = frame_.load(std::memory_order_acquire) - n;
    const bool playing = playing_.load(std::memory_order_acquire);
    size_t at = recordedCount_.load(std::memory_order_relaxed);
    for (unsigned c = 0; c < tapChannels_; ++c) {
      auto* in = static_cast<const float*>(jack_port_get_buffer(in_[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        ring_[c][(now + i) & (kRingFrames - 1)] = in[i];
        if (playing && at + i < recorded_[c].size()) recorded_[c][at + i] = in[i];
      }
    }
    if (playing) recordedCount_.store(std::min(at + n, recorded_.empty() ? 0 : recorded_[0].size()), std::memory_order_release);
    cycles_.fetch_add(1, std::memory_order_release);
    return 0;
  }

  jack_client_t* feed_ = nullptr;
  jack_client_t* tap_ = nullptr;
  unsigned feedChannels_ = 0, tapChannels_ = 0;
  std::vector<jack_port_t*> out_, in_;
  std::vector<std::vector<float>> signal_, recorded_, ring_;
  std::atomic<bool> armed_{false}, playing_{false}, looping_{false}, dead_{false};
  std::atomic<uint64_t> startFrame_{0}, frame_{0};
  std::atomic<int> xruns_{0};
  std::atomic<size_t> recordedCount_{0};
  std::atomic<uint64_t> cycles_{0};  // tap callbacks run
  std::vector<unsigned> delays_;
  std::vector<float> gains_;
};

// A settings file for the program: the JACK backend only, on `server`, wired to the harness.
inline std::string writeJackSettings(const std::string& path, const std::string& server, unsigned captureChannels,
                                     unsigned playbackChannels) {
  std::ofstream(path) << "backends = jack\n"
                      << "jack.server = " << server << "\n"
                      << "jack.capture.connect = " << JackHarness::ports("feed:out_", captureChannels) << "\n"
                      << "jack.playback.connect = " << JackHarness::ports("tap:in_", playbackChannels) << "\n";
  return path;
}

// ALSA's JACK plugin, which the test cards of the ALSA backend's tests stand on, is a package of
// its own. Empty when it is installed; otherwise what is missing, for the test's first line (ALSA
// itself would only say so when a stream opens, and a test would wait for periods that never
// come). The plugin lies in "alsa-lib" beside the ALSA library the process has loaded.
inline std::string alsaJackPluginMissing() {
  std::vector<std::filesystem::path> dirs;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::filesystem::path object = info->dlpi_name ? info->dlpi_name : "";
        if (object.filename().string().rfind("libasound.so", 0) == 0)
          static_cast<std::vector<std::filesystem::path>*>(data)->push_back(object.parent_path() / "alsa-lib");
        return 0;
      },
      &dirs);
  for (const char* d : {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                        "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib"})
    dirs.push_back(d);
  std::error_code ec;
  for (const auto& d : dirs)
    if (std::filesystem::exists(d / "libasound_module_pcm_jack.so", ec)) return {};
  return "ALSA's JACK plugin (libasound_module_pcm_jack.so) is not installed: the Debian package "
         "libasound2-plugins is missing (tools/deps installs it)";
}

}  // namespace testkit
