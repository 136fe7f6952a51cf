// Once the engine streams, its threads allocate nothing and make no call that can wait for another
// thread: operator new is replaced in this program and counts what any thread other than the test's
// own allocates while the engine is armed, and the platform counts the engine threads' sends to
// other threads and their process-wide locks. A stand-in player dialog on an interface thread of its
// own takes the read-outs meanwhile, so their whole way (store, wake-up, drawing) is exercised.
#include "core/frame_globals.h"
#include "core/window_handles.h"
#include "engine_fixture.h"
#include "platform/kernel_automation.h"
#include "resources/play_controls.h"
#include "testkit/counting_new.h"
#include "testkit/testkit.h"

namespace {

using namespace enginetest;
using platform::kVirtualCaptureId;
using platform::kVirtualRenderId;

class EngineAllocations : public EngineRecords {};

TEST_F(EngineAllocations, StreamingThreadsAllocateNothingAndNeverWaitForTheInterface) {
  tTestThread = true;
  testkit::UiThread ui;
  ui.start();
  HWND frame = nullptr;
  ui.run([&] {
    gPlayerDialog = CreateWindowExA(0, "STATIC", "Player Control", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, gPlayerDialog, reinterpret_cast<HMENU>(kFrameReadout), nullptr,
                    nullptr);
  });
  gFrameWindow = frame;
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
        if (b == 10) {
          gArmed = true;
          platform::countBlockingCalls(true);
        }
        tick(kVirtualCaptureId, gCaptureBlocksDone);
        tick(kVirtualRenderId, gRenderPassesDone);
      }
      gArmed = false;
      platform::countBlockingCalls(false);
      EXPECT_EQ(gForeignAllocations.load(), 0);
      gForeignAllocations = 0;
      const platform::BlockingCalls calls = platform::blockingCalls();
      EXPECT_EQ(calls.sends, 0u);
      EXPECT_EQ(calls.processLocks, 0u);
      EXPECT_GT(calls.waits, 0u);   // the stream events and the hand-over: counted, so counting works
      // The read-outs reached the stand-in dialog: the last block's number.
      ui.waitIdle();
      EXPECT_EQ(ui.text(GetDlgItem(gPlayerDialog, kFrameReadout)), "Fr=" + std::to_string(gCaptureBlocksDone.load() - 1));
      stopEngine();
      ASSERT_TRUE(waitForEngineEnd());
    }
  }
  ui.run([&] {
    DestroyWindow(gPlayerDialog);
    DestroyWindow(frame);
    gPlayerDialog = nullptr;
    gFrameWindow = nullptr;
  });
  ui.stop();
}

}  // namespace
