// The analysis worker pool: every item of a call runs exactly once whatever the chunking, calls
// from several threads complete one after the other, and a kernel on the pool (the minimum-phase
// integral) gives the same result as its scalar reference. Runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "analysis/minimum_phase.h"
#include "analysis/parallel_for.h"

// Each item has its own counter, so a skipped item shows as 0 and one handed out twice as 2.
TEST(ParallelFor, EveryItemRunsOnceForAnyChunking)
{
  struct Case {
    int count;
    int grain;
  };
  // Covers no items at all, a grain of 0, and counts the grain does not divide: 7 in threes leaves
  // 1 over, as do 1000 by 999 and 4097 by 128.
  constexpr Case cases[] = {{0, 4}, {1, 1}, {7, 3}, {1000, 1}, {1000, 999}, {4097, 128}, {5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items in chunks of " << c.grain);
    std::vector<int> visits(c.count, 0);
    auto body = [&](int begin, int end) {
      for (int i = begin; i < end; ++i) ++visits[i];
    };
    parallelFor(c.count, c.grain, body);
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(visits[i], 1) << i;
  }
}

TEST(ParallelFor, CallsFromSeveralThreadsEachComplete)
{
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int call = 0; call < kCalls; ++call) {
        // The vector lives for one call only, so parallelFor must not return while a chunk is
        // still running: the check below would read unfinished squares, or a late chunk would
        // write to freed memory. Sizes 300 to 303 differ per thread.
        std::vector<long> squares(300 + t);
        auto body = [&](int begin, int end) {
          for (int i = begin; i < end; ++i) squares[i] = static_cast<long>(i) * i;
        };
        parallelFor(static_cast<int>(squares.size()), 16, body);
        for (int i = 0; i < static_cast<int>(squares.size()); ++i)
          if (squares[i] != static_cast<long>(i) * i) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(parallelThreadCount(), 1);
}

TEST(ParallelFor, MinimumPhaseOnThePoolMatchesReference)
{
  constexpr int kBins = 8192;
  std::vector<float> grid(kBins + 1), re(kBins + 1), im(kBins + 1, 0.0f);
  for (int k = 0; k <= kBins; ++k) {
    grid[k] = k == 0 ? 0.01f : k * 11.71875f;
    // Level of a first-order low pass with its corner at 2 kHz (4e6 is 2000 squared), about 0.707
    // there.
    re[k] = static_cast<float>(1.0 / std::sqrt(1.0 + grid[k] * grid[k] / 4e6));
  }
  std::vector<float> level(kBins + 1);
  std::vector<std::complex<float>> fast(kBins), reference(kBins);
  ASSERT_TRUE(driverMinimumPhase(re, im, grid, 20.0f, 20000.0f, level, fast, MinimumPhaseKernel::kVectorised));
  ASSERT_TRUE(driverMinimumPhase(re, im, grid, 20.0f, 20000.0f, level, reference, MinimumPhaseKernel::kScalarReference));
  // Compared exactly, without tolerance, so the pool's chunking must not change the order or
  // rounding of any bin's sum.
  EXPECT_EQ(fast, reference);
}
