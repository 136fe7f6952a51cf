// A 32-bit pixel surface. Every window paints into one of its own; the screen compositor
// stacks them. Pixels are 0x00RRGGBB in a uint32_t (in memory B, G, R, 0: the layout of a
// 32-bit top-down DIB).
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

// The allocator of window-sized pixel buffers. A large buffer is mapped from the system on its
// own and unmapped when freed, so a closed window's pixels go back at once: from the heap they
// could stay behind, pinned by small blocks made in their place meanwhile.
template <class T>
struct PixelAllocator {
  using value_type = T;
  static constexpr size_t kMappedBytes = 64 * 1024;

  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
      if (void* p = std::malloc(bytes ? bytes : 1)) return static_cast<T*>(p);
      throw std::bad_alloc();
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes)
      std::free(p);
    else
      munmap(p, bytes);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
  template <class U>
  bool operator!=(const PixelAllocator<U>&) const {
    return false;
  }
};
using PixelVector = std::vector<uint32_t, PixelAllocator<uint32_t>>;

// Bytes of pixels held by every surface alive (platform::windowCounts()).
inline std::atomic<int64_t> gSurfaceBytes{0};

struct Surface {
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() { gSurfaceBytes.fetch_sub(bytes(), std::memory_order_relaxed); }

  int64_t bytes() const { return static_cast<int64_t>(pixels.size() * sizeof(uint32_t)); }

  int width = 0;
  int height = 0;
  PixelVector pixels;  // width * height, row-major, top row first
  std::mutex lock;               // held while drawing into or reading from the surface
  // What may have been drawn since the display last took the picture (surface coordinates;
  // empty when nothing was). Kept under lock; only a presenter on a display reads and clears it.
  RECT dirty{};

  void markDirty(const RECT& r) {
    LONG l = r.left < 0 ? 0 : r.left, t = r.top < 0 ? 0 : r.top;
    LONG rr = r.right > width ? width : r.right, b = r.bottom > height ? height : r.bottom;
    if (rr <= l || b <= t) return;
    if (dirty.right <= dirty.left || dirty.bottom <= dirty.top) {
      dirty = RECT{l, t, rr, b};
      return;
    }
    if (l < dirty.left) dirty.left = l;
    if (t < dirty.top) dirty.top = t;
    if (rr > dirty.right) dirty.right = rr;
    if (b > dirty.bottom) dirty.bottom = b;
  }

  void resize(int w, int h, uint32_t fill) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    PixelVector next(static_cast<size_t>(w) * h, fill);
    gSurfaceBytes.fetch_add(static_cast<int64_t>(next.size() * sizeof(uint32_t)) - bytes(), std::memory_order_relaxed);
    for (int y = 0; y < h && y < height; ++y)
      for (int x = 0; x < w && x < width; ++x) next[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(y) * width + x];
    pixels.swap(next);
    width = w;
    height = h;
    dirty = RECT{0, 0, w, h};
  }
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

inline uint32_t pixelFromColorref(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}
inline COLORREF colorrefFromPixel(uint32_t p) { return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff); }

}  // namespace platform::detail
