// Memory blocks, the process heap, the current directory and the per-thread error code.
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win32.h"

namespace {

bool allZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(GlobalMemory, MoveableBlocksCountLocksAndKeepTheirHandleThroughReAlloc) {
  HGLOBAL h = GlobalAlloc(GHND, 40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 40u);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_TRUE(allZero(p, 40));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);

  // A locked block cannot move to grow, but may shrink where it is.
  EXPECT_EQ(GlobalReAlloc(h, 4096, 0), nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 30, 0), h);
  EXPECT_EQ(GlobalSize(h), 30u);

  std::memcpy(p, "header", 7);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);

  // Unlocked, it grows under the same handle: the contents stay, the new part is zeroed.
  ASSERT_EQ(GlobalReAlloc(h, 100000, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 100000u);
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(p, "header");
  EXPECT_TRUE(allZero(p + 30, 100000 - 30));
  GlobalUnlock(h);

  EXPECT_EQ(GlobalFree(h), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(h), h);  // a freed handle is invalid
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST(GlobalMemory, FixedAndEmptyBlocks) {
  HGLOBAL f = GlobalAlloc(GPTR, 16);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(allZero(f, 16));  // a fixed block's handle is its address
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_FALSE(GlobalUnlock(f));
  std::memcpy(f, "fixed", 6);
  EXPECT_EQ(GlobalReAlloc(f, 64, 0), nullptr);  // a fixed block moves only when allowed to
  HGLOBAL moved = GlobalReAlloc(f, 64, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(static_cast<char*>(moved), "fixed");
  EXPECT_EQ(GlobalSize(moved), 64u);
  EXPECT_EQ(GlobalFree(moved), nullptr);

  // A moveable block of no bytes exists but has nothing to lock until it is given a size.
  HGLOBAL e = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GlobalLock(e), nullptr);
  EXPECT_TRUE(GlobalFlags(e) & GMEM_DISCARDED);
  ASSERT_EQ(GlobalReAlloc(e, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), e);
  EXPECT_TRUE(allZero(GlobalLock(e), 8));
  GlobalUnlock(e);
  GlobalFree(e);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(ProcessHeap, ZeroedAllocationSizeAndReAlloc) {
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 100));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  EXPECT_TRUE(allZero(p + 100, 4900));
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 6000), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(Directories, CurrentDirectoryLengthsAndChanges) {
  char original[PATH_MAX];
  ASSERT_NE(getcwd(original, sizeof original), nullptr);
  const DWORD len = static_cast<DWORD>(std::strlen(original));

  char buf[PATH_MAX];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), len);
  EXPECT_STREQ(buf, original);
  // Too small: nothing copied, the size needed (with the terminator) returned.
  EXPECT_EQ(GetCurrentDirectoryA(len, buf), len + 1);
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), len + 1);

  auto dir = std::filesystem::canonical(std::filesystem::temp_directory_path());
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), dir.string().size());
  EXPECT_EQ(std::string(buf), dir.string());
  EXPECT_FALSE(SetCurrentDirectoryA((dir / "no-such-folder-here").c_str()));
  EXPECT_NE(GetLastError(), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(original));
}

TEST(Modules, FileNameOfTheProgramAndTruncation) {
  char buf[PATH_MAX];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(std::filesystem::equivalent(buf, "/proc/self/exe"));
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(buf, 4));
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 99;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(ERROR_INVALID_HANDLE);
  }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

}  // namespace
