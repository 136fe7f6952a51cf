// "STATIC": text in three alignments, simple text, rectangles and frames, owner drawing.
#include <string>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

// Paints and runs the window class registered as "Static". staticProc gets the per-window state
// from lifecycle and sends WM_PAINT to paintStatic, which picks owner drawing, a shape or text by
// the type bits of the window style. The style is read afresh for painting, clicks and hit tests,
// so the state holds little beyond the font and image handles. Text isn't kept here either:
// DefWindowProcA handles WM_SETTEXT and paintText reads the text back through windowText.
struct StaticState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  HANDLE image = nullptr;  // STM_SETIMAGE / STM_SETICON handle, kept for the program
};

// Etched lines count as frames because they too leave part of the rectangle unpainted, which
// paintShape must then fill with the background.
bool isFrameKind(DWORD type) {
  return type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME || type == SS_ETCHEDFRAME ||
         type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT;
}

// Rectangles, frames and etched lines. Frames leave their inside to the parent's background.
bool paintShape(HWND hwnd, HDC hdc, DWORD type, const RECT& r) {
  // WM_ERASEBKGND paints nothing, so the inside is filled here, before the lines that go on top of
  // it.
  if (isFrameKind(type)) FillRect(hdc, &r, controlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
  COLORREF shadow = sysColor(COLOR_BTNSHADOW), light = sysColor(COLOR_BTNHIGHLIGHT), dark = sysColor(COLOR_3DDKSHADOW);
  switch (type) {
    case SS_BLACKRECT: fillSys(hdc, r, COLOR_3DDKSHADOW); return true;
    case SS_GRAYRECT: fillSys(hdc, r, COLOR_BTNSHADOW); return true;
    case SS_WHITERECT: fillSys(hdc, r, COLOR_BTNHIGHLIGHT); return true;
    case SS_BLACKFRAME: frame3d(hdc, r, dark, dark); return true;
    case SS_GRAYFRAME: frame3d(hdc, r, shadow, shadow); return true;
    case SS_WHITEFRAME: frame3d(hdc, r, light, light); return true;
    case SS_ETCHEDFRAME: etchedFrame(hdc, r); return true;
    case SS_ETCHEDHORZ:
      // Two one-pixel rows make the groove: with r.top at 0, shadow covers row 0 and light covers
      // row 1.
      fillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, shadow);
      fillSolid(hdc, RECT{r.left, r.top + 1, r.right, r.top + 2}, light);
      return true;
    case SS_ETCHEDVERT:
      fillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, shadow);
      fillSolid(hdc, RECT{r.left + 1, r.top, r.left + 2, r.bottom}, light);
      return true;
    // Nothing has been drawn at this point; false makes paintStatic go on to paintText.
    default: return false;
  }
}

void paintOwnerDraw(HWND hwnd, HDC hdc, const RECT& r) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_STATIC;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  dis.rcItem = r;
  // SendMessageA returns only after the parent has drawn, so passing the address of a local struct
  // works.
  if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

UINT textFormat(DWORD style) {
  UINT fmt = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: fmt |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: fmt |= DT_RIGHT | DT_WORDBREAK; break;
    // This assigns instead of adding, so simple text drops DT_EXPANDTABS as well as wrapping.
    case SS_SIMPLE: fmt = DT_SINGLELINE | DT_LEFT | DT_NOCLIP; break;
    case SS_LEFTNOWORDWRAP: fmt |= DT_LEFT; break;
    default: fmt |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
  // DT_VCENTER works only on single-line text, so wrapping has to go. SS_CENTER with
  // SS_CENTERIMAGE ends as DT_EXPANDTABS, DT_CENTER, DT_SINGLELINE and DT_VCENTER.
  if (style & SS_CENTERIMAGE) fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_ENDELLIPSIS) fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_END_ELLIPSIS;
  return fmt;
}

// Text kinds (and images, which show the background only): the parent's WM_CTLCOLORSTATIC
// brush fills the background and the colours it put into the DC draw the text.
void paintText(StaticState* st, HDC hdc, DWORD style, const RECT& r) {
  HWND hwnd = st->hwnd;
  FillRect(hdc, &r, controlColor(hwnd, hdc, WM_CTLCOLORSTATIC));
  DWORD type = style & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE) return;
  std::string text = windowText(hwnd);
  if (text.empty()) return;
  RECT textRect = r;
  // Keeps the text off the one-pixel sunken edge that paintStatic draws afterwards.
  if (style & SS_SUNKEN) InflateRect(&textRect, -1, -1);
  HGDIOBJ oldFont = useFont(hdc, st->font);
  // Must follow controlColor, or the parent's text colour would replace the grey.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, sysColor(COLOR_GRAYTEXT));
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, textFormat(style));
  SelectObject(hdc, oldFont);
}

void paintStatic(StaticState* st, HDC hdc) {
  DWORD style = styleOf(st->hwnd);
  DWORD type = style & SS_TYPEMASK;
  RECT r{};
  GetClientRect(st->hwnd, &r);
  // The parent may change colours in the DC during WM_CTLCOLORSTATIC or WM_DRAWITEM; the matching
  // RestoreDC undoes that.
  int saved = SaveDC(hdc);
  if (type == SS_OWNERDRAW) paintOwnerDraw(st->hwnd, hdc, r);
  else if (!paintShape(st->hwnd, hdc, type, r)) paintText(st, hdc, style, r);
  // Drawn last, since the background fill would otherwise cover the edge.
  if (style & SS_SUNKEN) frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT));
  RestoreDC(hdc, saved);
}

void onEnable(HWND hwnd, bool enabled) {
  // The text colour depends on the enabled state, so a repaint is needed even when the parent
  // isn't notified.
  InvalidateRect(hwnd, nullptr, TRUE);
  if (styleOf(hwnd) & SS_NOTIFY) notifyCommand(hwnd, enabled ? STN_ENABLE : STN_DISABLE);
}

void onClick(HWND hwnd, int code) {
  if (styleOf(hwnd) & SS_NOTIFY) notifyCommand(hwnd, code);
}

// "STATIC" window procedure.
LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* st = lifecycle<StaticState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY: return onNcDestroy<StaticState>(hwnd, wParam, lParam);
    case WM_NCHITTEST:
      // Without SS_NOTIFY a static lets the mouse through to the window below it.
      if (!(styleOf(hwnd) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Reports the background as erased; the paint functions fill it themselves, which avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintStatic(st, hdc); });
    case WM_SETTEXT: {
      // The default procedure stores the new text first, so the repaint reads the new string.
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: onEnable(hwnd, wParam != 0); return 0;
    case WM_LBUTTONDOWN: onClick(hwnd, STN_CLICKED); return 0;
    case WM_LBUTTONDBLCLK: onClick(hwnd, STN_DBLCLK); return 0;
    // The icon handle comes in wParam, whereas STM_SETIMAGE below carries its handle in lParam.
    // Both share one slot, so either replaces what the other set.
    case STM_SETICON: return reinterpret_cast<LRESULT>(replaceImage(st->hwnd, st->image, reinterpret_cast<HANDLE>(wParam)));
    case STM_SETIMAGE: return reinterpret_cast<LRESULT>(replaceImage(st->hwnd, st->image, reinterpret_cast<HANDLE>(lParam)));
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(st->image);
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and the redraw styles repaint centred or
// right-aligned text after a resize.
void registerStaticClass() { registerControlClass("Static", staticProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace platform::detail::controls
