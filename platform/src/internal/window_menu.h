// The menu bar of a top-level window, kept by the window core; the menu code (GetMenu,
// SetMenu, DrawMenuBar) reads and changes it through these.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform::detail {

// The menu bar of hwnd (the HMENU given to CreateWindowEx for a top-level window), or nullptr.
HMENU windowMenu(HWND hwnd);
// Replaces the menu bar; the client area shrinks or grows by the menu bar height and the
// window receives WM_SIZE as for any client size change; the non-client area is repainted.
void setWindowMenu(HWND hwnd, HMENU menu);
// Lays the menu bar out again (its items may have changed) and repaints the non-client area
// (caption, frame, menu bar); the client area follows the bar's rows as in setWindowMenu.
void redrawNonClient(HWND hwnd);

// One item of a menu bar as laid out: its label without mnemonic marks and its rectangle,
// relative to the top-left corner of the bar.
struct MenuBarItem {
  std::string label;
  RECT rect{};
};
// The font of menu bars and drop-down menus.
HFONT createMenuFont();
// The items of menu in a bar `width` pixels wide, left to right in rows of SM_CYMENU pixels: an
// item that does not fit after the others of its row starts the next row, as the standard menu
// bar wraps. dc has the menu font selected.
std::vector<MenuBarItem> layoutMenuBar(HDC dc, HMENU menu, int width);
// The rows (at least 1) the items of menu take in a bar `width` pixels wide. No lock held.
int menuBarRows(HMENU menu, int width);
// The position of the menu bar item of hwnd under a screen point (as last painted), or -1;
// itemRect (optional) receives the item's rectangle in screen coordinates.
int menuBarItemAt(HWND hwnd, POINT screenPt, RECT* itemRect);
// The screen rectangle of menu bar item `item` of hwnd as last painted; false if there is none.
bool menuBarItemRect(HWND hwnd, int item, RECT* itemRect);

// A person operating the menu bar of owner, starting with item `item` opened (by the mouse, or
// by the keyboard with its first entry selected). Returns when the menu closes; a chosen
// command is posted to owner as WM_COMMAND.
void trackMenuBar(HWND owner, int item, bool keyboard);
// The position of the menu bar item whose mnemonic (the letter after '&') is c, or -1.
int menuBarMnemonic(HWND owner, char c);

}  // namespace platform::detail
