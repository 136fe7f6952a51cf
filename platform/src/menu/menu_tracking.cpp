// A person operating a window's menu bar, or a pop-up menu shown at a point (TrackPopupMenu):
// the menus (pop-up windows of the class "#32768", one per open level) with the mouse and the
// keyboard, in a modal loop of their own. WM_INITMENU and WM_INITMENUPOPUP come before a menu
// shows, grayed items cannot be chosen, and the chosen command is posted to the window as
// WM_COMMAND (or, for TrackPopupMenu with TPM_RETURNCMD, returned).

#include <algorithm>
#include <string>
#include <vector>

#include "internal/window_menu.h"
#include "platform/win_dialog.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace platform::detail {
namespace {

constexpr char kPopupClass[] = "#32768";
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr int kMsgfMenu = 2;

struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  int selected = -1;
  std::vector<RECT> items;  // client coordinates
};

struct Tracking {
  HWND owner = nullptr;
  HMENU bar = nullptr;  // null for a pop-up menu shown at a point
  int barItem = -1;
  UINT align = 0;  // TPM_ alignment of a pop-up menu's first level to its point
  std::vector<Level> levels;
  UINT chosen = 0;
  bool done = false;
};

Tracking* sTracking = nullptr;  // the one menu loop of the process's user-interface thread

UINT stateAt(HMENU menu, int pos) { return GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION); }
bool grayed(UINT state) { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }

std::string textAt(HMENU menu, int pos) {
  char buf[256] = {0};
  GetMenuStringA(menu, static_cast<UINT>(pos), buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

// The label without its mnemonic marks, and the accelerator text after a tab.
void splitLabel(const std::string& text, std::string& label, std::string& accel, char& mnemonic) {
  label.clear();
  accel.clear();
  mnemonic = 0;
  size_t tab = text.find('\t');
  std::string head = text.substr(0, tab);
  if (tab != std::string::npos) accel = text.substr(tab + 1);
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '&' && i + 1 < head.size()) {
      ++i;
      if (head[i] != '&' && !mnemonic) mnemonic = static_cast<char>(toupper(static_cast<unsigned char>(head[i])));
    }
    label += head[i];
  }
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT && sTracking) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    for (const Level& l : sTracking->levels) {
      if (l.window != hwnd) continue;
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_MENU));
      FillRect(dc, &client, face);
      DeleteObject(face);
      HFONT font = createMenuFont();
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      for (size_t i = 0; i < l.items.size(); ++i) {
        RECT r = l.items[i];
        UINT state = stateAt(l.menu, static_cast<int>(i));
        if (state & MF_SEPARATOR) {
          RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2};
          HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
          FillRect(dc, &line, shadow);
          DeleteObject(shadow);
          continue;
        }
        bool hot = static_cast<int>(i) == l.selected;
        if (hot) {
          HBRUSH hi = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
          FillRect(dc, &r, hi);
          DeleteObject(hi);
        }
        COLORREF color = grayed(state) ? GetSysColor(COLOR_GRAYTEXT)
                                       : GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        SetTextColor(dc, color);
        std::string label, accel;
        char mnemonic;
        splitLabel(textAt(l.menu, static_cast<int>(i)), label, accel, mnemonic);
        RECT text{r.left + 20, r.top, r.right - 20, r.bottom};
        DrawTextA(dc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (!accel.empty()) DrawTextA(dc, accel.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (state & MF_CHECKED) {
          RECT mark{r.left + 4, r.top, r.left + 18, r.bottom};
          DrawTextA(dc, "v", 1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (state & MF_POPUP) {
          RECT arrow{r.right - 16, r.top, r.right - 4, r.bottom};
          DrawTextA(dc, ">", 1, &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
      }
      SelectObject(dc, old);
      DeleteObject(font);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == MN_GETHMENU) {
    if (sTracking)
      for (const Level& l : sTracking->levels)
        if (l.window == hwnd) return reinterpret_cast<LRESULT>(l.menu);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return 3;  // MA_NOACTIVATE: the owner stays active
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void ensureClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = popupProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClassA(&wc);
  registered = true;
}

// Where a menu of size (width, height) opens within the work area, as the standard menu places
// it: a drop-down under its menu bar item (anchor: the item), a sub-menu beside its parent
// (anchor: the parent menu's window). One that would pass the bottom opens above its item when
// there is more room there, else moves up; a sub-menu that would pass the right edge opens on
// the parent's left side when it fits there, else moves left, as a drop-down does. Whatever still
// passes the left or the top edge moves right or down, so that its top-left corner shows.
RECT menuPlacement(POINT at, int width, int height, const RECT& anchor, bool beside, const RECT& work) {
  int x = at.x, y = at.y;
  if (x + width > work.right) {
    if (beside && anchor.left - width + 2 >= work.left)
      x = anchor.left - width + 2;
    else
      x = work.right - width;
  }
  if (y + height > work.bottom) {
    if (!beside && anchor.top - work.top > work.bottom - anchor.bottom)
      y = anchor.top - height;
    else
      y = work.bottom - height;
  }
  x = std::max<int>(x, work.left);
  y = std::max<int>(y, work.top);
  return RECT{x, y, x + width, y + height};
}

void closeFrom(Tracking& t, size_t depth) {
  while (t.levels.size() > depth) {
    HWND w = t.levels.back().window;
    t.levels.pop_back();
    if (w) DestroyWindow(w);
  }
}

// Opens menu as a new level with its top-left corner at the screen point (x, y), or where it
// keeps within the work area (see menuPlacement).
void openLevel(Tracking& t, HMENU menu, int position, int x, int y, const RECT& anchor, bool beside) {
  SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, FALSE));
  if (t.done || !IsWindow(t.owner)) return;
  Level l;
  l.menu = menu;
  int count = GetMenuItemCount(menu);
  HDC dc = GetDC(nullptr);
  HFONT font = createMenuFont();
  HGDIOBJ old = SelectObject(dc, font);
  int width = 80, top = 2;
  for (int i = 0; i < count; ++i) {
    UINT state = stateAt(menu, i);
    int h = (state & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    std::string label, accel;
    char mnemonic;
    splitLabel(textAt(menu, i), label, accel, mnemonic);
    SIZE a{}, b{};
    GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &a);
    if (!accel.empty()) GetTextExtentPoint32A(dc, accel.c_str(), static_cast<int>(accel.size()), &b);
    width = std::max<int>(width, 20 + a.cx + (accel.empty() ? 0 : 24 + b.cx) + 24);
    l.items.push_back(RECT{0, top, 0, top + h});
    top += h;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  for (RECT& r : l.items) {
    r.left = 2;
    r.right = width - 2;
  }
  int height = top + 2 + 2;  // with the border
  width += 2;
  if (!t.bar && t.levels.empty()) {  // a pop-up menu's first level, aligned to its point
    if (t.align & TPM_RIGHTALIGN)
      x -= width;
    else if (t.align & TPM_CENTERALIGN)
      x -= width / 2;
    if (t.align & TPM_BOTTOMALIGN)
      y -= height;
    else if (t.align & TPM_VCENTERALIGN)
      y -= height / 2;
  }
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const RECT place = menuPlacement(POINT{x, y}, width, height, anchor, beside, work);
  ensureClass();
  l.window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER, place.left,
                             place.top, width, height, t.owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  t.levels.push_back(l);
  ShowWindow(l.window, SW_SHOWNOACTIVATE);
  UpdateWindow(l.window);
}

void openBarItem(Tracking& t, int item) {
  closeFrom(t, 0);
  t.barItem = item;
  HMENU popup = GetSubMenu(t.bar, item);
  if (!popup || grayed(stateAt(t.bar, item))) return;
  RECT r{};
  if (!menuBarItemRect(t.owner, item, &r)) return;
  openLevel(t, popup, item, r.left, r.bottom, r, false);
}

void select(Tracking& t, size_t depth, int item) {
  Level& l = t.levels[depth];
  if (l.selected == item) return;
  l.selected = item;
  InvalidateRect(l.window, nullptr, TRUE);
  if (item >= 0) {
    UINT id = GetMenuItemID(l.menu, item);
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, stateAt(l.menu, item) & 0xFFFF), reinterpret_cast<LPARAM>(l.menu));
  }
}

// The level and item under a screen point; false if none.
bool itemAt(Tracking& t, POINT pt, size_t& depth, int& item) {
  for (size_t d = t.levels.size(); d-- > 0;) {
    RECT wr;
    GetWindowRect(t.levels[d].window, &wr);
    if (!PtInRect(&wr, pt)) continue;
    POINT c = pt;
    ScreenToClient(t.levels[d].window, &c);
    depth = d;
    item = -1;
    for (size_t i = 0; i < t.levels[d].items.size(); ++i)
      if (PtInRect(&t.levels[d].items[i], c)) item = static_cast<int>(i);
    return true;
  }
  return false;
}

// Acts on an item: a pop-up opens beside it, a command is chosen, a grayed item does nothing.
void activate(Tracking& t, size_t depth, int item, bool fromKeyboard) {
  Level& l = t.levels[depth];
  UINT state = stateAt(l.menu, item);
  if (state & MF_SEPARATOR) return;
  if (grayed(state)) {
    if (fromKeyboard) MessageBeep(0);
    return;
  }
  if (state & MF_POPUP) {
    closeFrom(t, depth + 1);
    RECT wr;
    GetWindowRect(l.window, &wr);
    RECT r = l.items[item];
    openLevel(t, GetSubMenu(l.menu, item), item, wr.right - 2, wr.top + r.top, wr, true);
    if (fromKeyboard && t.levels.size() > depth + 1) select(t, depth + 1, 0);
    return;
  }
  t.chosen = GetMenuItemID(l.menu, item);
  t.done = true;
}

int nextSelectable(HMENU menu, int from, int step) {
  int count = GetMenuItemCount(menu);
  for (int n = 0, i = from; n < count; ++n) {
    i = (i + step + count) % count;
    if (!(stateAt(menu, i) & MF_SEPARATOR)) return i;
  }
  return -1;
}

// The next menu bar item from `from` in direction step that opens a pop-up (from itself if none).
int nextOpenable(HMENU bar, int from, int step) {
  int count = GetMenuItemCount(bar);
  for (int n = 1; n <= count; ++n) {
    int i = ((from + step * n) % count + count) % count;
    if (GetSubMenu(bar, i) && !grayed(stateAt(bar, i))) return i;
  }
  return from;
}

void handleKey(Tracking& t, UINT vk) {
  size_t depth = t.levels.size() - 1;
  Level& l = t.levels[depth];
  int barCount = GetMenuItemCount(t.bar);
  switch (vk) {
    case VK_ESCAPE:
      if (depth == 0) {
        t.done = true;
      } else {
        closeFrom(t, depth);
      }
      break;
    case VK_UP:
    case VK_DOWN: select(t, depth, nextSelectable(l.menu, l.selected < 0 && vk == VK_DOWN ? -1 : l.selected, vk == VK_UP ? -1 : 1)); break;
    case VK_RIGHT:
      if (l.selected >= 0 && (stateAt(l.menu, l.selected) & MF_POPUP)) {
        activate(t, depth, l.selected, true);
      } else if (barCount > 0) {
        openBarItem(t, nextOpenable(t.bar, t.barItem, 1));
        if (!t.levels.empty()) select(t, 0, nextSelectable(t.levels[0].menu, -1, 1));
      }
      break;
    case VK_LEFT:
      if (depth > 0) {
        closeFrom(t, depth);
      } else if (barCount > 0) {
        openBarItem(t, nextOpenable(t.bar, t.barItem, -1));
        if (!t.levels.empty()) select(t, 0, nextSelectable(t.levels[0].menu, -1, 1));
      }
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (l.selected >= 0) activate(t, depth, l.selected, true);
      break;
    default:
      break;
  }
}

void handleChar(Tracking& t, char c) {
  size_t depth = t.levels.size() - 1;
  Level& l = t.levels[depth];
  char want = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  int count = GetMenuItemCount(l.menu);
  for (int i = 0; i < count; ++i) {
    std::string label, accel;
    char mnemonic;
    splitLabel(textAt(l.menu, i), label, accel, mnemonic);
    if (mnemonic && mnemonic == want) {
      select(t, depth, i);
      activate(t, depth, i, true);
      return;
    }
  }
}

// The menu loop: runs until a command is chosen, the menus close or the owner goes. The open
// levels are closed and the capture given back on return. pressedOnBar: the button that opened
// the menu from its bar is still down.
void runMenuLoop(Tracking& t, bool pressedOnBar) {
  HWND owner = t.owner;
  if (!t.levels.empty()) SetCapture(t.levels[0].window);
  MSG msg;
  while (!t.done && !t.levels.empty() && IsWindow(owner)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (CallMsgFilterA(&msg, kMsgfMenu)) continue;
    bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.message != WM_MOUSEWHEEL;
    bool ours = false;
    for (const Level& l : t.levels) ours |= msg.hwnd == l.window;
    if (mouse && ours) {
      POINT pt = msg.pt;
      size_t depth = 0;
      int hit = -1;
      bool over = itemAt(t, pt, depth, hit);
      int barHit = menuBarItemAt(owner, pt, nullptr);
      switch (msg.message) {
        case WM_MOUSEMOVE:
          if (over) {
            select(t, depth, hit);
            if (hit >= 0 && (stateAt(t.levels[depth].menu, hit) & MF_POPUP) && !grayed(stateAt(t.levels[depth].menu, hit)) &&
                (t.levels.size() <= depth + 1 || t.levels[depth + 1].menu != GetSubMenu(t.levels[depth].menu, hit)))
              activate(t, depth, hit, false);
          } else if (barHit >= 0 && barHit != t.barItem) {
            openBarItem(t, barHit);
            if (!t.levels.empty()) SetCapture(t.levels[0].window);
          }
          break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
          pressedOnBar = false;
          if (over) break;
          if (barHit == t.barItem) {
            t.done = true;  // a second click on the open item closes it
          } else if (barHit >= 0) {
            openBarItem(t, barHit);
            if (!t.levels.empty()) SetCapture(t.levels[0].window);
            pressedOnBar = true;
          } else {
            t.done = true;  // a click elsewhere closes the menu
          }
          break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
          if (over && hit >= 0)
            activate(t, depth, hit, false);
          else if (!pressedOnBar && !over && barHit < 0)
            t.done = true;
          pressedOnBar = false;
          break;
        default:
          break;
      }
      continue;
    }
    if (mouse) continue;  // capture lost: nothing else gets the mouse while the menu is open
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (msg.wParam == VK_MENU || msg.wParam == VK_F10) {
          t.done = true;
        } else {
          handleKey(t, static_cast<UINT>(msg.wParam));
          TranslateMessage(&msg);
        }
        continue;
      case WM_CHAR:
      case WM_SYSCHAR:
        handleChar(t, static_cast<char>(msg.wParam));
        continue;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        continue;
      case WM_CANCELMODE:
        t.done = true;  // the program lost the person's attention (a click in another program)
        continue;
      default:
        break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (GetCapture() == nullptr && !t.levels.empty() && !t.done) SetCapture(t.levels[0].window);
  }
  closeFrom(t, 0);
  if (GetCapture() == nullptr || !IsWindow(GetCapture())) ReleaseCapture();
  ReleaseCapture();
}

// The open level showing menu, or null.
const Level* shownLevel(HMENU menu) {
  if (!sTracking) return nullptr;
  for (const Level& l : sTracking->levels)
    if (l.menu == menu) return &l;
  return nullptr;
}

}  // namespace

void trackMenuBar(HWND owner, int item, bool keyboard) {
  if (sTracking) return;
  HMENU bar = GetMenu(owner);
  if (!bar || item < 0 || item >= GetMenuItemCount(bar)) return;
  Tracking t;
  t.owner = owner;
  t.bar = bar;
  sTracking = &t;
  SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  openBarItem(t, item);
  if (keyboard && !t.levels.empty()) select(t, 0, nextSelectable(t.levels[0].menu, -1, 1));
  runMenuLoop(t, !keyboard);
  sTracking = nullptr;
  SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
  if (t.chosen && IsWindow(owner)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
}

int menuBarMnemonic(HWND owner, char c) {
  HMENU bar = GetMenu(owner);
  if (!bar) return -1;
  char want = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    std::string label, accel;
    char mnemonic;
    splitLabel(textAt(bar, i), label, accel, mnemonic);
    if (mnemonic && mnemonic == want) return i;
  }
  return -1;
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  if (sTracking || !IsMenu(menu) || !IsWindow(hwnd)) return FALSE;
  Tracking t;
  t.owner = hwnd;
  t.align = flags;
  sTracking = &t;
  const bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  }
  openLevel(t, menu, 0, x, y, RECT{x, y, x, y}, false);
  runMenuLoop(t, false);
  sTracking = nullptr;
  if (notify && IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  if (t.chosen && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  if (!rect) return FALSE;
  if (const Level* l = shownLevel(menu)) {
    if (item >= l->items.size()) return FALSE;
    RECT r = l->items[item];
    MapWindowPoints(l->window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    *rect = r;
    return TRUE;
  }
  if (hwnd && GetMenu(hwnd) == menu) return menuBarItemRect(hwnd, static_cast<int>(item), rect) ? TRUE : FALSE;
  return FALSE;
}
