// A memory DC drawing into a 32-bit top-down DIB section whose pixels the test reads directly.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/gdi_debug.h"
#include "platform/win32.h"

struct DibCanvas {
  int width = 0, height = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  uint32_t* bits = nullptr;

  DibCanvas(int w, int h, uint32_t fill = 0xFFFFFF) : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    oldBitmap = SelectObject(dc, bitmap);
    clear(fill);
  }
  ~DibCanvas() {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  void clear(uint32_t fill) {
    for (int i = 0; i < width * height; ++i) bits[i] = fill;
  }
  uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
  // Pixels that differ from the background, as (x, y) pairs.
  std::set<std::pair<int, int>> changed(uint32_t background = 0xFFFFFF) const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != background) s.insert({x, y});
    return s;
  }
  std::set<std::pair<int, int>> withColour(uint32_t colour) const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) == colour) s.insert({x, y});
    return s;
  }
  // Bounding box of the pixels that differ from the background (empty RECT when none).
  RECT bounds(uint32_t background = 0xFFFFFF) const {
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right <= r.left) r = RECT{0, 0, 0, 0};
    return r;
  }
  std::vector<uint32_t> snapshot() const { return std::vector<uint32_t>(bits, bits + width * height); }
};

// Selects an object for the lifetime of the guard and puts the previous one back.
struct Selected {
  HDC dc;
  HGDIOBJ previous;
  Selected(HDC d, HGDIOBJ o) : dc(d), previous(SelectObject(d, o)) {}
  ~Selected() { SelectObject(dc, previous); }
};

using Pixels = std::set<std::pair<int, int>>;
