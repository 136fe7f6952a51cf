// A private PipeWire server for tests of the JACK backend against PipeWire's JACK interface, as a
// desktop whose sound server is PipeWire runs it: the program's libjack is PipeWire's (pw-jack),
// and the server runs in a runtime folder of its own with a configuration of its own. No session
// manager: the dummy driver runs the JACK clients' cycles, and one null sink stands for a card,
// its JACK ports named by its description, blanks and all ("Orvanta Test Sink:playback_FL",
// "Orvanta Test Sink:monitor_FL"), at a fixed rate and quantum. It takes the turn of the test JACK
// servers (jack_server.h): one test server on the machine at a time.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/jack_server.h"

extern char** environ;

namespace testkit {

// The libjack this process has loaded is PipeWire's.
inline bool pipeWireJackLoaded() {
  bool found = false;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string object = info->dlpi_name ? info->dlpi_name : "";
        if (object.find("libjack.so") != std::string::npos && object.find("pipewire") != std::string::npos)
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

class PrivatePipeWireServer {
 public:
  static constexpr const char* kSink = "Orvanta Test Sink";  // the null sink's description

  ~PrivatePipeWireServer() { stop(); }

  // Starts pipewire at `rate` and `quantum` (again after kill(), in the same folder) and waits
  // until a JACK client of it runs at them. False with the reason when it did not: cannotRunHere()
  // then tells a machine where PipeWire cannot run at all (its JACK interface or pipewire itself
  // is not installed), where a test skips, from one where it could but did not start (the turn did
  // not come, the server exited, did not answer, or runs otherwise than asked), where a test fails.
  bool start(unsigned rate, unsigned quantum, std::string* why) {
    why->clear();
    cannotRun_ = false;
    if (!pipeWireJackLoaded()) {
      cannotRun_ = true;
      *why =
          "this program has jackd's libjack, not PipeWire's (run it under pw-jack; tools/deps installs "
          "pipewire-jack)";
      return false;
    }
    if (turn_ < 0 && !takeTurn(why)) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all, ec);
    // Clients find the server by these (PIPEWIRE_RUNTIME_DIR first); set before any client opens
    // and left as they are, so no thread of this process reads them while they change.
    for (const char* name : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"})
      if (const char* now = std::getenv(name); !now || folder() != now) setenv(name, folder().c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    const std::filesystem::path config = folder() / "orvanta-test-pipewire.conf";
    writeConfig(config, rate, quantum);
    std::vector<std::string> args = {"pipewire", "-c", config.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = (folder() / "pipewire.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawnp(&pid_, "pipewire", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      pid_ = 0;
      cannotRun_ = true;
      *why = "pipewire cannot be started (is pipewire installed? tools/deps installs it)";
      return false;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        *why = "pipewire exited at once: " + lastLine(log);
        return false;
      }
      jack_status_t s{};
      if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &s)) {
        const jack_nframes_t ranRate = jack_get_sample_rate(probe), ranQuantum = jack_get_buffer_size(probe);
        jack_client_close(probe);
        if (ranRate == rate && ranQuantum == quantum) return true;
        endServer();
        *why = "pipewire runs " + std::to_string(ranQuantum) + " frames a period at " + std::to_string(ranRate) +
               " Hz, not as asked";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    endServer();
    *why = "pipewire did not answer within 10 s: " + lastLine(log);
    return false;
  }

  // Ends the server at once, as a crash or `kill -9` does: its clients are told nothing. The turn
  // and the folder stay for start() to bring it back.
  void kill() {
    if (pid_ != 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  // Ends the server, removes its folder and gives up the turn.
  void stop() {
    endServer();
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    if (turn_ >= 0) ::close(turn_);
    turn_ = -1;
  }

  // After a start that failed: PipeWire cannot run on this machine at all.
  bool cannotRunHere() const { return cannotRun_; }

 private:
  // One folder for the process, so that the environment names the same one all its life.
  static std::filesystem::path folder() {
    return std::filesystem::temp_directory_path() / ("orvanta-test-pipewire-" + std::to_string(getpid()));
  }

  // The test JACK servers' turn: the same lock file.
  bool takeTurn(std::string* why) {
    turn_ = takeTestServerTurn(why);
    return turn_ >= 0;
  }

  // The server's own modules only (no D-Bus, no real-time kit, no session manager); the adapter
  // gives the sink its ports itself, as a session manager would.
  static void writeConfig(const std::filesystem::path& path, unsigned rate, unsigned quantum) {
    std::ofstream(path) << "context.properties = {\n"
                        << "  core.daemon = true\n  core.name = pipewire-0\n  support.dbus = false\n"
                        << "  default.clock.rate = " << rate << "\n  default.clock.allowed-rates = [ " << rate << " ]\n"
                        << "  default.clock.quantum = " << quantum << "\n  default.clock.min-quantum = " << quantum
                        << "\n  default.clock.max-quantum = " << quantum << "\n}\n"
                        << "context.spa-libs = {\n  audio.convert.* = audioconvert/libspa-audioconvert\n"
                        << "  support.* = support/libspa-support\n}\n"
                        << "context.modules = [\n"
                        << "  { name = libpipewire-module-protocol-native }\n"
                        << "  { name = libpipewire-module-access args = { } }\n"
                        << "  { name = libpipewire-module-metadata }\n"
                        << "  { name = libpipewire-module-spa-node-factory }\n"
                        << "  { name = libpipewire-module-client-node }\n"
                        << "  { name = libpipewire-module-adapter }\n"
                        << "  { name = libpipewire-module-link-factory }\n"
                        << "]\n"
                        << "context.objects = [\n"
                        << "  { factory = spa-node-factory args = { factory.name = support.node.driver\n"
                        << "      node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }\n"
                        << "  { factory = adapter args = { factory.name = support.null-audio-sink\n"
                        << "      node.name = orvanta_test_sink node.description = \"" << kSink << "\"\n"
                        << "      media.class = Audio/Sink audio.position = [ FL FR ]\n"
                        << "      adapter.auto-port-config = { mode = dsp monitor = true control = false"
                        << " position = preserve } } }\n"
                        << "]\n";
  }

  static std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last = "(nothing said)";
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    return last;
  }

  // Ends our pipewire: politely, then by force.
  void endServer() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int turn_ = -1;  // the test servers' lock file, held from the first start() until stop()
  bool cannotRun_ = false;
};

}  // namespace testkit
