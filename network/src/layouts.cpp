// The six system-configuration layouts: MDI children that hold the channel panes of their
// configuration in a grid, separated by splitter bars the user drags with the mouse.
//
// Each layout remembers two gWindowRects entries: its window position and size, and its bar
// positions (x = first vertical bar, y = first horizontal bar, width = second vertical bar,
// height = second horizontal bar). Bars are clamped into the client area at every layout, but
// the remembered positions are the ones the last drag left. Minimised and maximised geometry is
// never remembered, so the window always reopens at its last normal place and size.
#include "network/layouts.h"

#include <array>
#include <iterator>

#include "core/preferences.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "network/panes.h"

namespace {

// Half the width of a bar's grab zone and focus rectangle, and the closest a bar comes to an edge.
constexpr int kBarHalfWidth = 2;
constexpr int kBarMargin = 50;

enum Bar { kBarX1, kBarY1, kBarX2, kBarY2, kBarCount };

// One layout's bars and drag state; each layout class has its own.
struct SplitterBarState {
  int bars[kBarCount];      // client x of a vertical bar, client y of a horizontal one
  bool dragging[kBarCount];  // the bar is grabbed
  HCURSOR cursorSizeNS;
  HCURSOR cursorSizeWE;
  HCURSOR cursorArrow;
  HINSTANCE instance;
  HWND panes[kChannelCount];  // the layout's own panes, index channel - 1
};

struct LayoutSpec {
  int slot;                      // index in gConfigurationWindows
  int windowEntry;               // gWindowRects entry of the window; the bars are in the next one
  std::array<bool, kBarCount> hasBar;
  std::array<int, 9> panes;      // channel numbers in creation order, 0 ends the list
};

enum LayoutId { kHomeTheatre, kStereo, kQuadro, kQlm52, kQlm72, kQlm22, kLayoutCount };

constexpr LayoutSpec kLayouts[kLayoutCount] = {
    {kHomeTheatreLayout, 8, {true, true, true, false}, {1, 2, 3, 4, 5, 6}},
    {kStereoLayout, 10, {true, false, false, false}, {1, 3}},
    {kQuadroLayout, 12, {true, true, false, false}, {1, 3, 4, 6}},
    {kQlm52Layout, 15, {true, true, true, false}, {1, 2, 3, 4, 5, 6, 7}},
    {kQlm72Layout, 19, {true, true, true, true}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {kQlm22Layout, 23, {true, true, false, false}, {1, 3, 5, 7}},
};

SplitterBarState sBarStates[kLayoutCount];

bool isVertical(int bar) { return bar == kBarX1 || bar == kBarX2; }

// The remembered bar positions, field by field.
std::int32_t& rememberedBar(const LayoutSpec& spec, int bar) {
  WindowRect& r = gWindowRects[spec.windowEntry + 1];
  switch (bar) {
    case kBarX1: return r.x;
    case kBarY1: return r.y;
    case kBarX2: return r.width;
    default: return r.height;
  }
}

struct PaneRect {
  int channel;
  int x, y, width, height;
};

// Where each pane of a layout goes in a client area of w x h.
int paneRects(LayoutId layout, const int* bar, int w, int h, PaneRect* out) {
  const int x1 = bar[kBarX1], x2 = bar[kBarX2], y1 = bar[kBarY1], y2 = bar[kBarY2];
  const int m = (x2 - x1) / 2;
  // The cells shared by several layouts.
  const PaneRect top1{1, 1, 1, x1 - 2, y1 - 2}, top2{2, x1 + 1, 1, x2 - x1, y1 - 2}, top3{3, x2 + 3, 1, w - x2 - 4, y1 - 2};
  const PaneRect bottomLeft{4, 1, y1 + 2, x1 - 2, h - y1 - 3}, bottomRight{6, x2 + 3, y1 + 2, w - x2 - 4, h - y1 - 3};
  const PaneRect sub1{5, x1 + 1, y1 + 2, m, h - y1 - 3}, sub2{7, x1 + m + 3, y1 + 2, m - 2, h - y1 - 3};
  const PaneRect quadro[4] = {{1, 1, 1, x1 - 2, y1 - 2},
                              {3, x1 + 1, 1, w - x1 - 3, y1 - 2},
                              {4, 1, y1 + 2, x1 - 2, h - y1 - 3},
                              {6, x1 + 1, y1 + 2, w - x1 - 3, h - y1 - 3}};
  int n = 0;
  switch (layout) {
    case kHomeTheatre:
      for (const PaneRect& r : {top1, top2, top3, bottomLeft, PaneRect{5, x1 + 1, y1 + 2, x2 - x1, h - y1 - 3}, bottomRight})
        out[n++] = r;
      break;
    case kStereo:
      out[n++] = {1, 1, 1, x1 - 2, h - 3};
      out[n++] = {3, x1 + 1, 1, w - x1 - 3, h - 3};
      break;
    case kQuadro:
      for (const PaneRect& r : quadro) out[n++] = r;
      break;
    case kQlm22:
      for (int i = 0; i < 4; ++i) out[n++] = {std::array{1, 3, 5, 7}[i], quadro[i].x, quadro[i].y, quadro[i].width, quadro[i].height};
      break;
    case kQlm52:
      for (const PaneRect& r : {top1, top2, top3, bottomLeft, sub1, bottomRight, sub2}) out[n++] = r;
      break;
    case kQlm72:
      for (const PaneRect& r : {top1, top2, top3, PaneRect{8, 1, y1 + 2, x1 - 2, y2 - y1 - 3},
                                PaneRect{9, x2 + 3, y1 + 2, w - x2 - 4, y2 - y1 - 3}, sub1, sub2,
                                PaneRect{4, 1, y2 + 2, x1 - 2, h - y2 - 3}, PaneRect{6, x2 + 3, y2 + 2, w - x2 - 4, h - y2 - 3}})
        out[n++] = r;
      break;
    case kLayoutCount: break;
  }
  return n;
}

bool inGrabZone(int bar, int v) { return bar - kBarHalfWidth < v && v < bar + kBarHalfWidth; }

RECT focusRect(HWND hwnd, int bar, int position) {
  RECT client{};
  GetClientRect(hwnd, &client);
  if (isVertical(bar)) return {position - kBarHalfWidth, 0, position + kBarHalfWidth, client.bottom};
  return {1, position - kBarHalfWidth, client.right, position + kBarHalfWidth};
}

// Signed client coordinates: a captured pointer left of or above the window gives a negative
// value, which the next layout clamps to the near edge.
int mouseX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int mouseY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

bool anyDragging(const SplitterBarState& s) {
  for (bool d : s.dragging)
    if (d) return true;
  return false;
}

// ---- Message handlers ----------------------------------------------------------------------

// onCreate() - WM_CREATE: bars from the remembered entry, the panes, the cursors.
void onCreate(LayoutId layout, HWND hwnd, LPARAM lParam) {
  const LayoutSpec& spec = kLayouts[layout];
  SplitterBarState& s = sBarStates[layout];
  s = {};
  s.instance = reinterpret_cast<const CREATESTRUCTA*>(lParam)->hInstance;
  for (int bar = 0; bar < kBarCount; ++bar)
    if (spec.hasBar[bar]) s.bars[bar] = rememberedBar(spec, bar);
  for (int channel : spec.panes) {
    if (channel == 0) break;
    char className[8] = "Pane 0", windowName[8] = "Child 0";
    className[5] = windowName[6] = static_cast<char>('0' + channel);
    s.panes[channel - 1] = gPaneWindows[channel - 1] = CreateWindowExA(WS_EX_WINDOWEDGE, className, windowName,
                                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, hwnd, nullptr,
                                                s.instance, nullptr);
  }
  s.cursorSizeNS = LoadCursorA(nullptr, IDC_SIZENS);
  s.cursorSizeWE = LoadCursorA(nullptr, IDC_SIZEWE);
  s.cursorArrow = LoadCursorA(nullptr, IDC_ARROW);
}

// onMove() - WM_MOVE: the outer position from the client origin (two unsigned words).
void onMove(LayoutId layout, HWND hwnd, LPARAM lParam) {
  if (!hasNormalPlace(hwnd)) return;
  WindowRect& r = gWindowRects[kLayouts[layout].windowEntry];
  r.x = LOWORD(lParam) - GetSystemMetrics(SM_CXFRAME);
  r.y = HIWORD(lParam) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYFRAME);
  if (r.x > gUsableScreenWidth) r.x = 0;
  if (r.y > gUsableScreenHeight) r.y = 0;
}

// onSize() - WM_SIZE (the size in the message is not used): remember the outer size, clamp the
// remembered place and the bars, move the panes, repaint.
void onSize(LayoutId layout, HWND hwnd, WPARAM sizeType) {
  if (sizeType == SIZE_MINIMIZED || IsIconic(hwnd)) return;
  const LayoutSpec& spec = kLayouts[layout];
  SplitterBarState& s = sBarStates[layout];
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right, h = client.bottom;
  if (sizeType != SIZE_MAXIMIZED && !IsZoomed(hwnd)) {
    WindowRect& r = gWindowRects[spec.windowEntry];
    r.width = w + 2 * GetSystemMetrics(SM_CXFRAME);
    r.height = h + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    if (r.x < 0 || r.x > gUsableScreenWidth) r.x = 0;
    if (r.y < 0 || r.y > gUsableScreenHeight) r.y = 0;
    if (r.width > gUsableScreenWidth) r.width = gUsableScreenWidth;
    if (r.height > gUsableScreenHeight) r.height = gUsableScreenHeight;
  }
  for (int bar = 0; bar < kBarCount; ++bar) {
    if (!spec.hasBar[bar]) continue;
    const int size = isVertical(bar) ? w : h;
    int& v = s.bars[bar];
    if (v > size - kBarMargin) v = size - kBarMargin;
    else if (v < kBarMargin) v = kBarMargin;
  }
  PaneRect rects[9];
  const int n = paneRects(layout, s.bars, w, h, rects);
  for (int i = 0; i < n; ++i) {
    const PaneRect& p = rects[i];
    if (s.panes[p.channel - 1] != nullptr) MoveWindow(s.panes[p.channel - 1], p.x, p.y, p.width, p.height, FALSE);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

// onMouseMove() - WM_MOUSEMOVE: with the left button alone, drag the grabbed bars (focus
// rectangles only; the panes move at the release); otherwise show the cursor of the bar under
// the pointer.
void onMouseMove(LayoutId layout, HWND hwnd, WPARAM keys, LPARAM lParam) {
  const LayoutSpec& spec = kLayouts[layout];
  SplitterBarState& s = sBarStates[layout];
  const int x = mouseX(lParam), y = mouseY(lParam);
  if (keys != MK_LBUTTON) {
    HCURSOR cursor = s.cursorArrow;
    for (int bar : {kBarX1, kBarX2, kBarY1, kBarY2}) {
      if (!spec.hasBar[bar] || !inGrabZone(s.bars[bar], isVertical(bar) ? x : y)) continue;
      cursor = isVertical(bar) ? s.cursorSizeWE : s.cursorSizeNS;
      break;
    }
    if (GetCursor() != cursor) SetCursor(cursor);
    return;
  }
  if (!anyDragging(s)) return;
  HDC dc = GetDC(hwnd);
  for (int bar = 0; bar < kBarCount; ++bar) {
    if (!s.dragging[bar]) continue;
    RECT old = focusRect(hwnd, bar, s.bars[bar]);
    DrawFocusRect(dc, &old);
    s.bars[bar] = isVertical(bar) ? x : y;
    RECT now = focusRect(hwnd, bar, s.bars[bar]);
    DrawFocusRect(dc, &now);
  }
  ReleaseDC(hwnd, dc);
  for (int bar = 0; bar < kBarCount; ++bar)
    if (spec.hasBar[bar]) rememberedBar(spec, bar) = s.bars[bar];
}

// onLButtonDown() - WM_LBUTTONDOWN: grab every bar under the pointer (two at a crossing).
void onLButtonDown(LayoutId layout, HWND hwnd, LPARAM lParam) {
  const LayoutSpec& spec = kLayouts[layout];
  SplitterBarState& s = sBarStates[layout];
  const int x = mouseX(lParam), y = mouseY(lParam);
  for (int bar = 0; bar < kBarCount; ++bar)
    s.dragging[bar] = spec.hasBar[bar] && inGrabZone(s.bars[bar], isVertical(bar) ? x : y);
  if (!anyDragging(s)) return;
  SetCapture(hwnd);
  SetCursor(s.dragging[kBarX1] || s.dragging[kBarX2] ? s.cursorSizeWE : s.cursorSizeNS);
}

// onLButtonUp() - WM_LBUTTONUP: release the bars and, grabbed or not, lay the panes out again.
void onLButtonUp(LayoutId layout, HWND hwnd) {
  SplitterBarState& s = sBarStates[layout];
  if (anyDragging(s)) {
    ReleaseCapture();
    HDC dc = GetDC(hwnd);
    for (int bar = 0; bar < kBarCount; ++bar) {
      if (!s.dragging[bar]) continue;
      RECT r = focusRect(hwnd, bar, s.bars[bar]);
      DrawFocusRect(dc, &r);
      s.dragging[bar] = false;
    }
    ReleaseDC(hwnd, dc);
  }
  PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, 0);
}

LRESULT layoutProc(LayoutId layout, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: onCreate(layout, hwnd, lParam); break;
    case WM_DESTROY:
      if (gConfigurationWindows[kLayouts[layout].slot] == hwnd) gConfigurationWindows[kLayouts[layout].slot] = nullptr;
      break;
    case WM_CLOSE: DestroyWindow(hwnd); break;
    case WM_MOVE: onMove(layout, hwnd, lParam); break;
    case WM_SIZE: onSize(layout, hwnd, wParam); break;
    case WM_MOUSEMOVE: onMouseMove(layout, hwnd, wParam, lParam); break;
    case WM_LBUTTONDOWN: onLButtonDown(layout, hwnd, lParam); break;
    case WM_LBUTTONUP: onLButtonUp(layout, hwnd); break;
  }
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK homeTheatreSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kHomeTheatre, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK stereoSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kStereo, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK quadroSplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQuadro, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm52SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm52, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm72SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm72, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK qlm22SplitterWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return layoutProc(kQlm22, hwnd, msg, wParam, lParam);
}

// ---- Creators ------------------------------------------------------------------------------------

void createHomeTheatreSplitter() {
  gConfigurationWindows[kHomeTheatreLayout] = createMdiChild("Splitter", "Home Theatre System Configuration", 8);
}
void createStereoSplitter() {
  gConfigurationWindows[kStereoLayout] = createMdiChild("Splitter1", "Stereo System Configuration", 10);
}
void createQuadroSplitter() {
  gConfigurationWindows[kQuadroLayout] = createMdiChild("Splitter2", "Quadro System Configuration", 12);
}
void createQlm52Splitter() {
  gConfigurationWindows[kQlm52Layout] = createMdiChild("Splitter3", "5.2 QLM System Configuration", 15);
}
void createQlm72Splitter() {
  gConfigurationWindows[kQlm72Layout] = createMdiChild("Splitter4", "7.2 QLM System Configuration", 19);
}
void createQlm22Splitter() {
  gConfigurationWindows[kQlm22Layout] = createMdiChild("Splitter5", "2.2 QLM System Configuration", 23);
}

bool createConfigurationWindow(int systemConfiguration) {
  switch (systemConfiguration) {
    case kConfigStereo: createStereoSplitter(); return true;
    case kConfigHomeTheatre: createHomeTheatreSplitter(); return true;
    case kConfigQuadro: createQuadroSplitter(); return true;
    case kConfigQlm52: createQlm52Splitter(); return true;
    case kConfigQlm72:
    case kConfigQlm72Cabs: createQlm72Splitter(); return true;
    case kConfigQlm22: createQlm22Splitter(); return true;
  }
  return false;
}
