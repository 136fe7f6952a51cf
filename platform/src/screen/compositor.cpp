// The screen compositor: stacks the window surfaces as a person would see them.
#include <algorithm>
#include <cstring>

#include "internal/window_target.h"
#include "platform/win_user.h"
#include "window/core.h"

namespace platform::detail {

namespace {

constexpr uint32_t kDesktop = 0x008080;

// One layer of the stack: a surface placed on the screen, limited to a screen rectangle.
struct Layer {
  std::shared_ptr<Surface> surface;
  int screenX = 0, screenY = 0;
  RECT clip{};  // screen coordinates
};

void collect(Window* w, const RECT& clip, bool force, std::vector<Layer>& out) {
  if (!force && !(w->style & WS_VISIBLE)) return;
  RECT wr = windowRectScreen(w);
  RECT visible;
  if (!IntersectRect(&visible, &wr, &clip)) return;
  if (w->surface) out.push_back(Layer{w->surface, wr.left, wr.top, visible});
  RECT client = clientRectScreen(w);
  RECT childClip;
  if (!IntersectRect(&childClip, &client, &clip)) return;
  // Children bottom to top, over their parent. A WS_EX_TRANSPARENT child (a group box) lets its
  // siblings show through it: it goes beneath all of them, as the platform paints such a window
  // before its siblings.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if ((*it)->exStyle & WS_EX_TRANSPARENT) collect(*it, childClip, false, out);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (!((*it)->exStyle & WS_EX_TRANSPARENT)) collect(*it, childClip, false, out);
}

// Paints the layers into out, which shows the screen rectangle area.
void paint(const std::vector<Layer>& layers, const RECT& area, uint32_t* out) {
  int width = area.right - area.left;
  for (const Layer& l : layers) {
    RECT r;
    if (!IntersectRect(&r, &l.clip, &area)) continue;
    std::lock_guard<std::mutex> hold(l.surface->lock);
    Surface& s = *l.surface;
    for (int y = r.top; y < r.bottom; ++y) {
      int sy = y - l.screenY;
      if (sy < 0 || sy >= s.height) continue;
      int x0 = std::max<int>(r.left, l.screenX), x1 = std::min<int>(r.right, l.screenX + s.width);
      if (x1 <= x0) continue;
      memcpy(out + static_cast<size_t>(y - area.top) * width + (x0 - area.left), s.row(sy) + (x0 - l.screenX),
             static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    }
  }
}

// Every visible top-level window from the bottom up; `forced` is drawn even when hidden.
std::vector<Layer> stack(const RECT& area, Window* forced) {
  std::vector<Layer> layers;
  auto& tops = topLevelWindows();
  Window* forcedRoot = forced ? rootOf(forced) : nullptr;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* t = *it;
    if (t->messageOnly) continue;
    if (t == forcedRoot && forced && !reallyVisible(forced)) {
      // A hidden window shows its own content: draw its tree on its own.
      collect(forced, area, true, layers);
      continue;
    }
    collect(t, area, false, layers);
  }
  return layers;
}

}  // namespace

bool composeWindowArea(HWND hwnd, bool wholeWindow, const RECT& rect, uint32_t* out) {
  std::vector<Layer> layers;
  RECT area;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return false;
    POINT origin;
    if (wholeWindow) {
      RECT wr = windowRectScreen(w);
      origin = POINT{wr.left, wr.top};
    } else {
      origin = clientOriginScreen(w);
    }
    area = rect;
    OffsetRect(&area, origin.x, origin.y);
    layers = stack(area, w);
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return true;
  std::fill(out, out + static_cast<size_t>(width) * height, kDesktop);
  paint(layers, area, out);
  return true;
}

bool composeTopLevel(HWND hwnd, const RECT& rect, uint32_t* out) {
  std::vector<Layer> layers;
  RECT area = rect;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return false;
    RECT wr = windowRectScreen(w);
    OffsetRect(&area, wr.left, wr.top);
    collect(w, area, true, layers);
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return true;
  std::fill(out, out + static_cast<size_t>(width) * height, kDesktop);
  paint(layers, area, out);
  return true;
}

uint64_t takeTopLevelChanges(HWND hwnd, RECT& dirty) {
  dirty = RECT{};
  std::vector<Layer> layers;
  RECT wr;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    wr = windowRectScreen(w);
    collect(w, wr, true, layers);
  }
  // FNV-1a over the layout: which surface lies where, and how much of it shows.
  uint64_t sig = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    sig ^= v;
    sig *= 1099511628211ull;
  };
  for (const Layer& l : layers) {
    mix(reinterpret_cast<uintptr_t>(l.surface.get()));
    mix(static_cast<uint64_t>(l.screenX - wr.left) << 32 ^ static_cast<uint32_t>(l.screenY - wr.top));
    mix(static_cast<uint64_t>(l.clip.left - wr.left) << 32 ^ static_cast<uint32_t>(l.clip.top - wr.top));
    mix(static_cast<uint64_t>(l.clip.right - wr.left) << 32 ^ static_cast<uint32_t>(l.clip.bottom - wr.top));
    std::lock_guard<std::mutex> hold(l.surface->lock);
    mix(static_cast<uint64_t>(l.surface->width) << 32 ^ static_cast<uint32_t>(l.surface->height));
    RECT d = l.surface->dirty;
    l.surface->dirty = RECT{};
    if (IsRectEmpty(&d)) continue;
    OffsetRect(&d, l.screenX, l.screenY);
    RECT shown;
    if (!IntersectRect(&shown, &d, &l.clip)) continue;
    OffsetRect(&shown, -wr.left, -wr.top);
    UnionRect(&dirty, &dirty, &shown);
  }
  return sig;
}

void composeScreen(Surface& out) {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  RECT area{0, 0, width, height};
  std::vector<Layer> layers;
  {
    CoreLock hold(coreMutex());
    layers = stack(area, nullptr);
  }
  std::lock_guard<std::mutex> hold(out.lock);
  out.resize(width, height, kDesktop);
  std::fill(out.pixels.begin(), out.pixels.end(), kDesktop);
  paint(layers, area, out.pixels.data());
}

}  // namespace platform::detail
