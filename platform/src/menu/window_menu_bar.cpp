// The menu bar of a window: kept by the window core, reached through GetMenu/SetMenu. Its items
// are laid out here, for the painting, the hit tests and the height of the non-client area.

#include <algorithm>
#include <string>

#include "internal/window_menu.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail {
namespace {

constexpr int kItemPadding = 12;  // pixels around an item's label, both sides together

// The label as the bar shows it: mnemonic marks removed, nothing from a tab on.
std::string barLabel(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '&') {
      if (s[1] == '&') out += *++s;
      continue;
    }
    if (*s == '\t') break;
    out += *s;
  }
  return out;
}

}  // namespace

HFONT createMenuFont() {
  return CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "MS Shell Dlg");
}

std::vector<MenuBarItem> layoutMenuBar(HDC dc, HMENU menu, int width) {
  std::vector<MenuBarItem> items;
  const int rowHeight = GetSystemMetrics(SM_CYMENU);
  const int count = GetMenuItemCount(menu);
  int x = 1, top = 0;
  for (int i = 0; i < count; ++i) {
    char buf[256] = {0};
    GetMenuStringA(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
    MenuBarItem item;
    item.label = barLabel(buf);
    SIZE sz{};
    GetTextExtentPoint32A(dc, item.label.c_str(), static_cast<int>(item.label.size()), &sz);
    const int itemWidth = static_cast<int>(sz.cx) + kItemPadding;
    // An item that does not fit after others on its row starts the next row; one wider than
    // the whole bar has a row of its own and is cut at the bar's edge.
    if (x > 1 && x + itemWidth > width) {
      x = 1;
      top += rowHeight;
    }
    item.rect = RECT{x, top, std::min(x + itemWidth, std::max(x, width)), top + rowHeight};
    items.push_back(std::move(item));
    x += itemWidth;
  }
  return items;
}

int menuBarRows(HMENU menu, int width) {
  if (!IsMenu(menu)) return 1;
  HDC dc = GetDC(nullptr);
  HFONT font = createMenuFont();
  HGDIOBJ old = SelectObject(dc, font);
  const std::vector<MenuBarItem> items = layoutMenuBar(dc, menu, width);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return items.empty() ? 1 : static_cast<int>(items.back().rect.bottom / GetSystemMetrics(SM_CYMENU));
}

}  // namespace platform::detail

HMENU GetMenu(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  return platform::detail::windowMenu(hwnd);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd)) return FALSE;
  if (menu != nullptr && !IsMenu(menu)) return FALSE;
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return FALSE;  // child windows have no menu bar
  platform::detail::setWindowMenu(hwnd, menu);
  return TRUE;
}

// The items may have changed their labels or number: the bar is laid out again, and the client
// area follows if it now takes more or fewer rows.
BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  platform::detail::redrawNonClient(hwnd);
  return TRUE;
}
