// The audio threads never wait for the user-interface thread. The Player dialog plays on the virtual
// card with its real-time clock; meanwhile the interface thread is kept from its messages for two
// seconds (a window procedure that sleeps inside a sent message, then a long paint) and then runs a
// driver's minimum-phase transform. No block may be late (the measure covers each audio thread's
// whole block), the card may see no render underrun and lose no capture packet, the engine plays on,
// and the read-outs resume with current values. The audio threads run under SCHED_FIFO as on a
// sound card; the test runs only where the system grants real-time scheduling and
// ORVANTA_STRICT_TIMING says the machine is the test's own (see interface_stall.h).
#include <cstdio>

#include "platform/kernel_automation.h"
#include "player/play_sequence.h"
#include "interface_stall.h"
#include "player_fixture.h"

namespace {

using namespace playertest;

// What the card and the engine counted up to a moment.
struct Counts {
  std::uint64_t lateBlocks, underruns, packetsLost, blocks;
};

class RealTimeStall : public PlayerProgram {
 protected:
  void SetUp() override {
    if (!realTimeSchedulingAllowed()) GTEST_SKIP() << "real-time scheduling refused here";
    if (!strictTiming()) GTEST_SKIP() << "real-time clock tests run with ORVANTA_STRICT_TIMING set";
    PlayerProgram::SetUp();
    platform::setAudioClock(L"", {platform::AudioClockMode::RealTime});
    platform::setRenderSink(kVirtualRenderId, {false});   // nothing kept: the card's own work stays small
    platform::setPerformanceCounterSource(realCounter, 10'000'000);
  }
  void TearDown() override {
    PlayerProgram::TearDown();
    platform::resetPerformanceCounterSource();
  }

  Counts counts() {
    return {gLateBlocks.load(), platform::audioStreamStatus(kVirtualRenderId).underruns,
            platform::audioStreamStatus(kVirtualCaptureId).overruns, gCaptureBlocksDone.load()};
  }
};

TEST_F(RealTimeStall, TheEnginePlaysOnWhileTheInterfaceThreadIsBusy) {
  const struct {
    const char* name;
    int sizeIndex, rateIndex;
  } cases[] = {{"48 kHz, N = 512", kBlock512, kRate48000}, {"96 kHz, N = 1024", kBlock1024, kRate96000}};
  openPlayer(kCmdStereo2x4Way);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program.run([&c] {
      pr_file->settings.outputQueueBuffers = 0;
      OV_Buffer_Size = c.sizeIndex;
      pr_file->settings.OV_Sampling = c.rateIndex;
      deriveBlockSizeAndGrid();
    });
    for (int ch = 0; ch < 2; ++ch)
      platform::setCaptureSignal(kVirtualCaptureId, ch, [ch](uint64_t i) { return 0.3 * std::sin(0.01 * (ch + 1) * i); });
    pressPlayAndWaitForTimers();
    ASSERT_TRUE(onUi([] { return gAudioRunning.load(); }) == 1);
    waitForStreams();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double periodMs = 1000.0 * onUi([] { return gBlockSize; }) / (c.rateIndex == kRate96000 ? 96000.0 : 48000.0);
    // The engine's threads make no call that can wait for the interface thread: counted, so this
    // holds on any machine. The card's and the engine's own counts are timing: another process
    // can still delay a thread now and then on a loaded machine, so a stall that left a mark is
    // tried again, up to three times (one waiting for the interface thread marks every try).
    bool clean = false;
    for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
      const Counts before = counts();
      ASSERT_GT(before.blocks, 10u);
      platform::countBlockingCalls(true);
      stallInterfaceThread(program);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      platform::countBlockingCalls(false);
      const Counts after = counts();
      const platform::BlockingCalls calls = platform::blockingCalls();
      EXPECT_EQ(calls.sends, 0u);
      EXPECT_EQ(calls.processLocks, 0u);
      ASSERT_EQ(onUi([] { return gAudioRunning.load(); }), 1);
      // Two seconds and more of blocks went by, every one of them.
      EXPECT_GE(static_cast<double>(after.blocks - before.blocks), 2000.0 / periodMs);
      clean = after.lateBlocks == before.lateBlocks && after.underruns == before.underruns &&
              after.packetsLost == before.packetsLost;
      if (!clean)
        std::printf("try %d: %llu late blocks (longest %lld us), %llu underruns, %llu packets lost\n", attempt + 1,
                    static_cast<unsigned long long>(after.lateBlocks - before.lateBlocks),
                    static_cast<long long>(gLongestBlockTicks.load() / 10),
                    static_cast<unsigned long long>(after.underruns - before.underruns),
                    static_cast<unsigned long long>(after.packetsLost - before.packetsLost));
    }
    EXPECT_TRUE(clean) << "every try left late blocks, underruns or lost packets";

    // The read-outs show the block of now, not one from before the stall.
    const std::uint64_t doneBefore = gCaptureBlocksDone.load();
    program.run([] {});   // what was published before is shown before this runs
    const std::string frame = program.text(dialog, kFrameReadout);
    const std::uint64_t doneAfter = gCaptureBlocksDone.load();
    ASSERT_EQ(frame.substr(0, 3), "Fr=");
    const std::uint64_t shown = std::stoull(frame.substr(3));
    EXPECT_GE(shown + 1 + 5, doneBefore) << frame;
    EXPECT_LE(shown + 1, doneAfter) << frame;
    EXPECT_EQ(program.text(dialog, kPtReadout).substr(0, 3), "Pt=");
    EXPECT_EQ(program.text(dialog, kClipReadout), "Clip=0");
    if (c.rateIndex == kRate48000) {
      const auto picture = std::filesystem::canonical("/proc/self/exe").parent_path() / "player_playing_readouts.png";
      ASSERT_TRUE(program.writePng(dialog, picture));
    }

    program.clickControl(dialog, kStopCommand);
    ASSERT_TRUE(waitForThreadsToEnd());
    program.advance(2000);
  }
}

}  // namespace
