// Once the engine streams, its threads allocate nothing: operator new is replaced in this program
// and counts what any thread other than the test's own allocates while the engine is armed.
#include "engine_fixture.h"
#include "testkit/counting_new.h"

namespace {

using namespace enginetest;
using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

class EngineAllocations : public EngineRecords {};

TEST_F(EngineAllocations, StreamingThreadsAllocateNothing) {
  tTestThread = true;
  for (int mode : {kOutputs16, kOutputs8PlusSpdif}) {
    for (int queue : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " queue " << queue);
      gOutputMode = mode;
      gInputMode = kInputs1To8;
      gBassMode = kBassQlmOutput;
      pr_file->settings.outputQueueBuffers = queue;
      gTestTonePort = queue == 2 ? 17 : 0;
      for (int o = 0; o < 10; ++o) {
        gRoutingMatrix.routes[o % 9][o] = 1;
        setFilterTaps(o + 1, randomTaps(8 * gBlockSize, o));
      }
      for (unsigned ch = 0; ch < 8; ++ch)
        platform::setCaptureSignal(kVirtualCaptureId, ch, [ch](uint64_t i) { return std::sin(0.01 * (ch + 1) * i) * 0.5; });
      ASSERT_TRUE(startSoundCardEngine(nullptr));
      ASSERT_TRUE(platform::waitForAudioStream(kVirtualCaptureId, true, 10000));
      ASSERT_TRUE(platform::waitForAudioStream(kVirtualRenderId, true, 10000));
      auto tick = [](const wchar_t* id, const std::atomic<std::uint64_t>& counter) {
        const auto before = counter.load();
        ASSERT_EQ(platform::tickAudioEndpoint(id), 1);
        ASSERT_TRUE(waitUntil([&] { return counter.load() > before; }));
      };
      for (int b = 0; b < queue + 2; ++b) tick(kVirtualCaptureId, gCaptureBlocksDone);
      ASSERT_TRUE(waitUntil([] { return gRenderPassesDone.load() >= 1; }));
      // Streaming: after a few blocks (the platform's kernel objects record their first waiters
      // on their first blocking waits, which this is not about), nothing more may be allocated.
      for (int b = 0; b < 40; ++b) {
        if (b == 10) gArmed = true;
        tick(kVirtualCaptureId, gCaptureBlocksDone);
        tick(kVirtualRenderId, gRenderPassesDone);
      }
      gArmed = false;
      EXPECT_EQ(gForeignAllocations.load(), 0);
      gForeignAllocations = 0;
      stopEngine();
      ASSERT_TRUE(waitForEngineEnd());
    }
  }
}

}  // namespace
