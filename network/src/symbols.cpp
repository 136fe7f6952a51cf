// Component symbols, the component palette, the edit-mode buttons and the Move feedback image.
// Coordinates are relative to terminal A; a circle is given by its bounding box, and a line
// leaves out its end point, so the terminal circles are centred on the grid points the editor
// snaps wires to.
#include "network/symbols.h"

#include <algorithm>

#include "core/channel_network.h"
#include "core/frame_gdi.h"
#include "resources/system_design_dialog.h"

namespace {

using namespace system_design_dialog;

// Uses whatever pen the DC holds and leaves the DC's current position at (x2, y2), so a polyline
// built from LineTo calls needs its own MoveToEx first.
void line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// An L from `start` horizontally to (end.x, start.y), then vertically to `end`.
void wireL(HDC dc, const Wire& wire) {
  MoveToEx(dc, wire.start.x, wire.start.y, nullptr);
  // With start (10, 10) and end (50, 30), this leg paints x 10 to 49 and the next one paints the
  // corner (50, 10) down to y 29. A leg of zero length paints nothing, so a straight wire needs no
  // special case.
  LineTo(dc, wire.end.x, wire.start.y);
  LineTo(dc, wire.end.x, wire.end.y);
}

// Selects an object for the lifetime of the guard and selects the previous one back.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selected() { SelectObject(dc_, previous_); }
  // A copy would select the previous object a second time, possibly undoing a newer selection.
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  // Not owned: it is only selected back, never deleted.
  HGDIOBJ previous_;
};

// Terminal A of the horizontal kinds: lead and circle.
void horizontalTerminalA(HDC dc, int x, int y) {
  line(dc, x, y, x + 7, y);
  // The box excludes its right and bottom edges, so it covers x - 2 to x + 2, five pixels centred
  // on x. Drawn after the lead, its brush fill covers the lead's first pixels.
  Ellipse(dc, x - 2, y - 2, x + 3, y + 3);
}

// Bounds the component loop: a negative count gives no iterations and a too large one stops at
// kMaxComponents.
int usedCount(int count) { return std::clamp(count, 0, kMaxComponents); }

}  // namespace

void drawInputSymbol(HDC dc, int x, int y) {
  Ellipse(dc, x - 3, y - 3, x + 3, y + 3);
  // Running leftwards, the lead paints x - 3 to x - 6 and omits x - 7, the last column of the
  // second circle, so the two meet without a gap.
  line(dc, x - 3, y, x - 7, y);
  Ellipse(dc, x - 12, y - 3, x - 6, y + 3);
}

void drawJointSymbol(HDC dc, int x, int y) { Ellipse(dc, x - 3, y - 3, x + 3, y + 3); }

void drawGroundSymbol(HDC dc, int x, int y) {
  line(dc, x, y, x, y + 13);
  Ellipse(dc, x - 2, y - 2, x + 3, y + 3);
  line(dc, x - 5, y + 13, x + 5, y + 13);
  line(dc, x - 3, y + 15, x + 3, y + 15);
  line(dc, x - 1, y + 17, x + 2, y + 17);
}

void drawSpeakerSymbol(HDC dc, int x, int y) {
  line(dc, x, y, x, y + 10);
  Ellipse(dc, x - 2, y - 2, x + 3, y + 3);
  {
    // This pen applies to the body only; the block ends before the lower lead, which uses the
    // caller's pen again like the upper one.
    Selected pen(dc, gPenBlack1);
    line(dc, x - 5, y + 14, x - 5, y + 27);
    line(dc, x + 4, y + 20, x + 12, y + 20);
    MoveToEx(dc, x + 3, y + 15, nullptr);  // the cone
    LineTo(dc, x + 12, y + 8);
    LineTo(dc, x + 12, y + 32);
    LineTo(dc, x + 3, y + 25);
    {
      Selected brush(dc, gBrushGrey);
      const POINT upper[] = {{x + 5, y + 14}, {x + 12, y + 8}, {x + 12, y + 20}, {x + 5, y + 20}};
      const POINT lower[] = {{x + 5, y + 20}, {x + 12, y + 20}, {x + 12, y + 32}, {x + 5, y + 27}};
      Polygon(dc, upper, 4);
      Polygon(dc, lower, 4);
    }
    // The grey brush guard has ended, so this is filled with the caller's brush.
    Rectangle(dc, x + 12, y + 5, x + 15, y + 36);  // the magnet
    {
      Selected brush(dc, gBrushCyan);
      // Painted after the cone so that it covers the cone's left edge; the narrower grey strip
      // then goes on top of it.
      RoundRect(dc, x - 4, y + 10, x + 5, y + 31, 4, 4);
    }
    {
      Selected brush(dc, gBrushGrey);
      RoundRect(dc, x - 2, y + 10, x + 3, y + 31, 2, 2);
    }
  }
  line(dc, x, y + 30, x, y + 40);
  Ellipse(dc, x - 2, y + 38, x + 3, y + 43);
}

void drawFilterSymbol(HDC dc, int x, int y) {
  horizontalTerminalA(dc, x, y);
  {
    Selected pen(dc, gPenBlack1);
    Selected brush(dc, gBrushCyan);
    RoundRect(dc, x + 6, y - 17, x + 33, y + 18, 5, 5);
  }
  line(dc, x + 32, y, x + 40, y);
  Ellipse(dc, x + 37, y - 2, x + 42, y + 3);
  // Without this the text would paint its background box over the cyan fill. On return the mode is
  // OPAQUE, whatever it was on entry.
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, x + 9, y - 7, "Filt", 4);
  SetBkMode(dc, OPAQUE);
}

void drawRoomEqSymbol(HDC dc, int x, int y) {
  horizontalTerminalA(dc, x, y);
  {
    Selected pen(dc, gPenBlack1);
    Selected brush(dc, gBrushCyan);
    RoundRect(dc, x + 5, y - 17, x + 36, y + 18, 5, 5);
  }
  line(dc, x + 35, y, x + 40, y);
  Ellipse(dc, x + 37, y - 2, x + 42, y + 3);
  SetBkMode(dc, TRANSPARENT);
  {
    Selected font(dc, gFontArial12);
    TextOutA(dc, x + 8, y - 12, "Room", 4);
  }
  TextOutA(dc, x + 11, y - 2, "EQ", 2);  // in the DC's own font, not the 12-px Arial
  SetBkMode(dc, OPAQUE);
}

void drawInputOutline(HDC dc, int x, int y) {
  drawInputSymbol(dc, x, y);
  // Pen strokes take the colour of the selected pen, whereas TextOutA would use the DC's text
  // colour.
  line(dc, x - 12, y - 17, x - 12, y - 5);  // "I"
  line(dc, x - 8, y - 12, x - 8, y - 5);    // "N"
  line(dc, x - 2, y - 12, x - 2, y - 5);
  line(dc, x - 8, y - 12, x - 2, y - 5);
}

void drawJointOutline(HDC dc, int x, int y) { drawJointSymbol(dc, x, y); }

void drawGroundOutline(HDC dc, int x, int y) { drawGroundSymbol(dc, x, y); }

// The outline variants select no pen or brush, so the caller's pen colours the whole shape.
void drawSpeakerOutline(HDC dc, int x, int y) {
  line(dc, x, y, x, y + 10);
  Ellipse(dc, x - 2, y - 2, x + 3, y + 3);
  MoveToEx(dc, x - 3, y + 10, nullptr);
  LineTo(dc, x + 3, y + 10);
  LineTo(dc, x + 3, y + 30);
  LineTo(dc, x - 3, y + 30);
  LineTo(dc, x - 3, y + 10);
  line(dc, x, y + 30, x, y + 40);
  Ellipse(dc, x - 2, y + 38, x + 3, y + 43);
  MoveToEx(dc, x + 3, y + 15, nullptr);
  LineTo(dc, x + 12, y + 8);
  LineTo(dc, x + 12, y + 32);
  LineTo(dc, x + 3, y + 25);
}

void drawFilterOutline(HDC dc, int x, int y) {
  horizontalTerminalA(dc, x, y);
  RoundRect(dc, x + 7, y - 17, x + 33, y + 18, 5, 5);
  line(dc, x + 32, y, x + 40, y);
  Ellipse(dc, x + 37, y - 2, x + 42, y + 3);
}

// Filter and room equaliser therefore look identical while being moved.
void drawRoomEqOutline(HDC dc, int x, int y) { drawFilterOutline(dc, x, y); }

void drawComponentSymbol(int kind, HDC dc, int x, int y) {
  switch (kind) {
    case kKindOutputPort: drawSpeakerSymbol(dc, x, y); break;
    case kKindInputTerminal: drawInputSymbol(dc, x, y); break;
    case kKindFilter: drawFilterSymbol(dc, x, y); break;
    case kKindJoint: drawJointSymbol(dc, x, y); break;
    case kKindGround: drawGroundSymbol(dc, x, y); break;
    case kKindRoomEqualiser: drawRoomEqSymbol(dc, x, y); break;
    default: break;
  }
}

void drawComponentOutline(int kind, HDC dc, int x, int y) {
  switch (kind) {
    case kKindOutputPort: drawSpeakerOutline(dc, x, y); break;
    case kKindInputTerminal: drawInputOutline(dc, x, y); break;
    case kKindFilter: drawFilterOutline(dc, x, y); break;
    case kKindJoint: drawJointOutline(dc, x, y); break;
    case kKindGround: drawGroundOutline(dc, x, y); break;
    case kKindRoomEqualiser: drawRoomEqOutline(dc, x, y); break;
    default: break;
  }
}

void drawComponentPalette(HDC dc) {
  Selected pen(dc, gPenBlack1);
  // All frames are drawn before any symbol, because Rectangle fills its interior and would erase
  // symbol parts reaching into a later cell.
  for (int kind = 1; kind <= 6; ++kind)
    Rectangle(dc, 0, kPaletteCell * (kind - 1), kPaletteCell, kPaletteCell * kind);
  // The horizontal kinds start at the cell's left edge, the loudspeaker at the cell's top; the
  // others sit in the middle of their cell.
  for (int kind = 1; kind <= 6; ++kind) {
    const bool horizontal = kind == kKindFilter || kind == kKindRoomEqualiser;
    const int x = horizontal ? 0 : kPaletteCell / 2;
    // Kind 2, if not the loudspeaker, gets 1.5 cells, the middle of the second cell. The
    // loudspeaker's 0 does not depend on its kind, so it fits its own cell only while
    // kKindOutputPort is 1.
    const int y = kind == kKindOutputPort ? 0 : kPaletteCell * kind - kPaletteCell / 2;
    drawComponentSymbol(kind, dc, x, y);
  }
}

void updateEditModeButtons(HWND dialog) {
  // Clearing all four first leaves at most one checked; a mode not listed below leaves none.
  for (int id : {kDrawButton, kWipeCompButton, kWipeWireButton, kMoveButton}) CheckDlgButton(dialog, id, BST_UNCHECKED);
  switch (gEditorMode) {
    case kModeDraw: CheckDlgButton(dialog, kDrawButton, BST_CHECKED); break;
    case kModeMove: CheckDlgButton(dialog, kMoveButton, BST_CHECKED); break;
    case kModeWipeComp: CheckDlgButton(dialog, kWipeCompButton, BST_CHECKED); break;
    case kModeWipeWire: CheckDlgButton(dialog, kWipeWireButton, BST_CHECKED); break;
    default: break;
  }
}

namespace {

// Draws the wires with a positive attachFlag and the components whose selected is exactly 1, from
// the working arrays. A null pen means the one already in the DC.
void drawMovedImage(HDC dc, HPEN pen) {
  for (int i = 0; i < std::clamp(gWireCount, 0, kMaxWires); ++i) {
    if (gWorkWires[i].attachFlag <= 0) continue;
    if (pen != nullptr) {
      // The guard must share a block with the drawing call; declared in a block of its own, it
      // would restore the old pen before anything was drawn.
      Selected selected(dc, pen);
      wireL(dc, gWorkWires[i]);
    } else {
      wireL(dc, gWorkWires[i]);
    }
  }
  for (int k = 0; k < usedCount(gComponentCount); ++k) {
    const NetworkComponent& c = gWorkComponents[k];
    if (c.selected != 1) continue;
    if (pen != nullptr) {
      Selected selected(dc, pen);
      drawComponentOutline(c.kind, dc, c.terminalA.x, c.terminalA.y);
    } else {
      drawComponentOutline(c.kind, dc, c.terminalA.x, c.terminalA.y);
    }
  }
}

}  // namespace

void drawWiresAndSelection(HDC dc) { drawMovedImage(dc, gPenGreen1); }

// The caller selects the pen beforehand.
void drawWiresAndSelectionPlain(HDC dc) { drawMovedImage(dc, nullptr); }
