// The clipboard: one per process, opened by one thread at a time. Data handed to it with
// SetClipboardData belongs to it from then on and is deleted when it is emptied or replaced.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "internal/clipboard_hook.h"
#include "platform/shell_automation.h"
#include "platform/win_gdi.h"
#include "platform/win_kernel.h"
#include "platform/win_shell.h"

namespace {

struct Entry {
  UINT format;
  HANDLE data;
};

struct Clipboard {
  std::mutex lock;
  DWORD openThread = 0;  // 0: closed
  HWND openWindow = nullptr;
  bool emptiedWithoutOwner = false;  // EmptyClipboard after OpenClipboard(NULL): no owner to set data
  HWND owner = nullptr;
  std::vector<Entry> entries;  // in the order they were set
  bool changed = false;        // emptied or set since it was opened
};

std::atomic<void (*)()> sChangedHook{nullptr};

Clipboard& clipboard() {
  static Clipboard* c = new Clipboard;
  return *c;
}

void release(const Entry& e) {
  if (!e.data) return;
  switch (e.format) {
    case CF_BITMAP:
    case CF_PALETTE:
      DeleteObject(e.data);
      break;
    case CF_ENHMETAFILE:
      break;  // no metafiles here
    default:
      GlobalFree(e.data);
  }
}

bool openedByCaller(const Clipboard& c) { return c.openThread != 0 && c.openThread == GetCurrentThreadId(); }

}  // namespace

BOOL OpenClipboard(HWND newOwner) {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.openThread != 0 && c.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.openThread = GetCurrentThreadId();
  c.openWindow = newOwner;
  c.emptiedWithoutOwner = false;
  c.changed = false;
  return TRUE;
}

BOOL CloseClipboard() {
  bool changed;
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!openedByCaller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    c.openThread = 0;
    c.openWindow = nullptr;
    c.emptiedWithoutOwner = false;
    changed = c.changed;
    c.changed = false;
  }
  if (auto hook = sChangedHook.load(); hook && changed) hook();
  return TRUE;
}

BOOL EmptyClipboard() {
  std::vector<Entry> old;
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!openedByCaller(c)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    old.swap(c.entries);
    c.changed = true;
    c.owner = c.openWindow;
    c.emptiedWithoutOwner = c.openWindow == nullptr;
  }
  for (const Entry& e : old) release(e);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Entry replaced{0, nullptr};
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!openedByCaller(c) || c.emptiedWithoutOwner) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    auto it = std::find_if(c.entries.begin(), c.entries.end(), [&](const Entry& e) { return e.format == format; });
    if (it != c.entries.end()) {
      if (it->data != data) replaced = *it;
      it->data = data;
    } else {
      c.entries.push_back({format, data});
    }
    c.changed = true;
  }
  release(replaced);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!openedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  for (const Entry& e : c.entries)
    if (e.format == format) return e.data;
  return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return std::any_of(c.entries.begin(), c.entries.end(), [&](const Entry& e) { return e.format == format; });
}

int CountClipboardFormats() {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return static_cast<int>(c.entries.size());
}

UINT EnumClipboardFormats(UINT format) {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!openedByCaller(c)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  if (format == 0) return c.entries.empty() ? 0 : c.entries.front().format;
  for (size_t i = 0; i + 1 < c.entries.size(); ++i)
    if (c.entries[i].format == format) return c.entries[i + 1].format;
  return 0;
}

HWND GetClipboardOwner() {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.owner;
}

HWND GetOpenClipboardWindow() {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.openThread ? c.openWindow : nullptr;
}

namespace platform::detail {

void setClipboardChangedHook(void (*hook)()) { sChangedHook = hook; }

}  // namespace platform::detail

namespace platform {

HBITMAP clipboardBitmap() {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  for (const Entry& e : c.entries)
    if (e.format == CF_BITMAP) return static_cast<HBITMAP>(e.data);
  return nullptr;
}

void resetClipboard() {
  std::vector<Entry> old;
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    old.swap(c.entries);
    c.openThread = 0;
    c.openWindow = nullptr;
    c.owner = nullptr;
    c.emptiedWithoutOwner = false;
  }
  for (const Entry& e : old) release(e);
}

}  // namespace platform
