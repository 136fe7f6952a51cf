// The output hand-over from the capture thread to the render thread.
//
// With a queue: a ring of whole blocks in `gOutputFifo`; the capture thread owns the tail, the
// render thread the head, and `gOutputFifoFill` (bytes queued) is the one word both change: the
// writer adds after its copy (release), the reader subtracts after its copy (release), and each
// reads it with acquire before touching the bytes. Blocks never move.
//
// Without a queue: three block buffers. The capture thread fills its own and swaps it with the
// middle one, marked fresh; the render thread swaps the middle one with its own when it is fresh.
// The render thread thus always plays the newest complete block, never a torn one, and neither
// thread waits.
#include <atomic>
#include <cstring>

#include "engine_internal.h"

namespace {

constexpr int kFresh = 4;
constexpr int kMaxBlockBytes = kMaxBlockSize * 16 * 4;

alignas(64) unsigned char sBlocks[3][kMaxBlockBytes];
int sBack = 0;                   // capture thread's buffer
int sFront = 2;                  // render thread's buffer
std::atomic<int> sMiddle{1};     // buffer index, plus kFresh when not yet taken

int sQueueHead = 0;              // render thread: byte offset of the oldest block
int sQueueTail = 0;              // capture thread: byte offset of the next block
int sQueueCapacity = 0;          // bytes, whole blocks

}  // namespace

std::atomic<int> gRenderThreadEnded{0};

int outputBlockBytes() {
  const int slots = gOutputMode == kOutputs16 ? 16 : gOutputMode == kOutputs8PlusSpdif ? 10 : 8;
  return gBlockSize * slots * 4;
}

void resetOutputHandOver() {
  const int bytes = outputBlockBytes();
  sQueueCapacity = kOutputFifoBytes / bytes * bytes;
  sQueueHead = sQueueTail = 0;
  gOutputFifoFill.store(0, std::memory_order_relaxed);
  sBack = 0;
  sFront = 2;
  sMiddle.store(1, std::memory_order_relaxed);
  for (auto& block : sBlocks) std::memset(block, 0, static_cast<std::size_t>(bytes));
  gRenderThreadEnded.store(0, std::memory_order_relaxed);
}

bool appendOutputBlock(int bytes) {
  if (gOutputFifoFill.load(std::memory_order_acquire) + bytes > sQueueCapacity) return false;
  std::memcpy(gOutputFifo + sQueueTail, gOutputFrames, static_cast<std::size_t>(bytes));
  sQueueTail = (sQueueTail + bytes) % sQueueCapacity;
  gOutputFifoFill.fetch_add(bytes, std::memory_order_release);
  return true;
}

int takeOutputBlock(unsigned char* to, int bytes) {
  const int fill = gOutputFifoFill.load(std::memory_order_acquire);
  if (fill < bytes) {
    gOutputFifoFill.fetch_sub(bytes, std::memory_order_release);
    return -1;
  }
  std::memcpy(to, gOutputFifo + sQueueHead, static_cast<std::size_t>(bytes));
  sQueueHead = (sQueueHead + bytes) % sQueueCapacity;
  gOutputFifoFill.fetch_sub(bytes, std::memory_order_release);
  return fill / bytes;
}

void publishOutputBlock(int bytes) {
  std::memcpy(sBlocks[sBack], gOutputFrames, static_cast<std::size_t>(bytes));
  sBack = sMiddle.exchange(sBack | kFresh, std::memory_order_acq_rel) & 3;
}

void copyNewestOutputBlock(unsigned char* to, int bytes) {
  if (sMiddle.load(std::memory_order_relaxed) & kFresh)
    sFront = sMiddle.exchange(sFront, std::memory_order_acq_rel) & 3;
  std::memcpy(to, sBlocks[sFront], static_cast<std::size_t>(bytes));
}
