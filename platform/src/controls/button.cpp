// "BUTTON": push, default push, check boxes (two and three state, automatic or not), radio
// buttons, group boxes and owner-drawn buttons.
#include <string>

#include "controls/common.h"

namespace platform::detail::controls {
namespace {

// One button's state between messages. The style isn't copied here: the functions read it from the
// window each time, so a change by BM_SETSTYLE counts at once.
struct ButtonState {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  bool pushed = false;     // drawn pressed (mouse down inside, space held, BM_SETSTATE)
  bool tracking = false;   // mouse captured after a button-down
  // Set from the press of the space bar to its release; tells a first key-down from auto-repeat.
  bool spaceDown = false;
  HANDLE image = nullptr;
};

// The kinds are numbers within the mask, not separate flags, so they must be compared with ==,
// never tested with &.
UINT typeOf(DWORD style) { return style & BS_TYPEMASK; }

bool isCheckType(UINT t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool isRadioType(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Declared ahead because redrawNow calls it and the painters come later.
void paintButton(ButtonState* st, HDC hdc, UINT action);

// Paints at once instead of waiting for WM_PAINT, so a short press is still seen. action reaches
// the parent of an owner-drawn button as the reason for drawing. A hidden button is only marked
// for repainting.
void redrawNow(ButtonState* st, UINT action) {
  if (!IsWindowVisible(st->hwnd)) {
    InvalidateRect(st->hwnd, nullptr, FALSE);
    return;
  }
  HDC dc = GetDC(st->hwnd);
  if (!dc) return;
  paintButton(st, dc, action);
  ReleaseDC(st->hwnd, dc);
}

// Unchecks the other radio buttons of hwnd's group (siblings between WS_GROUP marks).
void uncheckGroupSiblings(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  HWND first = hwnd;
  // Walks back to the sibling that starts the group, or to the first sibling if none has WS_GROUP.
  // For A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, it stops at A; the loop below clears A
  // and B and ends at D.
  while (!(styleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
    // The first window may carry WS_GROUP itself, so only a later mark ends the group.
    if (h != first && (styleOf(h) & WS_GROUP)) break;
    if (h == hwnd) continue;
    // Asks the window what it is rather than checking its class, so any control that answers as a
    // radio button is cleared.
    if (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The one place where the mark changes, both for BM_SETCHECK and for automatic clicks. It doesn't
// notify the parent or touch other radio buttons.
void setCheck(ButtonState* st, UINT value) {
  DWORD style = styleOf(st->hwnd);
  UINT t = typeOf(style);
  // Plain push buttons, group boxes and owner-drawn buttons have no mark to set, unless
  // BS_PUSHLIKE is on.
  if (!isCheckType(t) && !isRadioType(t) && !(style & BS_PUSHLIKE)) return;
  // Three-state boxes cap the value at BST_INDETERMINATE; for the others any nonzero value means
  // checked.
  if (t == BS_3STATE || t == BS_AUTO3STATE)
    value = value > BST_INDETERMINATE ? BST_INDETERMINATE : value;
  else
    value = value ? BST_CHECKED : BST_UNCHECKED;
  if (isRadioType(t)) {
    // The tab stop follows the mark, so the Tab key enters a group at its checked button. This
    // comes before the early return below, so the style is put right even when the mark doesn't
    // change.
    DWORD next = value ? (style | WS_TABSTOP) : (style & ~static_cast<DWORD>(WS_TABSTOP));
    if (next != style) SetWindowLongA(st->hwnd, GWL_STYLE, static_cast<LONG>(next));
  }
  if (st->check == value) return;
  st->check = value;
  redrawNow(st, ODA_SELECT);
}

// A completed click: automatic kinds change their mark first, then the parent hears BN_CLICKED.
void clicked(ButtonState* st) {
  HWND hwnd = st->hwnd;
  switch (typeOf(styleOf(hwnd))) {
    case BS_AUTOCHECKBOX:
      // Anything but checked becomes checked, so a two-state box only alternates.
      setCheck(st, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate and back to unchecked.
      setCheck(st, st->check == BST_UNCHECKED ? BST_CHECKED : st->check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED);
      break;
    case BS_AUTORADIOBUTTON:
      setCheck(st, BST_CHECKED);
      uncheckGroupSiblings(hwnd);
      break;
    default:
      break;
  }
  // Sent last, so the parent reads the new mark when it asks from its handler. Nothing here uses
  // st afterwards.
  notifyCommand(hwnd, BN_CLICKED);
}

// Leaves early when nothing changes, so a drag inside the button doesn't redraw or notify on every
// mouse move.
void setPushed(ButtonState* st, bool pushed) {
  if (st->pushed == pushed) return;
  st->pushed = pushed;
  DWORD style = styleOf(st->hwnd);
  if ((style & BS_NOTIFY) || typeOf(style) == BS_USERBUTTON) notifyCommand(st->hwnd, pushed ? BN_HILITE : BN_UNHILITE);
  redrawNow(st, ODA_SELECT);
}

RECT clientRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// Turns the BS_ alignment bits into DrawText flags. BS_CENTER is BS_LEFT and BS_RIGHT together, so
// the masked value has to be compared as a whole; 0 means the style names no side.
UINT textFormat(DWORD style, UINT t) {
  UINT fmt = DT_NOCLIP;
  UINT h = style & BS_CENTER;
  // With no side given, check boxes, radio buttons and group boxes go left, while push buttons and
  // BS_PUSHLIKE ones are centred.
  if (h == 0) h = (isCheckType(t) || isRadioType(t) || t == BS_GROUPBOX) && !(style & BS_PUSHLIKE) ? BS_LEFT : BS_CENTER;
  if (h == BS_CENTER) fmt |= DT_CENTER;
  else if (h == BS_RIGHT) fmt |= DT_RIGHT;
  // DrawText honours vertical alignment only for a single line, so wrapped text gets no vertical
  // flag and starts at the top.
  if (style & BS_MULTILINE) {
    fmt |= DT_WORDBREAK;
  } else {
    fmt |= DT_SINGLELINE;
    UINT v = style & BS_VCENTER;
    if (v == BS_TOP) fmt |= DT_TOP;
    else if (v == BS_BOTTOM) fmt |= DT_BOTTOM;
    else fmt |= DT_VCENTER;
  }
  return fmt;
}

// Draws in the DC's current text colour when enabled, so the caller has to set that first.
void drawLabel(ButtonState* st, HDC hdc, RECT r, UINT fmt, bool enabled) {
  std::string text = windowText(st->hwnd);
  if (text.empty()) return;
  HGDIOBJ oldFont = useFont(hdc, st->font);
  SetBkMode(hdc, TRANSPARENT);
  // A disabled label is drawn twice, a light copy one pixel down and right and then the grey text
  // over it, which looks engraved.
  if (!enabled) {
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(hdc, sysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &shadow, fmt);
    SetTextColor(hdc, sysColor(COLOR_GRAYTEXT));
  }
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
  SelectObject(hdc, oldFont);
}

// Extent of the label when drawn with fmt into r (for the focus rectangle of check boxes).
RECT labelRect(ButtonState* st, HDC hdc, RECT r, UINT fmt) {
  std::string text = windowText(st->hwnd);
  HGDIOBJ oldFont = useFont(hdc, st->font);
  RECT calc = r;
  // DT_CALCRECT only measures. The vertical flags are taken out for it, and the position is worked
  // out below from the measured size.
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &calc, (fmt & ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  SelectObject(hdc, oldFont);
  int w = calc.right - calc.left, h = calc.bottom - calc.top;
  RECT out = r;
  // For example, a 40 pixel label in a 100 pixel wide r starts 30 pixels from its left edge.
  if (fmt & DT_CENTER) out.left = r.left + (r.right - r.left - w) / 2;
  else if (fmt & DT_RIGHT) out.left = r.right - w;
  out.right = out.left + w;
  if (fmt & DT_VCENTER) out.top = r.top + (r.bottom - r.top - h) / 2;
  else if (fmt & DT_BOTTOM) out.top = r.bottom - h;
  out.bottom = out.top + h;
  return out;
}

void drawCheckMark(HDC hdc, int x, int y, COLORREF color) {
  // A 7 x 7 tick, three pixels thick, as the classic check box draws it.
  static const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) fillSolid(hdc, RECT{x + i, y + tops[i], x + i + 1, y + tops[i] + 3}, color);
}

void paintPush(ButtonState* st, HDC hdc, DWORD style, bool enabled, bool focused) {
  RECT r = clientRect(st->hwnd);
  fillSys(hdc, r, COLOR_BTNFACE);
  bool isDefault = typeOf(style) == BS_DEFPUSHBUTTON;
  // A push-like check box or radio button stays down as long as it is checked.
  bool down = st->pushed || ((style & BS_PUSHLIKE) && st->check == BST_CHECKED);
  // The default button's extra outline takes one pixel from every side, so the edge drawn next
  // lies within it.
  if (isDefault) {
    frame3d(hdc, r, sysColor(COLOR_WINDOWFRAME), sysColor(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (down) {
    frame3d(hdc, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNSHADOW));
    InflateRect(&r, -2, -2);
  } else {
    raisedEdge(hdc, r);
  }
  RECT text = r;
  // The label moves with the face by one pixel, which makes the press visible.
  if (down) OffsetRect(&text, 1, 1);
  drawLabel(st, hdc, text, textFormat(style, typeOf(style)), enabled);
  if (focused) {
    // Measured from the client area rather than r, so the focus rectangle stays put whether the
    // button is up, down or default.
    RECT fr = clientRect(st->hwnd);
    InflateRect(&fr, -4, -4);
    focusRect(hdc, fr);
  }
}

void paintCheckOrRadio(ButtonState* st, HDC hdc, DWORD style, bool enabled, bool focused) {
  UINT t = typeOf(style);
  RECT r = clientRect(st->hwnd);
  // The parent picks the background brush here and may set the text colour in the DC; that colour
  // is read next and set again before the label is drawn.
  HBRUSH brush = controlColor(st->hwnd, hdc, WM_CTLCOLORBTN);
  FillRect(hdc, &r, brush);
  COLORREF textColor = GetTextColor(hdc);
  const int box = 13;
  bool leftText = (style & BS_LEFTTEXT) != 0;
  // Centres the 13 pixel box by default: a height of 21 puts it 4 pixels down.
  int top = r.top + (r.bottom - r.top - box) / 2;
  if ((style & BS_VCENTER) == BS_TOP) top = r.top;
  else if ((style & BS_VCENTER) == BS_BOTTOM) top = r.bottom - box;
  int left = leftText ? r.right - box : r.left;
  RECT boxRect{left, top, left + box, top + box};
  // A grey inside shows that the box is being pressed or can't be used.
  bool face = st->pushed || !enabled;
  if (isRadioType(t)) {
    HBRUSH fill = CreateSolidBrush(sysColor(face ? COLOR_BTNFACE : COLOR_WINDOW));
    HPEN pen = CreatePen(PS_SOLID, 1, sysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldBrush = SelectObject(hdc, fill), oldPen = SelectObject(hdc, pen);
    Ellipse(hdc, boxRect.left, boxRect.top, boxRect.right - 1, boxRect.bottom - 1);
    // The old objects go back first, because GDI doesn't allow a brush or pen to be deleted while
    // it is selected in a DC.
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(fill);
    DeleteObject(pen);
    if (st->check) {
      HBRUSH dot = CreateSolidBrush(sysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      HGDIOBJ nullPen = SelectObject(hdc, GetStockObject(NULL_PEN));
      HGDIOBJ prev = SelectObject(hdc, dot);
      Ellipse(hdc, boxRect.left + 4, boxRect.top + 4, boxRect.left + 9, boxRect.top + 9);
      SelectObject(hdc, prev);
      SelectObject(hdc, nullPen);
      DeleteObject(dot);
    }
  } else {
    RECT inner = boxRect;
    sunkenEdge(hdc, inner);
    fillSys(hdc, inner, face || st->check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
    if (st->check == BST_CHECKED || st->check == BST_INDETERMINATE) {
      // The indeterminate state draws the same tick as the checked one, told apart by its shadow
      // colour and grey box.
      COLORREF mark = (st->check == BST_INDETERMINATE || !enabled) ? sysColor(COLOR_BTNSHADOW) : sysColor(COLOR_WINDOWTEXT);
      drawCheckMark(hdc, inner.left + 1, inner.top + 1, mark);
    }
  }
  RECT text = r;
  if (leftText) text.right = boxRect.left - 4;
  else text.left = boxRect.right + 4;
  UINT fmt = textFormat(style, t);
  SetTextColor(hdc, textColor);
  drawLabel(st, hdc, text, fmt, enabled);
  // With no label there is nothing to put the focus rectangle around.
  if (focused && GetWindowTextLengthA(st->hwnd) > 0) {
    RECT fr = labelRect(st, hdc, text, fmt);
    InflateRect(&fr, 1, 1);
    // The rectangle grew by one pixel on each side and a long label may run past the edge, so it
    // is cut to the client area.
    IntersectRect(&fr, &fr, &r);
    focusRect(hdc, fr);
  }
}

void paintGroupBox(ButtonState* st, HDC hdc, DWORD style, bool enabled) {
  RECT r = clientRect(st->hwnd);
  HBRUSH brush = controlColor(st->hwnd, hdc, WM_CTLCOLORSTATIC);
  COLORREF textColor = GetTextColor(hdc);
  FillRect(hdc, &r, brush);  // the inside shows the parent's background
  HGDIOBJ oldFont = useFont(hdc, st->font);
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 13;
  std::string text = windowText(st->hwnd);
  RECT frame = r;
  // The frame's top line runs through the middle of the caption: with a line height of 13 it lies
  // 6 pixels down.
  frame.top += lineHeight / 2;
  etchedFrame(hdc, frame);
  if (!text.empty()) {
    int w = textWidth(hdc, text);
    // Starts 8 pixels in and is 4 wider than the text, which leaves 2 pixels free on either side.
    RECT label{r.left + 8, r.top, r.left + 8 + w + 4, r.top + lineHeight};
    // In a 200 pixel wide box a 54 pixel label moves by (200 - 16 - 54) / 2 = 65, leaving 73
    // pixels on both sides. Right-aligned, it ends 8 pixels short of the edge.
    if ((style & BS_CENTER) == BS_CENTER) OffsetRect(&label, (r.right - r.left - 16 - (label.right - label.left)) / 2, 0);
    else if ((style & BS_CENTER) == BS_RIGHT) OffsetRect(&label, r.right - 16 - label.right + r.left + 8, 0);
    // Wipes out the piece of frame behind the caption, so this must come after etchedFrame and
    // before the text.
    FillRect(hdc, &label, brush);
    RECT textRect{label.left + 2, label.top, label.right, label.bottom};
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, enabled ? textColor : sysColor(COLOR_GRAYTEXT));
    DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOCLIP);
  }
  SelectObject(hdc, oldFont);
}

void paintOwnerDraw(ButtonState* st, HDC hdc, UINT action, bool enabled, bool focused) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(st->hwnd));
  dis.itemID = 0;
  dis.itemAction = action;
  // Only a full check mark is reported as ODS_CHECKED; the indeterminate state is not.
  dis.itemState = (st->pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED) |
                  (st->check == BST_CHECKED ? ODS_CHECKED : 0);
  dis.hwndItem = st->hwnd;
  dis.hDC = hdc;
  dis.rcItem = clientRect(st->hwnd);
  dis.itemData = 0;
  // The owner draws with the button's font selected, as it would draw the text itself.
  HGDIOBJ oldFont = useFont(hdc, st->font);
  HWND parent = GetParent(st->hwnd);
  if (parent) SendMessageA(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
  SelectObject(hdc, oldFont);
}

// Shared by WM_PAINT and redrawNow. Push-like check boxes and radio buttons fail the third test
// and are painted as push buttons.
void paintButton(ButtonState* st, HDC hdc, UINT action) {
  DWORD style = styleOf(st->hwnd);
  UINT t = typeOf(style);
  bool enabled = IsWindowEnabled(st->hwnd);
  bool focused = hasFocus(st->hwnd);
  // The painters and an owner-drawing parent change colours, modes and objects; the matching
  // RestoreDC undoes whatever they leave behind.
  int saved = SaveDC(hdc);
  if (t == BS_OWNERDRAW) {
    paintOwnerDraw(st, hdc, action, enabled, focused);
  } else if (t == BS_GROUPBOX) {
    paintGroupBox(st, hdc, style, enabled);
  } else if ((isCheckType(t) || isRadioType(t)) && !(style & BS_PUSHLIKE)) {
    paintCheckOrRadio(st, hdc, style, enabled, focused);
  } else {
    paintPush(st, hdc, style, enabled, focused);
  }
  RestoreDC(hdc, saved);
}

// Tells the dialog manager how to treat the button. uncheckGroupSiblings also relies on
// DLGC_RADIOBUTTON to find radio buttons.
LRESULT dlgCode(DWORD style) {
  switch (typeOf(style)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON: case BS_PUSHBOX: case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
  }
}

void onCreate(ButtonState* st) {
  // A group box frames the controls over it: it is painted beneath its siblings.
  if (typeOf(styleOf(st->hwnd)) != BS_GROUPBOX) return;
  LONG ex = GetWindowLongA(st->hwnd, GWL_EXSTYLE);
  if (!(ex & WS_EX_TRANSPARENT)) SetWindowLongA(st->hwnd, GWL_EXSTYLE, ex | WS_EX_TRANSPARENT);
}

// Losing the focus cancels a press in progress, by mouse or by space, without a click.
void onFocus(ButtonState* st, bool gained) {
  DWORD style = styleOf(st->hwnd);
  if (!gained) {
    if (st->tracking) {
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window;
      // onCaptureChanged then finds nothing to do.
      st->tracking = false;
      if (GetCapture() == st->hwnd) ReleaseCapture();
    }
    st->spaceDown = false;
    setPushed(st, false);
  }
  if (typeOf(style) != BS_GROUPBOX) redrawNow(st, ODA_FOCUS);
  if (style & BS_NOTIFY) notifyCommand(st->hwnd, gained ? BN_SETFOCUS : BN_KILLFOCUS);
}

// Begins a press that onMouseMove follows and onButtonUp or a lost capture ends. The capture
// brings in the release even when it happens outside the window.
void onButtonDown(ButtonState* st) {
  if (typeOf(styleOf(st->hwnd)) == BS_GROUPBOX) return;
  SetFocus(st->hwnd);
  SetCapture(st->hwnd);
  st->tracking = true;
  setPushed(st, true);
}

// Radio, owner-drawn and BS_NOTIFY buttons report a double click; others take it as a press.
void onDoubleClick(ButtonState* st) {
  DWORD style = styleOf(st->hwnd);
  UINT t = typeOf(style);
  // No press starts in this case, so the button-up that follows finds tracking false and makes no
  // second click.
  if ((style & BS_NOTIFY) || isRadioType(t) || t == BS_OWNERDRAW || t == BS_USERBUTTON)
    notifyCommand(st->hwnd, BN_DOUBLECLICKED);
  else
    onButtonDown(st);
}

// With the capture held, the pointer can be left of or above the window; the GET_ macros keep the
// sign of such coordinates, which LOWORD and HIWORD would lose.
bool pointInside(HWND hwnd, LPARAM lParam) {
  RECT r = clientRect(hwnd);
  return PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0;
}

void onMouseMove(ButtonState* st, LPARAM lParam) {
  // Dragging off the button lets it up and dragging back presses it again, with tracking
  // unchanged.
  if (st->tracking) setPushed(st, pointInside(st->hwnd, lParam));
}

// Ends the press in a fixed order: tracking off, capture released, face up, and only then the
// click, so the parent's handler finds the button at rest. A release outside is no click.
void onButtonUp(ButtonState* st, LPARAM lParam) {
  if (!st->tracking) return;
  st->tracking = false;
  bool inside = pointInside(st->hwnd, lParam);
  if (GetCapture() == st->hwnd) ReleaseCapture();
  setPushed(st, false);
  if (inside) clicked(st);
}

// Another window took the mouse, so the press is dropped without a click.
void onCaptureChanged(ButtonState* st, HWND newCapture) {
  if (!st->tracking || newCapture == st->hwnd) return;
  st->tracking = false;
  setPushed(st, false);
}

bool onKey(ButtonState* st, WPARAM vk, bool down) {
  if (vk != VK_SPACE || typeOf(styleOf(st->hwnd)) == BS_GROUPBOX) return false;
  // Holding the key repeats WM_KEYDOWN, but only the first one presses. The click comes on
  // release, and a release whose press went to another window is ignored.
  if (down && !st->spaceDown) {
    st->spaceDown = true;
    setPushed(st, true);
  } else if (!down && st->spaceDown) {
    st->spaceDown = false;
    setPushed(st, false);
    clicked(st);
  }
  return true;
}

// Combines the mark with the state bits: a checked, pressed and focused button gives 1 | 4 | 8 =
// 13.
LRESULT getState(ButtonState* st) {
  LRESULT s = st->check;
  if (st->pushed) s |= BST_PUSHED;
  if (hasFocus(st->hwnd)) s |= BST_FOCUS;
  return s;
}

// BM_SETSTYLE replaces the kind and the BS_ flags, keeping the window style bits.
void setStyle(ButtonState* st, WPARAM style, bool redraw) {
  DWORD current = styleOf(st->hwnd);
  // For example, 0x50010000 with a new style of 1 becomes 0x50010001. Any BS_ flag the caller
  // leaves out is lost.
  DWORD next = (current & 0xFFFF0000u) | (static_cast<DWORD>(style) & 0xFFFFu);
  SetWindowLongA(st->hwnd, GWL_STYLE, static_cast<LONG>(next));
  if (redraw) redrawNow(st, ODA_DRAWENTIRE);
}

// BM_CLICK: a press and a release, as the mouse would make them.
void simulateClick(ButtonState* st) {
  // Takes no capture and leaves tracking off, so a press under way with the mouse isn't mistaken
  // for this one.
  if (!IsWindowEnabled(st->hwnd) || typeOf(styleOf(st->hwnd)) == BS_GROUPBOX) return;
  SetFocus(st->hwnd);
  setPushed(st, true);
  setPushed(st, false);
  clicked(st);
}

// "BUTTON" window procedure.
LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* st = lifecycle<ButtonState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: onCreate(st); return 0;
    case WM_NCDESTROY: return onNcDestroy<ButtonState>(hwnd, wParam, lParam);
    case WM_NCHITTEST:
      // Lets the mouse through to the windows under the group box in the same thread.
      if (typeOf(styleOf(hwnd)) == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE: return dlgCode(styleOf(hwnd));
    // Claims the erase is done: the painters fill the background themselves, and erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintButton(st, hdc, ODA_DRAWENTIRE); });
    case WM_SETTEXT: {
      // The default procedure stores the text first, so the repaint reads the new label.
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS: onFocus(st, true); return 0;
    case WM_KILLFOCUS: onFocus(st, false); return 0;
    case WM_LBUTTONDBLCLK: onDoubleClick(st); return 0;
    case WM_LBUTTONDOWN: onButtonDown(st); return 0;
    case WM_MOUSEMOVE: onMouseMove(st, lParam); return 0;
    case WM_LBUTTONUP: onButtonUp(st, lParam); return 0;
    case WM_CAPTURECHANGED: onCaptureChanged(st, reinterpret_cast<HWND>(lParam)); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (onKey(st, wParam, msg == WM_KEYDOWN)) return 0;
      break;
    case WM_CHAR:
      // Space was already handled as key down and up; its character must not reach the default
      // procedure.
      if (wParam == ' ') return 0;
      break;
    case BM_GETCHECK: return st->check;
    case BM_SETCHECK: setCheck(st, static_cast<UINT>(wParam)); return 0;
    case BM_GETSTATE: return getState(st);
    case BM_SETSTATE: setPushed(st, wParam != 0); return 0;
    case BM_SETSTYLE: setStyle(st, wParam, lParam != 0); return 0;
    case BM_CLICK: simulateClick(st); return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(st->image);
    case BM_SETIMAGE: return reinterpret_cast<LRESULT>(replaceImage(st->hwnd, st->image, reinterpret_cast<HANDLE>(lParam)));
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all. The redraw flags repaint the whole
// button on a size change, since its label and edges depend on the size.
void registerButtonClass() { registerControlClass("Button", buttonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace platform::detail::controls
