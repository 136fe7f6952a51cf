// Memory blocks (GlobalAlloc family, LocalAlloc, the process heap).
//
// A fixed block's handle is its address. A moveable block's handle is a value that never is an
// address malloc returns (low nibble 4), so both kinds share one table keyed by handle.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win_kernel.h"

namespace {

// Provides the Windows global, local and process-heap allocators on top of malloc. The Global
// calls look handles up in a mutex-guarded table of Block records, and a second map leads from a
// data address back to its handle; both maps must change together under that lock. A moveable
// block keeps its handle while its data moves, so callers reach the data through GlobalLock,
// whereas a fixed block gets a new key when it moves. The Local calls forward to the Global ones.
// The Heap calls use neither table nor lock, because a header in front of the data holds what they
// need.
struct Block {
  void* data = nullptr;  // null for a zero-sized (discarded) moveable block
  SIZE_T size = 0;
  bool moveable = false;
  UINT lockCount = 0;
};

struct Blocks {
  std::mutex lock;
  std::unordered_map<uintptr_t, Block> byHandle;
  // Has an entry only for a block with data, so GlobalHandle cannot lead to a discarded block.
  std::unordered_map<uintptr_t, uintptr_t> handleByData;  // data address -> handle
  uintptr_t nextMoveable = 0x100000;
};

Blocks& blocks() {
  // Never destroyed, so blocks can still be allocated and freed while static objects are torn down
  // at exit.
  static Blocks* b = new Blocks;
  return *b;
}

void* allocate(SIZE_T bytes, bool zero) {
  // malloc(0) may return null; every block gets an address of its own.
  size_t n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// The caller must hold b.lock. The pointer leads into the map: it survives insertions, since
// unordered_map does not move its elements, but not the erasure of this entry.
Block* find(Blocks& b, HGLOBAL mem) {
  auto it = b.byHandle.find(reinterpret_cast<uintptr_t>(mem));
  return it == b.byHandle.end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  const bool zero = flags & GMEM_ZEROINIT;
  const bool moveable = flags & GMEM_MOVEABLE;
  void* data = nullptr;
  // A moveable block of zero bytes starts out discarded, with a handle and no data. A fixed block
  // needs an address even for zero bytes, as that address is its handle.
  if (!moveable || bytes > 0) {
    data = allocate(bytes, zero);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  uintptr_t handle;
  if (moveable) {
    // The first counter value, 0x100000, gives handle 0x1000004 and the next gives 0x1000014. The
    // counter only rises, so freeing a block does not bring its handle back.
    handle = (b.nextMoveable << 4) | 4;
    ++b.nextMoveable;
  } else {
    handle = reinterpret_cast<uintptr_t>(data);
  }
  b.byHandle[handle] = Block{data, bytes, moveable, 0};
  if (data) b.handleByData[reinterpret_cast<uintptr_t>(data)] = handle;
  return reinterpret_cast<HGLOBAL>(handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) return mem;  // attribute changes only; nothing to do here
  // A fixed block, or a locked moveable one, may only move when GMEM_MOVEABLE allows it.
  const bool mayMove = (block->moveable && block->lockCount == 0) || (flags & GMEM_MOVEABLE);
  // Growing always takes a new allocation here, so a block that must stay put can only keep its
  // size or shrink.
  if (!mayMove && bytes > block->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes == 0 && block->moveable && block->lockCount == 0) {
    // Discards the contents; the handle stays valid.
    if (block->data) {
      b.handleByData.erase(reinterpret_cast<uintptr_t>(block->data));
      std::free(block->data);
    }
    block->data = nullptr;
    block->size = 0;
    return mem;
  }
  if (!mayMove) {
    // Only the recorded size changes. A later request is compared with this smaller size: after
    // shrinking from 100 to 40 bytes, asking for 60 without GMEM_MOVEABLE fails.
    block->size = bytes;  // shrinking in place
    return mem;
  }
  // Allocated before the old data is released, so a failure leaves the block and its handle as
  // they were.
  void* fresh = allocate(bytes, false);
  if (!fresh) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Growing from 10 to 16 bytes copies 10 and clears 6; shrinking from 16 to 10 copies 10 and
  // clears nothing.
  SIZE_T keep = std::min(bytes, block->size);
  if (block->data && keep) std::memcpy(fresh, block->data, keep);
  if (bytes > keep) {
    // New bytes are zeroed on request (and always: no stale heap bytes reach a caller's file).
    std::memset(static_cast<char*>(fresh) + keep, 0, bytes - keep);
  }
  if (block->data) {
    b.handleByData.erase(reinterpret_cast<uintptr_t>(block->data));
    std::free(block->data);
  }
  if (block->moveable) {
    block->data = fresh;
    block->size = bytes;
    b.handleByData[reinterpret_cast<uintptr_t>(fresh)] = reinterpret_cast<uintptr_t>(mem);
    return mem;
  }
  // A fixed block's handle is its address: it changes with the move.
  Block moved = *block;
  // `block` points into the entry erased here, which is why its contents were copied to `moved`
  // first. After this the old handle no longer resolves, and the caller must use the returned one.
  b.byHandle.erase(reinterpret_cast<uintptr_t>(mem));
  moved.data = fresh;
  moved.size = bytes;
  uintptr_t handle = reinterpret_cast<uintptr_t>(fresh);
  b.byHandle[handle] = moved;
  b.handleByData[handle] = handle;
  return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL mem) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!block->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  // Fixed blocks are not counted. The count stops at GMEM_LOCKCOUNT so that it stays within the
  // bits GlobalFlags returns it in; locks beyond that still get the pointer.
  if (block->moveable && block->lockCount < GMEM_LOCKCOUNT) ++block->lockCount;
  return block->data;
}

// FALSE has two meanings, told apart by the last error. After two locks, the first unlock returns
// TRUE, the second FALSE with NO_ERROR, and a third FALSE with ERROR_NOT_LOCKED.
BOOL GlobalUnlock(HGLOBAL mem) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!block->moveable || block->lockCount == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->lockCount == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

// Returns null on success and the handle itself on failure. The lock count is not consulted, so a
// locked block is freed too.
HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  auto it = b.byHandle.find(reinterpret_cast<uintptr_t>(mem));
  if (it == b.byHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  if (it->second.data) {
    b.handleByData.erase(reinterpret_cast<uintptr_t>(it->second.data));
    // Freed with the lock held: malloc may give this address to another thread at once, but that
    // thread cannot record it until the old entries are gone.
    std::free(it->second.data);
  }
  b.byHandle.erase(it);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The size asked for, not what malloc rounded it up to. A discarded block also gives 0, but
  // without setting an error.
  return block->size;
}

UINT GlobalFlags(HGLOBAL mem) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  Block* block = find(b, mem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  return block->lockCount | (block->data ? 0 : GMEM_DISCARDED);
}

HGLOBAL GlobalHandle(LPCVOID pointer) {
  auto& b = blocks();
  std::lock_guard<std::mutex> hold(b.lock);
  // Matches only the start of a block's data; a pointer into the middle of a block is not found.
  auto it = b.handleByData.find(reinterpret_cast<uintptr_t>(pointer));
  if (it == b.handleByData.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(it->second);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }

HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }

// ---- The process heap: blocks carry their size in a header. ----

namespace {

// The 16-byte alignment makes the header's size a multiple of 16, so the data behind it is aligned
// as well as the malloc result up to that boundary.
struct alignas(16) HeapHeader {
  SIZE_T size;
  uint64_t magic;
};
constexpr uint64_t kHeapMagic = 0x4F52564148454150ull;
const HANDLE kProcessHeap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5000));

HeapHeader* headerOf(LPCVOID mem) {
  return reinterpret_cast<HeapHeader*>(const_cast<char*>(static_cast<const char*>(mem)) - sizeof(HeapHeader));
}

}  // namespace

HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != kProcessHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(HeapHeader) + bytes)
                                         : std::malloc(sizeof(HeapHeader) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* header = static_cast<HeapHeader*>(raw);
  header->size = bytes;
  header->magic = kHeapMagic;
  // With zero bytes requested this is still a non-null pointer, since the header was allocated.
  return header + 1;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
  if (heap != kProcessHeap || !mem || headerOf(mem)->magic != kHeapMagic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Read before realloc, which may move the block and release the old header; the zeroing below
  // needs it to know where the new bytes begin.
  SIZE_T old = headerOf(mem)->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    if (bytes > old) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    headerOf(mem)->size = bytes;
    return mem;
  }
  void* raw = std::realloc(headerOf(mem), sizeof(HeapHeader) + bytes);
  // A failed realloc leaves the old block intact, so the caller still owns `mem`.
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* header = static_cast<HeapHeader*>(raw);
  header->size = bytes;
  if ((flags & HEAP_ZERO_MEMORY) && bytes > old) std::memset(reinterpret_cast<char*>(header + 1) + old, 0, bytes - old);
  return header + 1;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID mem) {
  if (!mem) return TRUE;
  if (heap != kProcessHeap || headerOf(mem)->magic != kHeapMagic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  headerOf(mem)->magic = 0;
  std::free(headerOf(mem));
  return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID mem) {
  if (heap != kProcessHeap || !mem || headerOf(mem)->magic != kHeapMagic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Zero is a valid block size, so failure needs a value of its own.
    return static_cast<SIZE_T>(-1);
  }
  return headerOf(mem)->size;
}
