// "EDIT": single-line and basic multi-line text entry with selection, limits, notifications
// and the read-only, number, password, upper/lower case and alignment styles.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "controls/common.h"
#include "platform/win_dialog.h"
#include "platform/win_kernel.h"
#include "platform/win_shell.h"

namespace platform::detail::controls {
namespace {

// Counted in chars, so a "\r\n" break uses up two. Holds until EM_LIMITTEXT sets another limit.
constexpr size_t kDefaultLimit = 32767;

// One per window, made by lifecycle at WM_NCCREATE and freed by onNcDestroy. anchor and caret are
// indices from 0 to text.size(); code that replaces text must bring both back into that range,
// because painting, measuring and erasing index the string with them.
struct EditState {
  HWND hwnd = nullptr;
  // Null stands for the default GUI font, which effectiveFont supplies. The handle is not deleted
  // here, so it must outlive its use by the control.
  HFONT font = nullptr;
  std::string text;
  size_t anchor = 0;  // selection runs from anchor to caret, in either order
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool created = false;    // no notifications until creation is complete
  bool tracking = false;   // mouse selection in progress
  // 0 shows the text as it is. Any other value masks it and also blocks copy and cut.
  char passwordChar = 0;
  int scrollX = 0;         // horizontal scroll of a single-line edit, in pixels
  int firstLine = 0;       // first visible line of a multi-line edit
  int leftMargin = 1;
  int rightMargin = 1;
  // A snapshot of the whole text, meaningful while canUndo is set.
  std::string undoText;
  size_t undoCaret = 0;
  bool canUndo = false;
};

bool isMultiline(HWND hwnd) { return (styleOf(hwnd) & ES_MULTILINE) != 0; }

size_t selStart(const EditState* st) { return std::min(st->anchor, st->caret); }
size_t selEnd(const EditState* st) { return std::max(st->anchor, st->caret); }

// The result has at least one entry, 0, even for empty text. "a\r\nb" gives {0, 3}, and a text
// ending in a break gets a last, empty line starting at text.size(). The indices go stale as soon
// as the text changes.
std::vector<size_t> lineStarts(const std::string& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

// Length of the line beginning at start, without its line break.
size_t lineLength(const std::string& text, size_t start) {
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  // The '\r' goes with the break: for "ab\r\ncd" from 0, '\n' is at 3 and the length is 2. A '\r'
  // that ends the whole text is left out as well.
  if (end > start && text[end - 1] == '\r') --end;
  return end - start;
}

size_t lineOfChar(const std::vector<size_t>& starts, size_t pos) {
  auto it = std::upper_bound(starts.begin(), starts.end(), pos);
  return static_cast<size_t>(it - starts.begin()) - 1;
}

// The masked string is as long as s, so an index into the shown text is also an index into the
// real text.
std::string displayText(const EditState* st, const std::string& s) {
  if (st->passwordChar) return std::string(s.size(), st->passwordChar);
  return s;
}

int lineHeight(EditState* st) { return fontLineHeight(st->hwnd, st->font); }

RECT formatRect(EditState* st) {
  RECT r{};
  GetClientRect(st->hwnd, &r);
  r.left += st->leftMargin;
  r.right -= st->rightMargin;
  if (!isMultiline(st->hwnd)) r.top += 1;
  return r;
}

// Pixel offset of character index pos within the line starting at lineStart (no scrolling).
int offsetInLine(EditState* st, HDC dc, size_t lineStart, size_t pos) {
  // pos must not be less than lineStart, or the unsigned count would wrap and take in the rest of
  // the text.
  std::string shown = displayText(st, st->text.substr(lineStart, pos - lineStart));
  return textWidth(dc, shown);
}

// The line starting at lineStart as shown, and the pixel offset of each of its character
// boundaries from one measurement: offsets[i] is the width of its first i characters, so
// offsets[0] is 0 and offsets.back() the line's width. Hit-testing and drawing read positions
// from here, never by measuring the line again for each character.
struct LineLayout {
  std::string shown;
  std::vector<int> offsets;
};

// offsets has one entry more than there are characters, so an empty line still has {0} and back()
// is valid.
LineLayout layoutLine(EditState* st, HDC dc, size_t lineStart) {
  LineLayout l;
  l.shown = displayText(st, st->text.substr(lineStart, lineLength(st->text, lineStart)));
  l.offsets.assign(l.shown.size() + 1, 0);
  SIZE size{};
  // With a null fit pointer the extent limit of 0 is ignored and all widths are written. They
  // start at offsets[1], leaving offsets[0] at 0. If the call fails, "abc" gets 0, 6, 12, 18.
  if (!l.shown.empty() && !GetTextExtentExPointA(dc, l.shown.data(), static_cast<int>(l.shown.size()), 0, nullptr,
                                                 l.offsets.data() + 1, &size))
    for (size_t i = 1; i < l.offsets.size(); ++i) l.offsets[i] = static_cast<int>(i) * 6;  // as textWidth guesses
  return l;
}

// Holds a window DC with the font selected for as long as the object lives. dc must stay declared
// before old, whose initializer uses it. dc can be null, so users test it before measuring. A copy
// would release the same DC twice.
struct MeasureDC {
  HWND hwnd;
  HDC dc;
  HGDIOBJ old;
  MeasureDC(HWND h, HFONT font) : hwnd(h), dc(GetDC(h)), old(dc ? useFont(dc, font) : nullptr) {}
  ~MeasureDC() {
    if (dc) {
      SelectObject(dc, old);
      ReleaseDC(hwnd, dc);
    }
  }
};

// Left edge of the text of a line `width` pixels wide, given alignment and scrolling.
int lineOrigin(EditState* st, int width) {
  RECT fr = formatRect(st);
  DWORD style = styleOf(st->hwnd);
  int avail = fr.right - fr.left;
  // ES_CENTER wins when both alignment bits are set.
  if ((style & ES_RIGHT) && !(style & ES_CENTER)) return fr.right - width;
  // A 40 pixel line in 100 pixels starts 30 from the left. A line wider than the field gets a
  // negative offset and shows its middle.
  if (style & ES_CENTER) return fr.left + (avail - width) / 2;
  return fr.left - (isMultiline(st->hwnd) ? 0 : st->scrollX);
}

// Scrolls just enough to show the caret, and has to run after each change of text, caret, font or
// size. It alters only firstLine or scrollX; the repaint is up to the caller.
void ensureCaretVisible(EditState* st) {
  if (isMultiline(st->hwnd)) {
    auto starts = lineStarts(st->text);
    int line = static_cast<int>(lineOfChar(starts, st->caret));
    RECT fr = formatRect(st);
    int visible = std::max(1, static_cast<int>((fr.bottom - fr.top) / std::max(1, lineHeight(st))));
    if (line < st->firstLine) st->firstLine = line;
    if (line >= st->firstLine + visible) st->firstLine = line - visible + 1;
    return;
  }
  DWORD style = styleOf(st->hwnd);
  // lineOrigin does not read scrollX for these alignments, so it is kept at 0.
  if (style & (ES_CENTER | ES_RIGHT)) {
    st->scrollX = 0;
    return;
  }
  MeasureDC m(st->hwnd, st->font);
  if (!m.dc) return;
  RECT fr = formatRect(st);
  int width = fr.right - fr.left;
  int caretX = offsetInLine(st, m.dc, 0, st->caret);
  // Scrolling jumps by a third of the width so that not every typed character moves the text. With
  // a width of 90, no scrolling and the caret at 100, scrollX becomes 100 - 90 + 30 = 40 and the
  // caret shows at 60.
  if (caretX - st->scrollX > width - 1) st->scrollX = caretX - width + std::max(1, width / 3);
  if (caretX < st->scrollX) st->scrollX = std::max(0, caretX - width / 3);
  if (st->scrollX < 0) st->scrollX = 0;
}

// The last step of replaceSelection, deleteRange and undo. The notifications are synchronous and
// the parent may read the text in its handler, so text, caret and modified must already have their
// new values.
void changed(EditState* st) {
  ensureCaretVisible(st);
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (!st->created) return;
  notifyCommand(st->hwnd, EN_UPDATE);
  notifyCommand(st->hwnd, EN_CHANGE);
}

// Used where the caret, selection or view moves but the text stays the same, so the parent is not
// notified.
void selectionMoved(EditState* st) {
  ensureCaretVisible(st);
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

// Must run before the text is altered. It overwrites the previous snapshot, which is why there is
// one level of undo.
void rememberUndo(EditState* st) {
  st->undoText = st->text;
  st->undoCaret = st->caret;
  st->canUndo = true;
}

// Replaces the selection with s as typing or EM_REPLACESEL does: the text limit applies and
// a single-line edit without ES_AUTOHSCROLL takes no more than fits its width.
bool replaceSelection(EditState* st, std::string s, bool byUser) {
  size_t a = selStart(st), b = selEnd(st);
  size_t remaining = st->text.size() - (b - a);
  bool truncated = false;
  if (remaining + s.size() > st->limit) {
    // With a limit of 10, a text of 8 and 3 of them selected, 5 remain and s may keep 5
    // characters. Text set by WM_SETTEXT can already be over the limit; then nothing of s is kept.
    s.resize(st->limit > remaining ? st->limit - remaining : 0);
    truncated = true;
  }
  // EM_REPLACESEL passes byUser as false and so is held to the limit but not to the width.
  if (byUser && !isMultiline(st->hwnd) && !(styleOf(st->hwnd) & ES_AUTOHSCROLL) && !s.empty()) {
    MeasureDC m(st->hwnd, st->font);
    if (m.dc) {
      // Widths add up character by character: what is kept around the selection takes its
      // part of the width, and as much of s as fits the rest is taken, in one measurement.
      RECT fr = formatRect(st);
      int room = fr.right - fr.left - textWidth(m.dc, displayText(st, st->text.substr(0, a))) -
                 textWidth(m.dc, displayText(st, st->text.substr(b)));
      std::string shown = displayText(st, s);
      int fit = 0;
      SIZE size{};
      // Without room the call is skipped and fit stays 0, which empties s below.
      if (room > 0)
        GetTextExtentExPointA(m.dc, shown.data(), static_cast<int>(shown.size()), room, &fit, nullptr, &size);
      if (static_cast<size_t>(fit) < s.size()) {
        s.resize(static_cast<size_t>(fit));
        truncated = true;
      }
    }
  }
  if (truncated && st->created) notifyCommand(st->hwnd, EN_MAXTEXT);
  // An empty s with a selection still goes on, so the selected text is removed even when nothing
  // could be inserted.
  if (s.empty() && a == b) return false;
  rememberUndo(st);
  st->text.replace(a, b - a, s);
  st->caret = st->anchor = a + s.size();
  st->modified = true;
  changed(st);
  return true;
}

// An empty range returns before rememberUndo, so it leaves the undo snapshot alone. ES_READONLY is
// not tested here; callers do that first.
void deleteRange(EditState* st, size_t a, size_t b) {
  if (a >= b) return;
  rememberUndo(st);
  st->text.erase(a, b - a);
  st->caret = st->anchor = a;
  st->modified = true;
  changed(st);
}

// Gives the text index nearest a client point; points outside the text go to the closest line and
// line end. With the origin at 0 and offsets 0, 6, 12, x = 4 passes the first middle, 3, but not
// the second, 9, so the result is index 1.
size_t charFromPoint(EditState* st, int x, int y) {
  MeasureDC m(st->hwnd, st->font);
  auto starts = lineStarts(st->text);
  size_t line = 0;
  if (isMultiline(st->hwnd)) {
    RECT fr = formatRect(st);
    int h = std::max(1, lineHeight(st));
    int l = st->firstLine + (y - fr.top) / h;
    // Division rounds toward zero, so a point slightly above the text would count as the first
    // visible line. Taking the line before it lets a drag above the field scroll upward.
    if (y < fr.top) l = st->firstLine - 1;
    line = static_cast<size_t>(std::clamp(l, 0, static_cast<int>(starts.size()) - 1));
  }
  size_t start = starts[line];
  if (!m.dc) return start;
  LineLayout l = layoutLine(st, m.dc, start);
  int origin = lineOrigin(st, l.offsets.back());
  // The boundary nearest x: the first character whose middle lies right of x.
  for (size_t i = 1; i < l.offsets.size(); ++i)
    if (origin + (l.offsets[i - 1] + l.offsets[i]) / 2 > x) return start + i - 1;
  return start + l.shown.size();
}

// Leaving anchor where it is while caret moves is what extends the selection.
void moveCaret(EditState* st, size_t pos, bool extend) {
  st->caret = std::min(pos, st->text.size());
  if (!extend) st->anchor = st->caret;
  selectionMoved(st);
}

// The high bit of the key state means down, which makes the short negative.
bool shiftDown() { return GetKeyState(VK_SHIFT) < 0; }

void copySelection(EditState* st);
void paste(EditState* st);
void cut(EditState* st);
BOOL undo(EditState* st);

void keyDown(EditState* st, WPARAM vk) {
  bool extend = shiftDown();
  auto starts = lineStarts(st->text);
  size_t line = lineOfChar(starts, st->caret);
  size_t lineStart = starts[line];
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to the side it points to instead
      // of moving one character.
      if (!extend && st->anchor != st->caret) moveCaret(st, selStart(st), false);
      else if (st->caret > 0) {
        size_t p = st->caret - 1;
        // A line break is crossed as one step. In "a\r\nb" with the caret at 3, p is 2, on the
        // '\n', and goes back to 1, before the '\r'.
        if (p > 0 && st->text[p] == '\n' && st->text[p - 1] == '\r') --p;
        moveCaret(st, p, extend);
      }
      break;
    case VK_RIGHT:
      if (!extend && st->anchor != st->caret) moveCaret(st, selEnd(st), false);
      else if (st->caret < st->text.size()) {
        size_t p = st->caret + 1;
        if (st->text[st->caret] == '\r' && p < st->text.size() && st->text[p] == '\n') ++p;
        moveCaret(st, p, extend);
      }
      break;
    case VK_HOME:
      moveCaret(st, isMultiline(st->hwnd) ? lineStart : 0, extend);
      break;
    case VK_END:
      moveCaret(st, isMultiline(st->hwnd) ? lineStart + lineLength(st->text, lineStart) : st->text.size(), extend);
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!isMultiline(st->hwnd)) {
        // A single-line edit treats up and down as left and right.
        keyDown(st, vk == VK_UP ? VK_LEFT : VK_RIGHT);
        return;
      }
      // The column counts characters, not pixels, and is taken anew from the caret for each key.
      // Going from column 8 through a line of 3 characters leaves the caret at column 3 from then
      // on.
      size_t column = st->caret - lineStart;
      if (vk == VK_UP && line == 0) break;
      if (vk == VK_DOWN && line + 1 >= starts.size()) break;
      size_t target = vk == VK_UP ? line - 1 : line + 1;
      size_t ts = starts[target];
      moveCaret(st, ts + std::min(column, lineLength(st->text, ts)), extend);
      break;
    }
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes; Insert alone does nothing.
      if (GetKeyState(VK_CONTROL) < 0)
        copySelection(st);
      else if (extend)
        paste(st);
      break;
    case VK_DELETE:
      // Shift+Delete is the older key for cut. cut tests for read-only itself, so this comes
      // before the style check.
      if (extend) {
        cut(st);
        break;
      }
      if (styleOf(st->hwnd) & ES_READONLY) break;
      if (st->anchor != st->caret) {
        deleteRange(st, selStart(st), selEnd(st));
      } else if (st->caret < st->text.size()) {
        size_t end = st->caret + 1;
        // Both characters of a break go together, so that no lone '\n' is left behind.
        if (st->text[st->caret] == '\r' && end < st->text.size() && st->text[end] == '\n') ++end;
        deleteRange(st, st->caret, end);
      }
      break;
    default:
      break;
  }
}

// The selected text onto the clipboard as CF_TEXT. A password edit gives nothing away.
void copySelection(EditState* st) {
  if (st->anchor == st->caret || st->passwordChar) return;
  std::string text = st->text.substr(selStart(st), selEnd(st) - selStart(st));
  // The clipboard needs movable memory, and CF_TEXT needs the closing NUL.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!mem) return;
  if (char* p = static_cast<char*>(GlobalLock(mem))) {
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = '\0';
    GlobalUnlock(mem);
  }
  if (!OpenClipboard(st->hwnd)) {
    GlobalFree(mem);
    return;
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the block, and freeing it here would corrupt
  // the clipboard. After a failure it is still ours to free.
  if (!SetClipboardData(CF_TEXT, mem)) GlobalFree(mem);
  CloseClipboard();
}

// The clipboard's text replaces the selection, as typed; a single-line edit takes the first line.
void paste(EditState* st) {
  if ((styleOf(st->hwnd) & ES_READONLY) || !OpenClipboard(st->hwnd)) return;
  std::string text;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
      // The block belongs to the clipboard, so the text is copied out while it is locked and the
      // clipboard open.
      text = p;
      GlobalUnlock(mem);
    }
  }
  // Closed before replaceSelection, whose notifications run code of the parent that may want the
  // clipboard itself.
  CloseClipboard();
  // Text without a break is kept whole, as find_first_of returns npos. Text that begins with a
  // break becomes empty, and then the selection stays untouched.
  if (!isMultiline(st->hwnd)) text = text.substr(0, text.find_first_of("\r\n"));
  if (!text.empty()) replaceSelection(st, text, true);
}

// A password edit is refused here too: copySelection would copy nothing and the deletion would
// then lose the text.
void cut(EditState* st) {
  if ((styleOf(st->hwnd) & ES_READONLY) || st->passwordChar) return;
  copySelection(st);
  deleteRange(st, selStart(st), selEnd(st));
}

void typeChar(EditState* st, char c) {
  DWORD style = styleOf(st->hwnd);
  unsigned char uc = static_cast<unsigned char>(c);
  switch (uc) {
    case 0x01:  // Ctrl+A
      st->anchor = 0;
      st->caret = st->text.size();
      selectionMoved(st);
      return;
    case 0x03: copySelection(st); return;  // Ctrl+C
    case 0x16: paste(st); return;          // Ctrl+V
    case 0x18: cut(st); return;            // Ctrl+X
    case 0x1A:                             // Ctrl+Z
      if (!(style & ES_READONLY)) undo(st);
      return;
    default: break;
  }
  // Everything below alters the text. Selecting all and copying come earlier because they work in
  // a read-only edit too.
  if (style & ES_READONLY) return;
  if (uc == VK_BACK) {
    if (st->anchor != st->caret) {
      deleteRange(st, selStart(st), selEnd(st));
    } else if (st->caret > 0) {
      size_t a = st->caret - 1;
      if (a > 0 && st->text[a] == '\n' && st->text[a - 1] == '\r') --a;
      deleteRange(st, a, st->caret);
    }
    return;
  }
  if (uc == '\r' || uc == '\n') {
    // Both codes are stored as the pair "\r\n", the form the caret and delete code treats as one
    // break.
    if (style & ES_MULTILINE) replaceSelection(st, "\r\n", true);
    return;
  }
  if (uc == '\t') {
    if (style & ES_MULTILINE) replaceSelection(st, "\t", true);
    return;
  }
  // Drops the remaining control characters and 0x7F, which Ctrl+Backspace sends.
  if (uc < 0x20 || uc == 0x7f) return;
  // Tests typed characters only; paste goes straight to replaceSelection and is not filtered for
  // digits.
  if ((style & ES_NUMBER) && !(c >= '0' && c <= '9')) {
    MessageBeep(0);
    return;
  }
  if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(uc));
  else if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(uc));
  replaceSelection(st, std::string(1, c), true);
}

void paintEdit(EditState* st, HDC hdc) {
  HWND hwnd = st->hwnd;
  DWORD style = styleOf(hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  bool enabled = IsWindowEnabled(hwnd);
  bool readOnly = (style & ES_READONLY) != 0;
  // The parent may change colours and modes in its WM_CTLCOLOR handler. Saving the DC here and
  // restoring it at the end undoes that along with the clipping set below.
  int saved = SaveDC(hdc);
  HBRUSH brush = controlColor(hwnd, hdc, (readOnly || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  // Read after controlColor, so that a text colour chosen by the parent is the one used.
  COLORREF textColor = GetTextColor(hdc);
  // The whole client area is filled here because WM_ERASEBKGND leaves it alone.
  FillRect(hdc, &client, brush);
  HGDIOBJ oldFont = useFont(hdc, st->font);
  RECT fr = formatRect(st);
  IntersectClipRect(hdc, client.left, client.top, client.right, client.bottom);
  int h = std::max(1, lineHeight(st));
  bool focused = hasFocus(hwnd);
  bool showSel = (focused || (style & ES_NOHIDESEL)) && st->anchor != st->caret;
  size_t sa = selStart(st), sb = selEnd(st);
  auto starts = lineStarts(st->text);
  bool multi = isMultiline(hwnd);
  size_t firstLine = multi ? static_cast<size_t>(std::max(0, st->firstLine)) : 0;
  SetBkMode(hdc, TRANSPARENT);
  for (size_t line = firstLine; line < starts.size(); ++line) {
    int y = fr.top + static_cast<int>(line - firstLine) * h;
    if (y >= client.bottom) break;
    size_t start = starts[line];
    LineLayout l = layoutLine(st, hdc, start);
    const std::string& shown = l.shown;
    size_t len = shown.size();
    int x = lineOrigin(st, l.offsets.back());
    // The extra 1 lets a multi-line edit mark a line of which just the break is selected. For a
    // line at 0 with 5 characters and a selection from 5 to 9, a and b are both 5 and a strip of 4
    // pixels is drawn.
    if (showSel && sb > start && sa < start + len + (multi ? 1 : 0)) {
      size_t a = std::max(sa, start), b = std::min(sb, start + len);
      int xa = x + l.offsets[a - start], xb = x + l.offsets[b - start];
      if (b < sb && multi) xb += 4;  // the line break is selected too
      fillSys(hdc, RECT{xa, y, xb, y + h}, COLOR_HIGHLIGHT);
      SetTextColor(hdc, enabled ? textColor : sysColor(COLOR_GRAYTEXT));
      TextOutA(hdc, x, y, shown.c_str(), static_cast<int>(a - start));
      SetTextColor(hdc, sysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(hdc, xa, y, shown.c_str() + (a - start), static_cast<int>(b - a));
      SetTextColor(hdc, enabled ? textColor : sysColor(COLOR_GRAYTEXT));
      // When xb was widened for the break, b is at the end of the line, so this last piece is
      // empty and is not shifted.
      TextOutA(hdc, xb, y, shown.c_str() + (b - start), static_cast<int>(start + len - b));
    } else {
      SetTextColor(hdc, enabled ? textColor : sysColor(COLOR_GRAYTEXT));
      TextOutA(hdc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    }
    // The caret is painted as part of the text, one pixel wide, so each caret move must invalidate
    // the window. A shown selection hides it.
    if (focused && !showSel && st->caret >= start && st->caret <= start + len) {
      int cx = x + l.offsets[st->caret - start];
      fillSolid(hdc, RECT{cx, y, cx + 1, y + h}, textColor);
    }
    if (!multi) break;
  }
  SelectObject(hdc, oldFont);
  RestoreDC(hdc, saved);
}

LRESULT getLine(EditState* st, WPARAM line, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out) return 0;
  // The caller puts the buffer size into its first WORD, so it has to be read before the copy
  // overwrites it.
  WORD size = *reinterpret_cast<WORD*>(out);
  auto starts = lineStarts(st->text);
  if (!isMultiline(st->hwnd)) line = 0;
  if (line >= starts.size()) return 0;
  size_t len = std::min<size_t>(lineLength(st->text, starts[line]), size);
  std::copy_n(st->text.data() + starts[line], len, out);
  // The NUL is written if there is room: "hello" with a size of 4 gives "hell" without one and
  // returns 4.
  if (len < size) out[len] = '\0';
  return static_cast<LRESULT>(len);
}

void onNcCreate(EditState* st, const CREATESTRUCTA* cs) {
  // The window name can be null or a resource ordinal instead of a pointer, and neither may be
  // read as a string. The caret stays at 0, before the text.
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) st->text = cs->lpszName;
  if (styleOf(st->hwnd) & ES_PASSWORD) st->passwordChar = '*';
}

// DLGC_HASSETSEL tells the dialog that it may select the text when the focus arrives by keyboard.
// m is null when the dialog asks in general rather than about one message; a multi-line edit then
// claims all keys.
LRESULT dialogCode(EditState* st, const MSG* m) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!isMultiline(st->hwnd)) return code;
  // A multi-line edit wants Enter too, but leaves Tab and Escape to the dialog.
  bool dialogKey = m && m->message == WM_KEYDOWN && (m->wParam == VK_ESCAPE || m->wParam == VK_TAB);
  return dialogKey ? code : code | DLGC_WANTALLKEYS;
}

// WM_SETTEXT: not held to the text limit, not a modification. A single-line edit reports it
// with EN_UPDATE and EN_CHANGE before returning; a multi-line edit does not report it.
void onSetText(EditState* st, const char* text) {
  st->text = text ? text : "";
  st->anchor = st->caret = 0;
  st->scrollX = 0;
  st->firstLine = 0;
  st->modified = false;
  // The snapshot belongs to the text just replaced, so undo must not bring it back.
  st->canUndo = false;
  InvalidateRect(st->hwnd, nullptr, TRUE);
  if (!st->created || isMultiline(st->hwnd)) return;
  notifyCommand(st->hwnd, EN_UPDATE);
  notifyCommand(st->hwnd, EN_CHANGE);
}

void onFocus(EditState* st, bool gained) {
  if (!gained) {
    // A drag cannot go on without the focus. The capture is released if it is still ours, as
    // another window may have taken it.
    if (st->tracking && GetCapture() == st->hwnd) ReleaseCapture();
    st->tracking = false;
  }
  // The caret, and without ES_NOHIDESEL the selection too, show only with the focus, so both
  // directions need a repaint.
  InvalidateRect(st->hwnd, nullptr, TRUE);
  notifyCommand(st->hwnd, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

void onButtonDown(EditState* st, WPARAM keys, LPARAM lParam) {
  if (GetFocus() != st->hwnd) SetFocus(st->hwnd);
  moveCaret(st, charFromPoint(st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), (keys & MK_SHIFT) != 0);
  st->tracking = true;
  // The capture keeps mouse moves and the button release coming while the pointer is outside the
  // window, so a drag can select beyond its edge.
  SetCapture(st->hwnd);
}

// The context menu's commands are the messages they send, as the classic edit control's are.
constexpr UINT kSelectAllCommand = EM_SETSEL;

// A right click: the focus comes to the field and its menu opens at the pointer. Each item is
// grayed when it cannot act; a read-only field can only copy and select, a password field gives
// nothing to the clipboard.
void onContextMenu(EditState* st, LPARAM lParam) {
  HWND hwnd = st->hwnd;
  if (GetFocus() != hwnd) SetFocus(hwnd);
  // SetFocus runs handlers that may destroy the window and free st with it, so this test comes
  // before st is read again.
  if (!IsWindow(hwnd) || GetFocus() != hwnd) return;
  const bool readOnly = (styleOf(hwnd) & ES_READONLY) != 0;
  const bool selected = st->anchor != st->caret;
  const bool secret = st->passwordChar != 0;
  bool clipboardText = false;
  if (!readOnly && OpenClipboard(hwnd)) {
    clipboardText = GetClipboardData(CF_TEXT) != nullptr;
    CloseClipboard();
  }
  const bool allSelected = selStart(st) == 0 && selEnd(st) == st->text.size();
  struct Item {
    const char* label;
    UINT command;
    bool enabled;
  };
  const Item items[] = {
      {"&Undo", WM_UNDO, st->canUndo && !readOnly},
      {nullptr, 0, false},
      {"Cu&t", WM_CUT, selected && !readOnly && !secret},
      {"&Copy", WM_COPY, selected && !secret},
      {"&Paste", WM_PASTE, clipboardText && !readOnly},
      {"&Delete", WM_CLEAR, selected && !readOnly},
      {nullptr, 0, false},
      {"Select &All", kSelectAllCommand, !st->text.empty() && !allSelected},
  };
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const Item& item : items) {
    if (!item.label)
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuA(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), item.command, item.label);
  }
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(hwnd, &at);
  // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND, and gives 0 when the menu
  // is dismissed.
  UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                 at.x, at.y, 0, hwnd, nullptr));
  DestroyMenu(menu);
  // The menu runs its own message loop, in which the window may be destroyed. From here on st is
  // not used; the command goes to hwnd as a message.
  if (!chosen || !IsWindow(hwnd)) return;
  if (chosen == kSelectAllCommand)
    SendMessageA(hwnd, EM_SETSEL, 0, -1);
  else
    SendMessageA(hwnd, chosen, 0, 0);
}

void onMouseMove(EditState* st, LPARAM lParam) {
  if (st->tracking) moveCaret(st, charFromPoint(st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
}

void onButtonUp(EditState* st) {
  if (!st->tracking) return;
  // Cleared before the release, since ReleaseCapture sends WM_CAPTURECHANGED to this window at
  // once.
  st->tracking = false;
  if (GetCapture() == st->hwnd) ReleaseCapture();
}

// A double click selects the word under the pointer.
void onDoubleClick(EditState* st, LPARAM lParam) {
  size_t pos = charFromPoint(st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // A word is a run of characters other than white space, so punctuation belongs to it. In "ab
  // cd" position 2 selects "ab", while position 3, between the two spaces, selects nothing.
  auto isWord = [](char c) { return !std::isspace(static_cast<unsigned char>(c)); };
  size_t a = pos, b = pos;
  while (a > 0 && isWord(st->text[a - 1])) --a;
  while (b < st->text.size() && isWord(st->text[b])) ++b;
  st->anchor = a;
  st->caret = b;
  selectionMoved(st);
}

// One level of undo: the text before the last change, swapped with the current one.
BOOL undo(EditState* st) {
  if (!st->canUndo) return FALSE;
  std::string current = st->text;
  size_t caret = st->caret;
  st->text = st->undoText;
  st->caret = st->anchor = std::min(st->undoCaret, st->text.size());
  // The replaced text becomes the new snapshot and canUndo stays set, so a second undo brings the
  // change back.
  st->undoText = current;
  st->undoCaret = caret;
  st->modified = true;
  changed(st);
  return TRUE;
}

// The pointers receive full 32-bit positions. The return value has 16 bits for each, so it is -1
// when one does not fit.
LRESULT getSel(EditState* st, WPARAM startOut, LPARAM endOut) {
  DWORD a = static_cast<DWORD>(selStart(st)), b = static_cast<DWORD>(selEnd(st));
  if (startOut) *reinterpret_cast<DWORD*>(startOut) = a;
  if (endOut) *reinterpret_cast<DWORD*>(endOut) = b;
  if (a > 0xFFFF || b > 0xFFFF) return -1;
  return MAKELRESULT(a, b);
}

// EM_SETSEL: start -1 removes the selection; an end of -1 (or past the text) means the end.
void setSel(EditState* st, int start, int end) {
  size_t len = st->text.size();
  if (start == -1) {
    st->anchor = st->caret;
  } else {
    // The order given is kept: 5, 2 puts the anchor at 5 and the caret at 2, and 0, -1 selects
    // everything with the caret at the end.
    st->anchor = start < 0 ? len : std::min<size_t>(static_cast<size_t>(start), len);
    st->caret = end < 0 ? len : std::min<size_t>(static_cast<size_t>(end), len);
  }
  selectionMoved(st);
}

void setLimit(EditState* st, size_t limit) {
  // 0 asks for the largest limit. Text that is already longer than a new limit is not cut.
  if (limit == 0) limit = isMultiline(st->hwnd) ? 0xFFFFFFFFu : 0x7FFFFFFEu;
  st->limit = limit;
}

void setReadOnly(EditState* st, bool readOnly) {
  DWORD style = styleOf(st->hwnd);
  DWORD next = readOnly ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
  // The state lives in the window style, which the editing code reads each time, so no second flag
  // has to be kept in step.
  SetWindowLongA(st->hwnd, GWL_STYLE, static_cast<LONG>(next));
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

LRESULT lineIndex(EditState* st, int line) {
  auto starts = lineStarts(st->text);
  // -1 means the caret's line and is resolved first, so that the range tests below see a real line
  // number.
  if (line == -1) line = static_cast<int>(lineOfChar(starts, st->caret));
  if (!isMultiline(st->hwnd)) return line == 0 ? 0 : -1;
  if (line < 0 || static_cast<size_t>(line) >= starts.size()) return -1;
  return static_cast<LRESULT>(starts[static_cast<size_t>(line)]);
}

// EM_LINELENGTH: the length of the line holding index; for -1, the unselected characters on
// the lines the selection touches.
LRESULT lineLengthAt(EditState* st, int index) {
  auto starts = lineStarts(st->text);
  if (index == -1) {
    size_t la = starts[lineOfChar(starts, selStart(st))], lb = starts[lineOfChar(starts, selEnd(st))];
    size_t endB = lb + lineLength(st->text, lb);
    // For "hello\r\nworld" with 2 to 9 selected, 2 characters lie before the selection and 12 - 9
    // = 3 after it, giving 5. The min keeps the difference from wrapping when the selection ends
    // inside a break.
    return static_cast<LRESULT>((selStart(st) - la) + (endB - std::min(endB, selEnd(st))));
  }
  size_t pos = std::min<size_t>(static_cast<size_t>(std::max(index, 0)), st->text.size());
  return static_cast<LRESULT>(lineLength(st->text, starts[lineOfChar(starts, pos)]));
}

LRESULT lineFromChar(EditState* st, int index) {
  size_t pos = index < 0 ? selStart(st) : std::min<size_t>(static_cast<size_t>(index), st->text.size());
  return static_cast<LRESULT>(lineOfChar(lineStarts(st->text), pos));
}

BOOL lineScroll(EditState* st, int lines) {
  if (!isMultiline(st->hwnd)) return FALSE;
  int count = static_cast<int>(lineStarts(st->text).size());
  // The last line can scroll up to the top but no further. The caret stays where it is, possibly
  // out of view until it next moves.
  st->firstLine = std::clamp(st->firstLine + lines, 0, std::max(0, count - 1));
  InvalidateRect(st->hwnd, nullptr, TRUE);
  return TRUE;
}

LRESULT posFromChar(EditState* st, size_t pos) {
  // text.size() itself is valid and gives the place after the last character.
  if (pos > st->text.size()) return -1;
  MeasureDC m(st->hwnd, st->font);
  if (!m.dc) return -1;
  auto starts = lineStarts(st->text);
  size_t line = lineOfChar(starts, pos);
  LineLayout l = layoutLine(st, m.dc, starts[line]);
  // A position inside a line break ("\r|\n") stands at the end of the line's text.
  int x = lineOrigin(st, l.offsets.back()) + l.offsets[std::min(pos - starts[line], l.shown.size())];
  // Lines above the first visible one get a y above the field, so the result may lie outside the
  // client area.
  int y = formatRect(st).top + (static_cast<int>(line) - st->firstLine) * lineHeight(st);
  return MAKELRESULT(x, y);
}

LRESULT charFromPos(EditState* st, LPARAM lParam) {
  size_t pos = charFromPoint(st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return MAKELRESULT(pos, lineOfChar(lineStarts(st->text), pos));
}

void setMargins(EditState* st, WPARAM which, LPARAM widths) {
  // EC_USEFONTINFO asks for the font's own margins: a couple of pixels for our fonts.
  auto margin = [](WORD w) { return w == EC_USEFONTINFO ? 2 : static_cast<int>(w); };
  if (which & EC_LEFTMARGIN) st->leftMargin = margin(LOWORD(widths));
  if (which & EC_RIGHTMARGIN) st->rightMargin = margin(HIWORD(widths));
  InvalidateRect(st->hwnd, nullptr, TRUE);
}

// The EM_ messages.
LRESULT editMessage(EditState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_UNDO: return undo(st);
    case EM_CANUNDO: return st->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: st->canUndo = false; return 0;
    case EM_GETSEL: return getSel(st, wParam, lParam);
    case EM_SETSEL: setSel(st, static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      replaceSelection(st, text ? text : "", false);
      // wParam says whether the replacement can be undone; if not, the snapshot replaceSelection
      // took is discarded.
      if (!wParam) st->canUndo = false;
      return 0;
    }
    case EM_LIMITTEXT: setLimit(st, static_cast<size_t>(wParam)); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(st->limit);
    case EM_GETMODIFY: return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY: st->modified = wParam != 0; return 0;
    case EM_SETREADONLY: setReadOnly(st, wParam != 0); return TRUE;
    case EM_GETLINECOUNT: return isMultiline(st->hwnd) ? static_cast<LRESULT>(lineStarts(st->text).size()) : 1;
    case EM_LINEINDEX: return lineIndex(st, static_cast<int>(wParam));
    case EM_LINELENGTH: return lineLengthAt(st, static_cast<int>(wParam));
    case EM_LINEFROMCHAR: return lineFromChar(st, static_cast<int>(wParam));
    case EM_GETLINE: return getLine(st, wParam, lParam);
    case EM_GETFIRSTVISIBLELINE: return isMultiline(st->hwnd) ? st->firstLine : 0;
    case EM_LINESCROLL: return lineScroll(st, static_cast<int>(lParam));
    case EM_SCROLLCARET: selectionMoved(st); return TRUE;
    case EM_SETPASSWORDCHAR:
      st->passwordChar = static_cast<char>(wParam);
      InvalidateRect(st->hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(st->passwordChar);
    case EM_SETMARGINS: setMargins(st, wParam, lParam); return 0;
    case EM_GETMARGINS: return MAKELRESULT(st->leftMargin, st->rightMargin);
    case EM_GETRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = formatRect(st);
      return 0;
    case EM_POSFROMCHAR: return posFromChar(st, static_cast<size_t>(wParam));
    case EM_CHARFROMPOS: return charFromPos(st, lParam);
    default: return DefWindowProcA(st->hwnd, msg, wParam, lParam);
  }
}

// "EDIT" window procedure.
LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* st = lifecycle<EditState>(hwnd, msg);
  if (!st) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Edit messages are split off by number before the switch. Those in the range that editMessage
  // does not know still reach the default procedure from there.
  if (msg >= EM_GETSEL && msg <= EM_CHARFROMPOS) return editMessage(st, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      onNcCreate(st, reinterpret_cast<const CREATESTRUCTA*>(lParam));
      // The default procedure must see this message as well, since its result decides whether
      // creation goes on.
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CREATE: st->created = true; return 0;
    // st is freed inside this call and must not be used afterwards.
    case WM_NCDESTROY: return onNcDestroy<EditState>(hwnd, wParam, lParam);
    case WM_GETDLGCODE: return dialogCode(st, reinterpret_cast<const MSG*>(lParam));
    case WM_SETTEXT: onSetText(st, reinterpret_cast<const char*>(lParam)); return TRUE;
    case WM_GETTEXT: return copyText(st->text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(st->text.size());
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      // Another font changes the text widths and line heights, so the old scroll position may no
      // longer show the caret.
      ensureCaretVisible(st);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    // Reports the background as erased; paintEdit fills it, which avoids flicker between the two
    // steps.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintWith(hwnd, [st](HDC hdc) { paintEdit(st, hdc); });
    case WM_SIZE: selectionMoved(st); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS: onFocus(st, true); return 0;
    case WM_KILLFOCUS: onFocus(st, false); return 0;
    case WM_CHAR: typeChar(st, static_cast<char>(wParam)); return 0;
    case WM_KEYDOWN: keyDown(st, wParam); return 0;
    case WM_LBUTTONDOWN: onButtonDown(st, wParam, lParam); return 0;
    case WM_MOUSEMOVE: onMouseMove(st, lParam); return 0;
    case WM_LBUTTONUP: onButtonUp(st); return 0;
    case WM_LBUTTONDBLCLK: onDoubleClick(st, lParam); return 0;
    case WM_RBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      return 0;
    case WM_RBUTTONUP: onContextMenu(st, lParam); return 0;
    // Another window took the capture, so the button release may never arrive here and the drag
    // ends now.
    case WM_CAPTURECHANGED: st->tracking = false; return 0;
    case WM_CLEAR:
      if (!(styleOf(hwnd) & ES_READONLY)) deleteRange(st, selStart(st), selEnd(st));
      return 0;
    case WM_COPY: copySelection(st); return 0;
    case WM_CUT: cut(st); return 0;
    case WM_PASTE: paste(st); return 0;
    case WM_UNDO: return undo(st);
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Without CS_DBLCLKS the window would get a second WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK, and
// double clicks would select no word.
void registerEditClass() { registerControlClass("Edit", editProc, CS_DBLCLKS, IDC_IBEAM); }

}  // namespace platform::detail::controls
