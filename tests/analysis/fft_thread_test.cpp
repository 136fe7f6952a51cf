// complexFft from several threads at once, as the engine's workers and the user-interface
// thread call it: results must be bit-identical to single-threaded calls, and (under
// ThreadSanitizer) free of data races, including while another thread grows the table.
#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kTableFloats = 1310720;
constexpr int kRepeats = 20;

struct Tables {
  std::vector<int> bitReverse = std::vector<int>(kTableFloats, 0);
  std::vector<float> twiddle = std::vector<float>(kTableFloats, 0.0f);
};

std::vector<float> randomFloats(int count, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> part(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& f : v) f = part(rng);
  return v;
}

// One worker's job: a forward and an inverse transform of its own data, of its own size.
struct Job {
  int n;
  std::vector<float> input, forward, inverse;
};

std::vector<Job> makeJobs(const std::vector<int>& sizes, Tables& tables)
{
  std::vector<Job> jobs;
  for (int n : sizes) {
    Job job{n, randomFloats(n, n), {}, {}};
    job.forward = job.inverse = job.input;
    complexFft(n, -1, job.forward.data(), tables.bitReverse.data(), tables.twiddle.data());
    complexFft(n, 1, job.inverse.data(), tables.bitReverse.data(), tables.twiddle.data());
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Runs every job on a thread of its own, kRepeats times, while `alsoRun` runs on another, and
// counts the transforms whose bits differ from the single-threaded ones.
template <class Extra>
int mismatchesUnderLoad(const std::vector<Job>& jobs, Tables& tables, Extra alsoRun)
{
  std::vector<int> mismatches(jobs.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) {
    threads.emplace_back([&, i] {
      const Job& job = jobs[i];
      std::vector<float> data(job.n);
      for (int r = 0; r < kRepeats; ++r) {
        data = job.input;
        complexFft(job.n, -1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
        mismatches[i] += data != job.forward;
        data = job.input;
        complexFft(job.n, 0, data.data(), tables.bitReverse.data(), tables.twiddle.data());
        mismatches[i] += data != job.inverse;
      }
    });
  }
  std::thread extra(alsoRun);
  for (std::thread& t : threads) t.join();
  extra.join();
  int total = 0;
  for (int m : mismatches) total += m;
  return total;
}

// Four engine workers at one size plus other sizes, the way the user-interface thread's own
// transforms may overlap them, on tables prepared for the largest size beforehand.
TEST(ComplexFftThreads, ConcurrentTransformsOfDifferentSizesMatchSingleThreaded)
{
  Tables tables;
  makeTwiddleTable(65536 / 4, tables.bitReverse.data(), tables.twiddle.data());
  const std::vector<Job> jobs = makeJobs({8192, 8192, 8192, 8192, 64, 2048, 65536, 16}, tables);
  EXPECT_EQ(mismatchesUnderLoad(jobs, tables, [] {}), 0);
  EXPECT_EQ(tables.bitReverse[0], 65536 / 4);
}

// A larger transform on another thread grows the table while the others read it: growing only
// appends, so the others keep their bits and the sanitizer sees no conflicting access.
TEST(ComplexFftThreads, GrowingTheTableDuringOtherTransformsDisturbsNothing)
{
  Tables tables;
  const std::vector<Job> jobs = makeJobs({4096, 8192, 1024, 32}, tables);
  ASSERT_EQ(tables.bitReverse[0], 8192 / 4);
  const int mismatches = mismatchesUnderLoad(jobs, tables, [&] {
    for (int n = 16384; n <= 1 << 20; n *= 2) {
      std::vector<float> data = randomFloats(n, 1);
      complexFft(n, -1, data.data(), tables.bitReverse.data(), tables.twiddle.data());
    }
  });
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(tables.bitReverse[0], (1 << 20) / 4);
}

}  // namespace
