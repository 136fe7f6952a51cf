// Message boxes: asked of the test's answerer when one is installed, otherwise shown as a modal
// dialog of our own (icon, text, a row of buttons) whose loop calls the MSGF_MESSAGEBOX filter.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/dialog_internal.h"
#include "internal/caption_font.h"
#include "platform/code_page.h"
#include "platform/win_controls.h"
#include "platform/run_mode.h"
#include "platform/win_kernel.h"

namespace platform::detail {
namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 420;
constexpr int kMinClientWidth = 180;

struct Button {
  int id;
  const char* text;
};

struct MessageBoxData {
  std::string text;
  UINT type = 0;
  std::vector<Button> buttons;
  HFONT font = nullptr;
  RECT textRect{};
  RECT iconRect{};
};

std::vector<Button> buttonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
    default: return {{IDOK, "OK"}};
  }
}

bool hasButton(const MessageBoxData& d, int id) {
  return std::any_of(d.buttons.begin(), d.buttons.end(), [&](const Button& b) { return b.id == id; });
}

MessageBoxData* dataOf(HWND hDlg) { return reinterpret_cast<MessageBoxData*>(GetWindowLongPtrA(hDlg, DWLP_USER)); }

// Lines too long are broken at blanks, and a word longer than a line (a path) within itself, as
// the desktop's own box breaks them.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

// The text's size laid out in lines of at most maxWidth pixels, and the height of one line.
SIZE measureText(HWND hDlg, MessageBoxData& d, int maxWidth, int& lineHeight) {
  RECT r{0, 0, std::max(1, maxWidth), 0};
  HDC dc = GetDC(hDlg);
  HGDIOBJ old = SelectObject(dc, d.font);
  DrawTextA(dc, d.text.c_str(), -1, &r, DT_CALCRECT | kTextFormat);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  lineHeight = std::max<int>(1, metrics.tmHeight);
  SelectObject(dc, old);
  ReleaseDC(hDlg, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The client width the box's caption needs to show whole: its text in the bold caption font, and
// beside it the room of a title bar's icon, three buttons and the gaps between them, as a window
// manager may put there (five squares of the caption's height; a manager's title font may be a
// little larger than ours).
int captionWidth(HWND hDlg) {
  char caption[256] = {};
  const int length = GetWindowTextA(hDlg, caption, sizeof caption);
  if (length <= 0) return 0;
  HDC dc = GetDC(hDlg);
  HFONT font = createCaptionFont();
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32A(dc, caption, length, &extent);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(hDlg, dc);
  return static_cast<int>(extent.cx) + 5 * GetSystemMetrics(SM_CYCAPTION) + 2 * kMargin;
}

// Places the icon, the text and the buttons, and sizes the box around them. The box, its frame
// and title bar included, is never larger than the work area and stands within it: a text too
// wide is broken into lines of what the work area leaves; one too tall for its lines of the usual
// width is laid out as wide as the work area allows, and what still does not fit is left off at a
// line's end.
void layout(HWND hDlg, MessageBoxData& d) {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{0, 0, 0, 0};
  DWORD style = static_cast<DWORD>(GetWindowLongA(hDlg, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongA(hDlg, GWL_EXSTYLE));
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  const int maxWidth = (work.right - work.left) - frameWidth, maxHeight = (work.bottom - work.top) - frameHeight;

  const bool icon = (d.type & MB_ICONMASK) != 0;
  const int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
  const int top = kMargin + 6;
  const int belowText = kMargin + 6 + kButtonHeight + kMargin;
  const int widestText = maxWidth - textLeft - kMargin * 2;
  int lineHeight = 1;
  SIZE text = measureText(hDlg, d, std::min(kMaxTextWidth, widestText), lineHeight);
  if (top + text.cy + belowText > maxHeight && widestText > kMaxTextWidth)
    text = measureText(hDlg, d, widestText, lineHeight);
  const int roomForText = std::max(lineHeight, (maxHeight - top - belowText) / lineHeight * lineHeight);
  text.cy = std::min<LONG>(text.cy, roomForText);

  const int contentHeight = std::max<int>(text.cy, icon ? kIconSize : 0);
  const int buttonsWidth = static_cast<int>(d.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  // The caption is the one part that may be cut short: the window manager ends it with "...".
  const int width = std::min(maxWidth, std::max({kMinClientWidth, textLeft + static_cast<int>(text.cx) + kMargin * 2,
                                                 buttonsWidth + kMargin * 2, captionWidth(hDlg)}));
  const int buttonTop = top + contentHeight + kMargin + 6;
  const int height = buttonTop + kButtonHeight + kMargin;

  d.iconRect = RECT{kMargin, top, kMargin + kIconSize, top + kIconSize};
  const int textTop = top + (icon && text.cy < kIconSize ? (kIconSize - text.cy) / 2 : 0);
  d.textRect = RECT{textLeft, textTop, textLeft + text.cx, textTop + text.cy};

  int x = (width - buttonsWidth) / 2;
  for (const Button& b : d.buttons) {
    HWND button = CreateWindowExA(WS_EX_NOPARENTNOTIFY, "BUTTON", b.text,
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, buttonTop, kButtonWidth,
                                  kButtonHeight, hDlg,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
    if (button && d.font) SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(d.font), FALSE);
    x += kButtonWidth + kButtonGap;
  }

  const int w = width + frameWidth, h = height + frameHeight;
  MoveWindow(hDlg, work.left + std::max(0, (work.right - work.left - w) / 2),
             work.top + std::max(0, (work.bottom - work.top - h) / 2), w, h, FALSE);
}

void drawIcon(HDC dc, UINT type, const RECT& r) {
  COLORREF fill;
  const char* mark;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: fill = RGB(200, 30, 30); mark = "X"; break;
    case MB_ICONQUESTION: fill = RGB(30, 90, 200); mark = "?"; break;
    case MB_ICONEXCLAMATION: fill = RGB(240, 190, 20); mark = "!"; break;
    default: fill = RGB(30, 90, 200); mark = "i"; break;
  }
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  if ((type & MB_ICONMASK) == MB_ICONEXCLAMATION) {
    POINT triangle[3] = {{(r.left + r.right) / 2, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    Polygon(dc, triangle, 3);
  } else {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);

  HFONT bold = CreateFontA(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, bold);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, (type & MB_ICONMASK) == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
  RECT markRect = r;
  markRect.top += (type & MB_ICONMASK) == MB_ICONEXCLAMATION ? 6 : 0;
  DrawTextA(dc, mark, -1, &markRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(bold);
}

void paint(HWND hDlg) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hDlg, &ps);
  MessageBoxData* d = dataOf(hDlg);
  if (d) {
    if (d->type & MB_ICONMASK) drawIcon(dc, d->type, d->iconRect);
    HGDIOBJ old = SelectObject(dc, d->font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r = d->textRect;
    DrawTextA(dc, d->text.c_str(), -1, &r, kTextFormat);
    SelectObject(dc, old);
  }
  EndPaint(hDlg, &ps);
}

INT_PTR onInit(HWND hDlg, MessageBoxData* d) {
  SetWindowLongPtrA(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
  d->font = reinterpret_cast<HFONT>(SendMessageA(hDlg, WM_GETFONT, 0, 0));
  layout(hDlg, *d);
  size_t index = ((d->type & MB_DEFMASK) >> 8);
  if (index >= d->buttons.size()) index = 0;
  const int defId = d->buttons[index].id;
  SendMessageA(hDlg, DM_SETDEFID, static_cast<WPARAM>(defId), 0);
  SetFocus(GetDlgItem(hDlg, defId));
  return FALSE;
}

// Escape and the close box mean Cancel; a box without Cancel takes them as OK when OK is its
// only button, and ignores them otherwise.
INT_PTR onCommand(HWND hDlg, int id) {
  MessageBoxData* d = dataOf(hDlg);
  if (!d) return FALSE;
  if (id == IDCANCEL && !hasButton(*d, IDCANCEL)) {
    if ((d->type & MB_TYPEMASK) == MB_OK) EndDialog(hDlg, IDOK);
    return TRUE;
  }
  if (hasButton(*d, id)) EndDialog(hDlg, id);
  return TRUE;
}

INT_PTR CALLBACK messageBoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return onInit(hDlg, reinterpret_cast<MessageBoxData*>(lParam));
    case WM_COMMAND:
      return onCommand(hDlg, LOWORD(wParam));
    case WM_PAINT:
      paint(hDlg);
      return TRUE;
    default:
      return FALSE;
  }
}

struct TaskDisable {
  std::vector<HWND> windows;
};

BOOL CALLBACK disableThreadWindow(HWND hwnd, LPARAM lParam) {
  auto* list = reinterpret_cast<TaskDisable*>(lParam);
  if (IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) {
    EnableWindow(hwnd, FALSE);
    list->windows.push_back(hwnd);
  }
  return TRUE;
}

int showMessageBoxWindow(HWND owner, const std::string& text, const std::string& caption, UINT type, bool observed) {
  MessageBoxData data;
  data.text = text;
  data.type = type;
  data.buttons = buttonsFor(type);

  DialogTemplate t;
  t.name = "";
  t.caption = caption.c_str();
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cx = 100;
  t.cy = 40;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;

  // Task modal with no owner: every window of the thread waits for the answer.
  TaskDisable disabled;
  if (!owner && (type & MB_MODEMASK) == MB_TASKMODAL)
    EnumThreadWindows(GetCurrentThreadId(), disableThreadWindow, reinterpret_cast<LPARAM>(&disabled));

  int result = 0;
  HWND hDlg = createDialogFromTemplate(nullptr, t, "", owner, messageBoxProc, reinterpret_cast<LPARAM>(&data), true);
  if (hDlg) result = static_cast<int>(runModalDialog(hDlg, owner, MSGF_MESSAGEBOX, observed));
  for (HWND h : disabled.windows)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  return result;
}

}  // namespace
}  // namespace platform::detail

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text ? text : "";
  const std::string title = caption ? caption : "Error";
  if (auto answerer = platform::detail::messageBoxAnswerer()) {
    platform::MessageBoxRequest request;
    request.owner = owner;
    request.text = body;
    request.caption = title;
    request.flags = type;
    const int answer = answerer(request);
    if (answer != platform::kShowMessageBoxWindow) return answer;
    return platform::detail::showMessageBoxWindow(owner, body, title, type, true);
  }
  if (platform::unattended()) {
    // Nobody can answer: say what was asked and take the default button.
    const std::vector<platform::detail::Button> buttons = platform::detail::buttonsFor(type);
    const std::size_t chosen = std::min<std::size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    std::string answer = buttons[chosen].text;
    answer.erase(std::remove(answer.begin(), answer.end(), '&'), answer.end());
    std::string shown = body;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    std::fprintf(stderr, "orvanta: message box \"%s\": %s [%s]\n", platform::utf8FromAnsi(title).c_str(),
                 platform::utf8FromAnsi(shown).c_str(), answer.c_str());
    return buttons[chosen].id;
  }
  return platform::detail::showMessageBoxWindow(owner, body, title, type, false);
}
