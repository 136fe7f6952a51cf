// Replaces operator new for one test program so that it can tell what threads other than the
// test's own allocate: while `gArmed` is true, every allocation by a thread whose `tTestThread` is
// false adds one to `gForeignAllocations`. The replacement functions are definitions, so include
// this header in exactly one source file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<long> gForeignAllocations{0};
thread_local bool tTestThread = false;

void* countedAllocation(std::size_t size) {
  if (gArmed.load(std::memory_order_relaxed) && !tTestThread) gForeignAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
