// The output hand-over from the capture thread to the render thread.
//
// With a queue: a ring of whole blocks in `gOutputFifo`; the capture thread owns the tail, the
// render thread the head, and `gOutputFifoFill` (bytes queued) is the one word both change: the
// writer adds after its copy (release), the reader subtracts after its copy (release), and each
// reads it with acquire before touching the bytes. Blocks never move.
//
// Without a queue: each block goes to the render side tagged with the device time of its capture
// packet (in blocks), into a ring of eight. The render thread plays, for the device time at which
// what it writes now will be heard, the block captured a fixed number of blocks earlier: the path's
// one latency, fixed at its first pass as the block then just made plus one block of margin. So
// neither thread waits for the other, and which of the two wakes first in a device cycle changes
// nothing: a block is played once, in order, or not at all. A block that is not there when its
// time comes (the capture side fell behind, a packet was lost) is silence; one whose time passed
// while the device played a period short is skipped, and the latency after it is the latency
// before it. A slot is tagged -1 while it is written, so a copy overtaken by the writer is seen.
// The capture thread also says whether it had caught up with its card as it published a block (no
// packet was waiting behind it): only such a block that still comes late tells that the card's
// clock is behind the render side's, and not that the thread was held back and is catching up.
#include <atomic>
#include <bit>
#include <cstring>

#include "engine_internal.h"

namespace {

constexpr int kMaxBlockBytes = kMaxBlockSize * 16 * 4;
constexpr int kSlots = 8;
constexpr std::int64_t kNone = -1;

alignas(64) unsigned char sBlocks[kSlots][kMaxBlockBytes];
std::atomic<std::int64_t> sSlotBlock[kSlots];   // device block of the slot's block; kNone while written
std::atomic<std::int64_t> sNewest{kNone};        // device block of the newest block published
std::atomic<std::int64_t> sNewestCaughtUp{kNone};  // the newest published with no packet waiting
int sNextSlot = 0;                               // capture thread

// Render thread.
bool sAnchored = false;
std::int64_t sLatencyBlocks = 0;    // render device block minus capture device block
std::int64_t sFirstBlock = 0;       // device block of the run's first block
std::int64_t sLastPlayed = kNone;   // device block of the last block played
std::int64_t sNewestSeen = kNone;   // the newest block at the last pass
unsigned sLatePasses = 0;           // the last 16 passes, a bit each: late while the capture side delivered
std::atomic<std::uint64_t> sResynchronised{0};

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
  for (auto& tag : sSlotBlock) tag.store(kNone, std::memory_order_relaxed);
  sNewest.store(kNone, std::memory_order_relaxed);
  sNewestCaughtUp.store(kNone, std::memory_order_relaxed);
  sNextSlot = 0;
  sAnchored = false;
  sLatencyBlocks = 0;
  sLastPlayed = kNone;
  sNewestSeen = kNone;
  sLatePasses = 0;
  sResynchronised.store(0, std::memory_order_relaxed);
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

void publishOutputBlock(int bytes, std::int64_t deviceBlock, bool caughtUp) {
  const int slot = sNextSlot;
  sNextSlot = (sNextSlot + 1) % kSlots;
  sSlotBlock[slot].store(kNone, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(sBlocks[slot], gOutputFrames, static_cast<std::size_t>(bytes));
  sSlotBlock[slot].store(deviceBlock, std::memory_order_release);
  if (caughtUp) sNewestCaughtUp.store(deviceBlock, std::memory_order_release);
  sNewest.store(deviceBlock, std::memory_order_release);
}

namespace {

// The slot holding device block `block`, or -1.
int slotOf(std::int64_t block) {
  for (int k = 0; k < kSlots; ++k)
    if (sSlotBlock[k].load(std::memory_order_acquire) == block) return k;
  return -1;
}

}  // namespace

void copyOutputBlockFor(std::int64_t renderBlock, unsigned char* to, int bytes) {
  const std::int64_t newest = sNewest.load(std::memory_order_acquire);
  if (!sAnchored) {
    // The first pass: the block just made is played one block after this one.
    sAnchored = true;
    sFirstBlock = newest;
    sLatencyBlocks = renderBlock - newest + 1;
  }
  std::int64_t want = renderBlock - sLatencyBlocks;
  if (want < newest - (kSlots - 2)) {
    // The render side has fallen behind the capture side by more than the ring holds (two
    // devices whose clocks drift apart): the latency is set again from the newest block.
    sResynchronised.fetch_add(static_cast<std::uint64_t>(newest - want), std::memory_order_relaxed);
    sLatencyBlocks = renderBlock - newest;
    want = newest;
  }
  // Late passes among the last 16, each a bit: a capture side that stalls, or falls behind and
  // catches up (its packets wait for it, at most a ring of them), is waited out, and the latency
  // stands. One that keeps up with its card, delivers, and is late most of the time all the same
  // (the card's clock has moved against the render side's) sets the latency again, so that the
  // newest block is played now. A newest block published with packets waiting behind it is a
  // thread catching up, and counts as no late pass. (Its caught-up mark is read after the block,
  // so a later block's mark can only make the pass count as not late.)
  const bool caughtUp = sNewestCaughtUp.load(std::memory_order_acquire) == newest;
  const bool late = want > newest && newest > sNewestSeen && caughtUp;
  sLatePasses = (sLatePasses << 1 | (late ? 1u : 0u)) & 0xFFFFu;
  if (late && std::popcount(sLatePasses) >= 10 && newest > sLastPlayed) {
    sResynchronised.fetch_add(1, std::memory_order_relaxed);
    sLatencyBlocks = renderBlock - newest;
    want = newest;
    sLatePasses = 0;
  }
  sNewestSeen = newest;
  // A block is played once: never one at or before the last played.
  const int slot = want >= sFirstBlock && want > sLastPlayed ? slotOf(want) : -1;
  if (slot >= 0) {
    std::memcpy(to, sBlocks[slot], static_cast<std::size_t>(bytes));
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sSlotBlock[slot].load(std::memory_order_relaxed) == want) {
      sLastPlayed = want;
      return;
    }
  }
  // Not there: before the run's first block, lost with its capture packet (the device counts
  // that), not made yet (the capture side is late), or overwritten while it was copied.
  std::memset(to, 0, static_cast<std::size_t>(bytes));
  if (want > newest || slot >= 0) sResynchronised.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t outputBlocksResynchronised() { return sResynchronised.load(std::memory_order_relaxed); }
