// A parent window that records what its controls tell it, and helpers to operate the
// controls with real (injected) mouse and keyboard input.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/win32.h"

namespace ctltest {

// One notification as the parent saw it.
struct Note {
  UINT msg = 0;      // WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM
  int id = 0;        // control id
  int code = 0;      // notification code (WM_COMMAND / WM_NOTIFY), scroll code
  HWND from = nullptr;
  int pos = 0;       // scroll position (HIWORD of wParam)
  int item = -1;     // list view item, DRAWITEMSTRUCT itemID
  int subItem = -1;
  UINT state = 0;    // DRAWITEMSTRUCT itemState, NMLISTVIEW uNewState
  UINT action = 0;   // DRAWITEMSTRUCT itemAction
  UINT ctlType = 0;
  HGDIOBJ font = nullptr;  // the font selected in a WM_DRAWITEM's DC
};

struct Recorder {
  std::vector<Note> notes;
  // Answers a WM_NOTIFY before the recorder's own answer; return true to use result.
  std::function<bool(NMHDR*, LRESULT&)> onNotify;
  // Answers any message before the recorder looks at it; return true to use result.
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> answer;
  char dispText[64] = {};

  std::vector<int> commands(int id) const {
    std::vector<int> out;
    for (const Note& n : notes)
      if (n.msg == WM_COMMAND && n.id == id) out.push_back(n.code);
    return out;
  }
  std::vector<Note> of(UINT msg) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.msg == msg) out.push_back(n);
    return out;
  }
  std::vector<int> notifyCodes() const {
    std::vector<int> out;
    for (const Note& n : notes)
      if (n.msg == WM_NOTIFY) out.push_back(n.code);
    return out;
  }
};

inline Recorder& rec() {
  static Recorder r;
  return r;
}

inline bool isListView(HWND hwnd) {
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof(cls));
  return std::string(cls) == WC_LISTVIEWA;
}

inline LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Recorder& r = rec();
  if (r.answer) {
    LRESULT result = 0;
    if (r.answer(msg, wParam, lParam, result)) return result;
  }
  switch (msg) {
    case WM_COMMAND: {
      Note n;
      n.msg = msg;
      n.id = LOWORD(wParam);
      n.code = HIWORD(wParam);
      n.from = reinterpret_cast<HWND>(lParam);
      r.notes.push_back(n);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      Note n;
      n.msg = msg;
      n.code = LOWORD(wParam);
      n.pos = HIWORD(wParam);
      n.from = reinterpret_cast<HWND>(lParam);
      r.notes.push_back(n);
      return 0;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      Note n;
      n.msg = msg;
      n.id = static_cast<int>(dis->CtlID);
      n.from = dis->hwndItem;
      n.item = static_cast<int>(dis->itemID);
      n.state = dis->itemState;
      n.action = dis->itemAction;
      n.ctlType = dis->CtlType;
      n.font = GetCurrentObject(dis->hDC, OBJ_FONT);
      r.notes.push_back(n);
      // Paint pressed faces black and released ones white, so pixels show what was drawn.
      HBRUSH brush = static_cast<HBRUSH>(GetStockObject((dis->itemState & ODS_SELECTED) ? BLACK_BRUSH : WHITE_BRUSH));
      FillRect(dis->hDC, &dis->rcItem, brush);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      Note n;
      n.msg = msg;
      n.id = static_cast<int>(hdr->idFrom);
      n.code = static_cast<int>(hdr->code);
      n.from = hdr->hwndFrom;
      if (hdr->code == LVN_GETDISPINFOA) {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
        n.item = info->item.iItem;
        n.subItem = info->item.iSubItem;
        std::snprintf(r.dispText, sizeof(r.dispText), "row %d col %d", info->item.iItem, info->item.iSubItem);
        info->item.pszText = r.dispText;
      } else if ((hdr->code == NM_CLICK || hdr->code == NM_DBLCLK) && isListView(hdr->hwndFrom)) {
        auto* nm = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        n.item = nm->iItem;
        n.subItem = nm->iSubItem;
      } else if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
        n.item = nm->iItem;
        n.state = nm->uNewState;
      }
      r.notes.push_back(n);
      LRESULT result = 0;
      if (r.onNotify && r.onNotify(hdr, result)) return result;
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ControlsTest : public ::testing::Test {
 protected:
  HWND parent = nullptr;

  void SetUp() override {
    static bool once = [] {
      platform::useVirtualClock(1'000'000'000);
      InitCommonControls();
      WNDCLASSA wc{};
      wc.lpfnWndProc = parentProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = "ControlsTestParent";
      RegisterClassA(&wc);
      return true;
    }();
    (void)once;
    rec().notes.clear();
    rec().onNotify = nullptr;
    rec().answer = nullptr;
    platform::resetInputState();
    parent = CreateWindowExA(0, "ControlsTestParent", "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    pump();
    rec().notes.clear();
  }

  void TearDown() override {
    rec().onNotify = nullptr;
    rec().answer = nullptr;
    if (IsWindow(parent)) DestroyWindow(parent);
    pump();
    platform::resetInputState();
    rec().notes.clear();
  }

  HWND make(const char* cls, const char* text, DWORD style, RECT r, int id, DWORD exStyle = 0) {
    HWND h = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(h, nullptr) << cls;
    return h;
  }

  // Dispatches everything waiting now (sent, posted, input, paint).
  static void pump() {
    MSG m;
    for (int n = 0; n < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  static POINT screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }
  static void mouse(UINT msg, HWND hwnd, int x, int y, WPARAM keys = 0) {
    platform::injectMouse(msg, screen(hwnd, x, y), keys);
    pump();
  }
  static void click(HWND hwnd, int x, int y) {
    mouse(WM_LBUTTONDOWN, hwnd, x, y, MK_LBUTTON);
    mouse(WM_LBUTTONUP, hwnd, x, y, 0);
  }
  // A second click that the platform turns into a double click.
  static void doubleClick(HWND hwnd, int x, int y) {
    click(hwnd, x, y);
    platform::advanceVirtualClockMs(50);
    click(hwnd, x, y);
  }
  static void key(UINT vk) {
    platform::injectKey(vk, true);
    pump();
    platform::injectKey(vk, false);
    pump();
  }
  static void type(const char* text) {
    for (const char* c = text; *c; ++c) {
      platform::injectChar(*c);
      pump();
    }
  }
  static std::string text(HWND hwnd) {
    char buf[512] = {};
    GetWindowTextA(hwnd, buf, sizeof(buf));
    return buf;
  }
  // The colour of a pixel of hwnd's client area as painted.
  static COLORREF pixel(HWND hwnd, int x, int y) {
    UpdateWindow(hwnd);
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  }
};

}  // namespace ctltest
