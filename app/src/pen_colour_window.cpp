// The "Pen Colours" window (class "PenColour_Child", gPenColourWindow).
// Controls: colour bars 10005..10007, thickness list 10036, type list 10037, pen boxes
// 10009..10022 and 10038..10041 (pens 1..18).
// Changes: gPenTable (pens 1..18), gEditedPenFlags, gEditedPen, gWindowRects entry 2.
// Every control writes at once; there is nothing to apply or cancel.
//
// Pen 0 is edited only in the System-Wide Preferences window. When its flag is the one set as
// this window opens, the window treats it as "no pen selected": the bars and lists change only
// the working values until a pen box is clicked, and pen 0 is never written here.
#include "app/pen_colour_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/frame.h"
#include "core/frame_gdi.h"
#include "core/preferences.h"
#include "core/shared.h"
#include "app/window_management.h"
#include "app/window_output.h"

// Each click, list choice or scroll is turned at once into a change of the shared pen table.
// Window messages reach handlePenColourInput, which updates the selection or a list value, reloads
// the working pen from gPenTable, applies a bar movement to it and copies its colour back to the
// flagged pen. Painting draws from the same two places, the working pen for the numbers and
// gPenTable for the swatch rows, so it can run at any moment. createPenColourControls must have
// run before input is handled, because the bars and lists are reached through the global handles
// below.
PenStyle gEditedPen = {0, 0, 0, 1, 1};
// These five handles are valid only while the window that created them is open; colourOfBar tells
// the bars apart by comparing against the first three.
HWND gRedScrollBar = nullptr;
HWND gGreenScrollBar = nullptr;
HWND gBlueScrollBar = nullptr;
HWND gThicknessList = nullptr;
HWND gPenTypeList = nullptr;

namespace {

constexpr const char* kTitle = "Pen Colours";
constexpr int kWindowRectEntry = 2;
constexpr int kFirstPen = 1;  // pens this window edits: 1..18
constexpr int kMaxColour = 255;
constexpr int kPageStep = 10;

struct PenRow {
  const char* text;
  int y;  // top of the check box; the swatch spans y + 4 .. y + 14
};
// Indexed by pen number, so the order must match gPenTable. Rows are 20 pixels apart: pen 1 is at
// 150 and pen 18 at 150 + 17 * 20 = 490.
constexpr PenRow kPenRows[kPenCount] = {
    {"Dialogue Box Background", 0},  // pen 0: no row here
    {"Filter SPL Curve", 150},        {"Driver SPL Curve", 170},       {"HBT SPL Curve", 190},
    {"SPL Corrected Curve", 210},     {"Filter Phase Curve", 230},     {"Driver Phase Curve", 250},
    {"HBT Phase Curve", 270},         {"Phase Corrected Curve", 290},  {"System SPL Corrected", 310},
    {"System Phase Corrected", 330},  {"HBT + Filter SPL Curve", 350}, {"Equalized Room SPL", 370},
    {"Room EQ Curve SPL", 390},       {"Room EQ Phase", 410},          {"HBT + Filter Phase Curve", 430},
    {"Excess Group Delay", 450},      {"MLS In", 470},                 {"MLS Ref", 490},
};

// An item's index plus 1 is the value stored in the pen, so the order matters. The item counts, 4
// and 3, are repeated in handlePenColourInput.
constexpr const char* kThicknessItems[] = {"1 = 1 pixel", "2 = 2 pixels", "3 = 3 pixels", "4 = 4 pixels"};
constexpr const char* kTypeItems[] = {"1 = Solid", "2 = Dotted", "3 = Dashed"};

// The pen a check box id selects, or -1.
int penOfCheckBox(int id) {
  // The search starts at pen 1, so the id of pen 0 gives -1 and can never select that pen here.
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    if (penCheckBoxId(pen) == id) return pen;
  return -1;
}

void textAt(HDC dc, int x, int y, const char* format, int value) {
  // An int takes at most 11 characters, so with the blanks of the formats used here the text fits
  // and length equals what was written.
  char text[32];
  const int length = std::snprintf(text, sizeof text, format, value);
  TextOutA(dc, x, y, text, length);
}

void textAt(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))); }

// Opaque text lets the trailing blanks of the number formats wipe out old digits, as when 255
// becomes 7.
void setOpaqueButtonFaceBackground(HDC dc) {
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
}

// Swatch, thickness and type of pen k, from gPenTable.
void drawPenRow(HDC dc, int pen) {
  const PenStyle& style = gPenTable[pen];
  const int y = kPenRows[pen].y;
  HPEN previousPen = static_cast<HPEN>(SelectObject(dc, gPenBlack1));
  // Masking keeps each component within its own byte of the colour value.
  HBRUSH brush = CreateSolidBrush(RGB(style.red & 0xFF, style.green & 0xFF, style.blue & 0xFF));
  HGDIOBJ previousBrush = SelectObject(dc, brush);
  Rectangle(dc, 220, y + 4, 320, y + 14);
  // The brush has to leave the device context before it is deleted.
  SelectObject(dc, previousBrush);
  DeleteObject(brush);
  SelectObject(dc, previousPen);
  textAt(dc, 330, y, "%d   ", style.thickness);
  textAt(dc, 370, y, "%d   ", style.type);
}

void drawWorkingColour(HDC dc) {
  textAt(dc, 325, 35, "%d     ", gEditedPen.red);
  textAt(dc, 325, 60, "%d     ", gEditedPen.green);
  textAt(dc, 325, 85, "%d     ", gEditedPen.blue);
}

void selectListItems() {
  // List indexes start at 0 while thickness and type start at 1.
  SendMessageA(gThicknessList, LB_SETCURSEL, static_cast<WPARAM>(gEditedPen.thickness - 1), 0);
  SendMessageA(gPenTypeList, LB_SETCURSEL, static_cast<WPARAM>(gEditedPen.type - 1), 0);
}

// Working values from the selected pen; with none selected they stay as they are.
void reloadEditedPen() {
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    if (gEditedPenFlags[pen] == 1) gEditedPen = gPenTable[pen];
}

void selectPen(int selected) {
  // The loop includes pen 0, so picking a pen here also clears a flag left on pen 0, and exactly
  // one flag remains set.
  for (int pen = 0; pen < kPenCount; ++pen) {
    gEditedPenFlags[pen] = pen == selected ? 1 : 0;
    CheckDlgButton(gPenColourWindow, penCheckBoxId(pen), pen == selected ? BST_CHECKED : BST_UNCHECKED);
  }
}

// The caret item of a list + 1 (1-based thickness or type), or 0 when the list has no caret.
int caretValue(HWND list, int itemCount) {
  const LRESULT caret = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
  return caret >= 0 && caret < itemCount ? static_cast<int>(caret) + 1 : 0;
}

// The table is written as well as the working pen, because the reloadEditedPen that follows would
// otherwise bring the old thickness back. With no pen flagged only the working value changes. Zero
// means the list gave no choice.
void setThickness(int thickness) {
  if (thickness == 0) return;
  gEditedPen.thickness = thickness;
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    if (gEditedPenFlags[pen] == 1) gPenTable[pen].thickness = thickness;
}

void setType(int type) {
  if (type == 0) return;
  gEditedPen.type = type;
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    if (gEditedPenFlags[pen] == 1) gPenTable[pen].type = type;
}

// The result may leave the colour range and is clamped by applyScroll: a page right from 250 gives
// 260, which becomes 255, and a page left from 5 gives -5, which becomes 0. Codes not listed, such
// as the end of a scroll, keep the position.
int scrolledValue(int code, int position, int thumb) {
  switch (code) {
    case SB_LINELEFT: return position - 1;
    case SB_LINERIGHT: return position + 1;
    case SB_PAGELEFT: return position - kPageStep;
    case SB_PAGERIGHT: return position + kPageStep;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    case SB_LEFT: return 0;
    case SB_RIGHT: return kMaxColour;
    default: return position;
  }
}

// The working colour component a bar edits, or null for any other window.
int* colourOfBar(HWND bar) {
  if (bar == nullptr) return nullptr;
  if (bar == gRedScrollBar) return &gEditedPen.red;
  if (bar == gGreenScrollBar) return &gEditedPen.green;
  if (bar == gBlueScrollBar) return &gEditedPen.blue;
  return nullptr;
}

// Changes only the working pen; the caller copies the colour to the table. For a command, the
// window passed is a check box or list, so colourOfBar returns null and nothing happens.
void applyScroll(HWND bar, int code, int thumb) {
  int* colour = colourOfBar(bar);
  if (colour == nullptr) return;
  const int value = std::clamp(scrolledValue(code, GetScrollPos(bar, SB_CTL), thumb), 0, kMaxColour);
  *colour = value;
  // A scroll bar control does not move its thumb by itself, so the new position must be set here.
  SetScrollPos(bar, SB_CTL, value, TRUE);
}

HWND createControl(HWND parent, const char* className, const char* text, DWORD style, int x, int y, int width,
                   int height, int id) {
  // For a child window the menu argument carries the control id.
  return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), gInstance, nullptr);
}

HWND createColourBar(HWND parent, int y, int id, int value) {
  HWND bar = createControl(parent, "scrollbar", "", SBS_HORZ, 60, y, 255, 14, id);
  // The range comes before the position, since a position outside the current range would be cut
  // to fit it.
  SetScrollRange(bar, SB_CTL, 0, kMaxColour, FALSE);
  SetScrollPos(bar, SB_CTL, value, FALSE);
  return bar;
}

template <std::size_t N>
HWND createList(HWND parent, int x, int width, int id, const char* const (&items)[N]) {
  HWND list = createControl(parent, "Listbox", "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, x, 110, width, 40, id);
  for (const char* item : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  return list;
}

// The lists act on a choice only. A focus notification would re-select the working value and
// could scroll the list under the pointer, so that the click lands on a neighbouring item.
bool isPenInputCommand(WPARAM wParam) {
  const int id = LOWORD(wParam);
  if (id == kPenThicknessListId || id == kPenTypeListId)
    return HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK;
  // The check box ids form two runs, because the list ids lie between pen 14 and pen 15. These
  // bounds must follow penCheckBoxId.
  return (id >= kPen0BoxId && id <= penCheckBoxId(14)) || (id >= penCheckBoxId(15) && id <= penCheckBoxId(18));
}

void onPaint(HWND hwnd) {
  // Invalidating before BeginPaint widens the update area to the whole client area, so everything
  // is redrawn and not just the uncovered part.
  InvalidateRect(hwnd, nullptr, TRUE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  paintPenColours(dc);
  EndPaint(hwnd, &ps);
}

LRESULT onEraseBackground(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  // A nonzero result tells Windows that the background has been erased.
  return 1;
}

void onInput(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  HDC dc = GetDC(hwnd);
  handlePenColourInput(dc, wParam, lParam);
  ReleaseDC(hwnd, dc);
}

}  // namespace

// Pens 15 to 18 continue at 10038, so pen 14 has 10022 and pen 16 has 10038 + 1 = 10039. Other
// numbers give -1.
int penCheckBoxId(int pen) {
  if (pen >= 0 && pen <= 14) return kPen0BoxId + pen;
  if (pen >= 15 && pen <= 18) return 10038 + (pen - 15);
  return -1;
}

LRESULT CALLBACK penColourChildWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      // openPenColours refuses to open the window while this handle is set, so it must be cleared
      // for the window to open again.
      if (gPenColourWindow == hwnd) gPenColourWindow = nullptr;
      return 0;
    case WM_MOVE: recordSettingsWindowMove(hwnd, kWindowRectEntry, kTitle, lParam); return 0;
    case WM_SIZE: recordSettingsWindowSize(hwnd, kWindowRectEntry, kTitle, lParam); return 0;
    case WM_PAINT: onPaint(hwnd); return 0;
    case WM_ERASEBKGND: return onEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
      if (isPenInputCommand(wParam)) onInput(hwnd, wParam, lParam);
      return 0;
    case WM_HSCROLL: onInput(hwnd, wParam, lParam); return 0;
    case WM_RBUTTONDOWN: copyWindowToClipboard(gFrameWindow); return 0;
    default: return DefMDIChildProcA(hwnd, msg, wParam, lParam);
  }
}

void createPenColourControls(HWND window) {
  // Must come first, as the bars take their starting positions from the working pen.
  reloadEditedPen();
  gRedScrollBar = createColourBar(window, 35, kPenRedBarId, gEditedPen.red);
  gGreenScrollBar = createColourBar(window, 60, kPenGreenBarId, gEditedPen.green);
  gBlueScrollBar = createColourBar(window, 85, kPenBlueBarId, gEditedPen.blue);
  gThicknessList = createList(window, 80, 100, kPenThicknessListId, kThicknessItems);
  gPenTypeList = createList(window, 220, 90, kPenTypeListId, kTypeItems);
  // The boxes are not automatic: a click only sends a command, and selectPen sets the marks. The
  // first mark appears when paintPenColours runs.
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    createControl(window, "button", kPenRows[pen].text, BS_CHECKBOX, 10, kPenRows[pen].y, 200, 20,
                  penCheckBoxId(pen));
}

void paintPenColours(HDC dc) {
  HGDIOBJ previousPen = SelectObject(dc, gPenBlack1);
  HGDIOBJ previousFont = SelectObject(dc, gSystemFont);
  setOpaqueButtonFaceBackground(dc);
  textAt(dc, 10, 10, "Colour Scheme [click on X to exit]");
  textAt(dc, 10, 35, "Red");
  textAt(dc, 10, 60, "Green");
  textAt(dc, 10, 85, "Blue");
  drawWorkingColour(dc);
  textAt(dc, 10, 110, "Thickness");
  textAt(dc, 185, 110, "Type");
  textAt(dc, 315, 130, "Thick / Type");
  // The font is restored before the pen rows, so they use the context's own font, as they do when
  // handlePenColourInput redraws one.
  SelectObject(dc, previousFont);
  selectListItems();
  for (int pen = kFirstPen; pen < kPenCount; ++pen)
    if (gEditedPenFlags[pen] == 1) CheckDlgButton(gPenColourWindow, penCheckBoxId(pen), BST_CHECKED);
  for (int pen = kFirstPen; pen < kPenCount; ++pen) drawPenRow(dc, pen);
  SelectObject(dc, previousPen);
  SetWindowTextA(gPenColourWindow, kTitle);
}

// Serves both WM_COMMAND and WM_HSCROLL. For a scroll the low word of wParam is a small scroll
// code that matches no control id, so the selection and list branches are skipped.
void handlePenColourInput(HDC dc, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (const int pen = penOfCheckBox(id); pen >= 0) selectPen(pen);
  else if (id == kPenThicknessListId) setThickness(caretValue(gThicknessList, 4));
  else if (id == kPenTypeListId) setType(caretValue(gPenTypeList, 3));

  // Must follow the selection, so that a newly picked pen's values are loaded, and precede
  // applyScroll, because a reload afterwards would discard the movement. It also puts the bars at
  // the stored colour from which line and page steps count.
  reloadEditedPen();
  SetScrollPos(gRedScrollBar, SB_CTL, gEditedPen.red, TRUE);
  SetScrollPos(gGreenScrollBar, SB_CTL, gEditedPen.green, TRUE);
  SetScrollPos(gBlueScrollBar, SB_CTL, gEditedPen.blue, TRUE);
  selectListItems();

  applyScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));

  setOpaqueButtonFaceBackground(dc);
  for (int pen = kFirstPen; pen < kPenCount; ++pen) {
    // With no pen of this window selected, every turn is skipped and just the working numbers
    // below are redrawn.
    if (gEditedPenFlags[pen] != 1) continue;
    gPenTable[pen].red = gEditedPen.red;
    gPenTable[pen].green = gEditedPen.green;
    gPenTable[pen].blue = gEditedPen.blue;
    drawPenRow(dc, pen);
  }
  drawWorkingColour(dc);
}
