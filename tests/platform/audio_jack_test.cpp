// The JACK backend against a private JACK server with the dummy driver: the endpoints it lists,
// streams whose packets carry what the server's ports carry (both encodings, through the float
// buffers), the server's rate and period enforced, a server that dies mid-stream ending the
// stream with the device-invalidated result at once, a server that went and came back played
// through again, named ports that are missing or refuse the connection said by name, and each
// channel on its own entry of a port list, an empty one leaving it unconnected. And the test
// server itself: a client that another process left behind a server that ended takes nothing
// from the clients of the next server of that name, and a start that fails is a skip only where
// jackd cannot run here at all. Skipped (not failed) only where jackd cannot run at all.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include "audio_format.h"
#include "device_stream_kit.h"
#include "platform/audio_automation.h"
#include "platform/win32.h"
#include "testkit/jack_server.h"
#include "testkit/testkit.h"

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kPeriod = 512;
constexpr REFERENCE_TIME kDuration = 106667;  // 512 frames at 48 kHz, raised to the next 100 ns

class JackBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server.start(kRate, kPeriod, 16, &why)) {
      if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server: " << why;
      GTEST_FAIL() << "the JACK server did not start: " << why;
    }
    ASSERT_TRUE(harness.open(server.name(), 2, 2, 64 * kPeriod));
    platform::resetAudioAutomation();
    settings = std::filesystem::temp_directory_path() / ("orvanta-jack-" + server.name() + ".conf");
    testkit::writeJackSettings(settings.string(), server.name(), 2, 2);
    std::string error;
    ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
  }
  void TearDown() override {
    harness.close();
    server.stop();
    platform::resetAudioAutomation();
    std::filesystem::remove(settings);
  }

  testkit::PrivateJackServer server;
  testkit::JackHarness harness;
  std::filesystem::path settings;
  devicekit::Endpoints endpoints;
};

TEST_F(JackBackend, ListsOneCaptureAndOnePlaybackEndpointWhileTheServerRuns) {
  EXPECT_EQ(endpoints.names(eCapture), std::vector<std::wstring>{L"JACK Capture"});
  EXPECT_EQ(endpoints.names(eRender), std::vector<std::wstring>{L"JACK Playback"});
  IAudioClient* client = endpoints.activate(L"jack:playback");
  ASSERT_NE(client, nullptr);
  REFERENCE_TIME def = 0, min = 0;
  EXPECT_EQ(client->GetDevicePeriod(&def, &min), S_OK);
  EXPECT_EQ(def, kDuration);
  client->Release();
  server.stop();
  EXPECT_TRUE(endpoints.names(eCapture).empty());
  EXPECT_TRUE(endpoints.names(eRender).empty());
}

// The settings file lists the backends in its order; bad entries are refused with the line.
TEST_F(JackBackend, TheSettingsFileChoosesTheBackendsAndTheirOrder) {
  const std::string path = settings.string();
  std::ofstream(path) << "backends = jack, virtual\njack.server = " << server.name() << "\n";
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(path, &error)) << error;
  EXPECT_EQ(endpoints.names(eCapture), (std::vector<std::wstring>{L"JACK Capture", L"Virtual Capture"}));
  std::ofstream(path) << "backends = virtual jack\njack.server = " << server.name() << "\n";
  ASSERT_TRUE(platform::loadAudioSettings(path, &error)) << error;
  EXPECT_EQ(endpoints.names(eRender), (std::vector<std::wstring>{L"Virtual Output", L"JACK Playback"}));
  std::ofstream(path) << "backends = virtual\n";
  ASSERT_TRUE(platform::loadAudioSettings(path, &error)) << error;
  EXPECT_EQ(endpoints.names(eRender), std::vector<std::wstring>{L"Virtual Output"});
  const std::pair<const char*, const char*> bad[] = {
      {"backends = virtual, pulse\n", ":1: backends are alsa, jack and virtual, not pulse"},
      {"\nalsa.periods = 4\n", ":2: alsa.periods must be 2 or 3"},
      {"jack.client =\n", ":1: jack.client needs a name"},
  };
  for (const auto& [text, why] : bad) {
    std::ofstream(path) << text;
    EXPECT_FALSE(platform::loadAudioSettings(path, &error));
    EXPECT_EQ(error, path + why);
  }
}

TEST_F(JackBackend, TheServersRateAndPeriodAreTheOnlyOnesTaken) {
  IAudioClient* client = endpoints.activate(L"jack:capture");
  ASSERT_NE(client, nullptr);
  auto supported = [&](const WAVEFORMATEXTENSIBLE& f) {
    return client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr);
  };
  EXPECT_EQ(supported(pcm(2, 44100, 32, 24, 0x3)), AUDCLNT_E_UNSUPPORTED_FORMAT);
  EXPECT_EQ(supported(pcm(2, 48000, 24, 24, 0x3)), AUDCLNT_E_UNSUPPORTED_FORMAT);
  EXPECT_EQ(supported(pcm(12, 48000, 32, 24, 0xFFFFFFFF)), S_OK);
  EXPECT_EQ(supported(pcm(16, 48000, 16, 16, 0x3)), S_OK);
  EXPECT_EQ(devicekit::initialiseExclusive(client, pcm(2, 44100, 32, 24, 0x3), kDuration), AUDCLNT_E_UNSUPPORTED_FORMAT);
  // 1,024 frames where the server's period is 512: refused, and the buffer size to ask for told.
  EXPECT_EQ(devicekit::initialiseExclusive(client, pcm(2, 48000, 32, 24, 0x3), 213334), AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED);
  UINT32 hint = 0;
  EXPECT_EQ(client->GetBufferSize(&hint), S_OK);
  EXPECT_EQ(hint, kPeriod);
  client->Release();
}

// Capture hears feed:out_c and playback reaches tap:in_c, sample for sample, for both encodings.
TEST_F(JackBackend, PacketsCarryThePortsSignalsInBothEncodings) {
  struct Case {
    WORD bits, valid;
  } cases[] = {{32, 24}, {16, 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bits << "-bit");
    const WAVEFORMATEXTENSIBLE f = pcm(2, kRate, k.bits, k.valid, 0x3);
    const double scale = k.bits == 16 ? 32768.0 : 8388608.0;
    const unsigned bytes = k.bits / 8;
    auto value = [&](size_t i, unsigned c) { return std::round((std::sin(0.001 * (c + 1) * i) * 0.8 + 0.1) * scale); };  // never 0
    constexpr int kPackets = 40;
    std::vector<std::vector<float>> signal(2, std::vector<float>(kPackets * kPeriod));
    for (unsigned c = 0; c < 2; ++c)
      for (size_t i = 0; i < signal[c].size(); ++i) signal[c][i] = static_cast<float>(value(i, c) / scale);

    harness.close();
    // A run in which the server itself lost cycles, or this thread came too late for the stream
    // (a loaded machine), proves nothing: again.
    std::string mismatch;
    int xruns = 0;
    bool late = false;
    auto attempt = [&] {
    mismatch.clear();
    late = false;
    testkit::JackHarness h;
    ASSERT_TRUE(h.open(server.name(), 2, 2, 2 * kPackets * kPeriod));
    devicekit::EventStream in, out;
    ASSERT_EQ(in.open(endpoints, L"jack:capture", f, kDuration), S_OK);
    ASSERT_EQ(out.open(endpoints, L"jack:playback", f, kDuration), S_OK);
    IAudioClient* capture = in.client;
    IAudioClient* render = out.client;
    IAudioCaptureClient* cc = in.capture;
    IAudioRenderClient* rc = out.render;
    UINT32 frames = 0;
    ASSERT_EQ(capture->GetBufferSize(&frames), S_OK);
    ASSERT_EQ(frames, kPeriod);
    ASSERT_EQ(capture->Start(), S_OK);
    ASSERT_EQ(render->Start(), S_OK);

    // Capture: the packets in order, at positions one period apart.
    struct Packet {
      UINT64 position;
      std::vector<double> values[2];
    };
    std::vector<Packet> heard;
    h.play(signal);
    UINT64 lastPosition = 0;
    // Render: the same values, played period by period.
    int played = 0;
    while (heard.size() < kPackets + 40) {
      ASSERT_EQ(WaitForSingleObject(in.event, 2000), WAIT_OBJECT_0);
      for (;;) {
        BYTE* data = nullptr;
        UINT32 n = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        HRESULT hr = cc->GetBuffer(&data, &n, &flags, &position, nullptr);
        ASSERT_TRUE(SUCCEEDED(hr));
        if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
        ASSERT_EQ(n, kPeriod);
        // A packet after a gap says so: this thread came too late and the stream dropped what
        // it could not hold (a loaded machine). Only such a packet may skip positions.
        if (flags == AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) {
          late = true;
          if (mismatch.empty()) mismatch = "capture packets dropped before position " + std::to_string(position);
        } else {
          EXPECT_EQ(flags, 0u);
          if (!heard.empty()) {
            EXPECT_EQ(position, lastPosition + kPeriod);
          }
        }
        lastPosition = position;
        Packet packet{position, {}};
        for (UINT32 i = 0; i < n; ++i)
          for (unsigned c = 0; c < 2; ++c) {
            int32_t v = 0;
            std::memcpy(&v, data + (i * 2 + c) * bytes, bytes);
            if (bytes == 2) v = static_cast<int16_t>(v);
            packet.values[c].push_back(bytes == 4 ? v / 256 : v);
          }
        heard.push_back(std::move(packet));
        ASSERT_EQ(cc->ReleaseBuffer(n), S_OK);
      }
      UINT32 padding = 0;
      ASSERT_EQ(render->GetCurrentPadding(&padding), S_OK);
      while (padding <= kPeriod && played < kPackets) {  // two periods queued at most
        BYTE* data = nullptr;
        ASSERT_EQ(rc->GetBuffer(kPeriod, &data), S_OK);
        for (UINT32 i = 0; i < kPeriod; ++i)
          for (unsigned c = 0; c < 2; ++c) {
            int32_t v = static_cast<int32_t>(value(played * kPeriod + i, c)) * (bytes == 4 ? 256 : 1);
            std::memcpy(data + (i * 2 + c) * bytes, &v, bytes);
          }
        ASSERT_EQ(rc->ReleaseBuffer(kPeriod, 0), S_OK);
        ++played;
        ASSERT_EQ(render->GetCurrentPadding(&padding), S_OK);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last periods reach the tap
    // From the first packet that hears the feed (after silence), every value of the feed.
    size_t first = 0;
    while (first < heard.size() && heard[first].values[0][0] == 0) ++first;
    ASSERT_LE(first + kPackets, heard.size());
    for (size_t j = 0; j < kPackets && mismatch.empty(); ++j)
      for (UINT32 i = 0; i < kPeriod; ++i)
        for (unsigned c = 0; c < 2; ++c)
          if (heard[first + j].values[c][i] != value(j * kPeriod + i, c) && mismatch.empty())
            mismatch = "capture channel " + std::to_string(c) + " frame " + std::to_string(j * kPeriod + i);
    // The tap recorded the render stream: its periods are silence (before the start, and where
    // this thread was late: an underrun) or the periods written, in order, every one of them.
    const std::vector<float>& tap0 = h.recorded(0);
    size_t next = 0;
    for (size_t p = 0; (p + 1) * kPeriod <= h.recordedFrames() && next < static_cast<size_t>(played); ++p) {
      if (std::all_of(tap0.begin() + p * kPeriod, tap0.begin() + (p + 1) * kPeriod, [](float v) { return v == 0.0f; }))
        continue;
      for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < kPeriod; ++i)
          if (std::round(h.recorded(c)[p * kPeriod + i] * scale) != value(next * kPeriod + i, c) && mismatch.empty())
            mismatch = "render channel " + std::to_string(c) + " period " + std::to_string(next);
      ++next;
    }
    if (next != static_cast<size_t>(played) && mismatch.empty()) mismatch = "render periods missing";
    xruns = h.xruns();
    };
    for (int run = 0; run < 5; ++run) {
      attempt();
      if (HasFatalFailure() || mismatch.empty() || (xruns == 0 && !late)) break;
    }
    EXPECT_EQ(mismatch, "") << "server xruns in the last run: " << xruns;
  }
}

TEST_F(JackBackend, AServerThatDiesEndsTheStreamAtOnce) {
  devicekit::EventStream stream;
  ASSERT_EQ(stream.open(endpoints, L"jack:capture", pcm(2, kRate, 32, 24, 0x3), kDuration), S_OK);
  IAudioClient* capture = stream.client;
  IAudioCaptureClient* cc = stream.capture;
  HANDLE event = stream.event;
  ASSERT_EQ(capture->Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
  server.stop();
  // The event comes once more and every call tells the device is gone.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  HRESULT hr = S_OK;
  while (std::chrono::steady_clock::now() < limit) {
    UINT32 next = 0;
    hr = cc->GetNextPacketSize(&next);
    if (hr == AUDCLNT_E_DEVICE_INVALIDATED) break;
    if (next) {
      BYTE* data;
      UINT32 n;
      DWORD flags;
      cc->GetBuffer(&data, &n, &flags, nullptr, nullptr);
      cc->ReleaseBuffer(n);
    }
    WaitForSingleObject(event, 100);
  }
  EXPECT_EQ(hr, AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(capture->Stop(), S_OK);
  EXPECT_EQ(capture->Start(), AUDCLNT_E_DEVICE_INVALIDATED);
}

// A server that went and came back (killed outright, as a crash does) is played through at the
// next PLAY; while none answers, opening an endpoint says that no server runs, and a line names it.
TEST_F(JackBackend, AServerThatWentAndCameBackIsPlayedThroughAgain) {
  harness.close();
  const WAVEFORMATEXTENSIBLE f = pcm(2, kRate, 32, 24, 0x3);
  {
    devicekit::PlayingStreams play;
    ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", f, kDuration), "");
    ASSERT_EQ(play.run(20), "");
  }
  const std::string name = server.name();
  server.kill();
  {
    testkit::ReportCapture said;
    EXPECT_EQ(devicekit::openResult(endpoints, L"jack:capture", f, kDuration), AUDCLNT_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(devicekit::openResult(endpoints, L"jack:playback", f, kDuration), AUDCLNT_E_SERVICE_NOT_RUNNING);
    // Once for the two endpoints that one PLAY opens.
    EXPECT_EQ(said.count("no JACK server \"" + name + "\" is running"), 1) << said.text();
  }
  std::string why;
  ASSERT_TRUE(server.start(kRate, kPeriod, 16, &why)) << why;
  ASSERT_EQ(server.name(), name) << "the server must come back under its name";
  devicekit::PlayingStreams again;
  ASSERT_EQ(again.open(endpoints, L"jack:capture", L"jack:playback", f, kDuration), "");
  EXPECT_EQ(again.run(20), "");
}

// The ports the settings name, split at commas only: each that is missing or refuses the
// connection is said by name at the start, its channel left unconnected; the others are connected
// and the streams run.
TEST_F(JackBackend, ANamedPortThatIsMissingOrRefusesIsSaidByName) {
  std::ofstream(settings) << "backends = jack\njack.server = " << server.name() << "\n"
                          << "jack.capture.connect = feed:out_1 ,  no such client:out_2\n"
                          << "jack.playback.connect = tap:in_1, feed:out_2\n";
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
  testkit::ReportCapture said;
  devicekit::PlayingStreams play;
  ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", pcm(2, kRate, 32, 24, 0x3), kDuration), "");
  EXPECT_EQ(play.run(10), "");
  EXPECT_EQ(said.count("JACK capture channel 2 left unconnected: there is no port \"no such client:out_2\""), 1)
      << said.text();
  // feed:out_2 is an output, which a playback port cannot feed.
  EXPECT_EQ(said.count("JACK playback channel 2 left unconnected: port \"feed:out_2\" refused the connection"), 1)
      << said.text();
  EXPECT_EQ(said.countStarting("JACK "), 2) << said.text();
  jack_status_t status{};
  jack_client_t* look = jack_client_open("look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                         &status, server.name().c_str());
  ASSERT_NE(look, nullptr);
  EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(look, "feed:out_1"), "orvanta:capture_1"));
  EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(look, "tap:in_1"), "orvanta:playback_1"));
  jack_client_close(look);
}

// Channel c goes to the list's c-th port: an empty entry leaves its channel unconnected, said as a
// missing port is, and the channels after it go to their own ports; those past the list stay
// unconnected unsaid.
TEST_F(JackBackend, AnEmptyEntryInAPortListLeavesItsChannelUnconnectedAndTheOthersInPlace) {
  std::ofstream(settings) << "backends = jack\njack.server = " << server.name() << "\n"
                          << "jack.capture.connect = system:capture_1, ,system:capture_3\n"
                          << "jack.playback.connect = system:playback_1,,system:playback_3\n";
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
  testkit::ReportCapture said;
  devicekit::PlayingStreams play;
  ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", pcm(6, kRate, 32, 24, 0x3F), kDuration), "");
  EXPECT_EQ(play.run(10), "");
  EXPECT_EQ(said.count("JACK capture channel 2 left unconnected: the port list names none"), 1) << said.text();
  EXPECT_EQ(said.count("JACK playback channel 2 left unconnected: the port list names none"), 1) << said.text();
  EXPECT_EQ(said.countStarting("JACK "), 2) << said.text();
  jack_status_t status{};
  jack_client_t* look = jack_client_open("look", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                         &status, server.name().c_str());
  ASSERT_NE(look, nullptr);
  auto connections = [&](const std::string& own) {
    std::vector<std::string> peers;
    jack_port_t* port = jack_port_by_name(look, own.c_str());
    if (!port) return std::vector<std::string>{"(no port " + own + ")"};
    const char** found = jack_port_get_all_connections(look, port);
    for (const char** p = found; p && *p; ++p) peers.emplace_back(*p);
    if (found) jack_free(found);
    return peers;
  };
  using Peers = std::vector<std::string>;
  for (const char* side : {"capture", "playback"}) {
    SCOPED_TRACE(side);
    const std::string own = std::string("orvanta:") + side + "_", system = std::string("system:") + side + "_";
    EXPECT_EQ(connections(own + "1"), Peers{system + "1"});
    EXPECT_EQ(connections(own + "2"), Peers{});
    EXPECT_EQ(connections(own + "3"), Peers{system + "3"});
    for (const char* past : {"4", "5", "6"}) EXPECT_EQ(connections(own + past), Peers{}) << past;
  }
  jack_client_close(look);
}

// In a process of its own, started by the test below with the server's name in its environment
// (before any test runs): a client of that server that stays open once the server has ended, as a
// program's does that cannot close it, until it is killed.
[[maybe_unused]] const bool kLeftBehind = [] {
  const char* server = std::getenv("ORVANTA_TEST_LEFT_BEHIND_ON");
  if (!server) return false;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the test program, however that ends
  jack_status_t status{};
  jack_client_t* client =
      jack_client_open("left-behind", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, server);
  if (!client) std::_Exit(1);
  jack_set_process_callback(client, [](jack_nframes_t, void*) { return 0; }, nullptr);
  jack_on_info_shutdown(client, [](jack_status_t, const char*, void*) {}, nullptr);
  if (jack_activate(client) != 0) std::_Exit(1);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}();

// A client counting its cycles.
struct CountingClient {
  explicit CountingClient(const std::string& server, const char* name) {
    jack_status_t status{};
    client = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                              server.c_str());
    if (!client) return;
    jack_set_process_callback(client, [](jack_nframes_t, void* self) {
      static_cast<CountingClient*>(self)->cycles.fetch_add(1);
      return 0;
    }, this);
    if (jack_activate(client) != 0) {
      jack_client_close(client);
      client = nullptr;
    }
  }
  ~CountingClient() {
    if (client) jack_client_close(client);
  }
  jack_client_t* client = nullptr;
  std::atomic<int> cycles{0};
};

// Another program's client that its server's end left open keeps waiting on the semaphore file the
// server made for it; the next server of that name must not hand the same file to a client of the
// same name, or the one left behind takes every other wake-up and the new client runs half its
// cycles.
TEST_F(JackBackend, AClientLeftBehindByAnEndedServerTakesNothingFromTheNext) {
  const std::string name = server.name();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // libjack's complaints once its server has gone
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), nullptr};
  std::vector<std::string> env = {"ORVANTA_TEST_LEFT_BEHIND_ON=" + name};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  struct Reaper {
    pid_t pid;
    int fd;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(fd);
    }
  } reaper{child, out[0]};
  std::string said;
  pollfd ready{out[0], POLLIN, 0};
  char buffer[256];
  while (said.find("ready\n") == std::string::npos && poll(&ready, 1, 10000) == 1) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_NE(said.find("ready\n"), std::string::npos) << said;

  harness.close();
  server.stop();
  std::string why;
  // Synchronous: each cycle runs every client, however late the machine wakes one, so the two
  // counts are equal unless a client misses its wake-ups.
  ASSERT_TRUE(server.start(kRate, kPeriod, 16, &why, true)) << why;
  ASSERT_EQ(server.name(), name) << "the next server must have the same name";
  CountingClient reused(name, "left-behind"), witness(name, "witness");
  ASSERT_TRUE(reused.client && witness.client) << "a client could not be opened and activated";
  auto waitFor = [&](int cycles) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (witness.cycles.load() < cycles && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return witness.cycles.load() >= cycles;
  };
  ASSERT_TRUE(waitFor(2));
  const int witnessFrom = witness.cycles.load(), reusedFrom = reused.cycles.load();
  ASSERT_TRUE(waitFor(witnessFrom + 100));
  const int witnessed = witness.cycles.load() - witnessFrom, counted = reused.cycles.load() - reusedFrom;
  EXPECT_NEAR(counted, witnessed, 3) << "cycles of the client whose name was left behind, against another's";
}

// The test server's own judgement, with a jackd of the test's own on the path for each machine: a
// test skips only where jackd cannot run here at all (not installed, or refused for a reason of
// the machine under every name); a full registry, or a refusal under one name and another under
// the next, is a failure, said with each name's reason.
TEST(PrivateJackServer, SaysJackdCannotRunHereOnlyWhereNoNameCouldStart) {
  const struct {
    const char* name;
    const char* script;  // the fake jackd's body; null: no jackd on the path
    bool cannotRun;
    const char* why;
  } cases[] = {
      {"not installed", nullptr, true, "jackd cannot be started"},
      {"refused by the machine under every name", "echo 'Cannot lock down memory area' >&2; exit 1", true,
       "jackd exited at once: Cannot lock down memory area"},
      {"the registry full", "echo 'Too many servers already active' >&2; exit 1", false,
       "Too many servers already active"},
      {"refused by the machine once, then each name taken",
       "if [ ! -e \"$0.ran\" ]; then : > \"$0.ran\"; echo 'Cannot lock down memory area' >&2; exit 1; fi\n"
       "echo \"'$2' server already active\" >&2; exit 1",
       false, "server already active"},
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir bin;
    if (c.script) {
      const std::filesystem::path jackd = bin.path() / "jackd";
      std::ofstream(jackd) << "#!/bin/sh\n" << c.script << "\n";
      std::filesystem::permissions(jackd, std::filesystem::perms::owner_all);
    }
    setenv("PATH", bin.path().c_str(), 1);
    testkit::PrivateJackServer server("orvanta-fake-" + std::to_string(getpid()) + "-");
    std::string why;
    const bool started = server.start(kRate, kPeriod, 2, &why);
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_EQ(server.cannotRunHere(), c.cannotRun) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
