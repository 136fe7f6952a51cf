// The JACK backend against PipeWire's JACK interface, as the program runs under pw-jack on a
// desktop whose sound server is PipeWire: a private server (testkit/pipewire_server.h) with a null
// sink whose ports' names hold blanks. PipeWire's libjack never tells its clients that their
// server went, and their client then refuses new ports while answering other questions as before:
// a server killed while the streams play and started again must be played through at the next
// PLAY all the same, and one back at other settings refused, saying so, until it is back at the
// streams' own. Skipped (not failed) only where PipeWire cannot run at all.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
#include "testkit/pipewire_server.h"
#include "testkit/testkit.h"

namespace {

// The program is linked with jackd's libjack: before any test runs, it starts itself again under
// pw-jack, which puts PipeWire's libjack first on the library path (once; where pw-jack is
// missing it runs on, and the tests say so).
[[maybe_unused]] const bool kUnderPwJack = [] {
  if (testkit::pipeWireJackLoaded() || std::getenv("ORVANTA_TEST_PW_JACK_TRIED")) return false;
  setenv("ORVANTA_TEST_PW_JACK_TRIED", "1", 1);
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || args.empty()) return false;
  args[0] = self;
  args.insert(args.begin(), "pw-jack");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp("pw-jack", argv.data());
  return false;
}();

constexpr unsigned kRate = 48000;
constexpr unsigned kQuantum = 512;
constexpr REFERENCE_TIME kDuration = 106667;  // 512 frames at 48 kHz, raised to the next 100 ns

class PipeWireJack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server.start(kRate, kQuantum, &why)) {
      if (server.cannotRunHere()) GTEST_SKIP() << "PipeWire cannot run here: " << why;
      GTEST_FAIL() << "the PipeWire server did not start: " << why;
    }
    platform::resetAudioAutomation();
    settings = std::filesystem::temp_directory_path() / ("orvanta-pipewire-" + std::to_string(getpid()) + ".conf");
    const std::string sink = testkit::PrivatePipeWireServer::kSink;
    std::ofstream(settings) << "backends = jack\n"
                            << "jack.capture.connect = " << sink << ":monitor_FL ,  " << sink << ":monitor_FR\n"
                            << "jack.playback.connect = " << sink << ":playback_FL," << sink << ":playback_FR\n";
    std::string error;
    ASSERT_TRUE(platform::loadAudioSettings(settings.string(), &error)) << error;
  }
  void TearDown() override {
    server.stop();
    platform::resetAudioAutomation();
    if (!settings.empty()) std::filesystem::remove(settings);
  }

  testkit::PrivatePipeWireServer server;
  std::filesystem::path settings;
  devicekit::Endpoints endpoints;
  const WAVEFORMATEXTENSIBLE format = pcm(2, kRate, 32, 24, 0x3);
};

TEST_F(PipeWireJack, AServerKilledWhilePlayingAndStartedAgainIsPlayedThroughAgain) {
  {
    devicekit::PlayingStreams play;
    ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", format, kDuration), "");
    ASSERT_EQ(play.run(20), "");
    server.kill();
    // The streams hear no more; the engine closes them when its capture stream stops delivering.
    EXPECT_NE(play.run(1), "");
  }
  {
    testkit::ReportCapture said;
    EXPECT_EQ(devicekit::openResult(endpoints, L"jack:capture", format, kDuration), AUDCLNT_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(devicekit::openResult(endpoints, L"jack:playback", format, kDuration), AUDCLNT_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(said.countStarting("no JACK server"), 1) << said.text();
  }
  std::string why;
  ASSERT_TRUE(server.start(kRate, kQuantum, &why)) << why;
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(testing::Message() << "PLAY " << press + 1 << " after the restart");
    devicekit::PlayingStreams again;
    ASSERT_EQ(again.open(endpoints, L"jack:capture", L"jack:playback", format, kDuration), "");
    EXPECT_EQ(again.run(20), "");
  }
}

// PipeWire killed while playing and back at another quantum or rate: each PLAY is refused with
// the code a server at those settings gets, and a line gives the server's settings and the
// streams'; back at the streams' own, the next PLAY plays, however many restarts came between.
TEST_F(PipeWireJack, AServerBackAtOtherSettingsIsRefusedSayingBothAndPlayedOnceBackAtOurs) {
  const struct {
    const char* name;
    unsigned rate, quantum;
    HRESULT refused;
    const char* said;
  } cases[] = {
      {"quantum 2048", kRate, 2048, AUDCLNT_E_INVALID_DEVICE_PERIOD,
       "the JACK server runs 2048 frames a period at 48000 Hz; the project needs 512 at 48000"},
      // The engine asks whether the format is taken before it initialises the stream.
      {"44,100 Hz", 44100, kQuantum, AUDCLNT_E_UNSUPPORTED_FORMAT,
       "the JACK server runs 512 frames a period at 44100 Hz; the project needs 48000 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      devicekit::PlayingStreams play;
      ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", format, kDuration), "");
      ASSERT_EQ(play.run(10), "");
      server.kill();
    }
    std::string why;
    for (int restart = 0; restart < 2; ++restart) {
      SCOPED_TRACE(testing::Message() << "restart " << restart + 1 << " at other settings");
      ASSERT_TRUE(server.start(c.rate, c.quantum, &why)) << why;
      // Said once for the two endpoints of a PLAY, and again at the next PLAY.
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      testkit::ReportCapture said;
      EXPECT_EQ(devicekit::openResult(endpoints, L"jack:capture", format, kDuration), c.refused);
      EXPECT_EQ(devicekit::openResult(endpoints, L"jack:playback", format, kDuration), c.refused);
      EXPECT_EQ(said.count(c.said), 1) << said.text();
      server.kill();
    }
    ASSERT_TRUE(server.start(kRate, kQuantum, &why)) << why;
    devicekit::PlayingStreams again;
    ASSERT_EQ(again.open(endpoints, L"jack:capture", L"jack:playback", format, kDuration), "");
    EXPECT_EQ(again.run(20), "");
  }
}

// The sink's ports are named by its description, blanks and all: the settings' list, split at
// commas only, connects each channel to its port, and nothing is said.
TEST_F(PipeWireJack, PortsWhoseNamesHoldBlanksAreConnected) {
  testkit::ReportCapture said;
  devicekit::PlayingStreams play;
  ASSERT_EQ(play.open(endpoints, L"jack:capture", L"jack:playback", format, kDuration), "");
  ASSERT_EQ(play.run(10), "");
  EXPECT_EQ(said.countStarting("JACK "), 0) << said.text();
  jack_status_t status{};
  jack_client_t* look = jack_client_open("look", JackNoStartServer, &status);
  ASSERT_NE(look, nullptr);
  const std::string sink = testkit::PrivatePipeWireServer::kSink;
  const std::pair<std::string, const char*> wires[] = {{sink + ":monitor_FL", "orvanta:capture_1"},
                                                       {sink + ":monitor_FR", "orvanta:capture_2"},
                                                       {sink + ":playback_FL", "orvanta:playback_1"},
                                                       {sink + ":playback_FR", "orvanta:playback_2"}};
  for (const auto& [port, own] : wires) {
    jack_port_t* p = jack_port_by_name(look, port.c_str());
    ASSERT_NE(p, nullptr) << port;
    EXPECT_TRUE(jack_port_connected_to(p, own)) << port << " to " << own;
  }
  jack_client_close(look);
}

}  // namespace
