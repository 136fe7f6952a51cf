// The clipboard: who may open it, what needs it open, and that data handed to it becomes its
// own (deleted when the clipboard is emptied or the format is replaced).
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/shell_automation.h"
#include "platform/win32.h"

namespace {

// The tests create no window for this value: it is only passed to OpenClipboard and compared with
// the handles the clipboard reports back.
const HWND kWindow = reinterpret_cast<HWND>(0x1000);

// GetObjectA returns the number of bytes it filled in, and 0 once the handle has been deleted.
bool bitmapAlive(HBITMAP bm) {
  BITMAP info{};
  return GetObjectA(bm, sizeof info, &info) != 0;
}

// The extra byte holds the terminating zero. The block belongs to the caller until
// SetClipboardData accepts it.
HGLOBAL text(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
  std::strcpy(static_cast<char*>(GlobalLock(h)), s);
  GlobalUnlock(h);
  return h;
}

// A size of 0 alone does not prove that a block is gone, so the last error decides. It is cleared
// first, or an ERROR_INVALID_HANDLE left by an earlier call could make a live block look freed.
bool globalAlive(HGLOBAL h) {
  SetLastError(0);
  return GlobalSize(h) != 0 || GetLastError() != ERROR_INVALID_HANDLE;
}

// Clipboard state outlives a single test, so it is reset on both sides: a failed ASSERT may leave
// a test early with the clipboard still open.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { platform::resetClipboard(); }
  void TearDown() override { platform::resetClipboard(); }
};

TEST_F(Clipboard, BitmapHandedOverIsOwnedAndDeletedWhenReplacedOrEmptied) {
  HBITMAP first = CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP second = CreateBitmap(8, 2, 1, 32, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  ASSERT_TRUE(OpenClipboard(kWindow));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_BITMAP, first), static_cast<HANDLE>(first));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(platform::clipboardBitmap(), first);
  EXPECT_EQ(GetClipboardOwner(), kWindow);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(bitmapAlive(first));

  ASSERT_TRUE(OpenClipboard(kWindow));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), static_cast<HANDLE>(first));
  SetClipboardData(CF_BITMAP, second);
  EXPECT_FALSE(bitmapAlive(first));
  EXPECT_TRUE(bitmapAlive(second));
  // The second bitmap took the place of the first under the same format, so the count stays at 1.
  EXPECT_EQ(CountClipboardFormats(), 1);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(bitmapAlive(second));
  EXPECT_EQ(platform::clipboardBitmap(), nullptr);
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
}

TEST_F(Clipboard, MemoryBlocksAreFreedWithTheClipboardAndFormatsKeepTheirOrder) {
  HGLOBAL a = text("hello");
  HGLOBAL dib = GlobalAlloc(GHND, 64);
  ASSERT_TRUE(OpenClipboard(kWindow));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, a);
  SetClipboardData(CF_DIB, dib);
  // Passing 0 starts the enumeration, passing a format yields the one set after it, and 0 comes
  // back after the last.
  EXPECT_EQ(EnumClipboardFormats(0), (UINT)CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), (UINT)CF_DIB);
  EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "hello");
  GlobalUnlock(a);
  // Setting the same handle again keeps it.
  SetClipboardData(CF_TEXT, a);
  EXPECT_TRUE(globalAlive(a));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(globalAlive(a));
  EXPECT_FALSE(globalAlive(dib));
  CloseClipboard();
}

TEST_F(Clipboard, CallsThatNeedTheClipboardOpenFailWithoutIt) {
  HGLOBAL a = text("x");
  SetLastError(0);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(SetClipboardData(CF_TEXT, a), nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(globalAlive(a));  // not taken over

  // Opened without a window, an emptied clipboard has no owner and accepts no data.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, a), nullptr);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  CloseClipboard();
  // No SetClipboardData call succeeded, so the block still belongs to the test and must be freed
  // here.
  GlobalFree(a);
}

TEST_F(Clipboard, OnlyOneThreadHasItOpen) {
  ASSERT_TRUE(OpenClipboard(kWindow));
  EXPECT_TRUE(OpenClipboard(kWindow));  // the same thread may open it again
  EXPECT_EQ(GetOpenClipboardWindow(), kWindow);
  // Both start as TRUE so that the FALSE expected below can only come from the other thread's
  // calls.
  BOOL otherOpen = TRUE, otherClose = TRUE;
  std::thread([&] {
    otherOpen = OpenClipboard(nullptr);
    otherClose = CloseClipboard();
  }).join();
  EXPECT_FALSE(otherOpen);
  EXPECT_FALSE(otherClose);
  // One close is enough after two opens by the same thread: opens are not counted.
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);

  std::thread([&] {
    otherOpen = OpenClipboard(nullptr);
    otherClose = CloseClipboard();
  }).join();
  EXPECT_TRUE(otherOpen);
  EXPECT_TRUE(otherClose);
}

}  // namespace
