// MDI: the "MDICLIENT" window that creates, activates, arranges and destroys the children of a
// frame, keeps one item per child at the end of the window menu, and the default procedures of
// the frame and the children.

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialog/dialog_internal.h"
#include "internal/system_classes.h"

namespace platform::detail {
namespace {

// Keeps a locked record for each client window: its children, the active one, the window menu and
// how many child items it added there. mdiClientProc and its helpers work on a copy from
// readClient, make their window calls without the lock and store results through changeClient.
// DefFrameProcA and DefMDIChildProcA turn menu choices, focus, closing and title changes into
// client messages or calls on the same record. A child's list position, window id and menu item
// share one numbering, so a changed list must be followed by refreshChildList.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                              WS_MAXIMIZEBOX | WS_VISIBLE;

struct MdiClient {
  HMENU windowMenu = nullptr;  // pop-up listing the children
  UINT firstId = 0;            // id of the first child (and of its menu item)
  std::vector<HWND> children;  // creation order; child i has id firstId + i
  // Null or one of children: activateChild refuses other windows, and refreshChildList clears it
  // when the window is gone.
  HWND active = nullptr;
  int listed = 0;              // child items currently in windowMenu (after one separator)
};

struct MdiTable {
  std::mutex lock;
  std::unordered_map<HWND, MdiClient> clients;
};

MdiTable& mdiTable() {
  static MdiTable t;
  return t;
}

// Gives a snapshot, so changes caused by messages sent afterwards do not show in it. It also
// serves as the test for a known client; when it returns false, out is untouched.
bool readClient(HWND client, MdiClient& out) {
  MdiTable& t = mdiTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.clients.find(client);
  if (it == t.clients.end()) return false;
  out = it->second;
  return true;
}

template <typename Fn>
bool changeClient(HWND client, Fn fn) {
  MdiTable& t = mdiTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.clients.find(client);
  if (it == t.clients.end()) return false;
  fn(it->second);
  return true;
}

std::string childMenuText(size_t index, HWND child) {
  char title[256] = "";
  GetWindowTextA(child, title, static_cast<int>(sizeof title));
  // The first child titled "Report" gives "&1 Report". From the tenth on only the first digit
  // follows the '&', so "&10" shares its mnemonic with "&1". Titles are cut at 255 characters.
  return std::string("&").append(std::to_string(index + 1)).append(" ").append(title);
}

// Removes the listed child items (and the separator before them) from the window menu.
void unlistChildren(HMENU menu, UINT firstId, int listed) {
  if (!menu || listed <= 0) return;
  const int count = GetMenuItemCount(menu);
  int first = -1;
  // The block is located by the first child's id, not by a remembered position, so items added
  // before it do not matter. The listed items must still be contiguous.
  for (int pos = 0; pos < count; ++pos)
    if (GetMenuItemID(menu, pos) == firstId) {
      first = pos;
      break;
    }
  if (first < 0) return;
  // Each deletion moves the next item up into the same position. With a separator at 3 and
  // children at 4 and 5, position 4 is deleted twice and then the separator at 3.
  for (int i = 0; i < listed; ++i) DeleteMenu(menu, static_cast<UINT>(first), MF_BYPOSITION);
  if (first > 0 && (GetMenuState(menu, static_cast<UINT>(first - 1), MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(menu, static_cast<UINT>(first - 1), MF_BYPOSITION);
}

// Makes the window menu and the child ids match the child list: ids firstId, firstId + 1, ...
// in creation order, texts "&1 Title", the active child checked.
void refreshChildList(HWND client) {
  MdiClient c;
  if (!readClient(client, c)) return;
  std::vector<HWND> alive;
  for (HWND h : c.children)
    if (IsWindow(h)) alive.push_back(h);
  // Uses the count from the previous listing, so it must run before listed is overwritten below.
  unlistChildren(c.windowMenu, c.firstId, c.listed);
  for (size_t i = 0; i < alive.size(); ++i)
    SetWindowLongPtrA(alive[i], GWLP_ID, static_cast<LONG_PTR>(c.firstId + i));
  if (c.windowMenu && !alive.empty()) {
    AppendMenuA(c.windowMenu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < alive.size(); ++i) {
      UINT flags = MF_STRING | (alive[i] == c.active ? MF_CHECKED : 0);
      AppendMenuA(c.windowMenu, flags, c.firstId + i, childMenuText(i, alive[i]).c_str());
    }
  }
  changeClient(client, [&](MdiClient& m) {
    m.children = alive;
    // Without a window menu nothing was added, so a later refresh must have nothing to remove.
    m.listed = c.windowMenu ? static_cast<int>(alive.size()) : 0;
    if (m.active && std::find(alive.begin(), alive.end(), m.active) == alive.end()) m.active = nullptr;
  });
}

void activateChild(HWND client, HWND child) {
  MdiClient c;
  if (!readClient(client, c)) return;
  // Only listed children can be activated; a null child is allowed and leaves none active.
  if (child && std::find(c.children.begin(), c.children.end(), child) == c.children.end()) return;
  HWND old = c.active;
  if (old == child) return;
  // The record changes before any message goes out. SetFocus below can bring WM_SETFOCUS back here
  // through DefMDIChildProcA, and that nested call then finds the child already active and returns
  // instead of recursing.
  changeClient(client, [&](MdiClient& m) { m.active = child; });
  // The old child may already be destroyed, in which case it gets no notice.
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    // Both children receive the same pair, the one losing activation in wParam and the one gaining
    // it in lParam, so each can tell its role by comparing with its own handle.
    SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  }
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    HWND focus = GetFocus();
    // If the focus is already on the child or inside it, it stays there, so clicking a control in
    // an inactive child does not lose that control's focus.
    if (focus != child && !IsChild(child, focus)) SetFocus(child);
  }
  if (c.windowMenu) {
    // List position plus firstId is the item's id, so the list and the menu must already agree
    // when this runs.
    for (size_t i = 0; i < c.children.size(); ++i)
      CheckMenuItem(c.windowMenu, c.firstId + static_cast<UINT>(i),
                    MF_BYCOMMAND | (c.children[i] == child ? MF_CHECKED : MF_UNCHECKED));
  }
}

// The child that becomes active when `leaving` goes: the topmost other child.
HWND nextActive(HWND client, HWND leaving) {
  MdiClient c;
  if (!readClient(client, c)) return nullptr;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h != leaving && std::find(c.children.begin(), c.children.end(), h) != c.children.end() && IsWindowVisible(h))
      return h;
  return nullptr;
}

// A child leaves the list (destroyed by WM_MDIDESTROY or otherwise).
void forgetChild(HWND client, HWND child) {
  bool listed = false;
  bool wasActive = false;
  changeClient(client, [&](MdiClient& m) {
    auto it = std::find(m.children.begin(), m.children.end(), child);
    listed = it != m.children.end();
    wasActive = m.active == child;
  });
  // Destruction can report the same child several times: through WM_MDIDESTROY, its own WM_DESTROY
  // and WM_PARENTNOTIFY. Only the first call finds it listed.
  if (!listed) return;
  // The successor is activated while the leaving child is still listed, so the menu positions
  // still match and the leaving child gets its deactivation messages if its window still exists.
  if (wasActive) activateChild(client, nextActive(client, child));
  changeClient(client, [&](MdiClient& m) {
    m.children.erase(std::remove(m.children.begin(), m.children.end(), child), m.children.end());
    if (m.active == child) m.active = nullptr;
  });
  refreshChildList(client);  // still knows how many items were listed, so it can take them out
}

LRESULT onCreateChild(HWND client, const MDICREATESTRUCTA* mcs) {
  if (!mcs) return 0;
  MdiClient c;
  if (!readClient(client, c)) return 0;
  RECT area;
  GetClientRect(client, &area);
  const int n = static_cast<int>(c.children.size());
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  // A default x sets y as well. Each new child is shifted by one caption and frame height, and the
  // ninth (n = 8) starts at the corner again.
  if (x == CW_USEDEFAULT) {
    x = (n % 8) * step;
    y = (n % 8) * step;
  }
  // A default cx sets both sizes to three quarters of the client, at least 100 by 60: a client of
  // 800 by 600 gives 600 by 450.
  if (cx == CW_USEDEFAULT) {
    cx = std::max<int>(area.right * 3 / 4, 100);
    cy = std::max<int>(area.bottom * 3 / 4, 60);
  }
  // With MDIS_ALLCHILDSTYLES the caller's styles are kept and only WS_CHILD is added; otherwise
  // the usual frame, buttons and visibility are added too.
  DWORD style = (GetWindowLongA(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES) ? (mcs->style | WS_CHILD)
                                                                           : (mcs->style | kChildStyle);
  // WS_POPUP cannot be combined with WS_CHILD.
  style &= ~static_cast<DWORD>(WS_POPUP);
  // The creation structure is also passed as the create parameter, so the child's WM_CREATE can
  // reach it, including its lParam, through lpCreateParams.
  HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.firstId + n)),
                               static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA*>(mcs));
  if (!child) return 0;
  // The order matters: activateChild ignores a window that is not listed, and it marks menu items
  // that the refresh must have added first.
  changeClient(client, [&](MdiClient& m) { m.children.push_back(child); });
  refreshChildList(client);
  activateChild(client, child);
  return reinterpret_cast<LRESULT>(child);
}

LRESULT onDestroyChild(HWND client, HWND child) {
  if (!IsWindow(child) || GetParent(child) != client) return 0;
  // Forgetting comes first, so the next child is activated while this window still exists.
  forgetChild(client, child);
  DestroyWindow(child);
  return 0;
}

LRESULT onNextChild(HWND client, HWND from, bool previous) {
  MdiClient c;
  if (!readClient(client, c) || c.children.empty()) return 0;
  if (!from) from = c.active;
  auto it = std::find(c.children.begin(), c.children.end(), from);
  const int n = static_cast<int>(c.children.size());
  // A window that is not in the list counts as position 0. The order is creation order, not
  // stacking order.
  int at = it == c.children.end() ? 0 : static_cast<int>(it - c.children.begin());
  // Adding n keeps the result in range: with three children, going back from 0 gives -1 and then
  // 2.
  int next = ((at + (previous ? -1 : 1)) % n + n) % n;
  activateChild(client, c.children[static_cast<size_t>(next)]);
  return 0;
}

LRESULT arrangeChildren(HWND client, bool tile) {
  MdiClient c;
  if (!readClient(client, c)) return FALSE;
  std::vector<HWND> shown;
  // Hidden and minimised children keep their place and take no share of the area.
  for (HWND h : c.children)
    if (IsWindowVisible(h) && !IsIconic(h)) shown.push_back(h);
  if (shown.empty()) return FALSE;
  RECT area;
  GetClientRect(client, &area);
  const int n = static_cast<int>(shown.size());
  if (tile) {
    int rows = n;
    // Tiling stacks full-width rows: four children in a height of 600 get 150 each. The division
    // drops any remainder, which stays free at the bottom, and a row is at least one pixel high.
    int height = std::max<int>(area.bottom / rows, 1);
    for (int i = 0; i < n; ++i) MoveWindow(shown[static_cast<size_t>(i)], 0, i * height, area.right, height, TRUE);
  } else {
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    for (int i = 0; i < n; ++i)
      MoveWindow(shown[static_cast<size_t>(i)], i * step, i * step, area.right * 3 / 4, area.bottom * 3 / 4, TRUE);
  }
  return TRUE;
}

LRESULT onSetMenu(HWND client, HMENU frameMenu, HMENU windowMenu) {
  HWND frame = GetParent(client);
  HMENU oldFrameMenu = frame ? GetMenu(frame) : nullptr;
  if (frameMenu && frame) SetMenu(frame, frameMenu);
  if (windowMenu) {
    MdiClient c;
    // The child items leave the old menu while its handle and count are still recorded. Setting
    // listed to 0 then keeps the refresh from deleting items in the new menu.
    if (readClient(client, c)) unlistChildren(c.windowMenu, c.firstId, c.listed);
    changeClient(client, [&](MdiClient& m) {
      m.windowMenu = windowMenu;
      m.listed = 0;
    });
    refreshChildList(client);
  }
  // Returns the menu the frame had before the call; a null argument leaves the corresponding menu
  // as it is.
  return reinterpret_cast<LRESULT>(oldFrameMenu);
}

// A maximised child keeps filling the client area, its frame outside it.
void refitMaximized(HWND client, int width, int height) {
  MdiClient c;
  if (!readClient(client, c)) return;
  for (HWND child : c.children) {
    if (!IsWindow(child) || !IsZoomed(child)) continue;
    RECT r{0, 0, width, height};
    // The client area is widened to the outer window rectangle, so left and top usually turn
    // negative and the borders and caption fall outside the visible area.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)));
    MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

LRESULT CALLBACK mdiClientProc(HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // Without creation data the client has no window menu and numbers its children from 0.
      auto ccs = cs ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
      MdiClient c;
      if (ccs) {
        c.windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
        c.firstId = ccs->idFirstChild;
      }
      MdiTable& t = mdiTable();
      std::lock_guard<std::mutex> guard(t.lock);
      t.clients[client] = c;
      return 0;
    }
    case WM_MDICREATE:
      return onCreateChild(client, reinterpret_cast<const MDICREATESTRUCTA*>(lParam));
    case WM_MDIDESTROY:
      return onDestroyChild(client, reinterpret_cast<HWND>(wParam));
    case WM_MDIACTIVATE:
      activateChild(client, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MDIGETACTIVE: {
      MdiClient c;
      readClient(client, c);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = c.active && IsZoomed(c.active);
      return reinterpret_cast<LRESULT>(c.active);
    }
    case WM_MDINEXT:
      return onNextChild(client, reinterpret_cast<HWND>(wParam), lParam != 0);
    case WM_MDIMAXIMIZE:
      ShowWindow(reinterpret_cast<HWND>(wParam), SW_SHOWMAXIMIZED);
      return 0;
    case WM_MDIRESTORE:
      ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
      return 0;
    case WM_MDITILE:
      return arrangeChildren(client, true);
    case WM_MDICASCADE:
      return arrangeChildren(client, false);
    case WM_MDIICONARRANGE:
      return 0;
    case WM_MDISETMENU:
      return onSetMenu(client, reinterpret_cast<HMENU>(wParam), reinterpret_cast<HMENU>(lParam));
    case WM_MDIREFRESHMENU:
      refreshChildList(client);
      return reinterpret_cast<LRESULT>(GetParent(client) ? GetMenu(GetParent(client)) : nullptr);
    case WM_PARENTNOTIFY:
      // Catches a destroyed child whose own procedure did not pass WM_DESTROY to DefMDIChildProcA;
      // if it did, the child is no longer listed and nothing happens.
      if (LOWORD(wParam) == WM_DESTROY) forgetChild(client, reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_SIZE:
      refitMaximized(client, LOWORD(lParam), HIWORD(lParam));
      // The default procedure still gets the message after the refit.
      break;
    case WM_SETFOCUS: {
      MdiClient c;
      // The client passes the focus on to its active child unless that child is minimised.
      if (readClient(client, c) && c.active && IsWindow(c.active) && !IsIconic(c.active)) SetFocus(c.active);
      return 0;
    }
    case WM_NCDESTROY: {
      MdiTable& t = mdiTable();
      std::lock_guard<std::mutex> guard(t.lock);
      t.clients.erase(client);
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(client, msg, wParam, lParam);
}

// A parent counts as an MDI client only if it has a record in the table, so a child with another
// parent gets null and ordinary default handling.
HWND mdiClientOf(HWND child) {
  HWND parent = GetParent(child);
  MdiClient c;
  return parent && readClient(parent, c) ? parent : nullptr;
}

}  // namespace

void registerMdiClientClass() {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = mdiClientProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kMdiClientClassName;
  RegisterClassA(&wc);
}

}  // namespace platform::detail

using namespace platform::detail;

LRESULT DefFrameProcA(HWND hwnd, HWND hwndMDIClient, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return 0;
  MdiClient c;
  // A frame without a known client behaves like an ordinary window.
  if (!hwndMDIClient || !readClient(hwndMDIClient, c)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // Maps a window menu item to its child: with firstId 100 and three children, ids 100 to 102
      // match and 101 is the second. The upper bound also keeps the index inside the list.
      if (id >= c.firstId && id < c.firstId + c.children.size()) {
        HWND child = c.children[id - c.firstId];
        SendMessageA(hwndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
      }
      return 0;
    }
    case WM_SIZE: {
      // A minimised frame has no useful client area, so the MDI client keeps its size.
      if (wParam == SIZE_MINIMIZED) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The client gets the frame's whole client area. A frame with a toolbar or status bar must
      // place the client itself and not pass WM_SIZE here.
      MoveWindow(hwndMDIClient, 0, 0, rc.right - rc.left, rc.bottom - rc.top, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(hwndMDIClient);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT DefMDIChildProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return 0;  // e.g. called after the procedure destroyed its window
  HWND client = mdiClientOf(hwnd);
  if (!client) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: {
      // The new text is stored first, because the refresh reads the title back from the window.
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      refreshChildList(client);
      return r;
    }
    case WM_CLOSE:
      // Closing goes through the client, so the child leaves the list and menu before its window
      // is destroyed.
      SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // Focus that reaches the child directly also makes it active; for a child already active
      // this does nothing.
      activateChild(client, hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a system command itself, so they are masked off
      // before comparing.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
          SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        case SC_RESTORE:
          SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        case SC_NEXTWINDOW:
          SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 0);
          return 0;
        case SC_CLOSE:
          SendMessageA(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return DefWindowProcA(hwnd, msg, wParam, lParam);
      }
    case WM_DESTROY:
      // Covers a child destroyed directly with DestroyWindow; after WM_MDIDESTROY it is already
      // off the list.
      forgetChild(client, hwnd);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_MDIACTIVATE:
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                      HWND parent, HINSTANCE instance, LPARAM lParam) {
  // parent must be the MDI client window, since it receives WM_MDICREATE. The structure can live
  // on the stack because SendMessageA returns only after the child has been created.
  MDICREATESTRUCTA mcs{className, windowName, instance, x, y, width, height, style, lParam};
  return reinterpret_cast<HWND>(SendMessageA(parent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

BOOL TranslateMDISysAccel(HWND, LPMSG) { return FALSE; }
