// The enclosure diffraction calculator "DiffractionCalculator" (caption "Enclosure Diffraction
// Calculator").
//
// diffractionDlgProc: controls in resources/diffraction_calculator.h. The mouse edits the baffle
// in the view by the edit mode (Add, Insert after node N, Delete, Move of a node, a driver or the
// microphone); the title bar is the status line. The edits, list, profile buttons and option
// boxes store the model settings (gEdgeProfile, gEdgeDimensions, gPistonDivisions,
// gDiffractionDirectivity, gDiffractionDipole, gDiffractionShowPhase) and the driver's diameter,
// microphone distance and driver count; "Plot" prepares the edges and computes the curves.
// Globals: gBaffleSetup, gDraggedNode, gDraggedDriver, gDraggedMic, gBaffleView,
// gEdgeProfileView, gMicDistanceScroll, gMicDistancePos, gDiffractionDialog, gWindowRects[5].
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_hooks.h"
#include "core/frame_globals.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "core/text_slot.h"
#include "core/window_handles.h"
#include "design/baffle_editor.h"
#include "design/diffraction.h"
#include "design/edge_diffraction.h"
#include "dialog_support.h"
#include "text_number.h"

// Together with the two below, this is the drag state of Move mode: -1 means not picked, and
// pickNearest clears all three before setting one. The first two hold an index, the third just 1.
int gDraggedNode = -1;
int gDraggedDriver = -1;
int gDraggedMic = -1;
HWND gBaffleView = nullptr;
HWND gEdgeProfileView = nullptr;
HWND gMicDistanceScroll = nullptr;
// The scroll bar position in whole cm. At opening it is taken from the driver's distance limited
// to the scroll range; afterwards each scroll writes it back to the driver.
int gMicDistancePos = 0;

namespace {

constexpr const char* kCaption = "OV Message";
constexpr int kPistonListEntries = 13;
// The scroll range of the microphone distance, shown to the user in metres as 0.01m to 20.00m.
constexpr int kMicDistanceMinCm = 1;
constexpr int kMicDistanceMaxCm = 2000;
constexpr float kFarAway = 999999.0f;   // start of the nearest-item searches

// False until WM_INITDIALOG has filled the controls: focus notifications of the controls that come
// before it would read their still empty texts into the settings.
bool sControlsFilled = false;

// A mouse position in the baffle view as a grid point.
struct GridPoint {
  int x, y;
};

// Turns client pixels into grid steps of 4 pixels, with y counted upwards from the bottom. Pixel
// (206, 240) gives x = 202 / 4 = 50 and y = 116 - 236 / 4 = 57. Outside the view it returns false
// and leaves the point as it was, so callers must test the result first.
bool gridPointAt(LPARAM lParam, GridPoint& point) {
  const int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
  if (px < 2 || px >= 412 || py < 2 || py >= 471) return false;
  // Integer division cuts towards zero, so pixels 2 and 3 also land on step 0. The results run
  // from 0 to 101 in x and from 0 to 116 in y.
  point = {(px - 4) / 4, 116 - (py - 4) / 4};
  return true;
}

// The length of one grid step in cm, read from the text on each call, so an edit of the raster
// rescales the displayed lengths without touching the stored grid coordinates.
double raster() { return textSlotNumber(gBaffleSetup->rasterText); }

// Limits the stored count before it serves as an index or loop end, so a count out of range in the
// record cannot lead the loops astray.
int nodeCount() { return std::clamp(gBaffleSetup->nodeCount, 0, kBaffleMaxNodeCount); }

void warn(const char* text) { MessageBoxA(gFrameWindow, text, kCaption, MB_OK | MB_ICONWARNING); }

// The title bar with a status text of two lengths in cm (the grid values times the raster).
void status(HWND dialog, const char* format, double x, double y) {
  char text[120];
  // The format must consume exactly two floating-point values, x then y. Text too long for the
  // buffer is cut, not written past it.
  std::snprintf(text, sizeof text, format, raster() * x, raster() * y);
  SetWindowTextA(dialog, text);
}

// The same scaling as status, but into a control of the dialog. Callers pass grid steps, not cm.
void setText2(HWND dialog, int id, const char* format, double x, double y) {
  char text[80];
  std::snprintf(text, sizeof text, format, raster() * x, raster() * y);
  SetDlgItemTextA(dialog, id, text);
}

void showMic(HWND dialog) { setText2(dialog, kDiffractionMicText, "MK X=%.1f,  Y=%.1f [cm]", gBaffleSetup->micX, gBaffleSetup->micY); }
// Only slots 0 and 1 have a text of their own; another index would land in the text of driver 2,
// so callers must not pass one.
void showDriver(HWND dialog, int slot, const char* format) {
  const DriverSlot& d = gBaffleSetup->drivers[slot];
  setText2(dialog, slot == 0 ? kDiffractionDriver1Text : kDiffractionDriver2Text, format, d.x, d.y);
}
constexpr const char* kDriver1Format = "Driver 1 X=%.1f, Y=%.1f [cm]";
constexpr const char* kDriver2Format = "Driver 2 X=%.1f, Y=%.1f [cm]";

// The grid goes first because the layout is drawn over it.
void redrawBaffle() {
  drawBaffleGrid(gBaffleView);
  drawBaffleLayout(gBaffleView);
}

void setCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The mode in the setup is what the mouse handlers act on; the four boxes are set from it, so
// choosing one clears the others. A null title leaves the status line as it is.
void showEditMode(HWND dialog, int mode, const char* title) {
  gBaffleSetup->editMode = mode;
  setCheck(dialog, kDiffractionAddCheck, mode == kBaffleAdd);
  setCheck(dialog, kDiffractionInsertCheck, mode == kBaffleInsert);
  setCheck(dialog, kDiffractionDeleteCheck, mode == kBaffleDelete);
  setCheck(dialog, kDiffractionMoveCheck, mode == kBaffleMove);
  if (title != nullptr) SetWindowTextA(dialog, title);
}

void showProfile(HWND dialog) {
  setCheck(dialog, kDiffractionSquareButton, gEdgeProfile == kEdgeSquare);
  setCheck(dialog, kDiffractionBevelButton, gEdgeProfile == kEdgeBevel);
  setCheck(dialog, kDiffractionRoundButton, gEdgeProfile == kEdgeRound);
}

// The record keeps cm and the text shows metres: 250 becomes "2.50m".
void showMicDistance(HWND dialog) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fm", gCurrentDriver->micDistanceCm * 0.01);
  SetDlgItemTextA(dialog, kDiffractionMicDistanceText, text);
}

// There is no tolerance: the mouse must be on the very grid step of the node, a cell of 4 by 4
// pixels.
bool sameNode(const BaffleNode& node, const GridPoint& p) { return node.x == p.x && node.y == p.y; }

// ---- Editing by mouse ---------------------------------------------------------------------------

void addNode(HWND dialog, const GridPoint& p) {
  BaffleSetup& b = *gBaffleSetup;
  status(dialog, "PLACING NODE AT X=%.2f, Y=%.2f", p.x, p.y);
  const int count = nodeCount();
  b.nodes[count].x = p.x;
  b.nodes[count].y = p.y;
  // Starts at 1 because meeting node 0 again is the regular way to close the outline and is
  // handled below.
  for (int k = 1; k < count; ++k) {
    if (!sameNode(b.nodes[k], p)) continue;
    warn("SLPG Closed Incorrectly");
    b.nodes[count].x = b.nodes[count].y = 0;
    return;
  }
  // Returns before the count is raised, so the closing point is not kept as a node of its own:
  // with nodes (10,10), (50,10) and (50,60), a click on (10,10) leaves the count at 3.
  if (count >= 1 && sameNode(b.nodes[0], p)) {
    b.outlineState = 2;
    redrawBaffle();
    warn("SLPG Closed");
    return;
  }
  b.nodeCount = count + 1;
  // With a full outline the count falls back to the limit, so the new point does not become part
  // of it.
  if (b.nodeCount > kBaffleMaxNodeCount) {
    b.nodeCount = kBaffleMaxNodeCount;
    warn("SLPG Size Exceeded");
  }
  redrawBaffle();
}

// A new node after node N. An index outside -1 .. the last node, or an outline that already holds
// the most nodes the record keeps (the shift would need a slot beyond it), changes nothing.
void insertNode(HWND dialog, const GridPoint& p) {
  BaffleSetup& b = *gBaffleSetup;
  status(dialog, "INSERTING ENCLOSURE NODE AT X=%.2f Y=%.2f", p.x, p.y);
  const int count = nodeCount();
  const int after = b.insertAfter;
  // With 4 nodes the valid values are -1 to 3, where -1 puts the new node in front of node 0. In
  // an empty outline only -1 is accepted.
  if (after > count - 1 || after < -1) {
    warn("Unable To Execute\nRequested Insertion Point\nIs Beyond The End-Point");
    return;
  }
  if (count >= kBaffleMaxNodeCount) {
    warn("SLPG Size Exceeded");
    return;
  }
  // Runs from the top down so that no node is overwritten before it has been copied. With 4 nodes
  // and after = 1, slots 4, 3 and 2 move to 5, 4 and 3, and slot 2 becomes free. The highest slot
  // written is count + 1, hence the test for a full outline above.
  for (int k = count; k >= after + 1; --k) b.nodes[k + 1] = b.nodes[k];
  // Resets the whole slot, so nothing of the node that was shifted out of it remains beside the
  // new coordinates.
  b.nodes[after + 1] = BaffleNode{};
  b.nodes[after + 1].x = p.x;
  b.nodes[after + 1].y = p.y;
  b.nodeCount = count + 1;
  redrawBaffle();
}

// Every node at the point goes; the outline stays closed unless fewer than 2 nodes remain.
void deleteNode(HWND dialog, const GridPoint& p) {
  BaffleSetup& b = *gBaffleSetup;
  // Stores the limited count, because the loop below reads and lowers the stored one directly.
  b.nodeCount = nodeCount();
  for (int i = 0; i < b.nodeCount; ++i) {
    if (!sameNode(b.nodes[i], p)) continue;
    status(dialog, "DELETING ENCLOSURE NODE AT X=%.2f, Y=%.2f", p.x, p.y);
    const int old = b.nodeCount;
    for (int k = i + 1; k < old; ++k) b.nodes[k - 1] = b.nodes[k];
    b.nodes[old].x = b.nodes[old].y = 0;
    b.nodeCount = std::max(old - 1, 0);
    if (b.nodeCount < 2) b.outlineState = 0;
  }
  redrawBaffle();
}

// Move mode: the nearest of the nodes, the four driver slots and the microphone is picked. A node
// wins a tie with a slot or the microphone, a slot a tie with the microphone, the lowest index a
// tie among nodes or slots. The cursor jumps onto the picked item.
void pickNearest(HWND dialog, const GridPoint& p) {
  const BaffleSetup& b = *gBaffleSetup;
  const EdgePoint at{static_cast<float>(p.x), static_cast<float>(p.y), {0, 0}};
  float nodeDistance = kFarAway, slotDistance = kFarAway;
  int node = -1, slot = -1;
  for (int k = 0; k < nodeCount(); ++k) {
    const float d = pointDistance(at, {static_cast<float>(b.nodes[k].x), static_cast<float>(b.nodes[k].y), {0, 0}});
    // The strict comparison keeps the earlier item when two are equally near.
    if (d < nodeDistance) {
      nodeDistance = d;
      node = k;
    }
  }
  for (int k = 0; k < kBaffleDriverSlots; ++k) {
    const float d = pointDistance(at, {b.drivers[k].x, b.drivers[k].y, {0, 0}});
    if (d < slotDistance) {
      slotDistance = d;
      slot = k;
    }
  }
  const float micDistance = pointDistance(at, {b.micX, b.micY, {0, 0}});
  gDraggedNode = gDraggedDriver = gDraggedMic = -1;
  // The number the title shows when the microphone is picked, which has no index of its own.
  int index = 1;
  float x = b.micX, y = b.micY;
  // The node is compared with the nearer of slot and microphone. Distances of 3 for node and slot
  // and 5 for the microphone pick the node; 4, 3 and 3 pick the slot. Without nodes, nodeDistance
  // stays at 999999, so an item nearer than that wins and index -1 is not used.
  if (slotDistance <= micDistance ? nodeDistance <= slotDistance : nodeDistance <= micDistance) {
    gDraggedNode = index = node;
    x = static_cast<float>(b.nodes[node].x);
    y = static_cast<float>(b.nodes[node].y);
  } else if (slotDistance <= micDistance) {
    gDraggedDriver = index = slot;
    x = b.drivers[slot].x;
    y = b.drivers[slot].y;
  } else {
    gDraggedMic = 1;
  }
  char title[120];
  std::snprintf(title, sizeof title, "ClOSEST DISTANCE IS N %d  X=%.2f, Y=%.2f", index, raster() * x, raster() * y);
  SetWindowTextA(dialog, title);
  // The reverse of gridPointAt, aimed inside the cell and not at its border: grid (50, 57) gives
  // pixel (206, 242), which converts back to (50, 57). A change to the scale or offsets in one
  // place needs the same change in the other.
  POINT jump{static_cast<int>(4.0f * x + 6.0f), static_cast<int>(470.0f - 4.0f * y)};
  ClientToScreen(dialog, &jump);
  SetCursorPos(jump.x, jump.y);
}

// A driver moves to the mouse point only where its piston keeps clear of the grid's edges; each
// coordinate on its own.
void moveDriver(DriverSlot& slot, const GridPoint& p) {
  const double raster = textSlotNumber(gBaffleSetup->rasterText);
  // The clearance in grid steps is the piston radius plus a tenth. A diameter of 20 with a raster
  // of 1 gives 11 steps, so x may be 14 to 88 and y 14 to 103. A raster that is not positive gives
  // 0 instead of a division by zero.
  const double clearance = raster > 0.0 ? 0.55 * textSlotNumber(gCurrentDriver->diameterText) / raster : 0.0;
  // A refused coordinate keeps its old value while the other may still change, so the driver
  // slides along the limit. From a clearance of 49 steps on, x no longer moves at all.
  if (p.x + clearance < 100.0 && p.x - clearance > 2.0) slot.x = static_cast<float>(p.x);
  if (p.y - clearance > 2.0 && p.y + clearance < 115.0) slot.y = static_cast<float>(p.y);
}

// Moves what is picked to the point; returns false with nothing picked. `released` is the button
// going up: the driver texts are then left as they are.
bool movePicked(HWND dialog, const GridPoint& p, bool released) {
  BaffleSetup& b = *gBaffleSetup;
  // The index is tested against the present count before it is used, so an index past the
  // outline's end writes nothing.
  if (gDraggedNode >= 0 && gDraggedNode < nodeCount()) {
    b.nodes[gDraggedNode].x = p.x;
    b.nodes[gDraggedNode].y = p.y;
    redrawBaffle();
    status(dialog, "MOVING ENCLOSURE NODE AT X=%.2f, Y=%.2f", p.x, p.y);
  } else if (gDraggedDriver >= 0 && gDraggedDriver < kBaffleDriverSlots) {
    moveDriver(b.drivers[gDraggedDriver], p);
    redrawBaffle();
    status(dialog, "MOVING DRIVER NODE AT X=%.2f, Y=%.2f", p.x, p.y);
    // Slots 2 and 3 can be dragged too but have no text to update.
    if (!released && gDraggedDriver <= 1) showDriver(dialog, gDraggedDriver, gDraggedDriver == 0 ? kDriver1Format : kDriver2Format);
  } else if (gDraggedMic == 1) {
    b.micX = static_cast<float>(p.x);
    b.micY = static_cast<float>(p.y);
    redrawBaffle();
    showMic(dialog);
    status(dialog, "MOVING MICROPHONE NODE AT X=%.2f, Y=%.2f", p.x, p.y);
  } else {
    return false;
  }
  return true;
}

// The edit mode alone decides what a click does; clicks outside the view are ignored in each mode.
void onLeftButtonDown(HWND dialog, LPARAM lParam) {
  GridPoint p{};
  if (!gridPointAt(lParam, p)) return;
  switch (gBaffleSetup->editMode) {
    case kBaffleAdd: addNode(dialog, p); break;
    case kBaffleInsert: insertNode(dialog, p); break;
    case kBaffleDelete: deleteNode(dialog, p); break;
    case kBaffleMove: pickNearest(dialog, p); break;
    default: break;
  }
}

// In Add, Insert and Delete mode a move only updates the title, with the current edge element
// count at its end. In Move mode it drags the picked item; the drag globals decide this, not the
// state of the mouse button.
void onMouseMove(HWND dialog, LPARAM lParam) {
  GridPoint p{};
  if (!gridPointAt(lParam, p)) return;
  const char* format = nullptr;
  switch (gBaffleSetup->editMode) {
    case kBaffleAdd: format = "PLACING NODE AT X=%.2f, Y=%.2f, Ns=%d"; break;
    case kBaffleInsert: format = "INSERTING NODE AT X=%.2f, Y=%.2f, Ns=%d"; break;
    case kBaffleDelete: format = "DELETING NODE AT X=%.2f, Y=%.2f, Ns=%d"; break;
    case kBaffleMove:
      if (!movePicked(dialog, p, false)) status(dialog, "JUST MOVING AROUND AT X=%.2f, Y=%.2f", p.x, p.y);
      return;
    default: return;
  }
  char title[120];
  std::snprintf(title, sizeof title, format, raster() * p.x, raster() * p.y, gEdgeElementCount);
  SetWindowTextA(dialog, title);
}

void onLeftButtonUp(HWND dialog, LPARAM lParam) {
  GridPoint p{};
  if (gBaffleSetup->editMode != kBaffleMove || !gridPointAt(lParam, p)) return;
  // The release point is applied first, as movePicked needs the drag globals that the next line
  // clears.
  movePicked(dialog, p, true);
  gDraggedNode = gDraggedDriver = gDraggedMic = -1;
}

// ---- Commands -----------------------------------------------------------------------------------

void onRasterEdit(HWND dialog) {
  BaffleSetup& b = *gBaffleSetup;
  // The limit of 10 includes the terminating zero, so at most 9 characters are kept.
  GetDlgItemTextA(dialog, kDiffractionRasterEdit, b.rasterText, 10);
  // Written as a negation so that NaN is caught as well. The fallback goes only into the stored
  // text; the edit control keeps what the user typed, so the field can be emptied and retyped.
  if (!(raster() > 0.0)) {
    setText(b.rasterText, "0.01");
    return;
  }
  showMic(dialog);
  if (b.drivers[0].enabled == 1) showDriver(dialog, 0, kDriver1Format);
  if (b.drivers[1].enabled == 1) showDriver(dialog, 1, "Driver 2 X=%.2f, Y=%.2f");
}

void onTwoDrivers(HWND dialog) {
  BaffleSetup& b = *gBaffleSetup;
  std::int32_t& count = gCurrentDriver->diffractionDriverCount;
  // The stored value is 0 for one driver and 1 for two; a value other than 1 turns into 1.
  count = count == 1 ? 0 : 1;
  setCheck(dialog, kDiffractionTwoDriversCheck, count == 1);
  // Driver 1 returns to its starting place on either switch, so a position set by dragging is
  // lost; the reserved field is carried over.
  b.drivers[0] = {50.0f, 55.0f, b.drivers[0].reserved, 1};
  if (count == 0) {
    SetWindowTextA(dialog, "PLACING DRIVER 1");
    for (int k = 1; k < kBaffleDriverSlots; ++k) b.drivers[k].enabled = 0;
    showDriver(dialog, 0, kDriver1Format);
    SetDlgItemTextA(dialog, kDiffractionDriver2Text, "   ");
  } else {
    SetWindowTextA(dialog, "PLACING DRIVER 1 and 2");
    b.drivers[1] = {45.0f, 50.0f, b.drivers[1].reserved, 1};
    showDriver(dialog, 0, kDriver1Format);
    showDriver(dialog, 1, kDriver2Format);
  }
  // Move mode lets the freshly placed drivers be dragged at once, and the null title keeps the
  // placing message.
  showEditMode(dialog, kBaffleMove, nullptr);
  redrawBaffle();
}

void onMicDistanceScroll(HWND dialog, HWND bar, int code, int thumb) {
  gMicDistancePos = dialog_support::scrolledPosition(bar, code, thumb, kMicDistanceMinCm, kMicDistanceMaxCm);
  gCurrentDriver->micDistanceCm = static_cast<float>(gMicDistancePos);
  // A scroll bar control does not keep its thumb at the new place by itself; without this call it
  // would jump back after the drag.
  SetScrollPos(bar, SB_CTL, gMicDistancePos, TRUE);
  showMicDistance(dialog);
}

// Prepares the edges from the outline, draws them over the grid, then computes the curves. The
// order matters: the edge elements are drawn and used only after the preparation has returned 0.
void onPlot(HWND dialog) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (prepareBaffleEdges() != 0) {
    // Both ways out must bring the arrow back, or the wait cursor would stay after a failed
    // preparation.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return;
  }
  drawBaffleGrid(gBaffleView);
  drawEdgeElements(gBaffleView);
  computeDiffractionCurves(dialog, [] { drawBaffleLayout(gBaffleView); });
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// The flag is the master and the box is set from it, so the two cannot drift apart. A value other
// than 1 becomes 1.
void toggle(HWND dialog, int id, int& flag) {
  flag = flag == 1 ? 0 : 1;
  setCheck(dialog, id, flag == 1);
}

// Reads the leading number of an edit; empty or non-numeric text gives 0. `characters` must not
// exceed 15, as the buffer holds 16 with the terminating zero.
float editNumber(HWND dialog, int id, int characters) {
  char text[16] = {};
  GetDlgItemTextA(dialog, id, text, characters + 1);
  return static_cast<float>(std::strtod(text, nullptr));
}

// Gets only the control id, not the notification code, so an edit or list runs its case on each
// notification it sends, focus changes included. Those cases must therefore bear being repeated.
// An unknown id returns FALSE.
BOOL onCommand(HWND dialog, int id) {
  BaffleSetup& b = *gBaffleSetup;
  switch (id) {
    case kDiffractionAddCheck: showEditMode(dialog, kBaffleAdd, "ADDING NODE"); break;
    case kDiffractionInsertCheck: showEditMode(dialog, kBaffleInsert, "INSERTING NODE"); break;
    case kDiffractionDeleteCheck: showEditMode(dialog, kBaffleDelete, "DELETING NODE"); break;
    case kDiffractionMoveCheck: showEditMode(dialog, kBaffleMove, "MOVING NODE"); break;
    case kDiffractionInsertIndexEdit: {
      char text[8] = {};
      GetDlgItemTextA(dialog, id, text, sizeof text);
      // Empty text gives 0, which means after node 0. The range is not tested here but in
      // insertNode, because the node count may change before the click.
      b.insertAfter = static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
      break;
    }
    case kDiffractionRasterEdit: onRasterEdit(dialog); break;
    case kDiffractionDiameterEdit: GetDlgItemTextA(dialog, id, gCurrentDriver->diameterText, 10); break;
    case kDiffractionTwoDriversCheck: onTwoDrivers(dialog); break;
    case kDiffractionExample1Button:
      loadSquareBaffle(dialog);
      redrawBaffle();
      break;
    case kDiffractionExample2Button:
      clearBaffleOutline(dialog);
      redrawBaffle();
      break;
    case kDiffractionPistonList:
      // The index counts from 0 while the entries count from 1, so choosing "5" stores 4.
      gPistonDivisions = static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETCARETINDEX, 0, 0));
      redrawBaffle();
      break;
    case kDiffractionSquareButton:
    case kDiffractionBevelButton:
    case kDiffractionRoundButton:
      // Works only while the three button ids are consecutive and in the same order as the edge
      // profile values, which must start at 0.
      gEdgeProfile = id - kDiffractionSquareButton;
      showProfile(dialog);
      drawEdgeProfile(gEdgeProfileView);
      break;
    case kDiffractionBevelAEdit: gEdgeDimensions[0] = editNumber(dialog, id, 5); break;
    case kDiffractionBevelBEdit: gEdgeDimensions[1] = editNumber(dialog, id, 5); break;
    case kDiffractionRadiusEdit: gEdgeDimensions[2] = editNumber(dialog, id, 5); break;
    case kDiffractionDirectivityCheck:
      toggle(dialog, id, gDiffractionDirectivity);
      drawBaffleLayout(gBaffleView);
      break;
    case kDiffractionDipoleCheck: toggle(dialog, id, gDiffractionDipole); break;
    case kDiffractionShowPhaseId:
      toggle(dialog, id, gDiffractionShowPhase);
      // The phase option affects the display, so an open curve window is repainted at once.
      if (gDiffractionWindow != nullptr) InvalidateRect(gDiffractionWindow, nullptr, TRUE);
      break;
    case kDiffractionPlotId: onPlot(dialog); break;
    case kDiffractionClearId: clearDiffractionCurves(); break;
    case kDiffractionPrintButton:
      if (gFrameWindow != nullptr && gAppHooks.printWindow != nullptr) gAppHooks.printWindow(gFrameWindow, dialog);
      break;
    case kDiffractionDoneButton:
      // DestroyWindow delivers WM_DESTROY before it returns, so the view handles are already
      // cleared when the dialog handle is.
      DestroyWindow(dialog);
      gDiffractionDialog = nullptr;
      break;
    default: return FALSE;
  }
  return TRUE;
}

// Fills the controls from the stored settings. Writing to the edits sends notifications back to
// the dialog; sControlsFilled is still false then, so they do not alter the settings being shown.
void onInitDialog(HWND dialog) {
  BaffleSetup& b = *gBaffleSetup;
  const DriverRecord& d = *gCurrentDriver;
  gBaffleView = GetDlgItem(dialog, kDiffractionBaffleView);
  gEdgeProfileView = GetDlgItem(dialog, kDiffractionProfileView);
  gMicDistanceScroll = GetDlgItem(dialog, kDiffractionMicDistanceScroll);
  SetWindowPos(gBaffleView, nullptr, kBaffleViewX, kBaffleViewY, kBaffleViewWidth, kBaffleViewHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  b.editMode = kBaffleMove;
  // Makes sure the text ends within its field before it is passed on as a C string.
  b.rasterText[sizeof b.rasterText - 1] = '\0';
  SetDlgItemTextA(dialog, kDiffractionRasterEdit, b.rasterText);
  SetScrollRange(gMicDistanceScroll, SB_CTL, kMicDistanceMinCm, kMicDistanceMaxCm, FALSE);
  // NaN would pass through the clamp, and converting it to int is undefined, so it is sorted out
  // first. A distance of 0 gives position 1 and 5000 gives 2000; the record keeps its value until
  // the user scrolls.
  gMicDistancePos = std::isfinite(d.micDistanceCm)
                        ? static_cast<int>(std::clamp(d.micDistanceCm, float{kMicDistanceMinCm}, float{kMicDistanceMaxCm}))
                        : kMicDistanceMinCm;
  SetScrollPos(gMicDistanceScroll, SB_CTL, gMicDistancePos, TRUE);
  showMicDistance(dialog);
  SetDlgItemTextA(dialog, kDiffractionDiameterEdit, d.diameterText);
  SetFocus(GetDlgItem(dialog, kDiffractionRasterEdit));
  setCheck(dialog, kDiffractionDirectivityCheck, gDiffractionDirectivity == 1);
  setCheck(dialog, kDiffractionDipoleCheck, gDiffractionDipole == 1);
  setCheck(dialog, kDiffractionShowPhaseId, gDiffractionShowPhase == 1);
  showProfile(dialog);
  const int pistonSelection = gPistonDivisions;
  for (int k = 1; k <= kPistonListEntries; ++k) {
    char entry[4];
    std::snprintf(entry, sizeof entry, "%d", k);
    SendDlgItemMessageA(dialog, kDiffractionPistonList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  // The stored value is the index from 0, so 4 selects the entry "5".
  SendDlgItemMessageA(dialog, kDiffractionPistonList, LB_SETCURSEL, pistonSelection, 0);
  const int dimensions[3] = {kDiffractionBevelAEdit, kDiffractionBevelBEdit, kDiffractionRadiusEdit};
  const float values[3] = {gEdgeDimensions[0], gEdgeDimensions[1], gEdgeDimensions[2]};
  for (int k = 0; k < 3; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", values[k]);
    SetDlgItemTextA(dialog, dimensions[k], text);
  }
  showMic(dialog);
  const int count = d.diffractionDriverCount;
  setCheck(dialog, kDiffractionTwoDriversCheck, count == 1);
  if (count >= 0 && count <= 3) {
    // Count 0 enables slot 0, counts 1 and 2 enable slots 0 and 1, and count 3 enables all four.
    // With a count outside 0 to 3 the flags stay as stored.
    for (int k = 0; k < kBaffleDriverSlots; ++k) b.drivers[k].enabled = k == 0 || (k == 1 && count >= 1) || count == 3;
  }
  if (b.drivers[0].enabled == 1) showDriver(dialog, 0, kDriver1Format);
  if (b.drivers[1].enabled == 1) showDriver(dialog, 1, "Driver 2 X=%.1f, Y=%.1f");
  showEditMode(dialog, kBaffleMove, nullptr);
  char index[16];
  std::snprintf(index, sizeof index, "%d", b.insertAfter);
  SetDlgItemTextA(dialog, kDiffractionInsertIndexEdit, index);
}


}  // namespace

// Routes the messages to the handlers above. TRUE marks a message as handled; FALSE leaves it to
// the default dialog processing.
INT_PTR CALLBACK diffractionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The records go at exit before the last windows; a dialog still open then has nothing to edit.
  if (gCurrentDriver == nullptr || gBaffleSetup == nullptr) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      onInitDialog(dialog);
      // Set only after the filling is complete; from here on the WM_COMMAND case below lets
      // notifications through to the settings.
      sControlsFilled = true;
      return TRUE;
    case WM_COMMAND: return sControlsFilled && onCommand(dialog, LOWORD(wParam));
    case WM_LBUTTONDOWN: onLeftButtonDown(dialog, lParam); return TRUE;
    case WM_MOUSEMOVE: onMouseMove(dialog, lParam); return TRUE;
    case WM_LBUTTONUP: onLeftButtonUp(dialog, lParam); return TRUE;
    case WM_RBUTTONDOWN:
      // Brings the view up to date before the frame window is copied, so that the picture shows
      // the current baffle.
      redrawBaffle();
      if (gAppHooks.copyWindowToClipboard != nullptr) gAppHooks.copyWindowToClipboard(gFrameWindow);
      return TRUE;
    case WM_HSCROLL: {
      HWND bar = reinterpret_cast<HWND>(lParam);
      // lParam carries the handle of the scroll bar control and is null for a window's own scroll
      // bar.
      if (bar == nullptr || bar != gMicDistanceScroll) return FALSE;
      onMicDistanceScroll(dialog, bar, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    }
    case WM_PAINT:
      drawEdgeProfile(gEdgeProfileView);
      redrawBaffle();
      // FALSE lets the default processing validate the window. This case does not call BeginPaint
      // itself, so returning TRUE would leave the area invalid and bring WM_PAINT again and again.
      return FALSE;
    case WM_MOVE: dialog_support::recordDialogPlace(5, lParam); return FALSE;
    case WM_DESTROY:
      // The next opening must start with the flag off again, or its early notifications would
      // overwrite the settings.
      sControlsFilled = false;
      // The child windows go with the dialog, so their handles must not be kept for later drawing
      // or scroll comparisons.
      gBaffleView = gEdgeProfileView = gMicDistanceScroll = nullptr;
      return FALSE;
    default: return FALSE;
  }
}
