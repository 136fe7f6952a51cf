// The clipboard: one per process, opened by one thread at a time. Data handed to it with
// SetClipboardData belongs to it from then on and is deleted when it is emptied or replaced.
// With a display, the display's clipboard is the desktop's one clipboard: the presenter offers
// what the program copies to the other programs, and when another program copied last, reading
// the text takes that program's copy in (the store holds it from then on, as another program's
// copy replaces the clipboard's contents on the desktop the program comes from).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal/clipboard_hook.h"
#include "platform/code_page.h"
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
std::atomic<platform::detail::DisplayClipboard (*)(std::string&)> sDisplayReader{nullptr};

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

bool openedByCallerNow() {
  auto& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return openedByCaller(c);
}

// Another program's text as the program's text: in the code page, lines ended by CR LF. What
// typing could not give is left out: characters the code page lacks and control characters
// other than the tab.
std::string programTextOf(std::string_view utf8) {
  const std::string ansi = platform::ansiFromUtf8(utf8, platform::Unmappable::LeftOut);
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (size_t i = 0; i < ansi.size(); ++i) {
    const char c = ansi[i];
    const uint32_t u = platform::unicodeOfAnsi(static_cast<unsigned char>(c));
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
    } else if (c == '\t' || (u >= 0x20 && !(u >= 0x7F && u < 0xA0))) {
      out += c;
    }
  }
  return out;
}

// Before the clipboard's text is read: when another program on the display copied last, its copy
// becomes the clipboard's. False when that program did not hand its text over in time.
bool takeDisplayCopy() {
  auto reader = sDisplayReader.load();
  if (!reader || !openedByCallerNow()) return true;
  std::string utf8;
  const platform::detail::DisplayClipboard found = reader(utf8);
  if (found == platform::detail::DisplayClipboard::Ours) return true;
  if (found == platform::detail::DisplayClipboard::Unanswered) return false;
  HGLOBAL mem = nullptr;
  if (found == platform::detail::DisplayClipboard::Text) {
    const std::string text = programTextOf(utf8);
    mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    char* to = mem ? static_cast<char*>(GlobalLock(mem)) : nullptr;
    if (!to) {
      if (mem) GlobalFree(mem);
      return false;
    }
    std::memcpy(to, text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
  }
  std::vector<Entry> old;
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    old.swap(c.entries);
    if (mem) c.entries.push_back({CF_TEXT, mem});
    c.owner = nullptr;
  }
  for (const Entry& e : old) release(e);
  return true;
}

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
  if (format == CF_TEXT && !takeDisplayCopy()) {
    SetLastError(ERROR_TIMEOUT);
    return nullptr;
  }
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

void setDisplayClipboardReader(DisplayClipboard (*reader)(std::string& utf8)) { sDisplayReader = reader; }

bool clipboardTextForDisplay(std::string& utf8) {
  std::string text;
  {
    auto& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = std::find_if(c.entries.begin(), c.entries.end(), [](const Entry& e) { return e.format == CF_TEXT; });
    if (it == c.entries.end() || !it->data) return false;
    const SIZE_T size = GlobalSize(it->data);
    if (const char* from = static_cast<const char*>(GlobalLock(it->data))) {
      text.assign(from, strnlen(from, size));
      GlobalUnlock(it->data);
    }
  }
  utf8.clear();
  const std::string all = platform::utf8FromAnsi(text);
  utf8.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (!(all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')) utf8 += all[i];
  return true;
}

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
