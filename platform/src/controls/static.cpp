// "STATIC": text in three alignments, simple text, rectangles and frames, owner drawing.
#include <string>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

struct StaticState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

void paintStatic(StaticState* st, HDC hdc) {
  HWND hwnd = st->hwnd;
  DWORD style = styleOf(hwnd);
  DWORD type = style & SS_TYPEMASK;
  RECT r{};
  GetClientRect(hwnd, &r);
  bool enabled = IsWindowEnabled(hwnd);
  int saved = SaveDC(hdc);
  switch (type) {
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
    case SS_ETCHEDFRAME:
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
      // Frames and lines leave their inside to the parent's background.
      FillRect(hdc, &r, controlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
      break;
    default:
      break;
  }
  switch (type) {
    case SS_BLACKRECT: fillSys(hdc, r, COLOR_3DDKSHADOW); break;
    case SS_GRAYRECT: fillSys(hdc, r, COLOR_BTNSHADOW); break;
    case SS_WHITERECT: fillSys(hdc, r, COLOR_BTNHIGHLIGHT); break;
    case SS_BLACKFRAME: frame3d(hdc, r, sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DDKSHADOW)); break;
    case SS_GRAYFRAME: frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: frame3d(hdc, r, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_BTNHIGHLIGHT)); break;
    case SS_ETCHEDFRAME: etchedFrame(hdc, r); break;
    case SS_ETCHEDHORZ:
      fillSys(hdc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
      fillSys(hdc, RECT{r.left, r.top + 1, r.right, r.top + 2}, COLOR_BTNHIGHLIGHT);
      break;
    case SS_ETCHEDVERT:
      fillSys(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNSHADOW);
      fillSys(hdc, RECT{r.left + 1, r.top, r.left + 2, r.bottom}, COLOR_BTNHIGHLIGHT);
      break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_STATIC;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = enabled ? 0 : ODS_DISABLED;
      dis.hwndItem = hwnd;
      dis.hDC = hdc;
      dis.rcItem = r;
      if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_ICON:
    case SS_BITMAP:
    case SS_ENHMETAFILE: {
      HBRUSH brush = controlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
      FillRect(hdc, &r, brush);
      break;
    }
    default: {  // text kinds
      HBRUSH brush = controlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
      FillRect(hdc, &r, brush);
      RECT textRect = r;
      if (style & SS_SUNKEN) InflateRect(&textRect, -1, -1);
      std::string text = windowText(hwnd);
      if (!text.empty()) {
        UINT fmt = DT_EXPANDTABS;
        switch (type) {
          case SS_CENTER: fmt |= DT_CENTER | DT_WORDBREAK; break;
          case SS_RIGHT: fmt |= DT_RIGHT | DT_WORDBREAK; break;
          case SS_SIMPLE: fmt = DT_SINGLELINE | DT_LEFT | DT_NOCLIP; break;
          case SS_LEFTNOWORDWRAP: fmt |= DT_LEFT; break;
          default: fmt |= DT_LEFT | DT_WORDBREAK; break;
        }
        if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        if (style & SS_CENTERIMAGE) fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_ENDELLIPSIS) fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_END_ELLIPSIS;
        HGDIOBJ oldFont = useFont(hdc, st->font);
        if (!enabled) SetTextColor(hdc, sysColor(COLOR_GRAYTEXT));
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, fmt);
        SelectObject(hdc, oldFont);
      }
      break;
    }
  }
  if (style & SS_SUNKEN) frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT));
  RestoreDC(hdc, saved);
}

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* st = lifecycle<StaticState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  DWORD style = styleOf(hwnd);
  switch (msg) {
    case WM_NCDESTROY: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      destroyState<StaticState>(hwnd);
      return r;
    }
    case WM_NCHITTEST:
      // Without SS_NOTIFY a static lets the mouse through to the window below it.
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) paintStatic(st, hdc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      if (style & SS_NOTIFY) notifyCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) notifyCommand(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) notifyCommand(hwnd, STN_DBLCLK);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      HANDLE old = st->image;
      st->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(st->image);
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerStaticClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = staticProc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "Static";
  RegisterClassA(&wc);
}

}  // namespace platform::detail::controls
