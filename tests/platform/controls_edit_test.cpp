// Edits: text set by the program and typed by the user, the notifications of both, limits,
// selection, focus and the text read back through GetWindowText.
#include <cstring>
#include <string>

#include "controls_fixture.h"
#include "platform/gdi_debug.h"
#include "testkit/testkit.h"

namespace {

using ctltest::ControlsTest;
using ctltest::rec;

// Drives edit controls through window messages and injected input, then compares the text, the
// selection, the drawing and the notifications that come out. The tests on the recording parent
// run on one thread: they create a field, act on it, let the queue drain and read the shared
// recorder, which has to be cleared just before a step whose notifications are counted. The menu
// tests keep their windows on a separate user-interface thread and hand it the work that must run
// there, such as creating windows, asking for the focus and using the clipboard.
class EditTest : public ControlsTest {
 protected:
  // The rectangle holds edges, so the default field is 190 by 22 pixels. A style of 0 leaves out
  // ES_AUTOHSCROLL, which makes typing stop at the right edge. The id is what rec().commands()
  // filters by.
  HWND edit(DWORD style = ES_AUTOHSCROLL, int id = 10, RECT r = {10, 10, 200, 32}) {
    return make("edit", "", WS_BORDER | style, r, id);
  }
  // Dispatches what is waiting as a dialog's message loop does, through IsDialogMessage.
  void pumpAsDialog() {
    MSG m;
    // The bound keeps a message that is posted again and again from hanging the test. A message
    // that IsDialogMessage has processed was already dispatched, so passing it on here would
    // handle it twice.
    for (int n = 0; n < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n)
      if (!IsDialogMessageA(parent, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
  }
  // vk pressed while modifier (0: none) is held, as a dialog's message loop takes them.
  void chordInDialog(UINT modifier, UINT vk) {
    // All the key events are queued before any is dispatched. The field must therefore see the
    // modifier as it stood when vk went down, not as it stands after the last injection.
    if (modifier) platform::injectKey(modifier, true);
    platform::injectKey(vk, true);
    platform::injectKey(vk, false);
    if (modifier) platform::injectKey(modifier, false);
    pumpAsDialog();
  }
};

// The clipboard holds text (nullptr: nothing), put there by owner.
void setClipboardText(HWND owner, const char* text) {
  // A failed assertion returns from this helper only. The calling test goes on, with the clipboard
  // as it was.
  ASSERT_TRUE(OpenClipboard(owner));
  // Emptying frees the earlier contents and makes owner the clipboard's owner, so it has to come
  // before SetClipboardData. With a null text it is the whole job.
  EmptyClipboard();
  if (text) {
    // SetClipboardData needs movable memory, and CF_TEXT ends at a NUL, hence the extra byte.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(mem), text, std::strlen(text) + 1);
    GlobalUnlock(mem);
    // From here the system owns the block, so it is unlocked beforehand and not freed here.
    SetClipboardData(CF_TEXT, mem);
  }
  CloseClipboard();
}

std::string clipboardText() {
  // Failures come back as marker texts, so a comparison that fails shows whether the clipboard was
  // closed to us or just held no text.
  if (!OpenClipboard(nullptr)) return "(not open)";
  std::string text = "(none)";
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    // The characters are copied while the clipboard is open and the block locked. The handle
    // belongs to the clipboard and is neither freed nor kept.
    text = static_cast<const char*>(GlobalLock(mem));
    GlobalUnlock(mem);
  }
  CloseClipboard();
  return text;
}

TEST_F(EditTest, SetWindowTextSendsUpdateThenChangeBeforeReturning) {
  HWND e = edit();
  ASSERT_TRUE(SetWindowTextA(e, "1.25"));
  // Nothing is pumped between the call and this check, so both notifications must have been sent
  // from inside SetWindowText.
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(rec().notes.back().from, e);
  EXPECT_EQ(text(e), "1.25");
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), FALSE) << "text set by the program is not a modification";
  // The same text again still reports a change.
  rec().notes.clear();
  SetWindowTextA(e, "1.25");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // A multi-line edit does not report text set by the program.
  HWND m = edit(ES_MULTILINE, 11, {10, 40, 200, 100});
  SetWindowTextA(m, "a\r\nb");
  EXPECT_TRUE(rec().commands(11).empty());
  EXPECT_EQ(SendMessageA(m, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(m, EM_LINEINDEX, 1, 0), 3);
  // EM_LINELENGTH takes a character index, not a line number. Index 3 lies in the second line,
  // which holds just "b".
  EXPECT_EQ(SendMessageA(m, EM_LINELENGTH, 3, 0), 1);
}

TEST_F(EditTest, CreationTextIsThereWithoutNotifications) {
  HWND e = make("edit", "start", WS_BORDER, {10, 10, 200, 32}, 12);
  EXPECT_EQ(text(e), "start");
  EXPECT_EQ(GetWindowTextLengthA(e), 5);
  EXPECT_TRUE(rec().commands(12).empty());
}

TEST_F(EditTest, GetWindowTextTruncatesToTheBufferIncludingTheNul) {
  HWND e = edit();
  SetWindowTextA(e, "123456789012");
  // The size counts the NUL: 10 bytes hold 9 characters, 1 byte holds the NUL alone, and 13 is the
  // smallest size that takes all 12 characters.
  struct Case {
    int size;
    int expectedCount;
    const char* expected;
  } cases[] = {{10, 9, "123456789"}, {8, 7, "1234567"}, {1, 0, ""}, {13, 12, "123456789012"}, {100, 12, "123456789012"}};
  for (const Case& c : cases) {
    char buf[128];
    // The filling turns the byte just after the permitted size into a sentinel. The largest size
    // is 100, so that byte is still inside the array.
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(GetWindowTextA(e, buf, c.size), c.expectedCount) << c.size;
    EXPECT_STREQ(buf, c.expected) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
  }
  char buf[4] = "abc";
  // With a size of 0 there is no room even for the NUL, so the old contents must stay.
  EXPECT_EQ(SendMessageA(e, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
  EXPECT_STREQ(buf, "abc");
}

TEST_F(EditTest, TypingInsertsAtTheCaretAndNotifiesEachChange) {
  HWND e = edit();
  SetFocus(e);
  // Taking the focus is notified too. Clearing here leaves just the two pairs that "12" causes.
  rec().notes.clear();
  type("12");
  EXPECT_EQ(text(e), "12");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), TRUE);
  // The caret goes to the front, so "0" gives "012" with the caret at 1. One step right puts it at
  // 2, where backspace removes the "1". End and one step left then put it before the "2", which
  // Delete removes.
  key(VK_HOME);
  type("0");
  EXPECT_EQ(text(e), "012");
  key(VK_RIGHT);
  type("\b");  // backspace removes the character before the caret
  EXPECT_EQ(text(e), "02");
  key(VK_END);
  key(VK_LEFT);
  key(VK_DELETE);
  EXPECT_EQ(text(e), "0");
  // Typing replaces the selection.
  SendMessageA(e, EM_SETSEL, 0, -1);
  type("7");
  EXPECT_EQ(text(e), "7");
}

TEST_F(EditTest, StylesFilterWhatCanBeTyped) {
  struct Case {
    DWORD style;
    const char* typed;
    const char* result;
  } cases[] = {
      {ES_NUMBER, "4a2-", "42"},
      {ES_READONLY, "abc", ""},
      {ES_UPPERCASE, "abC", "ABC"},
      {ES_LOWERCASE, "AbC", "abc"},
      {0, "a\tb\rc", "abc"},  // a single-line edit takes no tab or line break
  };
  int id = 20;
  for (const Case& c : cases) {
    // The id is raised before use, so these fields get 21 to 25 and stay clear of the 30 used
    // below.
    HWND e = edit(ES_AUTOHSCROLL | c.style, ++id);
    SetFocus(e);
    type(c.typed);
    EXPECT_EQ(text(e), c.result) << "style " << c.style;
    DestroyWindow(e);
  }
  HWND m = edit(ES_MULTILINE | ES_WANTRETURN, 30, {10, 10, 200, 100});
  SetFocus(m);
  // Enter arrives as a lone '\r' and is stored as "\r\n", which makes the second line.
  type("a\rb");
  EXPECT_EQ(text(m), "a\r\nb");
  EXPECT_EQ(SendMessageA(m, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(EditTest, TextLimitStopsTypingWithMaxText) {
  HWND e = edit();
  SendMessageA(e, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
  SetFocus(e);
  rec().notes.clear();
  // Three characters fit and the fourth is refused, so EN_MAXTEXT comes last, after the
  // notifications of the accepted ones.
  type("1234");
  EXPECT_EQ(text(e), "123");
  std::vector<int> codes = rec().commands(10);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), EN_MAXTEXT);
  // The program may still set a longer text.
  SetWindowTextA(e, "123456");
  EXPECT_EQ(text(e), "123456");
  // EM_REPLACESEL is held to the limit too.
  SendMessageA(e, EM_SETSEL, 0, -1);
  // The whole text is selected, so its six characters make way and the limit of 3 leaves room for
  // "abc".
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abcdef"));
  EXPECT_EQ(text(e), "abc");
}

TEST_F(EditTest, WithoutAutoScrollTypingStopsAtTheRightEdge) {
  // The field is 40 pixels wide, enough for some of the wide letters but not for twenty.
  HWND e = edit(0, 40, {10, 10, 50, 32});
  SetFocus(e);
  type("WWWWWWWWWWWWWWWWWWWW");
  int n = GetWindowTextLengthA(e);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 20);
  EXPECT_EQ(rec().commands(40).back(), EN_MAXTEXT);
  // The width is the same, so the style alone accounts for all twenty letters being taken.
  HWND wide = edit(ES_AUTOHSCROLL, 41, {10, 40, 50, 62});
  SetFocus(wide);
  type("WWWWWWWWWWWWWWWWWWWW");
  EXPECT_EQ(GetWindowTextLengthA(wide), 20);
}

TEST_F(EditTest, SelectionMessages) {
  HWND e = edit();
  SetWindowTextA(e, "abcdef");
  // The starting value 99 lies outside the text, so a position that was never written cannot pass
  // for a result.
  DWORD a = 99, b = 99;
  SendMessageA(e, EM_SETSEL, 1, 4);
  LRESULT r = SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 4u);
  // The return value packs both positions into 16 bits each, which is enough for a text this
  // short.
  EXPECT_EQ(r, MAKELRESULT(1, 4));
  SendMessageA(e, EM_SETSEL, 4, 1);  // reversed: reported in order
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 4u);
  SendMessageA(e, EM_SETSEL, 2, 100);  // clamped to the text
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 6u);
  rec().notes.clear();
  SendMessageA(e, EM_SETSEL, 0, -1);
  // TRUE makes the replacement undoable, which the undo checks below depend on.
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("xy"));
  EXPECT_EQ(text(e), "xy");
  EXPECT_EQ(rec().commands(10), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text(e), "abcdef");
}

TEST_F(EditTest, FocusChangesNotifyBothEdits) {
  HWND e1 = edit(ES_AUTOHSCROLL, 1, {10, 10, 100, 30});
  HWND e2 = edit(ES_AUTOHSCROLL, 2, {10, 40, 100, 60});
  SetFocus(e1);
  SetFocus(e2);
  std::vector<std::pair<int, int>> seen;
  // The notes of both fields go into one list, because the order between them matters: the first
  // field must lose the focus before the second reports gaining it.
  for (const auto& n : rec().of(WM_COMMAND)) seen.emplace_back(n.id, n.code);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, EN_SETFOCUS}, {1, EN_KILLFOCUS}, {2, EN_SETFOCUS}}));
  // The comparison is exact, so a single-line edit must not ask for Tab or for all keys, which
  // would break moving between the fields of a dialog.
  EXPECT_EQ(SendMessageA(e1, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(EditTest, ClickPlacesTheCaretAndTakesTheFocus) {
  HWND e = edit();
  SetWindowTextA(e, "abcdef");
  // One pixel from the left edge is before the middle of the first letter, so the caret goes to
  // index 0.
  click(e, 1, 5);
  EXPECT_EQ(GetFocus(), e);
  DWORD a = 99, b = 99;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  click(e, 180, 5);  // beyond the end of the text
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 6u);
}

TEST_F(EditTest, ReadOnlyEditPaintsWithTheStaticColourAndShowsItsText) {
  HWND e = edit(ES_READONLY);
  UINT asked = 0;
  // The hook runs before the recorder and just notes which colour message came. Returning false
  // lets the usual handling supply the brush. The hook holds a reference to a local variable, so
  // it must be cleared before the test body ends.
  rec().answer = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLOREDIT) asked = msg;
    return false;
  };
  SetWindowTextA(e, "MMMM");
  UpdateWindow(e);
  EXPECT_EQ(asked, static_cast<UINT>(WM_CTLCOLORSTATIC));
  SendMessageA(e, EM_SETREADONLY, FALSE, 0);
  // UpdateWindow paints only if some part is invalid, so the whole field is invalidated to make it
  // ask for its colour again.
  InvalidateRect(e, nullptr, TRUE);
  UpdateWindow(e);
  EXPECT_EQ(asked, static_cast<UINT>(WM_CTLCOLOREDIT));
  rec().answer = nullptr;
  // This point is well to the right of the four letters, so it shows the plain background.
  EXPECT_EQ(pixel(e, 150, 10), GetSysColor(COLOR_WINDOW));
  int dark = 0;
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 16; ++y)
      if (GetRValue(pixel(e, x, y)) < 80) ++dark;
  // The scan covers 40 by 16 pixels, 640 in all. More than 20 dark ones show letters without
  // depending on their exact shapes.
  EXPECT_GT(dark, 20) << "the text is drawn";
}


TEST_F(EditTest, PasswordEditShowsStarsButKeepsItsText) {
  HWND e = make("edit", "", WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, {10, 10, 200, 32}, 50);
  SetWindowTextA(e, "secret");
  EXPECT_EQ(text(e), "secret");
  EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  InvalidateRect(e, nullptr, TRUE);
  UpdateWindow(e);
  std::vector<std::string> drawn;
  for (const auto& t : platform::recordedTexts(e)) drawn.push_back(t.text);
  ASSERT_FALSE(drawn.empty());
  // The last recorded text belongs to the newest paint, with one star for each of the six
  // characters. The loop after it checks that no earlier paint showed the real text.
  EXPECT_EQ(drawn.back(), "******");
  for (const std::string& s : drawn) EXPECT_EQ(s.find("secret"), std::string::npos);
}


TEST_F(EditTest, CopyCutAndPasteGoThroughTheClipboard) {
  HWND a = make("edit", "", WS_BORDER | ES_AUTOHSCROLL, {10, 10, 200, 32}, 1);
  HWND b = make("edit", "", WS_BORDER | ES_AUTOHSCROLL, {10, 40, 200, 62}, 2);
  SetWindowTextA(a, "12.5 dB");
  // Positions 0 to 4 cover "12.5" and leave " dB", which is cut further down.
  SendMessageA(a, EM_SETSEL, 0, 4);
  SendMessageA(a, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE mem = GetClipboardData(CF_TEXT);
  ASSERT_NE(mem, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(mem)), "12.5");
  GlobalUnlock(mem);
  CloseClipboard();
  rec().notes.clear();
  SetFocus(b);
  type("\x16");  // Ctrl+V
  EXPECT_EQ(text(b), "12.5");
  std::vector<int> codes = rec().commands(2);
  // Focus notifications may come first in the list, so just the last two codes are compared.
  EXPECT_EQ(std::vector<int>(codes.end() - 2, codes.end()), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // An end of -1 means the end of the text, so " dB" is cut. It then replaces the whole "12.5" in
  // the second field.
  SendMessageA(a, EM_SETSEL, 4, -1);
  SendMessageA(a, WM_CUT, 0, 0);
  EXPECT_EQ(text(a), "12.5");
  SendMessageA(b, EM_SETSEL, 0, -1);
  SendMessageA(b, WM_PASTE, 0, 0);
  EXPECT_EQ(text(b), " dB");
}

// The edit keys every desktop has, taken by the field in a dialog's message loop: Ctrl+Insert
// copies, Shift+Delete cuts, Shift+Insert pastes, Ctrl+Z undoes the last change. A read-only field
// only copies, a password field gives nothing to the clipboard, and none of the keys reaches the
// dialog as anything else.
TEST_F(EditTest, EditKeysCopyCutPasteAndUndoInTheField) {
  struct Case {
    const char* name;
    DWORD style;
    const char* typedFirst;  // typed over the selection before the keys
    UINT modifier, vk;
    const char* text;       // the field's text afterwards
    const char* clipboard;  // the clipboard's text afterwards
  };
  // Each row starts with "12.5 dB", its first four characters selected and "-3" on the clipboard.
  // Shift+Insert thus gives "-3 dB", and a final clipboard of "-3" shows that the keys copied
  // nothing.
  const Case cases[] = {
      {"Ctrl+Insert copies", 0, "", VK_CONTROL, VK_INSERT, "12.5 dB", "12.5"},
      {"Shift+Delete cuts", 0, "", VK_SHIFT, VK_DELETE, " dB", "12.5"},
      {"Shift+Insert pastes", 0, "", VK_SHIFT, VK_INSERT, "-3 dB", "-3"},
      {"Ctrl+Z undoes the typing", 0, "7", VK_CONTROL, 'Z', "12.5 dB", "-3"},
      {"Ctrl+Z twice redoes it", 0, "7", 0, 0, "7 dB", "-3"},  // vk 0: Ctrl+Z twice, below
      {"Delete alone deletes", 0, "", 0, VK_DELETE, " dB", "-3"},
      {"read-only: Ctrl+Insert copies", ES_READONLY, "", VK_CONTROL, VK_INSERT, "12.5 dB", "12.5"},
      {"read-only: Shift+Delete cuts nothing", ES_READONLY, "", VK_SHIFT, VK_DELETE, "12.5 dB", "-3"},
      {"read-only: Shift+Insert pastes nothing", ES_READONLY, "", VK_SHIFT, VK_INSERT, "12.5 dB", "-3"},
      {"password: Ctrl+Insert copies nothing", ES_PASSWORD, "", VK_CONTROL, VK_INSERT, "12.5 dB", "-3"},
      {"password: Shift+Delete cuts nothing", ES_PASSWORD, "", VK_SHIFT, VK_DELETE, "12.5 dB", "-3"},
  };
  int id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND e = edit(ES_AUTOHSCROLL | c.style, ++id);
    SetWindowTextA(e, "12.5 dB");
    setClipboardText(parent, "-3");
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, 4);
    // These characters go through the dialog loop as well. Typing "7" over the selection gives "7
    // dB", which is the change that Ctrl+Z takes back.
    for (const char* t = c.typedFirst; *t; ++t) {
      platform::injectChar(*t);
      pumpAsDialog();
    }
    // Focus and typing have left notes of their own. What is recorded from here on comes from the
    // tested keys.
    rec().notes.clear();
    if (c.vk) {
      chordInDialog(c.modifier, c.vk);
    } else {
      // The first Ctrl+Z turns "7 dB" back into "12.5 dB". The second undoes that undo and brings
      // "7 dB" back.
      chordInDialog(VK_CONTROL, 'Z');
      chordInDialog(VK_CONTROL, 'Z');
    }
    EXPECT_EQ(text(e), c.text);
    EXPECT_EQ(clipboardText(), c.clipboard);
    // The field's own notifications are allowed. A command with another id would mean that the
    // dialog took the key as a button or menu command.
    for (const ctltest::Note& n : rec().of(WM_COMMAND)) EXPECT_EQ(n.id, id) << "the dialog heard " << n.code;
    DestroyWindow(e);
  }
}

// A click, Shift+End and a repaint in a long field measure its text a few times over, not once for
// every character: the characters laid out grow with the text's length, not with its square. The
// field is scrolled to the end of its text first, so the click lands thousands of characters
// into the line.
TEST_F(EditTest, ClickShiftEndAndRepaintMeasureInProportionToTheLength) {
  struct Counts {
    int64_t click = 0, shiftEnd = 0, repaint = 0;
  };
  auto countFor = [&](size_t length) {
    Counts n;
    std::string digits;
    for (size_t i = 0; i < length; ++i) digits += static_cast<char>('0' + i % 10);
    HWND e = edit();
    SetWindowTextA(e, digits.c_str());
    SetFocus(e);
    key(VK_END);
    // The counter keeps running, so each figure is the difference between readings taken just
    // before and just after one action.
    int64_t before = platform::measuredCharacters();
    click(e, 95, 5);
    n.click = platform::measuredCharacters() - before;
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_GT(b, length - 40) << "the click lands near the end of the text";
    key(VK_HOME);
    // Shift goes down and is dispatched before the counter is read, so its own handling is not
    // counted. It stays down while End is pressed.
    platform::injectKey(VK_SHIFT, true);
    pump();
    before = platform::measuredCharacters();
    key(VK_END);
    n.shiftEnd = platform::measuredCharacters() - before;
    platform::injectKey(VK_SHIFT, false);
    pump();
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    // Home put the caret at 0, so the selection has to span the full length.
    EXPECT_EQ(b - a, length) << "Shift+End selects the whole line";
    InvalidateRect(e, nullptr, TRUE);
    // Invalidating comes before the reading, and UpdateWindow then paints at once, so the
    // difference holds that one repaint.
    before = platform::measuredCharacters();
    UpdateWindow(e);
    n.repaint = platform::measuredCharacters() - before;
    // Both runs use the same id and place, so the first field has to go before the second is made.
    DestroyWindow(e);
    return n;
  };
  const Counts small = countFor(4000), large = countFor(32000);
  // Eight times the text: eight times the work, with room for what does not grow with it.
  // Measuring once a character would be 64 times.
  const int64_t growth = 2 * 32000 / 4000;
  // If nothing were counted, the next comparison would pass as 0 <= 0.
  EXPECT_GT(small.click, 0);
  EXPECT_LE(large.click, growth * small.click) << small.click << " -> " << large.click;
  EXPECT_LE(large.shiftEnd, growth * small.shiftEnd) << small.shiftEnd << " -> " << large.shiftEnd;
  EXPECT_LE(large.repaint, growth * small.repaint) << small.repaint << " -> " << large.repaint;
}

// The field's right-click menu, on a user-interface thread of its own as the program runs it: the
// person right-clicks a field and chooses from the menu by its texts.
class EditMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start();
    // A window belongs to the thread that creates it, and its messages are handled there, so both
    // windows are made on the user-interface thread.
    ui.run([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = "EditMenuHost";
      // The result is not checked, because the class outlives a test: in the next one registration
      // fails and the existing class serves.
      RegisterClassA(&wc);
      host = CreateWindowExA(0, "EditMenuHost", "fields", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 200, nullptr,
                             nullptr, wc.hInstance, nullptr);
      other = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 200, 22, host, nullptr,
                              wc.hInstance, nullptr);
      // The focus starts in the second field, so a test can tell that a right click moved it.
      SetFocus(other);
    });
    ui.waitIdle();
  }
  void TearDown() override { ui.stop(); }

  HWND field(DWORD style, const char* text) {
    HWND e = nullptr;
    // The lambda fills a local variable by reference, so this relies on run() returning only after
    // the lambda has finished. The other helpers that hand back a result do the same.
    ui.run([&] {
      e = CreateWindowExA(0, "edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | style, 10, 10, 200, 22,
                          host, nullptr, GetModuleHandleA(nullptr), nullptr);
    });
    ui.waitIdle();
    return e;
  }
  void setClipboard(const char* text) {
    ui.run([this, text] { setClipboardText(host, text); });
  }
  std::string clipboard() {
    std::string text;
    ui.run([&] { text = clipboardText(); });
    return text;
  }
  std::pair<DWORD, DWORD> selection(HWND e) {
    DWORD a = 0, b = 0;
    // The message writes through pointers into this thread's stack, which works because both
    // threads share one process and the call waits for the answer.
    ui.send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  // Right-clicks the field and chooses the menu item with that text.
  void choose(HWND e, const std::string& label) {
    ui.rightClick(e, 20, 8);
    // A failed assertion leaves this helper but not the test, so the label is printed to show
    // which step went wrong.
    ASSERT_EQ(ui.openMenus().size(), 1u) << label;
    EXPECT_TRUE(ui.chooseOpenMenuItem(label)) << label;
    EXPECT_TRUE(ui.openMenus().empty()) << label;
  }

  testkit::UiThread ui;
  HWND host = nullptr;
  HWND other = nullptr;
};

TEST_F(EditMenuTest, RightClickOpensTheFieldsMenuAndItsItemsDoWhatTheKeysDo) {
  HWND e = field(0, "12.5 dB");
  // The clipboard is emptied so that text left by an earlier test cannot pass for a copy made
  // here.
  setClipboard(nullptr);
  ui.rightClick(e, 20, 8);
  HWND focus = nullptr;
  // GetFocus answers for the calling thread, so it has to be asked on the thread that owns the
  // field.
  ui.run([&] { focus = GetFocus(); });
  EXPECT_EQ(focus, e) << "the right click gives the field the focus";
  const std::vector<HWND> open = ui.openMenus();
  ASSERT_EQ(open.size(), 1u);
  std::vector<std::string> labels;
  for (const auto& item : ui.openMenuItems()) labels.push_back(item.label);
  // The empty labels are the separators.
  EXPECT_EQ(labels, (std::vector<std::string>{"Undo", "", "Cut", "Copy", "Paste", "Delete", "", "Select All"}));
  RECT menu{};
  GetWindowRect(open[0], &menu);
  POINT pointer{20, 8};
  // GetWindowRect gives screen coordinates, so the clicked point is converted before the two are
  // compared.
  ClientToScreen(e, &pointer);
  EXPECT_EQ(menu.left, pointer.x) << "the menu opens at the pointer";
  EXPECT_EQ(menu.top, pointer.y);
  EXPECT_TRUE(ui.writePng(open[0], testkit::pictureFolder() / "edit_context_menu.png"));
  EXPECT_EQ(ui.textFitProblems(open[0]), std::vector<std::string>{});
  // Escape has to close the menu without carrying out an item, so the text is checked after it.
  ui.key(VK_ESCAPE);
  EXPECT_TRUE(ui.openMenus().empty());
  EXPECT_EQ(ui.text(e), "12.5 dB");

  choose(e, "Select All");
  EXPECT_EQ(selection(e), std::make_pair(DWORD{0}, DWORD{7}));
  // The right click that opens the menu must leave the selection alone, or Copy would not find all
  // seven characters.
  choose(e, "Copy");
  EXPECT_EQ(clipboard(), "12.5 dB");
  // Positions 4 to 7 are " dB". Cutting leaves "12.5", and the undo that follows restores the text
  // but not the clipboard, so the later Paste still inserts " dB".
  ui.send(e, EM_SETSEL, 4, 7);
  choose(e, "Cut");
  EXPECT_EQ(ui.text(e), "12.5");
  EXPECT_EQ(clipboard(), " dB");
  choose(e, "Undo");
  EXPECT_EQ(ui.text(e), "12.5 dB");
  ui.send(e, EM_SETSEL, 0, 0);
  choose(e, "Paste");
  EXPECT_EQ(ui.text(e), " dB12.5 dB");
  // These are the three characters just pasted. Delete removes them without touching the
  // clipboard, as the last check confirms.
  ui.send(e, EM_SETSEL, 0, 3);
  choose(e, "Delete");
  EXPECT_EQ(ui.text(e), "12.5 dB");
  EXPECT_EQ(clipboard(), " dB");
}

// Each item of the menu is grayed when it cannot act.
TEST_F(EditMenuTest, MenuItemsAreGrayedWhenTheyCannotAct) {
  struct Case {
    const char* name;
    DWORD style;
    const char* text;
    int selStart, selEnd;
    bool undoable;          // a change was made that can be undone
    const char* clipboard;  // nullptr: no text on the clipboard
    const char* grayed;     // Undo, Cut, Copy, Paste, Delete, Select All: 'x' grayed, '-' not
  };
  // The marks follow from each row's state. In "x----x" Undo is grayed because nothing was
  // changed, and Select All because everything is selected already. Read-only grays Undo even
  // after a change but leaves Copy. A password field grays Cut and Copy, while Paste and Delete
  // still work.
  const Case cases[] = {
      {"empty field, empty clipboard", 0, "", 0, 0, false, nullptr, "xxxxxx"},
      {"empty field, text on the clipboard", 0, "", 0, 0, false, "-3", "xxx-xx"},
      {"text, nothing selected", 0, "12.5 dB", 2, 2, false, "-3", "xxx-x-"},
      {"part selected, after a change", 0, "12.5 dB", 0, 4, true, nullptr, "---x--"},
      {"all selected", 0, "12.5 dB", 0, -1, false, "-3", "x----x"},
      {"read-only, part selected, after a change", ES_READONLY, "12.5 dB", 0, 4, true, "-3", "xx-xx-"},
      {"password, part selected", ES_PASSWORD, "secret", 0, 3, false, "-3", "xxx---"},
  };
  const std::vector<std::string> labels{"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is given at creation, so Undo starts with nothing to take back.
    HWND e = field(c.style, c.text);
    setClipboard(c.clipboard);
    if (c.undoable) {  // the program replaces the first character with itself, which can be undone
      ui.send(e, EM_SETSEL, 0, 1);
      // The temporary string lives until the end of this statement, so its pointer holds while the
      // message is handled.
      ui.send(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(std::string(c.text, 1).c_str()));
    }
    // The selection is set after the replacement, which would otherwise leave a bare caret in its
    // place.
    ui.send(e, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
    ui.rightClick(e, 20, 8);
    std::string seen;
    // Separators are skipped, so the six marks line up with the six commands.
    for (const auto& item : ui.openMenuItems())
      if (!item.label.empty()) seen += item.grayed ? 'x' : '-';
    EXPECT_EQ(seen, c.grayed);
    // The menu is closed before its field is destroyed, so the next row starts with none open.
    ui.key(VK_ESCAPE);
    EXPECT_TRUE(ui.openMenus().empty());
    // DestroyWindow works only on the thread that created the window.
    ui.run([e] { DestroyWindow(e); });
  }
}

}  // namespace
