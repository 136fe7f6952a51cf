// Block transfers and device-independent bitmaps: BitBlt, StretchBlt, StretchDIBits,
// SetDIBitsToDevice, GetDIBits, SetDIBits, CreateDIBitmap.
//
// A source is read completely before the destination is locked, so a DC can be its own source and
// no two pixel locks are ever held at once. Stretching picks the nearest source pixel in every
// mode (COLORONCOLOR behaviour); a 2:1 stretch doubles each pixel exactly. A monochrome source
// drawn into a colour destination gives the destination's text colour for black and its
// background colour for white; a colour source drawn into a monochrome bitmap gives white where
// it matches the source DC's background colour and black elsewhere.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"
#include "internal/gdi_dc.h"

namespace platform::detail::gdi {
namespace {

// A read-only view of DIB memory.
struct DibView {
  int width = 0, height = 0;
  bool topDown = false;
  int bpp = 0;
  ptrdiff_t stride = 0;
  const uint8_t* bits = nullptr;
  const RGBQUAD* colors = nullptr;
  int colorCount = 0;
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  bool bitfields = false;

  bool init(const BITMAPINFO* info, const void* data) {
    if (!info || !data) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
    width = h.biWidth;
    height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    topDown = h.biHeight < 0;
    bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) {
      bitfields = true;
      const auto* m = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
      for (int i = 0; i < 3; ++i) masks[i] = m[i];
    } else if (h.biCompression != BI_RGB) {
      return false;
    } else if (bpp == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
      bitfields = true;
    }
    if (bpp <= 8) {
      colorCount = h.biClrUsed ? int(h.biClrUsed) : (1 << bpp);
      colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
    }
    stride = ((ptrdiff_t(width) * bpp + 31) / 32) * 4;
    bits = static_cast<const uint8_t*>(data);
    return true;
  }

  static uint32_t channel(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t m = mask >> shift, c = (v & mask) >> shift;
    return m == 255 ? c : (c * 255 + m / 2) / m;
  }

  // Pixel at (x, y) counted from the top row.
  uint32_t get(int x, int y) const {
    const uint8_t* row = bits + (topDown ? y : height - 1 - y) * stride;
    switch (bpp) {
      case 32:
        if (!bitfields) return (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
        [[fallthrough]];
      case 16: {
        uint32_t v = bpp == 32 ? *reinterpret_cast<const uint32_t*>(row + x * 4)
                               : uint32_t(row[x * 2]) | (uint32_t(row[x * 2 + 1]) << 8);
        return (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
      }
      case 24:
        return (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
      default: {
        int index;
        if (bpp == 8) index = row[x];
        else if (bpp == 4) index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
        else index = (row[x / 8] >> (7 - (x & 7))) & 1;
        if (index >= colorCount) return 0;
        const RGBQUAD& q = colors[index];
        return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
      }
    }
  }
};

// Source pixels as the destination sees them (monochrome/colour conversions).
void convertForDestination(std::vector<uint32_t>& px, bool srcMono, uint32_t srcBk, Dc* dst, bool dstMono) {
  if (srcMono && !dstMono) {
    uint32_t fg = pixelFromColorref(dst->st.textColor), bg = pixelFromColorref(dst->st.bkColor);
    for (auto& p : px) p = p ? bg : fg;
  } else if (!srcMono && dstMono) {
    for (auto& p : px) p = p == srcBk ? 0xFFFFFF : 0;
  }
}

bool isMono(Dc* dc) { return dc->kind == DcKind::Memory && dc->st.bitmap && dc->st.bitmap->mono; }

// Writes a w x h block of source pixels (already stretched to the destination size) through a
// ternary rop at logical (x, y) of dst.
void writeBlock(Dc* dst, int x, int y, int w, int h, const std::vector<uint32_t>* src, DWORD rop) {
  DrawTarget t;
  if (!lockTarget(dst, t)) return;
  BrushInfo brush = brushInfo(dst->st.brush);
  bool usesPat = ropUsesPattern(rop);
  int x0 = x + t.dx, y0 = y + t.dy;
  RECT r = intersect(RECT{x0, y0, x0 + w, y0 + h}, t.clip);
  bool copy = ((rop >> 16) & 0xFF) == 0xCC;
  for (int cy = r.top; cy < r.bottom; ++cy)
    for (int cx = r.left; cx < r.right; ++cx) {
      uint32_t s = src ? (*src)[size_t(cy - y0) * w + (cx - x0)] : 0;
      if (copy) {
        t.canvas.set(cx, cy, s);
        continue;
      }
      uint32_t pat = 0;
      if (usesPat && !brushPixel(brush, dst->st, cx - t.devX, cy - t.devY, pat)) continue;
      t.canvas.set(cx, cy, applyRop3(rop, pat, s, t.canvas.get(cx, cy)));
    }
}

// Which part of a transfer can show: the destination rectangle cut to the destination's clip, and
// the source pixels those destination pixels take (destination pixel i of a span of dw takes
// source pixel i * sw / dw, counted from the far end when mirrored: a 2:1 stretch doubles every
// pixel, shrinking keeps the first of each group). A negative width or height names the
// rectangle from x + w + 1 to x, so the mirroring idiom StretchBlt(dc, w - 1, 0, -w, h, ...) fills
// columns 0..w-1. Only the visible part is read and resampled.
struct Plan {
  int dx0 = 0, dy0 = 0, aw = 0, ah = 0;  // destination rectangle (logical)
  int asw = 0, ash = 0;                  // source size
  bool flipX = false, flipY = false;
  RECT part{};                           // visible destination pixels, relative to (dx0, dy0)
  int jx0 = 0, jx1 = 0, jy0 = 0, jy1 = 0;  // source pixels needed, relative to the source origin

  int srcX(int i) const {
    int j = int(int64_t(i) * asw / aw);
    return flipX ? asw - 1 - j : j;
  }
  int srcY(int r) const {
    int j = int(int64_t(r) * ash / ah);
    return flipY ? ash - 1 - j : j;
  }
};

bool makePlan(Dc* dst, int x, int y, int w, int h, int sw, int sh, Plan& p) {
  p.flipX = (w < 0) != (sw < 0);
  p.flipY = (h < 0) != (sh < 0);
  p.dx0 = w < 0 ? x + w + 1 : x;
  p.dy0 = h < 0 ? y + h + 1 : y;
  p.aw = std::abs(w);
  p.ah = std::abs(h);
  p.asw = std::abs(sw);
  p.ash = std::abs(sh);
  if (p.aw == 0 || p.ah == 0 || p.asw == 0 || p.ash == 0) return false;
  RECT clip;
  {
    DrawTarget t;
    if (!lockTarget(dst, t)) return false;
    clip = RECT{t.clip.left - t.dx, t.clip.top - t.dy, t.clip.right - t.dx, t.clip.bottom - t.dy};
  }
  RECT vis = intersect(RECT{p.dx0, p.dy0, int(std::min<int64_t>(int64_t(p.dx0) + p.aw, INT32_MAX)),
                            int(std::min<int64_t>(int64_t(p.dy0) + p.ah, INT32_MAX))},
                       clip);
  if (rectEmpty(vis)) return false;
  p.part = RECT{vis.left - p.dx0, vis.top - p.dy0, vis.right - p.dx0, vis.bottom - p.dy0};
  int a = p.srcX(p.part.left), b = p.srcX(p.part.right - 1);
  p.jx0 = std::min(a, b);
  p.jx1 = std::max(a, b);
  a = p.srcY(p.part.top);
  b = p.srcY(p.part.bottom - 1);
  p.jy0 = std::min(a, b);
  p.jy1 = std::max(a, b);
  return true;
}

// Resamples the needed source block (jx0..jx1 x jy0..jy1) onto the visible part and writes it.
void drawPlan(Dc* dst, const Plan& p, const std::vector<uint32_t>& block, DWORD rop) {
  int bw = p.jx1 - p.jx0 + 1;
  int pw = p.part.right - p.part.left, ph = p.part.bottom - p.part.top;
  std::vector<uint32_t> out(size_t(pw) * size_t(ph));
  std::vector<int> cols(static_cast<size_t>(pw));
  for (int i = 0; i < pw; ++i) cols[size_t(i)] = p.srcX(p.part.left + i) - p.jx0;
  for (int r = 0; r < ph; ++r) {
    const uint32_t* row = block.data() + size_t(p.srcY(p.part.top + r) - p.jy0) * bw;
    for (int i = 0; i < pw; ++i) out[size_t(r) * pw + i] = row[cols[size_t(i)]];
  }
  writeBlock(dst, p.dx0 + p.part.left, p.dy0 + p.part.top, pw, ph, &out, rop);
}

bool blit(HDC hdcDst, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int sw, int sh, DWORD rop) {
  Dc* dst = lookupDc(hdcDst);
  if (!dst) return false;
  if (!ropUsesSource(rop)) {
    DrawTarget t;
    if (!lockTarget(dst, t)) return true;
    RECT r = normalized(RECT{x + t.dx, y + t.dy, x + w + t.dx, y + h + t.dy});
    fillRectRop3(t, r, brushInfo(dst->st.brush), dst->st, rop);
    return true;
  }
  Dc* src = lookupDc(hdcSrc);
  if (!src) return false;
  Plan p;
  if (!makePlan(dst, x, y, w, h, sw, sh, p)) return true;
  int sx0 = sw < 0 ? xs + sw + 1 : xs, sy0 = sh < 0 ? ys + sh + 1 : ys;
  std::vector<uint32_t> block;
  if (!readDeviceRect(src, devX(src, sx0 + p.jx0), devY(src, sy0 + p.jy0), p.jx1 - p.jx0 + 1, p.jy1 - p.jy0 + 1,
                      block))
    return false;
  convertForDestination(block, isMono(src), pixelFromColorref(src->st.bkColor), dst, isMono(dst));
  drawPlan(dst, p, block, rop);
  return true;
}

// Reads a block of a DIB, (x, yTop) counted from the image's top-left corner, into top-down
// pixels; pixels outside the image are black.
void readDib(const DibView& v, int x, int yTop, int w, int h, std::vector<uint32_t>& out) {
  out.assign(size_t(w) * size_t(h), 0);
  for (int j = 0; j < h; ++j) {
    int64_t row = int64_t(yTop) + j;
    if (row < 0 || row >= v.height) continue;
    for (int i = 0; i < w; ++i) {
      int64_t col = int64_t(x) + i;
      if (col >= 0 && col < v.width) out[size_t(j) * w + i] = v.get(int(col), int(row));
    }
  }
}

}  // namespace
}  // namespace platform::detail::gdi

using namespace platform::detail;
using namespace platform::detail::gdi;

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return blit(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop & 0x00FFFFFF) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  return blit(dst, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop & 0x00FFFFFF) ? TRUE : FALSE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* dc = lookupDc(hdc);
  DibView v;
  if (!dc || usage != DIB_RGB_COLORS || !v.init(info, bits)) return 0;
  rop &= 0x00FFFFFF;
  int sx0 = srcWidth < 0 ? xSrc + srcWidth + 1 : xSrc, sy0 = srcHeight < 0 ? ySrc + srcHeight + 1 : ySrc;
  int asw = std::abs(srcWidth), ash = std::abs(srcHeight);
  if (destWidth == 0 || destHeight == 0 || asw == 0 || ash == 0) return 0;
  // The source rectangle of a bottom-up DIB counts its y from the bottom row.
  int top = v.topDown ? sy0 : v.height - sy0 - ash;
  if (dc->kind == DcKind::Printer) {
    std::vector<uint32_t> whole;
    readDib(v, sx0, top, asw, ash, whole);
    recordPrinterStretch(dc, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, info->bmiHeader,
                         whole);
  }
  Plan p;
  if (!makePlan(dc, xDest, yDest, destWidth, destHeight, srcWidth, srcHeight, p)) return ash;
  std::vector<uint32_t> block;
  readDib(v, sx0 + p.jx0, top + p.jy0, p.jx1 - p.jx0 + 1, p.jy1 - p.jy0 + 1, block);
  if (isMono(dc))
    for (auto& px : block) px = px == pixelFromColorref(dc->st.bkColor) ? 0xFFFFFF : 0;
  drawPlan(dc, p, block, rop);
  return ash;
}

namespace {

int dibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// A copy of a BITMAPINFO with as many colour-table bytes as its header says it has.
std::vector<uint8_t> copyInfo(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  size_t extra = 0;
  if (h.biBitCount <= 8) extra = (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) * sizeof(RGBQUAD);
  else if (h.biCompression == BI_BITFIELDS) extra = 3 * sizeof(DWORD);
  size_t n = std::max<size_t>(h.biSize, sizeof(BITMAPINFOHEADER)) + extra;
  std::vector<uint8_t> out(std::max(n, sizeof(BITMAPINFO)), 0);
  std::memcpy(out.data(), info, n);
  return out;
}

// Fills the colour table GetDIBits reports for a 1-bit request.
void monoColourTable(BITMAPINFO* info) {
  info->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  (&info->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* dc = lookupDc(hdc);
  if (!dc || !info || !bits || usage != DIB_RGB_COLORS) return 0;
  // The bits hold scanLines rows starting at scan line startScan of the whole image.
  BITMAPINFOHEADER h = info->bmiHeader;
  int fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (int(startScan) >= fullHeight) return 0;
  int lines = std::min<int>(int(scanLines), fullHeight - int(startScan));
  std::vector<uint8_t> header = copyInfo(info);
  auto* bi = reinterpret_cast<BITMAPINFO*>(header.data());
  bi->bmiHeader.biHeight = h.biHeight < 0 ? -lines : lines;
  DibView v;
  if (!v.init(bi, bits)) return 0;
  // Scan line s of the full image sits in row s - startScan of the bits; for a bottom-up image
  // ySrc counts from the bottom, so the block's first row (from the top) is:
  std::vector<uint32_t> px;
  int w = int(width), hgt = int(height);
  px.assign(size_t(w) * size_t(hgt), 0);
  std::vector<char> valid(size_t(w) * size_t(hgt), 0);
  for (int j = 0; j < hgt; ++j) {
    int scan = h.biHeight < 0 ? ySrc + j : (ySrc + hgt - 1 - j);  // scan line counted from the image start
    int local = scan - int(startScan);
    if (local < 0 || local >= lines) continue;
    int rowTop = h.biHeight < 0 ? local : lines - 1 - local;
    for (int i = 0; i < w; ++i) {
      int col = xSrc + i;
      if (col < 0 || col >= v.width) continue;
      px[size_t(j) * w + i] = v.get(col, rowTop);
      valid[size_t(j) * w + i] = 1;
    }
  }
  DrawTarget t;
  if (!lockTarget(dc, t)) return lines;
  int x0 = xDest + t.dx, y0 = yDest + t.dy;
  RECT r = intersect(RECT{x0, y0, x0 + w, y0 + hgt}, t.clip);
  for (int cy = r.top; cy < r.bottom; ++cy)
    for (int cx = r.left; cx < r.right; ++cx) {
      size_t k = size_t(cy - y0) * w + (cx - x0);
      if (valid[k]) t.canvas.set(cx, cy, px[k]);
    }
  return lines;
}


int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  Dc* dc = lookupDc(hdc);
  auto* b = lookupAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!dc || !b || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (!bits) {
    if (h.biBitCount == 0) {
      // Describe the bitmap.
      h.biWidth = b->width;
      h.biHeight = b->height;
      h.biPlanes = 1;
      h.biBitCount = WORD(b->bitsPixel);
      h.biCompression = BI_RGB;
      h.biSizeImage = DWORD(dibStride(b->width, b->bitsPixel) * b->height);
      h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
      h.biClrUsed = h.biClrImportant = 0;
      return b->height;
    }
    if (h.biBitCount != 1 && h.biBitCount != 24 && h.biBitCount != 32) return 0;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    h.biSizeImage = DWORD(dibStride(h.biWidth, h.biBitCount) * height);
    if (h.biBitCount == 1) monoColourTable(info);
    return height ? height : 1;
  }
  if (usage != DIB_RGB_COLORS) return 0;
  if (h.biBitCount != 1 && h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return 0;
  int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  bool topDown = h.biHeight < 0;
  int bpp = h.biBitCount;
  int stride = dibStride(width, bpp);
  if (bpp == 1) monoColourTable(info);
  if (int(startScan) >= height) return 0;
  int lines = std::min<int>(int(scanLines), height - int(startScan));
  auto* out = static_cast<uint8_t*>(bits);
  std::lock_guard<std::mutex> hold(b->lock);
  Canvas c = b->canvas();
  for (int s = 0; s < lines; ++s) {
    int scan = int(startScan) + s;
    int row = topDown ? scan : height - 1 - scan;  // row of the image, counted from the top
    uint8_t* dst = out + size_t(s) * stride;
    std::memset(dst, 0, size_t(stride));
    if (row >= b->height) continue;
    for (int x = 0; x < width && x < b->width; ++x) {
      uint32_t p = c.get(x, row);
      if (bpp == 32) {
        dst[x * 4] = uint8_t(p);
        dst[x * 4 + 1] = uint8_t(p >> 8);
        dst[x * 4 + 2] = uint8_t(p >> 16);
        dst[x * 4 + 3] = 0;
      } else if (bpp == 24) {
        dst[x * 3] = uint8_t(p);
        dst[x * 3 + 1] = uint8_t(p >> 8);
        dst[x * 3 + 2] = uint8_t(p >> 16);
      } else if (Canvas::monoOf(p)) {
        dst[x / 8] |= uint8_t(0x80 >> (x & 7));
      }
    }
  }
  if (h.biSizeImage == 0) h.biSizeImage = DWORD(stride * height);
  return lines;
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  auto* b = lookupAs<Bitmap>(bitmap, OBJ_BITMAP);
  DibView v;
  if (!b || usage != DIB_RGB_COLORS || !info || !bits) return 0;
  BITMAPINFOHEADER h = info->bmiHeader;
  int fullHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (int(startScan) >= fullHeight) return 0;
  int lines = std::min<int>(int(scanLines), fullHeight - int(startScan));
  std::vector<uint8_t> header = copyInfo(info);
  auto* bi = reinterpret_cast<BITMAPINFO*>(header.data());
  bi->bmiHeader.biHeight = h.biHeight < 0 ? -lines : lines;
  if (!v.init(bi, bits)) return 0;
  std::lock_guard<std::mutex> hold(b->lock);
  Canvas c = b->canvas();
  for (int s = 0; s < lines; ++s) {
    int scan = int(startScan) + s;
    int row = h.biHeight < 0 ? scan : fullHeight - 1 - scan;
    int local = h.biHeight < 0 ? s : lines - 1 - s;
    if (row < 0 || row >= b->height) continue;
    for (int x = 0; x < v.width && x < b->width; ++x) c.set(x, row, v.get(x, local));
  }
  return lines;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header) return nullptr;
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  if (hdc && !lookupDc(hdc)) return nullptr;
  HBITMAP bm = hdc ? CreateCompatibleBitmap(hdc, header->biWidth, height) : CreateBitmap(header->biWidth, height, 1, 32, nullptr);
  if (bm && (init & CBM_INIT) && bits && info) SetDIBits(hdc, bm, 0, UINT(height), bits, info, usage);
  return bm;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  auto* b = lookupAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!b || !bits || size <= 0) return 0;
  std::lock_guard<std::mutex> hold(b->lock);
  Canvas c = b->canvas();
  int rowBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
  auto* out = static_cast<uint8_t*>(bits);
  LONG written = 0;
  for (int y = 0; y < b->height; ++y)
    for (int i = 0; i < rowBytes; ++i) {
      if (written >= size) return written;
      uint8_t v = 0;
      if (b->bitsPixel == 1) {
        for (int k = 0; k < 8; ++k) {
          int x = i * 8 + k;
          if (x < b->width && c.get(x, y)) v |= uint8_t(0x80 >> k);
        }
      } else {
        int bytes = b->bitsPixel / 8, x = i / bytes, ch = i % bytes;
        if (x < b->width) v = ch < 3 ? uint8_t(c.get(x, y) >> (8 * ch)) : 0;
      }
      out[written++] = v;
    }
  return written;
}

bool platform::detail::bitmapPixels(HBITMAP hbm, int& width, int& height, std::vector<uint32_t>& pixels) {
  auto* b = lookupAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!b) return false;
  std::lock_guard<std::mutex> hold(b->lock);
  Canvas c = b->canvas();
  width = b->width;
  height = b->height;
  pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = c.get(x, y);
  return true;
}
