// Once the engine streams through a real backend, nothing allocates: neither the engine's threads
// nor the backend's (the JACK process callback, the ALSA poll thread). operator new is replaced in
// this program and counts what any thread other than the test's own allocates while armed. Both
// backends run on a private JACK server with the dummy driver: JACK directly, and ALSA through a
// test configuration whose card is ALSA's JACK plugin. Skipped (not failed) only where jackd
// cannot run at all.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "testkit/counting_new.h"
#include "testkit/jack_server.h"

namespace {

using namespace enginetest;

class DeviceAllocations : public EngineRecords {
 protected:
  void TearDown() override {
    EngineRecords::TearDown();
    harness.close();
    server.stop();
    platform::resetAudioAutomation();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Streams for a while, then counts what is allocated during at least 2 s and 50 blocks of
  // streaming (a loaded machine may take longer for them).
  void streamAndCount() {
    tTestThread = true;
    gOutputMode = kOutputs16;
    gInputMode = kInputs1To2;
    pr_file->settings.outputQueueBuffers = 0;
    for (int o = 0; o < 16; ++o) {
      gRoutingMatrix.routes[o % 2 == 0 ? 0 : 2][o] = 1;
      setFilterTaps(o + 1, randomTaps(8 * gBlockSize, o));
    }
    gCaptureEndpointIndex = 0;
    gRenderEndpointIndex = 0;
    enumerateCaptureEndpoints();
    enumerateRenderEndpoints();
    ASSERT_TRUE(startSoundCardEngine(nullptr));
    ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 20; }))
        << "the engine does not stream: blocks " << gCaptureBlocksDone.load() << ", render passes "
        << gRenderPassesDone.load() << ", running " << gAudioRunning.load();
    gArmed = true;
    const auto before = gCaptureBlocksDone.load();
    const auto counted = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    waitUntil([&] { return std::chrono::steady_clock::now() > counted && gCaptureBlocksDone.load() > before + 50; },
              60000);
    gArmed = false;
    EXPECT_GT(gCaptureBlocksDone.load(), before + 50);
    EXPECT_EQ(gForeignAllocations.load(), 0);
    gForeignAllocations = 0;
    stopEngine();
    ASSERT_TRUE(waitUntil([] { return engineThreadsAlive() == 0; }));
  }

  testkit::PrivateJackServer server;
  testkit::JackHarness harness;
  std::filesystem::path dir;
};

TEST_F(DeviceAllocations, JackStreamingAllocatesNothing) {
  std::string why;
  if (!server.start(48000, 512, 16, &why)) {
    if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server: " << why;
    GTEST_FAIL() << "the JACK server did not start: " << why;
  }
  ASSERT_TRUE(harness.open(server.name(), 2, 16, 1 << 16));
  dir = std::filesystem::temp_directory_path() / ("orvanta-alloc-" + server.name());
  std::filesystem::create_directories(dir);
  testkit::writeJackSettings((dir / "audio.conf").string(), server.name(), 2, 16);
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings((dir / "audio.conf").string(), &error)) << error;
  streamAndCount();
}

TEST_F(DeviceAllocations, AlsaStreamingAllocatesNothing) {
  if (std::string missing = testkit::alsaJackPluginMissing(); !missing.empty()) GTEST_FAIL() << missing;
  std::string why;
  if (!server.start(48000, 512, 16, &why)) {
    if (server.cannotRunHere()) GTEST_SKIP() << "no JACK server for the test card: " << why;
    GTEST_FAIL() << "the JACK server for the test card did not start: " << why;
  }
  dir = std::filesystem::temp_directory_path() / ("orvanta-alloc-" + server.name());
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "asound.conf") << "pcm.orvanta_card { type plug slave.pcm { type jack\n"
                                        "  playback_ports { 0 system:playback_1 }\n"
                                        "  capture_ports { 0 system:capture_1 1 system:capture_2 } } }\n";
  setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
  std::ofstream(dir / "audio.conf") << "backends = alsa\n";
  std::string error;
  ASSERT_TRUE(platform::loadAudioSettings((dir / "audio.conf").string(), &error)) << error;
  streamAndCount();
}

}  // namespace
