// The channel panes "Pane 1" .. "Pane 9": channel K is drawn and edited in pane K.
//
// paneWndProc1 .. paneWndProc9 - one procedure per channel, all built on paneProc.
//   Left button (current channel only): Draw mode places the armed palette kind or draws a wire;
//   Move mode carries a component with its wires; double clicks wipe wires (Wipe Wire) or
//   components (Wipe Comp), or in Draw mode toggle a filter's by-pass or a port's plot flag.
//   Right button (any pane): makes the channel current and opens the component's dialog.
//   Globals: the working network, gCurrentPane, gEditorMode, gDragActive, gWireDrawing,
//   gMoveGrabActive, gSelectedComponent, gModalDialogOpen, gPaneWindows.
//
// Every completed edit stores the working network into the channel's block with the channel's
// store routine; the pane then repaints from the block. Terminals and wire ends never lie on the
// column x = 0, where a net point would read as a free slot: snapped x is at least 10. The pane
// captures the mouse for a wire or a Move gesture, so a button released outside still ends it on
// the grid.
#include "network/panes.h"

#include <algorithm>
#include <cstring>

#include "core/channel_network.h"
#include "core/frame_globals.h"
#include "core/frame_gdi.h"
#include "core/shared.h"
#include "core/window_handles.h"
#include "network/component_dialogs.h"
#include "network/connectivity.h"
#include "network/symbols.h"
#include "resources/system_design_dialog.h"

HWND gPaneWindows[kChannelCount] = {};
int gPaletteKind = 0;
int gDragActive = 0;
int gWireDrawing = 0;
int gMoveGrabActive = 0;

DLGPROC gRoomEqDialogProc = nullptr;

namespace {

constexpr int kMinGridX = 10;  // a net point at x = 0 would read as a free slot

// The gesture state shared by all panes; only the current pane uses it.
struct PaneEditState {
  GridPoint downSnapped;    // last left button-down or double click, snapped
  GridPoint upSnapped;      // last left button-up or placement, snapped
  GridPoint movePoint;      // last mouse move, raw client pixels
  GridPoint moveSnapped;    // last mouse move, snapped
  GridPoint lastDrawn;      // where the XOR image of the gesture was last drawn
  int rubberBandShown;      // 1 once an XOR image of the gesture is on screen
  int grabbedSlot;          // component carried by a Move grab, -1 none
  GridPoint grabOrigin;     // its terminal A when it was grabbed
};
PaneEditState gEdit{{}, {}, {}, {}, {}, 0, -1, {}};

using ChannelOperation = int (*)();
using PaintRoutine = void (*)(HWND, HDC);
constexpr ChannelOperation kStores[kChannelCount] = {
    storeChannelNetwork1, storeChannelNetwork2, storeChannelNetwork3, storeChannelNetwork4, storeChannelNetwork5,
    storeChannelNetwork6, storeChannelNetwork7, storeChannelNetwork8, storeChannelNetwork9};
constexpr ChannelOperation kLoads[kChannelCount] = {
    loadChannelNetwork1, loadChannelNetwork2, loadChannelNetwork3, loadChannelNetwork4, loadChannelNetwork5,
    loadChannelNetwork6, loadChannelNetwork7, loadChannelNetwork8, loadChannelNetwork9};
constexpr PaintRoutine kPaints[kChannelCount] = {paintPane1, paintPane2, paintPane3, paintPane4, paintPane5,
                                                 paintPane6, paintPane7, paintPane8, paintPane9};

bool operator==(GridPoint a, GridPoint b) { return a.x == b.x && a.y == b.y; }

// Counts bounded to the arrays, whatever a damaged project file put into the block.
int componentsInUse() { return std::clamp(gComponentCount, 0, kMaxComponents); }
int wiresInUse() { return std::clamp(gWireCount, 0, kMaxWires); }

const char* refusalCaption(int channel) { return channel <= 6 ? "Splitter W1" : "Splitter W7"; }

// The pointer of a mouse message in client pixels. A captured pointer outside the client area
// is brought back to the nearest grid line inside it.
GridPoint pointer(HWND hwnd, LPARAM lParam) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const auto inside = [](int v, int size) {
    if (v < 0) return 0;
    if (v >= size) return std::max(0, (size - 1) / 10 * 10);
    return v;
  };
  return {inside(GET_X_LPARAM(lParam), client.right), inside(GET_Y_LPARAM(lParam), client.bottom)};
}

GridPoint snapped(GridPoint raw) { return {std::max(kMinGridX, snapToGrid(raw.x)), snapToGrid(raw.y)}; }

GridPoint terminalBFor(int kind, GridPoint a) {
  if (kind == kKindFilter || kind == kKindRoomEqualiser) return {a.x + 40, a.y};
  if (kind == kKindOutputPort) return {a.x, a.y + 40};
  return a;
}

// ---- Hit tests ------------------------------------------------------------------------------------

bool componentHit(const NetworkComponent& c, GridPoint p) {
  return (p.y == c.terminalA.y && p.y == c.terminalB.y && c.terminalA.x <= p.x && p.x <= c.terminalB.x) ||
         (p.x == c.terminalA.x && p.x == c.terminalB.x && c.terminalA.y <= p.y && p.y <= c.terminalB.y);
}

bool between(int v, int a, int b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// The drawn L, and also the vertical line through the start point.
bool wireHit(const Wire& w, GridPoint p) {
  return (p.y == w.start.y && between(p.x, w.start.x, w.end.x)) ||
         (p.x == w.start.x && between(p.y, w.start.y, w.end.y)) ||
         (p.x == w.end.x && between(p.y, w.start.y, w.end.y));
}

// Lowest component slot hit by p, -1 for none.
int componentAt(GridPoint p) {
  for (int k = 0; k < componentsInUse(); ++k)
    if (componentHit(gWorkComponents[k], p)) return k;
  return -1;
}

// ---- Storing and repainting -------------------------------------------------------------------------

// The nets the solver reads are derived before every store, so a channel solved before its pane
// paints again never sees stale ones; block and working network stay equal byte for byte.
void storeEdit(int channel) {
  deriveComponentNets(gWorkNetwork);
  kStores[channel - 1]();
}

void repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void repaintAllPanes(HWND hwnd) {
  repaint(hwnd);
  for (HWND pane : gPaneWindows)
    if (pane != nullptr && pane != hwnd) repaint(pane);
}

void selectCurrentChannel(int channel) {
  gCurrentPane = channel;
  kLoads[channel - 1]();
  gEditorMode = kModeDraw;
  if (gSystemDesignDialog != nullptr) updateEditModeButtons(gSystemDesignDialog);
}

// The component the pane acts on, marked in the 2-px green pen until the next repaint.
void highlight(HWND hwnd, const NetworkComponent& c) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ previous = SelectObject(dc, gPenGreen2);
  drawComponentSymbol(c.kind, dc, c.terminalA.x, c.terminalA.y);
  SelectObject(dc, previous);
  ReleaseDC(hwnd, dc);
}

void releasePaneCapture() {
  HWND captured = GetCapture();
  if (captured == nullptr) return;
  for (HWND pane : gPaneWindows)
    if (pane == captured) return void(ReleaseCapture());
  char className[16] = {};
  GetClassNameA(captured, className, sizeof(className));
  if (std::strncmp(className, "Pane ", 5) == 0) ReleaseCapture();
}

// ---- Removal (the wires and components behind move down; the freed last slot reads as empty) --

// After each removal by a wipe.
void finishRemoval(int channel, HWND hwnd) {
  rebuildNetsFromWires();
  storeEdit(channel);
  repaint(hwnd);
  gDragActive = 0;
  gWireDrawing = 0;
}

// ---- Placing the armed kind --------------------------------------------------------------------------

bool anySlotHolds(int kind) {
  return std::any_of(std::begin(gWorkComponents), std::end(gWorkComponents),
                     [kind](const NetworkComponent& c) { return c.kind == kind; });
}

bool overlapsTerminal(GridPoint p, GridPoint q) {
  return std::any_of(std::begin(gWorkComponents), std::end(gWorkComponents), [p, q](const NetworkComponent& c) {
    for (GridPoint t : {c.terminalA, c.terminalB, c.terminalC})
      if (t == p || t == q) return true;
    return false;
  });
}

// The message of a refused placement, "" for a silent refusal, nullptr when it may be placed.
const char* placementRefusal(int kind, GridPoint p) {
  if (kind < kKindOutputPort || kind > kKindRoomEqualiser) return "";
  if (kind == kKindInputTerminal && anySlotHolds(kKindInputTerminal)) return "Input Node Exists";
  if (kind == kKindRoomEqualiser && anySlotHolds(kKindRoomEqualiser)) return "Room EQ Exists";
  if ((kind == kKindFilter || kind == kKindRoomEqualiser || kind == kKindOutputPort) &&
      overlapsTerminal(p, terminalBFor(kind, p)))
    return "Overlapped Terminal Detected";
  if (componentsInUse() >= kMaxComponents) return "";
  return nullptr;
}

void placeArmedKind(int channel, HWND hwnd, GridPoint p) {
  const int kind = gPaletteKind;
  gEdit.upSnapped = p;
  if (const char* refusal = placementRefusal(kind, p)) {
    if (*refusal != '\0') MessageBoxA(hwnd, refusal, refusalCaption(channel), MB_OK | MB_ICONEXCLAMATION);
  } else {
    const int slot = componentsInUse();
    NetworkComponent& c = gWorkComponents[slot];
    c.terminalA = p;
    c.terminalB = terminalBFor(kind, p);
    c.kind = kind;
    gComponentCount = slot + 1;
  }
  storeEdit(channel);
  repaint(hwnd);
  gDragActive = 0;
  // The palette without the highlight, drawn on the palette control itself: the control lies
  // over the dialog's client, so the dialog's own DC would not show through it.
  using system_design_dialog::kPaletteControl;
  if (HWND palette = gSystemDesignDialog ? GetDlgItem(gSystemDesignDialog, kPaletteControl) : nullptr) {
    HDC dc = GetDC(palette);
    drawComponentPalette(dc);
    ReleaseDC(palette, dc);
  }
}

// ---- Draw mode ------------------------------------------------------------------------------------

// Inverts the L from the wire's start to `end`.
void invertRubberBand(HDC dc, GridPoint end) {
  MoveToEx(dc, gEdit.downSnapped.x, gEdit.downSnapped.y, nullptr);
  LineTo(dc, end.x, gEdit.downSnapped.y);
  LineTo(dc, end.x, end.y);
}

void drawButtonDown(int channel, HWND hwnd, GridPoint p) {
  gEdit.rubberBandShown = 0;
  if (gDragActive == 1) return placeArmedKind(channel, hwnd, p);
  gWireDrawing = 1;
  gEdit.downSnapped = p;
  SetCapture(hwnd);
}

void drawMouseMove(HWND hwnd, GridPoint raw) {
  gEdit.movePoint = raw;
  gEdit.moveSnapped = snapped(raw);
  HDC dc = GetDC(hwnd);
  if (gDragActive == 1) {
    const int previousRop = SetROP2(dc, R2_NOTXORPEN);
    if (gEdit.rubberBandShown == 1) drawComponentOutline(gPaletteKind, dc, gEdit.lastDrawn.x, gEdit.lastDrawn.y);
    drawComponentOutline(gPaletteKind, dc, gEdit.moveSnapped.x, gEdit.moveSnapped.y);
    SetROP2(dc, previousRop);
    gEdit.rubberBandShown = 1;
  }
  if (gWireDrawing == 1) {
    const int previousRop = SetROP2(dc, R2_NOT);
    if (gEdit.rubberBandShown == 1) invertRubberBand(dc, gEdit.lastDrawn);
    invertRubberBand(dc, gEdit.moveSnapped);
    SetROP2(dc, previousRop);
    gEdit.rubberBandShown = 1;
  }
  ReleaseDC(hwnd, dc);
  gEdit.lastDrawn = gEdit.moveSnapped;
}

bool wireAcceptable(const Wire& wire) {
  if (wire.start == wire.end) return false;
  for (const Wire& w : gWorkWires)
    if (w.start == wire.start && w.end == wire.end) return false;
  if (wireJoinsTwoTerminals(wire.start.x, wire.start.y, wire.end.x, wire.end.y) == 0) return false;
  return wiresInUse() < kMaxWires;
}

void drawButtonUp(int channel, HWND hwnd, GridPoint p) {
  gEdit.rubberBandShown = 0;
  gEdit.upSnapped = p;
  if (gWireDrawing != 1) return;
  releasePaneCapture();
  const Wire wire{gEdit.downSnapped, gEdit.upSnapped, 0, 0};
  if (wireAcceptable(wire)) {
    const int slot = wiresInUse();
    gWorkWires[slot] = wire;
    gWireCount = slot + 1;
    rebuildNetsFromWires();
  }
  storeEdit(channel);
  repaint(hwnd);
  gWireDrawing = 0;
  gDragActive = 0;
}

// ---- Move mode ------------------------------------------------------------------------------------

void clearMoveMarks() {
  for (NetworkComponent& c : gWorkComponents) c.selected = 0;
  for (Wire& w : gWorkWires) w.attachFlag = 0;
}

// Carries the grabbed component (by terminal A) and its attached wire ends to p.
void putGrabbed(GridPoint p) {
  NetworkComponent& c = gWorkComponents[gEdit.grabbedSlot];
  c.terminalA = p;
  c.terminalB = terminalBFor(c.kind, p);
  for (Wire& w : gWorkWires) {
    switch (w.attachFlag) {
      case 1: w.start = c.terminalA; break;
      case 2: w.end = c.terminalA; break;
      case 3: w.start = c.terminalB; break;
      case 4: w.end = c.terminalB; break;
      default: break;
    }
  }
}

void dropGrabbed(int channel, HWND hwnd, GridPoint p) {
  putGrabbed(p);
  clearMoveMarks();
  rebuildNetsFromWires();
  storeEdit(channel);
  repaint(hwnd);
}

void grab(HWND hwnd, int k) {
  gEdit.grabbedSlot = k;
  NetworkComponent& c = gWorkComponents[k];
  gEdit.grabOrigin = c.terminalA;
  c.selected = 1;
  // Later tests win: a wire from A to B of this component keeps only its end attached.
  for (int i = 0; i < wiresInUse(); ++i) {
    Wire& w = gWorkWires[i];
    if (w.start == c.terminalA) w.attachFlag = 1;
    if (w.end == c.terminalA) w.attachFlag = 2;
    if (w.start == c.terminalB) w.attachFlag = 3;
    if (w.end == c.terminalB) w.attachFlag = 4;
  }
  HDC dc = GetDC(hwnd);
  const int previousRop = SetROP2(dc, R2_NOTXORPEN);
  drawWiresAndSelection(dc);
  SetROP2(dc, previousRop);
  ReleaseDC(hwnd, dc);
}

void moveButtonDown(int channel, HWND hwnd, GridPoint p) {
  // A grab whose button-up never arrived is dropped on the grid where it was last shown.
  if (gMoveGrabActive == 1 && gEdit.grabbedSlot >= 0) dropGrabbed(channel, hwnd, snapped(gEdit.lastDrawn));
  clearMoveMarks();
  gMoveGrabActive = 1;
  gEdit.rubberBandShown = 0;
  gEdit.downSnapped = p;
  gEdit.grabbedSlot = -1;
  gEdit.lastDrawn = p;
  if (const int k = componentAt(p); k >= 0) grab(hwnd, k);
  SetCapture(hwnd);
}

void moveMouseMove(HWND hwnd, GridPoint raw) {
  if (gMoveGrabActive != 1) return;
  gEdit.movePoint = raw;
  if (gEdit.grabbedSlot < 0) return;
  HDC dc = GetDC(hwnd);
  const int previousRop = SetROP2(dc, R2_NOTXORPEN);
  if (gEdit.rubberBandShown == 1) {
    putGrabbed(gEdit.lastDrawn);
    drawWiresAndSelectionPlain(dc);
  }
  putGrabbed(raw);
  drawWiresAndSelectionPlain(dc);
  SetROP2(dc, previousRop);
  ReleaseDC(hwnd, dc);
  gEdit.lastDrawn = raw;
  gEdit.rubberBandShown = 1;
}

void moveButtonUp(int channel, HWND hwnd, GridPoint p) {
  gEdit.rubberBandShown = 0;
  gEdit.upSnapped = p;
  releasePaneCapture();
  if (gMoveGrabActive == 1 && gEdit.grabbedSlot >= 0) dropGrabbed(channel, hwnd, p);
  gMoveGrabActive = 0;
  gEdit.grabbedSlot = -1;
  gDragActive = 0;
}

// ---- Double clicks ----------------------------------------------------------------------------------

void wipeWires(int channel, HWND hwnd, GridPoint p) {
  for (int i = 0; i < wiresInUse();) {
    if (!wireHit(gWorkWires[i], p)) {
      ++i;
      continue;
    }
    removeWireAt(i);
    finishRemoval(channel, hwnd);
  }
}

void wipeComponents(int channel, HWND hwnd, GridPoint p) {
  for (int k = 0; k < componentsInUse();) {
    if (!componentHit(gWorkComponents[k], p)) {
      ++k;
      continue;
    }
    removeComponentAt(k);
    finishRemoval(channel, hwnd);
  }
}

// A filter's or room equaliser's by-pass, or an output port's plot flag: 1 becomes 0, anything
// else 1.
void toggleComponent(int channel, HWND hwnd, int k) {
  highlight(hwnd, gWorkComponents[k]);
  gSelectedComponent = k;
  ComponentValues& v = gWorkComponentValues[k];
  switch (gWorkComponents[k].kind) {
    case kKindFilter:
    case kKindRoomEqualiser: v.bypass = v.bypass == 1.0f ? 0.0f : 1.0f; break;
    case kKindOutputPort: v.includeInPlots = v.includeInPlots == 1.0f ? 0.0f : 1.0f; break;
    default: break;
  }
  storeEdit(channel);
}

void onDoubleClick(int channel, HWND hwnd, LPARAM lParam) {
  const GridPoint p = snapped(pointer(hwnd, lParam));
  switch (gEditorMode) {
    case kModeWipeWire:
      gEdit.downSnapped = p;
      wipeWires(channel, hwnd, p);
      break;
    case kModeWipeComp:
      gEdit.downSnapped = p;
      wipeComponents(channel, hwnd, p);
      break;
    case kModeDraw: {
      selectCurrentChannel(channel);
      gEdit.downSnapped = p;
      if (const int k = componentAt(p); k >= 0) toggleComponent(channel, hwnd, k);
      repaintAllPanes(hwnd);
      break;
    }
    default: break;
  }
}

// ---- Right button: the component dialogs ----------------------------------------------------------

// Runs the dialog of a kind modally. The modeless dialogs are disabled meanwhile, so none of
// them loads another channel into the working network or starts audio under the dialog.
void runComponentDialog(HWND pane, int kind) {
  const char* templateName = nullptr;
  DLGPROC procedure = nullptr;
  switch (kind) {
    case kKindInputTerminal: templateName = "EnterInputPort", procedure = inputPortDlgProc; break;
    case kKindFilter: templateName = "EnterBehringer", procedure = filterElementDlgProc; break;
    case kKindOutputPort: templateName = "EnterOutputPort", procedure = outputPortDlgProc; break;
    case kKindRoomEqualiser: templateName = "Room_EQ", procedure = gRoomEqDialogProc; break;
    default: return;
  }
  if (procedure == nullptr) return;
  HWND modeless[] = {gSystemDesignDialog, gPlayerDialog, gWavePlayerDialog, gPlaylistDialog};
  bool disabled[std::size(modeless)] = {};
  for (std::size_t i = 0; i < std::size(modeless); ++i)
    if (modeless[i] != nullptr && IsWindowEnabled(modeless[i])) disabled[i] = (EnableWindow(modeless[i], FALSE), true);
  DialogBoxParamA(gInstance, templateName, pane, procedure, 0);
  for (std::size_t i = 0; i < std::size(modeless); ++i)
    if (disabled[i] && IsWindow(modeless[i])) EnableWindow(modeless[i], TRUE);
}

void onRightButtonDown(int channel, HWND hwnd, LPARAM lParam) {
  cancelPaneGesture();
  selectCurrentChannel(channel);
  const GridPoint p = snapped(pointer(hwnd, lParam));
  gEdit.downSnapped = p;
  if (const int k = componentAt(p); k >= 0) {
    highlight(hwnd, gWorkComponents[k]);
    gSelectedComponent = k;
    gModalDialogOpen = 1;
    runComponentDialog(hwnd, gWorkComponents[k].kind);
    // Whatever loaded another channel meanwhile, this channel gets only its own network.
    if (gCurrentPane == channel) storeEdit(channel);
    gModalDialogOpen = 0;
  }
  repaintAllPanes(hwnd);
}

// ---- The window procedure -----------------------------------------------------------------------

void onLeftButton(int channel, HWND hwnd, UINT msg, LPARAM lParam) {
  const GridPoint raw = pointer(hwnd, lParam);
  const GridPoint p = snapped(raw);
  if (gEditorMode == kModeDraw) {
    if (gMoveGrabActive == 1) cancelPaneGesture();  // a grab left behind by a mode change
    if (msg == WM_LBUTTONDOWN) drawButtonDown(channel, hwnd, p);
    else if (msg == WM_MOUSEMOVE) drawMouseMove(hwnd, raw);
    else drawButtonUp(channel, hwnd, p);
  } else if (gEditorMode == kModeMove) {
    if (msg == WM_LBUTTONDOWN) moveButtonDown(channel, hwnd, p);
    else if (msg == WM_MOUSEMOVE) moveMouseMove(hwnd, raw);
    else moveButtonUp(channel, hwnd, p);
  }
}

LRESULT paneProc(int channel, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gAudioRunning.load(std::memory_order_relaxed) == 1) {
    if (msg == WM_DESTROY && gPaneWindows[channel - 1] == hwnd) gPaneWindows[channel - 1] = nullptr;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (GetCapture() == hwnd) cancelPaneGesture();
      if (gPaneWindows[channel - 1] == hwnd) gPaneWindows[channel - 1] = nullptr;
      break;
    case WM_PAINT: {
      InvalidateRect(hwnd, nullptr, TRUE);
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      kPaints[channel - 1](hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (gCurrentPane == channel) onLeftButton(channel, hwnd, msg, lParam);
      break;
    case WM_LBUTTONDBLCLK:
      if (gCurrentPane == channel) onDoubleClick(channel, hwnd, lParam);
      break;
    case WM_RBUTTONDOWN:
      onRightButtonDown(channel, hwnd, lParam);
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int snapToGrid(int v) { return v < 0 ? 0 : (v + 5) / 10 * 10; }

void cancelPaneGesture() {
  // A cancelled grab puts the component and its wire ends back where they were, so nothing is
  // ever left at the raw pointer position between grid points.
  if (gMoveGrabActive == 1 && gEdit.grabbedSlot >= 0) {
    putGrabbed(gEdit.grabOrigin);
    clearMoveMarks();
  }
  gMoveGrabActive = 0;
  gWireDrawing = 0;
  gEdit.grabbedSlot = -1;
  gEdit.rubberBandShown = 0;
  releasePaneCapture();
}

LRESULT CALLBACK paneWndProc1(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(1, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc2(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(2, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc3(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(3, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc4(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(4, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc5(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(5, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc6(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(6, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc7(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(7, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc8(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(8, hwnd, msg, wParam, lParam); }
LRESULT CALLBACK paneWndProc9(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return paneProc(9, hwnd, msg, wParam, lParam); }
