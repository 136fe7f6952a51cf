/*
 * Supplies what the control window procedures have in common: class registration, messages to the
 * parent, text measuring, 3-D drawing and scroll arithmetic. The helpers keep no state of their
 * own and work on the window, device context or slot passed in. A paint routine gets its colours
 * and brush from controlColor, selects a font with useFont and builds edges from frame3d, which is
 * four fillSolid strips. registerControlClasses has to run before a window of one of these classes
 * is created.
 */
#include "controls/common.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "internal/system_classes.h"

namespace platform::detail::controls {

void registerControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor) {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtraBytes;
  wc.hCursor = LoadCursorA(nullptr, cursor);
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

HANDLE replaceImage(HWND hwnd, HANDLE& slot, HANDLE image) {
  HANDLE old = slot;
  slot = image;
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

// GetFocus returns null when no window of this thread has the focus, and a null hwnd would compare
// equal to it.
bool hasFocus(HWND hwnd) { return hwnd && GetFocus() == hwnd; }

LRESULT notifyCommand(HWND hwnd, int code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  int id = GetDlgCtrlID(hwnd);
  return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT notifyParent(HWND hwnd, UINT code, NMHDR* hdr) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  int id = GetDlgCtrlID(hwnd);
  hdr->hwndFrom = hwnd;
  // Going through UINT zero-extends a negative id: on a 64-bit build -1 becomes 0xFFFFFFFF here
  // instead of a value with all 64 bits set.
  hdr->idFrom = static_cast<UINT_PTR>(static_cast<UINT>(id));
  hdr->code = code;
  return SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(hdr));
}

HBRUSH controlColor(HWND hwnd, HDC hdc, UINT msg) { return controlColorFrom(GetParent(hwnd), hwnd, hdc, msg); }

// The default colours go into hdc before the parent is asked, so its handler can override them or
// leave them. WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX start from the window colour, other messages
// from the button face. The caller must not delete the returned brush: it belongs to the parent or
// the system.
HBRUSH controlColorFrom(HWND parent, HWND hwnd, HDC hdc, UINT msg) {
  int bk = COLOR_BTNFACE;
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) bk = COLOR_WINDOW;
  bool enabled = IsWindowEnabled(hwnd);
  SetTextColor(hdc, sysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, sysColor(bk));
  SetBkMode(hdc, OPAQUE);
  HBRUSH brush = nullptr;
  if (parent) brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(bk);
  return brush;
}

HFONT effectiveFont(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int fontLineHeight(HWND hwnd, HFONT font) {
  int height = 13;
  HDC dc = GetDC(hwnd);
  if (!dc) return height;
  HGDIOBJ old = SelectObject(dc, effectiveFont(font));
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) height = tm.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return height;
}

int textWidth(HDC hdc, const char* text, int count) {
  if (count <= 0) return 0;
  SIZE size{};
  if (!GetTextExtentPoint32A(hdc, text, count, &size)) return count * 6;
  return size.cx;
}

int textWidth(HDC hdc, const std::string& text) { return textWidth(hdc, text.data(), static_cast<int>(text.size())); }

std::string windowText(HWND hwnd) {
  int length = GetWindowTextLengthA(hwnd);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(hwnd, text.data(), length + 1);
  // The reported length may exceed what is really copied, so the string is cut to the actual
  // count, which also drops the extra NUL.
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// size counts the NUL: "hello" into a buffer of 5 becomes "hell" and returns 4. A size of 0 or a
// null buffer writes nothing.
LRESULT copyText(const std::string& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// Returns -1, 0 or 1. When one string is a prefix of the other, the shorter sorts first: "ab"
// against "ABC" matches for two characters, then 2 < 3 gives -1.
int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

COLORREF sysColor(int index) { return GetSysColor(index); }

void fillSolid(HDC hdc, const RECT& rect, COLORREF color) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}

void fillSys(HDC hdc, const RECT& rect, int colorIndex) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  FillRect(hdc, &rect, GetSysColorBrush(colorIndex));
}

// The top and left strips stop one pixel short, so the top right and bottom left corners take
// bottomRight. In a 10x10 rectangle at 0,0 the top strip covers x 0 to 8 and the right strip x 9.
void frame3d(HDC hdc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  fillSolid(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void raisedEdge(HDC hdc, RECT& r) {
  frame3d(hdc, r, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_3DDKSHADOW));
  InflateRect(&r, -1, -1);
  frame3d(hdc, r, sysColor(COLOR_3DLIGHT), sysColor(COLOR_BTNSHADOW));
  InflateRect(&r, -1, -1);
}

void sunkenEdge(HDC hdc, RECT& r) {
  frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT));
  InflateRect(&r, -1, -1);
  frame3d(hdc, r, sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DLIGHT));
  InflateRect(&r, -1, -1);
}

void etchedFrame(HDC hdc, const RECT& r) {
  RECT outer{r.left, r.top, r.right - 1, r.bottom - 1};
  RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
  COLORREF shadow = sysColor(COLOR_BTNSHADOW), light = sysColor(COLOR_BTNHIGHLIGHT);
  // Two frames one pixel apart make the groove. The light one goes first so that the shadow wins
  // where they cross.
  frame3d(hdc, inner, light, light);
  frame3d(hdc, outer, shadow, shadow);
}

void focusRect(HDC hdc, const RECT& rect) { DrawFocusRect(hdc, &rect); }

// In a 16x16 rectangle at 0,0 size is 4 and the centre 8,8: an up arrow gets rows 6 to 9 with
// lengths 1, 3, 5 and 7.
void arrowGlyph(HDC hdc, const RECT& r, int direction, COLORREF color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int size = std::max(2, std::min(w, h) / 4);  // half the base of the triangle, in pixels
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    // Row i of the triangle, from the tip (length 1) to the base (length 2*size-1).
    int len = 2 * i + 1;
    switch (direction) {
      case 0:  // left: tip on the left
        fillSolid(hdc, RECT{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy - i + len}, color);
        break;
      case 2:  // right
        fillSolid(hdc, RECT{cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy - i + len}, color);
        break;
      case 1:  // up
        fillSolid(hdc, RECT{cx - i, cy - size / 2 + i, cx - i + len, cy - size / 2 + i + 1}, color);
        break;
      default:  // down
        fillSolid(hdc, RECT{cx - i, cy + size / 2 - i, cx - i + len, cy + size / 2 - i + 1}, color);
        break;
    }
  }
}

void setItemScrollBar(HWND hwnd, int bar, int count, int page, int pos, bool redraw, bool keepWhenUseless) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (keepWhenUseless ? SIF_DISABLENOSCROLL : 0);
  si.nMin = 0;
  // nMax is inclusive: with 10 items and a page of 4 it is 9, and the bar lets the position go up
  // to 6.
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(std::max(0, page));
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
}

// The result is not held to the range: SB_LINEUP at 0 gives -1 and SB_BOTTOM gives count, past the
// last item. The caller has to clamp it.
int scrolledPosition(HWND hwnd, int bar, WPARAM wParam, int pos, int page, int count) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: return pos - 1;
    case SB_LINEDOWN: return pos + 1;
    case SB_PAGEUP: return pos - std::max(1, page);
    case SB_PAGEDOWN: return pos + std::max(1, page);
    case SB_TOP: return 0;
    case SB_BOTTOM: return count;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The 32-bit tracking position, not the 16 bits of the message.
      SCROLLINFO si{};
      si.cbSize = sizeof(si);
      si.fMask = SIF_TRACKPOS;
      return GetScrollInfo(hwnd, bar, &si) ? si.nTrackPos : HIWORD(wParam);
    }
    default: return pos;
  }
}

HGDIOBJ useFont(HDC hdc, HFONT font) { return SelectObject(hdc, effectiveFont(font)); }

}  // namespace platform::detail::controls

namespace platform::detail {

void registerControlClasses() {
  using namespace controls;
  registerButtonClass();
  registerStaticClass();
  registerEditClass();
  registerListBoxClass();
  registerComboBoxClass();
  registerScrollBarClass();
  registerTabClass();
  registerListViewClass();
}

}  // namespace platform::detail

void InitCommonControls() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  // The struct size is all that is checked; dwICC is not read, since no class is registered here.
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  return TRUE;
}
