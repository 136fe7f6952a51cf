// The default window procedure.
#include <algorithm>
#include <cstring>

#include "controls/scroll_bars.h"
#include "internal/window_menu.h"
#include "window/core.h"
#include "window/external.h"

#ifndef WM_CANCELMODE
// Defined here when the included headers lack it, so the case label in DefWindowProcA compiles
// either way.
#define WM_CANCELMODE 0x001F
#endif

using namespace platform::detail;

namespace {

// Copies the parent's handle under the lock and sends after releasing it, so the parent's
// procedure runs with the lock free. `sent` lets a caller tell a parent that answered 0 from a
// window that is no child or has no parent.
LRESULT sendToParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& sent) {
  HWND parent = nullptr;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    if (w && (w->style & WS_CHILD) && w->parent) parent = w->parent->handle;
  }
  sent = parent != nullptr;
  return parent ? SendMessageA(parent, msg, wParam, lParam) : 0;
}

}  // namespace

namespace {

// The modal loop of a move or size by mouse: the window follows the cursor until the button is
// released (Escape puts it back). Other messages are dispatched meanwhile.
void trackMoveSize(HWND hwnd, UINT command, POINT start) {
  RECT orig, frame;
  bool child, caption;
  {
    CoreLock hold(coreMutex());
    Window* w = findWindow(hwnd);
    // A maximised or minimised window is left where it is. The return comes before
    // WM_ENTERSIZEMOVE, so no unmatched enter message goes out.
    if (!w || (w->style & (WS_MAXIMIZE | WS_MINIMIZE))) return;
    orig = w->rect;
    child = (w->style & WS_CHILD) != 0;
    caption = hasCaption(w);
    frame = frameInsets(w->style, w->exStyle, false, false);
  }
  // The low four bits of a size command name the edge. SC_SIZE | 8 gives edge 8, which sets both
  // right and bottom below, so that corner moves on two axes. A size command with no edge is
  // ignored.
  UINT edge = (command & 0xFFF0) == SC_SIZE ? (command & 0x000F) : 0;  // WMSZ_LEFT .. WMSZ_BOTTOMRIGHT
  bool moving = (command & 0xFFF0) == SC_MOVE;
  if (!moving && !edge) return;
  bool left = edge == 1 || edge == 4 || edge == 7, right = edge == 2 || edge == 5 || edge == 8;
  bool topEdge = edge == 3 || edge == 4 || edge == 5, bottom = edge == 6 || edge == 7 || edge == 8;
  // A border dragged stops at the smallest size the window may have: with a caption, the
  // desktop's minimum tracking size (the caption buttons and some of the title); a top-level
  // window without one, the desktop's minimum window size; a child without one, its frame.
  int minW = 0, minH = 0;
  if (caption) {
    minW = GetSystemMetrics(SM_CXMINTRACK);
    minH = GetSystemMetrics(SM_CYMINTRACK);
  } else if (!child) {
    minW = GetSystemMetrics(SM_CXMIN);
    minH = GetSystemMetrics(SM_CYMIN);
  } else {
    minW = frame.left + frame.right;
    minH = frame.top + frame.bottom;
  }

  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  // With the capture set, cookInput sends this thread's mouse input to hwnd as client messages
  // wherever the cursor is, so the loop below still sees moves and the release outside the window.
  SetCapture(hwnd);
  // Works from the original rectangle and the total distance from the start, not from the last
  // step, so stopping at the minimum size adds up no error. With left 100, right 300, minW 120 and
  // dx 150, left becomes min(250, 180) = 180 and the width stays 120.
  auto place = [&](POINT pt) {
    int dx = pt.x - start.x, dy = pt.y - start.y;
    RECT r = orig;
    if (moving) {
      OffsetRect(&r, dx, dy);
    } else {
      if (left) r.left = std::min<LONG>(orig.left + dx, orig.right - minW);
      if (right) r.right = std::max<LONG>(orig.right + dx, orig.left + minW);
      if (topEdge) r.top = std::min<LONG>(orig.top + dy, orig.bottom - minH);
      if (bottom) r.bottom = std::max<LONG>(orig.bottom + dy, orig.top + minH);
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  MSG m;
  for (;;) {
    // Checked before each message, because a handler run by the last dispatch or by SetWindowPos
    // may have destroyed the window or moved the capture elsewhere.
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
    // GetMessageA returns 0 for WM_QUIT and has then removed it. Posting it again lets the outer
    // message loop end too.
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == hwnd) {
      place(m.pt);
    } else if (m.message == WM_LBUTTONUP && m.hwnd == hwnd) {
      // The release carries its own position, which can differ from that of the last move, so the
      // window is placed once more.
      place(m.pt);
      break;
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      // A release that went to another window or to a non-client area also ends the drag. The
      // window stays where it was last placed.
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    } else if (!(m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) &&
               !(m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)) {
      // Client mouse and keyboard messages not handled above are dropped, so typing during the
      // drag does not reach the program. Painting and timers still get through.
      DispatchMessageA(&m);
    }
  }
  // The loop may have ended because another window took the capture, and that window must keep it.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// Cases that need window state look the window up under coreMutex(), copy what they need and let
// go of the lock before sending messages. A null lookup is handled even after IsWindow succeeded,
// since the window can disappear in between.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // An lpszName that is really an integer resource id is not a pointer to text and must not be
      // read as a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        CoreLock hold(coreMutex());
        if (Window* w = findWindow(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      bool caption;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        // A null pointer sets an empty title; building the string from null would be undefined
        // behaviour.
        w->text = text ? text : "";
        caption = hasCaption(w);
      }
      if (caption) paintNonClient(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      // A zero size has to leave here: wParam - 1 below would wrap round to a huge count.
      if (!buf || wParam == 0) return 0;
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      if (!w) {
        buf[0] = 0;
        return 0;
      }
      // One byte is kept for the terminator. With wParam 5 and the text "Window", n is min(6, 4) =
      // 4, so the buffer gets "Wind" and a zero, and 4 is returned.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the update region. Without it WM_PAINT
      // would keep coming for a window that does not paint itself.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        brush = w ? w->cls->background : nullptr;
      }
      if (!brush || !wParam) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    // WM_MOVE and WM_SIZE are produced here, so a window procedure that handles this message
    // without passing it on does not get them from this code. Both parameters are worked out
    // before the first send, as a handler may change the window.
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!pos) return 0;
      LPARAM sizeParam = 0, moveParam = 0;
      WPARAM sizeType = SIZE_RESTORED;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        sizeParam = MAKELPARAM(clientWidth(w), clientHeight(w));
        // The position sent is that of the client area, relative to the parent's client area if
        // there is a parent. Origins (130,250) and (100,200) give a move to (30,50).
        POINT o = clientOriginScreen(w);
        if (w->parent) {
          POINT p = clientOriginScreen(w->parent);
          o.x -= p.x;
          o.y -= p.y;
        }
        moveParam = MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y));
        if (w->style & WS_MAXIMIZE) sizeType = SIZE_MAXIMIZED;
        // Tested after WS_MAXIMIZE so that minimised wins when both styles are set.
        if (w->style & WS_MINIMIZE) sizeType = SIZE_MINIMIZED;
      }
      if (!(pos->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, moveParam);
      if (!(pos->flags & SWP_NOSIZE)) SendMessageA(hwnd, WM_SIZE, sizeType, sizeParam);
      return 0;
    }
    case WM_ACTIVATE:
      // The high word is the minimised flag that SetActiveWindow packs in. A minimised window is
      // not given the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE: {
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      if (!w) return TRUE;
      w->ncActive = wParam != 0;
      hold.unlock();
      paintNonClient(hwnd);
      return TRUE;
    }
    case WM_MOUSEACTIVATE: {
      bool sent;
      // The parent is asked first, and its own default handling asks further up, so outer windows
      // can decide before inner ones. A nonzero answer is final.
      LRESULT r = sendToParent(hwnd, WM_MOUSEACTIVATE, wParam, lParam, sent);
      if (sent && r) return r;
      return 1;  // MA_ACTIVATE
    }
    case WM_SETCURSOR: {
      bool sent;
      if (sendToParent(hwnd, WM_SETCURSOR, wParam, lParam, sent)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c;
        {
          CoreLock hold(coreMutex());
          Window* w = findWindow(hwnd);
          c = w ? w->cls->cursor : nullptr;
        }
        if (c) {
          SetCursor(c);
          return TRUE;
        }
        return FALSE;
      }
      // Outside the client area the class cursor does not apply and the arrow is shown.
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_NCHITTEST: {
      CoreLock hold(coreMutex());
      Window* w = findWindow(hwnd);
      if (!w) return HTNOWHERE;
      return hitTestGeometry(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    }
    case WM_NCLBUTTONDOWN: {
      if (wParam == HTMENU) {
        int item = menuBarItemAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, nullptr);
        if (item >= 0) trackMenuBar(hwnd, item, false);
        return 0;
      }
      // Stays empty unless a scroll bar was hit, so the IsRectEmpty test below also decides
      // whether to track one. For other hits the value of `which` is not used.
      RECT bar{};
      int which = wParam == HTVSCROLL ? SB_VERT : SB_HORZ;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        // Covers the minimise and maximise buttons too, despite the field's name. Nothing happens
        // yet: pressedHit records which button went down, and WM_NCLBUTTONUP compares it with the
        // one under the release.
        w->closePressed = wParam == HTCLOSE || wParam == HTMINBUTTON || wParam == HTMAXBUTTON;
        w->pressedHit = static_cast<int>(wParam);
        if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
          bar = scrollBarRect(w, which);
          RECT wr = windowRectScreen(w);
          // scrollBarRect answers relative to the window's corner, while the mouse point is in
          // screen coordinates, so the bar is shifted to match.
          OffsetRect(&bar, wr.left, wr.top);
        }
      }
      if (!IsRectEmpty(&bar))
        trackWindowScrollBar(hwnd, which, bar, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // Dragging the caption moves the window, dragging a sizing border sizes it.
      if (!IsZoomed(hwnd)) {
        if (wParam == HTCAPTION) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        // Turns the hit code into the edge number trackMoveSize expects: HTLEFT (10) becomes 1 and
        // 17 becomes 8.
        if (wParam >= HTLEFT && wParam <= 17 /* HTBOTTOMRIGHT */)
          SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | (wParam - HTLEFT + 1), lParam);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      // A double click on the caption maximises or restores a window that has a maximise box.
      if (wParam == HTCAPTION && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 says Alt was held. It is needed because cookInput also turns plain keys into system
      // keys when no window has the focus, and F4 alone must not close the window.
      if (wParam == VK_F4 && (lParam & (LPARAM{1} << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    // lastKeyDown() is the last key pressed on this thread. After Alt, F and the release of both,
    // it still holds F, so letting go of Alt opens nothing.
    case WM_SYSKEYUP: {
      // Alt pressed and released alone, or F10, opens the menu bar of the window's top level.
      bool alone = wParam == VK_MENU && lastKeyDown() == VK_MENU;
      bool f10 = wParam == VK_F10 && lastKeyDown() == VK_F10;
      HWND root = GetAncestor(hwnd, GA_ROOT);
      if ((alone || f10) && root && windowMenu(root)) trackMenuBar(root, 0, true);
      return 0;
    }
    case WM_SYSCHAR: {
      // Alt with a letter opens the menu bar item whose mnemonic it is.
      HWND root = GetAncestor(hwnd, GA_ROOT);
      int item = root && windowMenu(root) ? menuBarMnemonic(root, static_cast<char>(wParam)) : -1;
      if (item >= 0) trackMenuBar(root, item, true);
      return 0;
    }
    case WM_NCLBUTTONUP: {
      // A caption button acts when the button is released over the one it went down on.
      WPARAM command = 0;
      {
        CoreLock hold(coreMutex());
        Window* w = findWindow(hwnd);
        // Pressing close and releasing over minimise gives two different hit codes and no command.
        // closePressed is cleared either way, so a later release cannot act on an old press.
        if (w && w->closePressed && static_cast<int>(wParam) == w->pressedHit) {
          if (wParam == HTCLOSE) command = SC_CLOSE;
          // Both boxes can be hit when just one of the two styles is set, so a click on the
          // disabled box is dropped here.
          if (wParam == HTMINBUTTON && (w->style & WS_MINIMIZEBOX)) command = SC_MINIMIZE;
          if (wParam == HTMAXBUTTON && (w->style & WS_MAXIMIZEBOX))
            command = (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
        }
        if (w) w->closePressed = false;
      }
      if (command) SendMessageA(hwnd, WM_SYSCOMMAND, command, lParam);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits carry the edge or hit code and are masked off to find the command.
      // trackMoveSize gets the whole value because it needs them.
      switch (wParam & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
          trackMoveSize(hwnd, static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          break;
        // Sent as a message instead of destroying the window here, so the window's own procedure
        // can ask the user or refuse.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Edit controls and list boxes take the window colour, the others the button face. The brush
      // returned belongs to the system and must not be deleted by the receiver.
      bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      if (dc) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      if (dc) SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      bool sent;
      // An unhandled wheel message climbs from child to parent until a procedure handles it. A
      // window without a parent ends the climb with 0.
      return sendToParent(hwnd, msg, wParam, lParam, sent);
    }
    default:
      return 0;
  }
}
