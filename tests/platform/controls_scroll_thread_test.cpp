// Scroll bars set from a worker thread while the window's own thread paints them.
#include <atomic>
#include <chrono>
#include <thread>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;

class ScrollThreadTest : public ControlsTest {
 protected:
  // Pumps this thread's messages until done is set; false if that takes longer than 20 s.
  bool pumpUntil(const std::atomic<bool>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load()) {
      pump();
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    pump();
    return true;
  }
};

TEST_F(ScrollThreadTest, WorkerSetsWindowAndControlBars) {
  HWND view = make("ControlsTestParent", "", WS_HSCROLL, {10, 10, 300, 200}, 1);
  HWND bar = make("scrollbar", "", SBS_HORZ, {10, 220, 300, 237}, 5020);
  SetScrollRange(view, SB_HORZ, 0, 1000, TRUE);
  SetScrollRange(bar, SB_CTL, 0, 66, TRUE);
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::thread worker([&] {
    for (int i = 0; i <= 200; ++i) {
      SetScrollPos(view, SB_HORZ, i * 5, TRUE);
      if (GetScrollPos(view, SB_HORZ) != i * 5) ++mismatches;
      SetScrollPos(bar, SB_CTL, i % 67, TRUE);  // a send, handled by the bar's own thread
      if (GetScrollPos(bar, SB_CTL) != i % 67) ++mismatches;
    }
    done = true;
  });
  bool finished = pumpUntil(done);
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(GetScrollPos(view, SB_HORZ), 1000);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 200 % 67);
}

}  // namespace
