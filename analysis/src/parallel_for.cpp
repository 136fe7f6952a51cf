// The worker pool behind parallelFor. One job at a time: the caller publishes it under the pool's
// mutex with a new generation number, every thread (caller included) takes chunks from one atomic
// counter, and the caller waits until every worker has reported the generation done.
#include "analysis/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxWorkers = 31;

class WorkerPool {
 public:
  WorkerPool()
  {
    const unsigned hardware = std::thread::hardware_concurrency();
    const int workers = std::clamp(static_cast<int>(hardware) - 1, 0, kMaxWorkers);
    threads_.reserve(workers);
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { workerLoop(); });
  }

  ~WorkerPool()
  {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  int threadCount() const { return static_cast<int>(threads_.size()) + 1; }

  void run(int count, int grain, ParallelRangeBody body, void* context)
  {
    if (count <= 0) return;
    grain = std::max(grain, 1);
    const int chunks = (count + grain - 1) / grain;
    if (chunks == 1 || threads_.empty()) {
      for (int begin = 0; begin < count; begin += grain) body(context, begin, std::min(count, begin + grain));
      return;
    }
    std::lock_guard serial(callMutex_);
    {
      std::lock_guard lock(mutex_);
      body_ = body;
      context_ = context;
      count_ = count;
      grain_ = grain;
      chunks_ = chunks;
      nextChunk_.store(0, std::memory_order_relaxed);
      busyWorkers_ = static_cast<int>(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    runChunks();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busyWorkers_ == 0; });
  }

 private:
  void runChunks()
  {
    for (;;) {
      const int chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks_) return;
      const int begin = chunk * grain_;
      body_(context_, begin, std::min(count_, begin + grain_));
    }
  }

  void workerLoop()
  {
    unsigned seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      lock.unlock();
      runChunks();
      lock.lock();
      if (--busyWorkers_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex callMutex_;               // one job at a time
  std::mutex mutex_;                   // guards everything below but nextChunk_
  std::condition_variable wake_;       // a new generation or stopping
  std::condition_variable done_;       // busyWorkers_ reached 0
  bool stopping_ = false;
  unsigned generation_ = 0;            // job number; workers run each generation once
  int busyWorkers_ = 0;                // workers still running the current job
  ParallelRangeBody body_ = nullptr;   // the current job: body, its context, items, chunking
  void* context_ = nullptr;
  int count_ = 0;
  int grain_ = 1;
  int chunks_ = 0;
  std::atomic<int> nextChunk_{0};      // next chunk to hand out
};

WorkerPool& pool()
{
  static WorkerPool instance;
  return instance;
}

}  // namespace

void parallelForRanges(int count, int grain, ParallelRangeBody body, void* context)
{
  pool().run(count, grain, body, context);
}

int parallelThreadCount() { return pool().threadCount(); }
